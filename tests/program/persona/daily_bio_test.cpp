#include "program/persona/daily_bio.h"

#include "tests/program/persona/model_fixture.h"

namespace corvane::persona {
namespace {

using test::ModelTest;

TEST(DailyRewrite, TheInstructionHoldsTheNewestMemoriesAndThoughtsFirst) {
  npcs::NPC n;
  n.Bio = npcs::Bio{};
  n.Bio->Summary = "S";
  n.Bio->Skills = "not in the profile";
  for (int i = 1; i <= 40; ++i) n.Memories.push_back("memory " + std::to_string(i));
  for (int i = 1; i <= 3; ++i) n.Thoughts.push_back({Time{}, "thought " + std::to_string(i), "", ""});
  std::string text = dailyInstruction(n);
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
  answer("DAILY UPDATE", R"({"summary":"After.","full_name":"Rosalind Q","clothing":"","looks":"short"})");
  ASSERT_TRUE(rewriteBioDynamic(npcs::npcSnapshot(test::entity(1))));
  npcs::Bio b = *npcs::npcSnapshot(test::entity(1)).Bio;
  EXPECT_EQ(b.Summary, "After.");
  EXPECT_EQ(b.FullName, "Rosa Diaz");
  EXPECT_EQ(b.Looks, "tall");
  EXPECT_EQ(b.Address["address"], "12 Old Road");
  EXPECT_EQ(b.Clothing, "red dress");  // the new one was empty
  EXPECT_EQ(b.Source, "dynamic");
  server.setScript(Json::object());
  answer("DAILY UPDATE", R"({"summary":"Again.","clothing":"jeans"})");
  ASSERT_TRUE(rewriteBioDynamic(npcs::npcSnapshot(test::entity(1))));
  EXPECT_EQ(npcs::npcSnapshot(test::entity(1)).Bio->Clothing, "jeans");
  server.setScript(Json::object());
  answer("DAILY UPDATE", "no");
  EXPECT_FALSE(rewriteBioDynamic(npcs::npcSnapshot(test::entity(1))));
  EXPECT_EQ(npcs::npcSnapshot(test::entity(1)).Bio->Summary, "Again.");  // the old one stays
}

}  // namespace
}  // namespace corvane::persona
