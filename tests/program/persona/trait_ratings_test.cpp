/*
 * Has the model rate a person's traits and checks what ends up in the NPC store. The fixture's
 * scripted server answers the prompts and counts them; writeTraits returns the values directly,
 * while ensureTraits works in the background. Whatever the reply lacks comes from the seed.
 */
#include "program/persona/trait_ratings.h"

#include "program/persona/traits.h"
#include "tests/program/persona/model_fixture.h"

namespace corvane::persona {
namespace {

class Ratings : public test::ModelTest {
 protected:
  std::string person(int n, std::string name) {
    see(test::facts(test::entity(n)));
    npcs::withNPC(test::entity(n), [&](npcs::NPC& live) {
      live.Name = name;
      live.Quick = npcs::QuickBio{};
      live.Quick->Occupation = "cashier";
      // Without stored values the person still needs a rating; ensureTraits would otherwise have
      // no reason to ask.
      live.TraitVals.clear();
    });
    return npcs::npcSnapshot(test::entity(n)).Key;
  }
};

TEST_F(Ratings, AQuickBiographyIsEnoughForARatingReadFromTheBraces) {
  std::string key = person(1, "Rosa");
  answer("Rosa \\(traits\\)|Rate this person", R"(Thinking... {"Friendly": 62.5, "Hot Tempered": -3} done)");
  auto values = writeTraits(key);
  ASSERT_TRUE(values);
  npcs::NPC n = npcs::npcSnapshot(key);
  // 62.5 rounds up to 63. The text around the braces is ignored, and the 53 traits missing from
  // the reply are filled in.
  EXPECT_EQ(n.TraitVals.at("friendly"), 63);
  EXPECT_EQ(n.TraitVals.at("hot_tempered"), -3);
  EXPECT_EQ(n.TraitVals.size(), 55u);
  EXPECT_NE(promptOf(0).find("Rate this person's traits for a GTA VI role-play.\n\n## The person\n## Rosa\n"),
            std::string::npos);
  EXPECT_NE(promptOf(0).find("\nReply with one JSON object only: {\"key\": number, ...} with every key."),
            std::string::npos);
}

TEST_F(Ratings, AnUnreadableRatingLeavesTheCompletedSeed) {
  std::string key = person(2, "Lola");
  answer("", R"(} {"friendly": "high"})");
  auto values = writeTraits(key);
  ASSERT_TRUE(values);
  npcs::NPC n = npcs::npcSnapshot(key);
  // Removes the values just written, so that the expected seed is worked out from the person's
  // identity.
  n.TraitVals.clear();
  EXPECT_EQ(*values, seededTraits(n));
  EXPECT_FALSE(writeTraits("nobody"));
}

TEST_F(Ratings, HandSetValuesSurviveTheBackgroundTrigger) {
  std::string key = person(3, "Mia");
  npcs::withNPC(key, [](npcs::NPC& n) {
    n.TraitVals["friendly"] = 1;
    n.TraitsByHand = true;
  });
  ensureTraits(key);
  EXPECT_EQ(server.requestCount(), 0u);
  std::string other = person(4, "Ned");
  answer("", R"({"friendly": 12})");
  ensureTraits(other);
  // The second call comes while the first may still be running and must not send another request,
  // as the count below confirms.
  ensureTraits(other);
  ASSERT_TRUE(corvane::test::waitUntil([&] { return !npcs::npcSnapshot(other).TraitVals.empty(); }));
  EXPECT_EQ(npcs::npcSnapshot(other).TraitVals.at("friendly"), 12);
  EXPECT_EQ(server.requestCount(), 1u);
}

}  // namespace
}  // namespace corvane::persona
