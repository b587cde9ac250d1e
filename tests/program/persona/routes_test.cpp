/*
 * Sends requests straight into the route table, without a network, and checks the replies together
 * with what the NPC store holds afterwards. The fixture registers the trait routes and puts one
 * person into the store; call builds a request, dispatches it and returns the reply. Changes made
 * by one request stay for the next within a test, which the cases with several bodies make use of.
 */
#include "program/web/persona_routes.h"

#include "program/persona/traits.h"
#include "tests/program/persona/model_fixture.h"

namespace corvane::persona {
namespace {

class TraitRoutes : public test::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    web::traitsAPI(routes);
    see(test::facts(test::entity(1)));
    key = npcs::npcSnapshot(test::entity(1)).Key;
    npcs::withNPC(key, [](npcs::NPC& n) {
      n.Name = "Rosa";
      // With no stored values the person counts as not yet rated, which the "written" flag
      // reports.
      n.TraitVals.clear();
    });
  }
  web::Reply call(std::string method, std::string target, std::string body = "") {
    auto request = web::Request::make(method, target, std::move(body));
    web::Reply reply;
    routes.dispatch(request, reply);
    return reply;
  }
  static Json json(const web::Reply& reply) { return Json::parse(reply.body()); }
  web::Routes routes;
  std::string key;
};

TEST_F(TraitRoutes, TheTableAndAPersonsTraits) {
  Json table = json(call("GET", "/api/fw/traits"));
  ASSERT_EQ(table["traits"].size(), 55u);
  // The position is part of the check: the table keeps its own order, and friendly is the
  // thirteenth row.
  EXPECT_EQ(table["traits"][12], (Json{{"key", "friendly"},
                                       {"pos", "Friendly"},
                                       {"neg", "Unfriendly"},
                                       {"desc", "First reaction to strangers."},
                                       {"cat", "Social behavior"}}));
  const std::string uuid = npcs::npcSnapshot(key).UUID;
  ASSERT_FALSE(uuid.empty());
  // The reply for the store key is the reference that the replies for the other two ids must match
  // exactly.
  const std::string byKey = call("GET", "/api/fw/npc/" + key + "/traits").body();
  for (const std::string& id : {key, test::entity(1), uuid}) {
    web::Reply reply = call("GET", "/api/fw/npc/" + id + "/traits");
    ASSERT_EQ(reply.status(), 200) << id;
    EXPECT_EQ(reply.body(), byKey) << id;  // the entity id and the UUID name the same person
    Json j = json(reply);
    EXPECT_EQ(j["written"], false);
    // Nothing is written, yet all 55 values are there, because gaps are filled from the seed.
    EXPECT_EQ(j["values"].size(), 55u);
    EXPECT_TRUE(j["lens"].is_string());
  }
  web::Reply missing = call("GET", "/api/fw/npc/nobody/traits");
  EXPECT_EQ(missing.status(), 404);
  EXPECT_EQ(json(missing)["error"], "no such NPC");
}

TEST_F(TraitRoutes, ValuesSetByHandAreKeptAndNotAligned) {
  struct Case {
    std::string body;
    int status;
  } cases[] = {{R"({"values":{"friendly":250,"Friendly":-5,"colour":3}})", 200},
               {R"({"values":{"friendly":2.5}})", 400},
               {"not json", 400}};
  for (const auto& c : cases)
    EXPECT_EQ(call("POST", "/api/fw/npc/" + key + "/traits", c.body).status(), c.status) << c.body;
  // Read after all three requests, so it also shows that the two refused bodies changed nothing.
  // 250 was cut to the limit of 100, the entry spelled "Friendly" did not displace it, and the
  // unknown "colour" was dropped.
  npcs::NPC n = npcs::npcSnapshot(key);
  EXPECT_TRUE(n.TraitsByHand);
  EXPECT_EQ(n.TraitVals.at("friendly"), 100);
  EXPECT_FALSE(n.TraitVals.contains("colour"));
  EXPECT_EQ(call("POST", "/api/fw/npc/nobody/traits", R"({"values":{}})").status(), 404);
  EXPECT_EQ(call("POST", "/api/fw/npc/nobody/traits", "{").status(), 400);  // the body is read first
}

TEST_F(TraitRoutes, RegenerateRatesAgainThroughTheModel) {
  npcs::withNPC(key, [](npcs::NPC& n) {
    // A quick biography gives the model something to rate; the old value and the hand flag are
    // there to be replaced.
    n.Quick = npcs::QuickBio{};
    n.TraitVals["friendly"] = 1;
    n.TraitsByHand = true;
  });
  answer("Rate this person", R"({"friendly": 44})");
  web::Reply reply = call("POST", "/api/fw/npc/" + key + "/traits", R"({"regenerate":true})");
  ASSERT_EQ(reply.status(), 200);
  EXPECT_EQ(json(reply)["values"]["friendly"], 44);
  // Values from the model are no longer set by hand, so the flag has to go.
  EXPECT_FALSE(npcs::npcSnapshot(key).TraitsByHand);
}

TEST_F(TraitRoutes, AfterDeathIsOnOffOrTheDefault) {
  // The cases run in order on one person. "maybe" follows "off" and "garbage" follows a second
  // "on", so each has a stored choice to reset to the default. An unreadable body is answered with
  // 200 here, unlike on the traits route.
  struct Case {
    std::string body;
    std::optional<bool> want;
  } cases[] = {{R"({"value":"on"})", true},
               {R"({"value":"off"})", false},
               {R"({"value":"maybe"})", std::nullopt},
               {R"({"value":"on"})", true},
               {"garbage", std::nullopt}};
  for (const auto& c : cases) {
    web::Reply reply = call("POST", "/api/fw/npc/" + key + "/afterdeath", c.body);
    EXPECT_EQ(reply.status(), 200);
    EXPECT_EQ(json(reply), (Json{{"ok", true}}));
    EXPECT_EQ(npcs::npcSnapshot(key).KeepAfterDeath, c.want) << c.body;
  }
  EXPECT_EQ(call("POST", "/api/fw/npc/nobody/afterdeath", R"({"value":"on"})").status(), 404);
}

}  // namespace
}  // namespace corvane::persona
