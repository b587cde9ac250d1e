/*
 * Checks how an NPC's biography is rewritten by the model as game days pass. The instruction is
 * tested as plain text built from an NPC, the rewrite as a merge of the model's reply into the
 * stored biography, and the tick as a round over companions on successive days. A rewrite starts
 * from a snapshot but lands in the store, so the tests take a new snapshot to see its result. In
 * the tick tests a game day is published before the ticks run, and the day stamp in the NPC's Meta
 * shows who has had their turn.
 */
#include "program/persona/daily_bio.h"

#include "program/config/config.h"
#include "tests/program/persona/model_fixture.h"

namespace corvane::persona {
namespace {

using test::ModelTest;

TEST(DailyRewrite, TheInstructionHoldsTheNewestMemoriesAndThoughtsFirst) {
  npcs::NPC n;
  n.Bio = npcs::Bio{};
  n.Bio->Summary = "S";
  n.Bio->Skills = "not in the profile";
  // Of these 40 memories only the newest 15 are used, 40 down to 26, so memory 25 must be missing.
  // All three thoughts fit.
  for (int i = 1; i <= 40; ++i) n.Memories.push_back("memory " + std::to_string(i));
  for (int i = 1; i <= 3; ++i) n.Thoughts.push_back({Time{}, "thought " + std::to_string(i), "", ""});
  std::string text = dailyInstruction(n);
  // Matching the whole object also proves that Skills is left out: the keys are sorted, so it
  // would stand between relationships and speech_style.
  EXPECT_NE(text.find("Their profile so far: {\"aspirations\":\"\",\"background\":\"\",\"occupation\":\"\","
                      "\"personality\":\"\",\"relationships\":\"\",\"speech_style\":\"\",\"summary\":\"S\"}"),
            std::string::npos);
  EXPECT_NE(text.find("(newest first):\n- memory 40\n- memory 39\n"), std::string::npos);
  EXPECT_NE(text.find("- memory 26\n\nWhat they've been thinking"), std::string::npos);
  EXPECT_EQ(text.find("memory 25"), std::string::npos);
  EXPECT_NE(text.find("(newest first):\n- thought 3\n- thought 2\n- thought 1\n\nRewrite"), std::string::npos);
  EXPECT_NE(text.find("how they see the player)."), std::string::npos);
}

TEST_F(ModelTest, ADailyRewritePutsBackWhatMustNotChange) {
  see(test::facts(test::entity(1)));
  npcs::withNPC(test::entity(1), [](npcs::NPC& n) {
    n.Name = "Rosa";
    n.Following = true;
    n.Bio = npcs::Bio{};
    n.Bio->FullName = "Rosa Diaz";
    n.Bio->Address = Json{{"address", "12 Old Road"}};
    n.Bio->Clothing = "red dress";
    n.Bio->Looks = "tall";
    n.Bio->Summary = "Before.";
  });
  // The reply tries to change the name and the looks and blanks the clothing, so each field shows
  // whether the merge takes the new value or keeps the old one.
  answer("DAILY UPDATE", R"({"summary":"After.","full_name":"Rosalind Q","clothing":"","looks":"short"})");
  ASSERT_TRUE(rewriteBioDynamic(npcs::npcSnapshot(test::entity(1))));
  npcs::Bio b = *npcs::npcSnapshot(test::entity(1)).Bio;
  EXPECT_EQ(b.Summary, "After.");
  EXPECT_EQ(b.FullName, "Rosa Diaz");
  EXPECT_EQ(b.Looks, "tall");
  EXPECT_EQ(b.Address["address"], "12 Old Road");
  EXPECT_EQ(b.Clothing, "red dress");  // the new one was empty
  EXPECT_EQ(b.Source, "dynamic");
  // Emptying the script drops the earlier rule, so the next request gets the new reply.
  server.setScript(Json::object());
  answer("DAILY UPDATE", R"({"summary":"Again.","clothing":"jeans"})");
  ASSERT_TRUE(rewriteBioDynamic(npcs::npcSnapshot(test::entity(1))));
  EXPECT_EQ(npcs::npcSnapshot(test::entity(1)).Bio->Clothing, "jeans");
  server.setScript(Json::object());
  answer("DAILY UPDATE", "no");
  EXPECT_FALSE(rewriteBioDynamic(npcs::npcSnapshot(test::entity(1))));
  EXPECT_EQ(npcs::npcSnapshot(test::entity(1)).Bio->Summary, "Again.");  // the old one stays
}

class DailyRound : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    updateConfig([](Config& c) { c.DynamicBios = true; });
    for (int i = 1; i <= 2; ++i) {
      see(test::facts(test::entity(i)));
      npcs::withNPC(test::entity(i), [](npcs::NPC& n) {
        n.Following = true;
        n.Bio = npcs::Bio{};
        n.Bio->Summary = "Before.";
      });
    }
    answer("DAILY UPDATE", R"({"summary":"After."})");
  }
  // The game playing on day day of January 2026.
  void gameDay(int day) {
    auto world = std::make_shared<Snapshot>();
    world->Clock = {10, 0, 1, day, 0, 2026};
    world->GT = day;
    // The snapshot has to be fresh by the program's own clock for the state to count as playing,
    // which the assertion below confirms before a tick runs.
    world->ReceivedAt = clock().now();
    publishSnapshot(world);
    ASSERT_EQ(gameState(), "playing");
  }
  std::string stampOf(int i) {
    // Meta is copied into a local, so the iterator doesn't point into a snapshot that is already
    // gone. A person without a stamp gives an empty string.
    auto meta = npcs::npcSnapshot(test::entity(i)).Meta;
    auto it = meta.find(kBioDayKey);
    return it == meta.end() ? "" : it->second.get<std::string>();
  }
};

TEST_F(DailyRound, CompanionsAreStampedFirstThenRewrittenOneAMinuteOnLaterDays) {
  gameDay(5);
  dynamicBioTick();
  EXPECT_EQ(stampOf(1), "2026-01-05");
  EXPECT_EQ(stampOf(2), "2026-01-05");
  EXPECT_EQ(server.requestCount(), 0u);  // the first day is never rewritten
  dynamicBioTick();
  EXPECT_EQ(server.requestCount(), 0u);
  gameDay(6);
  // One tick rewrites one person at most, so two companions need two ticks.
  dynamicBioTick();
  EXPECT_EQ(server.requestCount(), 1u);
  dynamicBioTick();
  EXPECT_EQ(server.requestCount(), 2u);
  dynamicBioTick();
  EXPECT_EQ(server.requestCount(), 2u);  // once per person per game day
  EXPECT_EQ(stampOf(1), "2026-01-06");
  EXPECT_EQ(stampOf(2), "2026-01-06");
  EXPECT_EQ(npcs::npcSnapshot(test::entity(1)).Bio->Source, "dynamic");
}

TEST_F(DailyRound, AFailedRewriteStillStampsTheDay) {
  gameDay(5);
  dynamicBioTick();
  server.setScript(Json::object());
  answer("DAILY UPDATE", "not a profile");
  gameDay(6);
  // Three ticks make two requests, one for each companion: a failed rewrite uses up that person's
  // day and isn't tried again.
  dynamicBioTick();
  dynamicBioTick();
  dynamicBioTick();
  EXPECT_EQ(server.requestCount(), 2u);
  EXPECT_EQ(stampOf(1), "2026-01-06");
  EXPECT_EQ(npcs::npcSnapshot(test::entity(1)).Bio->Summary, "Before.");
}

}  // namespace
}  // namespace corvane::persona
