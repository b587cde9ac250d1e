/*
 * Sends requests for the player's profile, the people list, the setup flag and the logos straight
 * to a route table, without a network connection, and checks the replies along with the
 * configuration they change. SetUp registers the routes on a table of the test's own, call()
 * dispatches one request and json() reads its body. Profile generation also goes through the
 * scripted model server, so its script must be set before the call.
 */
#include "program/web/memory_routes.h"

#include <fstream>

#include "program/memory/player_profile.h"
#include "program/memory/relations.h"
#include "tests/program/memory/memory_fixture.h"

namespace corvane::memory::test {
namespace {

class ProfileRoutesTest : public MemoryTest {
 protected:
  // The base fixture is set up first, then the routes; without them call() would find nothing to
  // dispatch to.
  void SetUp() override {
    MemoryTest::SetUp();
    web::playerBioAPI(routes);
    web::setupAPI(routes);
  }
  web::Reply call(std::string method, std::string target, std::string body = {}) {
    auto request = web::Request::make(method, target, std::move(body));
    web::Reply reply;
    routes.dispatch(request, reply);
    return reply;
  }
  // A body that is not JSON becomes null, so a bad reply shows up as a failed comparison.
  static Json json(const web::Reply& reply) { return parseJsonText(reply.body()).value_or(Json()); }
  web::Routes routes;
};

TEST_F(ProfileRoutesTest, TheProfileIsKnownByAppearanceAtOnceAndWhollyOnceMet) {
  addPerson({entity(1), "Rosa"});
  EXPECT_EQ(playerBioFor(entity(1)), "");  // no profile at all
  // Covers three treatments of a field: appearance is trimmed, the empty occupation gets no line,
  // and skills are accepted but do not appear in the text below.
  auto saved = call("POST", "/api/player/bio",
                    R"({"bio":{"appearance":" tall, scar on the chin ","summary":"A driver.","occupation":"",)"
                    R"("background":"Grew up in the Keys.","skills":"driving"}})");
  EXPECT_EQ(saved.body(), "{\"ok\":true}\n");
  EXPECT_EQ(playerBioFor(entity(1)), "What they look like: tall, scar on the chin");
  // A first relation with the player is what makes Rosa someone who has met them and opens the
  // rest of the profile.
  bumpRelation(entity(1), "player", "", 1, 0);
  EXPECT_EQ(playerBioFor(entity(1)),
            "What they look like: tall, scar on the chin\nSummary: A driver.\nBackground: Grew up in the Keys.");
  // No key means nobody in particular, who gets the appearance only, even after Rosa has met the
  // player.
  EXPECT_EQ(playerBioFor(""), "What they look like: tall, scar on the chin");
}

TEST_F(ProfileRoutesTest, PostingTheProfileChangesOnlyWhatIsGiven) {
  call("POST", "/api/player/bio", R"({"bio":{"summary":"A driver."},"items":["phone"]})");
  // Only the name is sent, so the items and the summary from the first request must survive.
  EXPECT_EQ(call("POST", "/api/player/bio", R"({"name":"Lucy"})").status(), 200);
  auto got = json(call("GET", "/api/player/bio"));
  EXPECT_EQ(got["name"], "Lucy");
  EXPECT_EQ(got["items"], Json::array({"phone"}));
  EXPECT_EQ(got["bio"]["summary"], "A driver.");
  EXPECT_EQ(got["fields"].size(), 9u);
  // An empty list is a value and clears the items, while null counts as not given and leaves the
  // profile alone.
  call("POST", "/api/player/bio", R"({"items":[],"bio":null})");
  got = json(call("GET", "/api/player/bio"));
  EXPECT_EQ(got["items"], Json::array());
  EXPECT_EQ(got["bio"]["summary"], "A driver.");
  auto bad = call("POST", "/api/player/bio", "{not json");
  EXPECT_EQ(bad.status(), 400);
  EXPECT_EQ(json(bad)["error"], "bad request");
}

TEST_F(ProfileRoutesTest, GenerationTakesTextAndListsAndReportsFailuresAs502) {
  // The object is found between other words. A list becomes lines starting with "- ", and the two
  // numbers, age and occupation, are left out of the result.
  server.setScript({{"rules",
                     {{{"api", "chat"},
                       {"reply", "Sure!\n{\"summary\": \"A getaway driver.\", \"skills\": [\"driving\", \"lying\"], "
                                 "\"age\": 31, \"occupation\": 7} Enjoy."}}}}});
  auto made = call("POST", "/api/player/bio/generate", R"({"guide":"  a driver "})");
  ASSERT_EQ(made.status(), 200) << made.body();
  auto body = json(made);
  EXPECT_EQ(body["ok"], true);
  EXPECT_EQ(body["bio"], Json({{"skills", "- driving\n- lying"}, {"summary", "A getaway driver."}}));
  EXPECT_TRUE(body["ms"].is_number_integer());
  // The generated profile is already in the configuration, with no separate request to save it.
  EXPECT_EQ(C()->PlayerBio.at("skills"), "- driving\n- lying");
  auto prompt = server.requests().back().json()["messages"][0]["content"].get<std::string>();
  EXPECT_NE(prompt.find("Guidance from the player (follow it closely): a driver\n"), std::string::npos);

  server.setScript({{"rules", {{{"api", "chat"}, {"reply", "I can't do that."}}}}});
  // An empty body is accepted as a request without guidance: the error comes from the model's
  // answer, not from the body.
  auto notProfile = call("POST", "/api/player/bio/generate", "");
  EXPECT_EQ(notProfile.status(), 502);
  EXPECT_EQ(json(notProfile)["error"], "the AI's answer wasn't a profile (try again)");
  server.setScript({{"rules", {{{"api", "chat"}, {"status", 500}}}}});
  auto failed = call("POST", "/api/player/bio/generate", "{}");
  EXPECT_EQ(failed.status(), 502);
  EXPECT_TRUE(json(failed)["error"].get<std::string>().starts_with("the AI didn't answer: "));
  EXPECT_EQ(C()->PlayerBio.at("summary"), "A getaway driver.");  // failures change nothing
}

TEST_F(ProfileRoutesTest, ThePeopleListShowsDistanceOnlyForPeopleInTheWorld) {
  addPerson({entity(1), "Rosa"});
  addPerson({entity(2), "Dom"});
  // Dom is a contact but not in the world, so he is listed without a distance.
  setContact(entity(2));
  world({{entity(1), 3}});
  auto list = json(call("GET", "/api/fw/npclist"));
  ASSERT_EQ(list.size(), 2u);
  // Entries are told apart by key, so the test does not depend on their order.
  for (const auto& p : list) {
    if (p["key"] == entity(1)) {
      EXPECT_DOUBLE_EQ(p["distance"].get<double>(), 3);
      EXPECT_TRUE(p.contains("state"));
      EXPECT_EQ(p["contact"], false);
    } else {
      EXPECT_FALSE(p.contains("distance"));
      EXPECT_EQ(p["contact"], true);
      // The zero time stands for someone who has not died; the field is present all the same.
      EXPECT_EQ(p["died_at"], "0001-01-01T00:00:00Z");
    }
    EXPECT_EQ(p["memories"], 0);
  }
}

TEST_F(ProfileRoutesTest, SetupFlagAndLogos) {
  EXPECT_EQ(json(call("GET", "/api/setup"))["done"], false);
  call("POST", "/api/setup", R"({"done":true})");
  EXPECT_EQ(json(call("GET", "/api/setup"))["done"], true);
  // A body that cannot be read sets the flag to false instead of keeping the earlier true.
  call("POST", "/api/setup", "garbage");
  EXPECT_EQ(C()->SetupDone, false);

  std::filesystem::create_directories(folder / "logos");
  std::ofstream(folder / "logos" / "Brand.PNG") << "png bytes";
  std::ofstream(folder / "logos" / "brand.jpg") << "jpg bytes";
  // Lies one level above the logos and does exist, so a 404 for it shows that the path was
  // refused, not that the file was absent.
  std::ofstream(folder / "secret.png") << "secret";
  struct Case {
    std::string path;
    int status;
    std::string body;
  };
  // The jpg exists as well and still gives 404, so being in the folder is not enough. In the last
  // path %2F is an encoded slash, which would lead up to the file outside.
  const Case cases[] = {{"/logos/Brand.PNG", 200, "png bytes"},
                        {"/logos/brand.jpg", 404, "404 page not found\n"},
                        {"/logos/missing.png", 404, "404 page not found\n"},
                        {"/logos/..%2Fsecret.png", 404, "404 page not found\n"}};
  for (const auto& c : cases) {
    auto reply = call("GET", c.path);
    EXPECT_EQ(reply.status(), c.status) << c.path;
    EXPECT_EQ(reply.body(), c.body) << c.path;
  }
  // The type is found although the extension is in capitals.
  EXPECT_EQ(call("GET", "/logos/Brand.PNG").header("Content-Type"), "image/png");
}

}  // namespace
}  // namespace corvane::memory::test
