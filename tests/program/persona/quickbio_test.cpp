/*
 * Checks the writing of quick biographies from end to end: facts from the game go into a prompt,
 * the model's loose reply is turned into the record's types, and the result is stored with its
 * traits, home and usual day. Other tests count the server's requests to see when a writing
 * starts, is shared, is tried again or is given up. A test sets its answer before it starts a
 * writing, and the manual clock moves the time between tries.
 */
#include "program/persona/quickbio.h"

#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/gamedata/runtimedata.h"
#include "program/npcs/npcfile.h"
#include "program/persona/bios.h"
#include "program/persona/pedtype.h"
#include "program/persona/traits.h"
#include <fstream>

#include "tests/program/persona/model_fixture.h"

namespace corvane::persona {
namespace {

using namespace std::chrono_literals;
using test::ModelTest;

// Text fields take lists, joined with "; ", and numbers or booleans, written as text; a field it
// doesn't know keeps its value. An age must begin with its number: "34 years old" becomes 34 and
// an empty one 0, but "about 30" stays text. Input that isn't JSON comes back unchanged.
TEST(QuickReplies, ValuesAreTurnedIntoTheRecordsTypes) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {R"({"personality":["warm","loud"],"age":"34 years old"})", R"({"personality":"warm; loud","age":34})"},
      {R"({"wealth":3,"hometown":true,"other":[1]})", R"({"wealth":"3","hometown":"true","other":[1]})"},
      {R"({"age":""})", R"({"age":0})"},
      {R"({"age":"about 30"})", R"({"age":"about 30"})"},
      {"not json", "not json"},
  };
  for (const auto& c : cases) EXPECT_EQ(looseJSON(c.in), c.want) << c.in;
}

using test::PersonaTest;

TEST_F(PersonaTest, GameFactsListWhatTheGameSaysInOrder) {
  std::ofstream(folder / "pedmodels.txt") << "Ambient Female|a_f_y_beach_low_01\n";
  // Keys must be resolved before the person is seen here, so that the observation can already fill
  // in the model's name and type.
  resolveModelKeys(folder.path());
  addPlaces({test::place("Quik Mart", "Shops", 10, 0)});
  see(test::facts(test::entity(1), false, modelKeyOf("a_f_y_beach_low_01")));
  npcs::withNPC(test::entity(1), [](npcs::NPC& n) {
    n.Group = "CIVFEMALE";
    n.Items = {"a phone", "keys"};
  });
  // The position is 2 m from the shop at (10, 0), which gives the workplace hint at the end of the
  // facts.
  Ped p = test::ped(test::entity(1), 12, 0);
  p.Scnt = test::kSmoking;
  p.Cash = 42;
  auto world = test::publishWorld({p});
  npcs::NPC n = npcs::npcSnapshot(test::entity(1));
  std::string facts = gameFacts(currentWorld().get(), n, p);
  std::vector<std::string> inOrder = {
      "Game ped type: ambient civilian \u00b7 female \u00b7 young \u00b7 beach \u00b7 wealth low",
      "Game model: a_f_y_beach_low_01",
      "Sex: female",
      "Look (from the model): beach",
      "Money (from the model): low: working poor or broke",
      "Age (from the model): young adult (18-29). Their age MUST be in this range",
      "Relationship group: CIVFEMALE",
      "Doing (the game's scenario): WORLD HUMAN SMOKING",
      "State: ",
      "Where: ",
      "Carrying: a phone, keys",
      "Cash on them: $42",
      "Workplace hint: Near Quik Mart (shops).",
  };
  // Each search starts behind the previous match, so a line that is present but out of order fails
  // too.
  std::size_t at = 0;
  for (const auto& line : inOrder) {
    std::size_t found = facts.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << facts;
    at = found + line.size();
  }
  EXPECT_EQ(facts.find("fixed by the game's model"), std::string::npos);
}

// Gives each test one known model with its key resolved. People made by person() get their sex and
// age range from that model's name, which is what the facts in the prompt are checked against.
class QuickBios : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    std::ofstream(folder / "pedmodels.txt") << "Ambient Female|a_f_y_beach_01\n";
    resolveModelKeys(folder.path());
  }
  // Adds the person by a real observation, so the store hooks run, and then edits the live record.
  // The returned ID is the one the store and the writing functions take.
  std::string person(int n, std::string name, std::string model = "a_f_y_beach_01") {
    see(test::facts(test::entity(n), false, modelKeyOf(model)));
    npcs::withNPC(test::entity(n), [&](npcs::NPC& live) {
      live.Name = name;
      live.First = name;  // the prompt names people by their first name
      // Starts without stored traits, so those found after a writing come from that writing.
      live.TraitVals.clear();
    });
    markPlayerTalk(test::entity(n));
    return test::entity(n);
  }
};

TEST_F(QuickBios, AQuickBiographyIsWrittenWithItsFactsAgeAndTraits) {
  std::string id = person(1, "Kim");
  // The JSON sits between chatter, the age carries a word and the personality is a list, so the
  // reply must be cut out and loosened before it can be read.
  answer("Kim", R"(Sure! {"occupation":"lifeguard","age":"28 years","personality":["sunny","bossy"],
    "background":"grew up here","speech_style":"chill","talks_about":"waves","avoid":"exes","wealth":"getting by",
    "first_name":"Kim","last_name":"Soto","traits":{"Friendly":70,"unfriendly":5}} Bye.)");
  auto written = writeQuickBio(id);
  ASSERT_TRUE(written) << written.error().message;
  npcs::NPC n = npcs::npcSnapshot(id);
  ASSERT_TRUE(n.Quick);
  EXPECT_EQ(n.Quick->Personality, "sunny; bossy");
  EXPECT_EQ(n.Quick->Age, 28);
  EXPECT_EQ(n.Age, 28);
  EXPECT_EQ(n.Occupation, "lifeguard");
  EXPECT_NE(n.Quick->Facts.find("Sex: female"), std::string::npos);
  EXPECT_NE(n.Quick->Facts.find("Age (from the model): young adult (18-29). Their age MUST be in this range"),
            std::string::npos);
  EXPECT_FALSE(n.Quick->Made.isZero());
  // The reply names a single trait, by both of its poles, yet the record must end up with the full
  // set.
  EXPECT_EQ(n.TraitVals.size(), 55u);
  // The reply gives both poles of one trait: Friendly 70 means 70, and unfriendly 5 means -5.
  // Either may be the one that is kept, so both values pass.
  EXPECT_TRUE(n.TraitVals["friendly"] == 70 || n.TraitVals["friendly"] == -5);
  std::string prompt = promptOf(0);
  EXPECT_NE(prompt.find("friendly: +Friendly / -Unfriendly"), std::string::npos);
  // A missing field reads as null here, which equals an empty Json.
  ASSERT_EQ(server.requests()[0].json()["max_tokens"], Json()) << "no limit of the role: none sent";
}

TEST_F(QuickBios, AnAgeThatIsNotANumberIsNotJSON) {
  std::string id = person(2, "Lee");
  // The loosening leaves "about 30" as text, which can't go into a numeric age, so the whole reply
  // is refused and the occupation isn't stored either.
  answer("Lee", R"({"occupation":"cook","age":"about 30"})");
  auto written = writeQuickBio(id);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, "not JSON");
  EXPECT_FALSE(npcs::npcSnapshot(id).Quick);
}

TEST_F(QuickBios, ARecordThatGotABiographyMeanwhileDropsTheQuickOne) {
  std::string id = person(3, "Max");
  npcs::withNPC(id, [](npcs::NPC& n) { n.Bio = npcs::Bio{}; });
  answer("Max", R"({"occupation":"cook","age":30})");
  // Dropping the result is not a failure: the call still succeeds, and only the session line tells
  // that nothing was stored.
  ASSERT_TRUE(writeQuickBio(id));
  EXPECT_FALSE(npcs::npcSnapshot(id).Quick);
  auto lines = sessionLines("bio");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with(": quick bio dropped (they're someone with a bio already)"));
}

TEST_F(QuickBios, ThreeFailuresAtTwoAndFourMinutesApartEndTheTries) {
  std::string id = person(4, "Ned");
  // A reply without JSON makes each try fail, so the request count below equals the number of
  // tries made.
  answer("Ned", "no json here");
  auto attempt = [&](std::size_t expected) {
    // Waits for the try to end, so that its request is counted and its failure noted before the
    // clock moves on.
    ensureQuickBio(id, 5s);
    EXPECT_EQ(server.requestCount(), expected);
  };
  attempt(1);
  attempt(1);  // not before 2 minutes
  test::testClock().advance(2min);
  attempt(2);
  // The second wait is twice the first and runs from the second failure: one second short of four
  // minutes must send nothing, and the next second allows the third try.
  test::testClock().advance(4min - 1s);
  attempt(2);
  test::testClock().advance(1s);
  attempt(3);
  test::testClock().advance(1h);
  attempt(3);  // never a fourth
}

TEST_F(QuickBios, AWaiterSharesTheWritingInFlight) {
  std::string id = person(5, "Oli");
  answer("Oli", R"({"occupation":"cook","age":22})", 800);
  // A wait of zero starts the writing and returns without its result, so the next call finds it
  // under way.
  ensureQuickBio(id, 0ms);
  ensureQuickBio(id, 20s);  // the same writing: waits for it, no second call
  EXPECT_TRUE(npcs::npcSnapshot(id).Quick);
  EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(QuickBios, TheRoundServesPeopleWithinTheRadiusInThreeDimensions) {
  // The person 15 m away is served even with this setting of 3, so the round doesn't shrink its
  // reach to such a small value.
  updateConfig([](Config& c) { c.NearbyRadius = 3; });
  std::vector<std::string> ids = {person(6, "Pia"), person(7, "Quin"), person(8, "Ray")};
  answer("", R"({"occupation":"cook","age":22})");
  Ped near = test::ped(ids[0], 10, 10);
  // The root of 100 + 100 + 25 is exactly 15, which still counts as inside. At a height of 9 it is
  // the root of 281, about 16.8, and outside. On the ground both are 14.1 m away, so a flat
  // distance would serve both.
  near.Z = 5;  // 15 m away in three dimensions
  Ped far = test::ped(ids[1], 10, 10);
  far.Z = 9;  // 17.3 m
  Ped story = test::ped(ids[2], 1, 1);
  story.PC = 5;
  auto world = std::make_shared<Snapshot>();
  world->Peds = {near, far, story};
  // The game counts as playing only with a recently received snapshot, and the state is asserted
  // before the round is run.
  world->ReceivedAt = clock().now();
  publishSnapshot(world);
  ASSERT_EQ(gameState(), "playing");
  quickBioTick();
  ASSERT_TRUE(corvane::test::waitUntil([&] { return npcs::npcSnapshot(ids[0]).Quick.has_value(); }));
  EXPECT_EQ(server.requestCount(), 1u);
  updateConfig([](Config& c) { c.NearbyRadius = 25; });
  quickBioTick();
  ASSERT_TRUE(corvane::test::waitUntil([&] { return npcs::npcSnapshot(ids[1]).Quick.has_value(); }));
  // This person stands nearest of the three, so it isn't the distance that keeps them out.
  EXPECT_FALSE(npcs::npcSnapshot(ids[2]).Quick);  // story characters are left alone
}

// A quick biography is offered homes and places near where the person stands; the reply's picks become
// its home and usual day, kept in the saved store with the public profile.
TEST_F(QuickBios, AQuickBiographyGetsAHomeAndAUsualDayFromTheOfferedPlaces) {
  loadChain();
  // Seen from the person at x 40, the shop is 10 m away, the grill 40 m and the home 60 m.
  addPlaces({test::place("Palm Court", "Homes & Apartments", 100, 0, "Vice Beach"),
             test::place("Quik Mart", "Shops", 50, 0), test::place("Sunset Grill", "Food & Drink", 80, 0)});
  std::string id = person(9, "Uma");
  Ped here = test::ped(id, 40, 0);
  here.Cash = 80;
  test::publishWorld({here});
  // The reply picks places by their codes and not by name. The lower-case a1 must still find A1,
  // and the category "errand" is stored as "errands".
  answer("Uma", R"({"occupation":"cashier","age":25,"home_option":"a1","schedule":[)"
                R"({"startTime":0,"category":"home","option":"A1","days":"daily"},)"
                R"({"startTime":8,"category":"work","option":"W1","days":"weekdays"},)"
                R"({"startTime":17,"category":"errand","option":"E1","days":"daily"}],)"
                R"("public":{"face_mood":"bored","age":"mid 20s","description":"a woman in a store vest"}})");
  ASSERT_TRUE(writeQuickBio(id));
  std::string prompt = promptOf(0);
  // The codes mean something only if the prompt offered them, so the list of homes is checked as
  // well as the result.
  EXPECT_NE(prompt.find("Home (where they live; pick one with home_option):\n- A1: "), std::string::npos) << prompt;
  ASSERT_TRUE(npcs::saveNPCStore());
  // Reads the saved file instead of the record, so that writing the fields out is covered too. The
  // people in it are filed under the record's Key, not the entity ID.
  Json saved = Json::parse(corvane::test::readFile(chainDir() / "npcs.json"));
  const Json& quick = saved[npcs::npcSnapshot(id).Key]["quick_bio"];
  EXPECT_NE(quick["home"]["text"].get<std::string>().find("Palm Court"), std::string::npos) << quick["home"];
  ASSERT_EQ(quick["schedule"].size(), 3u) << quick["schedule"];
  // The entry takes the text of the chosen home in place of the code A1, so the usual day can be
  // read without the list of options.
  EXPECT_EQ(quick["schedule"][0]["locationName"], quick["home"]["text"]);
  EXPECT_EQ(quick["schedule"][1]["locationName"], "Quik Mart");
  EXPECT_EQ(quick["schedule"][2]["category"], "errands");
  EXPECT_EQ(quick["schedule"][2]["locationName"], "Quik Mart");
  EXPECT_EQ(quick["public"]["face_mood"], "bored");
}

}  // namespace
}  // namespace corvane::persona
