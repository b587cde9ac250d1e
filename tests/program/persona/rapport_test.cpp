/*
 * Checks the notes that tell a person how to treat a player they hardly know, and how the player's
 * scored lines change the stored relation. Each fixture test starts from a neutral stranger, whose
 * relation with the player is set in the relation store under the key "k", while "x" is passed as
 * the speaker and is the id that scored lines are stored under. The notes depend on that relation,
 * on the stranger's traits, on the lines scored so far and on the test clock, so the order of
 * calls inside a test matters.
 */
#include "program/persona/rapport.h"

#include "program/memory/relations.h"
#include "program/persona/familiarity.h"
#include "program/persona/traits.h"
#include "tests/program/persona/persona_fixture.h"

namespace corvane::persona {
namespace {

using test::PersonaTest;

TEST(Vibe, GoodLinesAddLessToWarmPeople) {
  // A point is worth 4 affinity, and a good line is damped by the second argument: 3 points would
  // give 12, but half of that is left at 60 and 0.35 of it at 100.
  EXPECT_DOUBLE_EQ(vibeAffinity(3, 60), 6);
  EXPECT_DOUBLE_EQ(vibeAffinity(3, 100), 4.2);
  // A bad line is not damped: -2 at 100 costs the whole 2 * 4.
  EXPECT_DOUBLE_EQ(vibeAffinity(-2, 100), -8);
  EXPECT_DOUBLE_EQ(vibeAffinity(1, 0), 4);
}

class Rapport : public PersonaTest {
 protected:
  void SetUp() override {
    PersonaTest::SetUp();
    memory::setContact("contact");
    stranger.Key = "k";
    stranger.Name = "Ana";
    // A full map of zeros keeps seeded values from showing through, so the only strong traits are
    // those a test sets.
    for (const auto& d : traitDefs()) stranger.TraitVals[d.Key] = 0;
  }
  // Brings the stranger's relation with the player in the relation store to these numbers.
  void relate(double familiarity, double affinity) {
    // bumpRelation adds to what is stored, so it is given the differences from the current
    // numbers. That lets a test call relate again with lower values, as from affinity 25 down to
    // 15.
    memory::Relation now = memory::getRelation(stranger.Key, "player");
    (void)memory::bumpRelation(stranger.Key, "player", "", familiarity - now.Familiarity, affinity - now.Affinity);
    memory::Relation after = memory::getRelation(stranger.Key, "player");
    ASSERT_DOUBLE_EQ(after.Familiarity, familiarity);
    ASSERT_DOUBLE_EQ(after.Affinity, affinity);
  }
  npcs::NPC stranger;
};

TEST_F(Rapport, NoNotesForPoliceContactsEnemiesOrOtherTargets) {
  npcs::NPC cop = stranger;
  cop.Police = true;
  EXPECT_TRUE(rapportNote("x", "player", "hi", cop).empty());
  EXPECT_TRUE(rapportNote("contact", "player", "hi", stranger).empty());
  EXPECT_TRUE(rapportNote("x", "someone", "hi", stranger).empty());
  // Comes last because it changes the stored relation; the cases above need it neutral, so that
  // only their own condition can silence the notes.
  relate(1, -30);
  ASSERT_EQ(relationOf(stranger.Key, "player").Level, "enemy");
  EXPECT_TRUE(rapportNote("x", "player", "hi", stranger).empty());
}

TEST_F(Rapport, AStrangerWithoutStrongTraitsGetsTheOpennessAndTheClosingInstruction) {
  auto notes = rapportNote("x", "player", "hello", stranger);
  ASSERT_EQ(notes.size(), 4u);
  EXPECT_EQ(notes[0], "You're open to a conversation with a friendly stranger, in your own way. You never say this "
                      "outright: you show it. Warm up when the player gets it right, cool off when they don't, and "
                      "leave little hints in what you ask, notice or light up about, so they can figure you out.");
  EXPECT_TRUE(notes[1].starts_with("You've only just met."));
  EXPECT_EQ(notes[2], "How the player is doing with you so far: neutral so far.");
  EXPECT_TRUE(notes[3].starts_with("If they ask for your phone number now, it's too soon"));
}

TEST_F(Rapport, LikesAreTheStrongestThreeAndTheContactOfferComesEveryFiveMinutes) {
  stranger.TraitVals["humorous"] = 50;
  stranger.TraitVals["friendly"] = -80;
  stranger.TraitVals["foodie"] = 60;
  // By absolute value the order is friendly 80, foodie 60, humorous 50, patient 31. The first
  // three fill the likes; foodie adds no dislike, which leaves the third place there to patient.
  stranger.TraitVals["patient"] = -31;
  Approach a = approachLikes(stranger);
  EXPECT_EQ(a.Likes, (std::vector<std::string>{"someone who gives them a reason to talk instead of just barging in",
                                               "talking about good food and places to eat",
                                               "banter and jokes, someone who doesn't take themselves too seriously"}));
  EXPECT_EQ(a.Dislikes, (std::vector<std::string>{"being crowded or pushed by a stranger",
                                                  "stiff, humorless small talk", "rambling and stalling"}));
  relate(5, 25);
  ASSERT_EQ(relationOf(stranger.Key, "player").Level, "acquaintance");
  auto first = rapportNote("x", "player", "hey", stranger);
  EXPECT_TRUE(first.back().starts_with("You like them enough"));
  // The offer just made starts the wait, so the same call at the same clock time ends with another
  // note.
  EXPECT_FALSE(rapportNote("x", "player", "hey", stranger).back().starts_with("You like them enough"));
  test::testClock().advance(std::chrono::minutes(5) + std::chrono::seconds(1));
  EXPECT_TRUE(rapportNote("x", "player", "hey", stranger).back().starts_with("You like them enough"));
  relate(5, 15);
  auto middle = rapportNote("x", "player", "hey", stranger);
  EXPECT_EQ(middle.back(), "How the player is doing with you so far: you're warming up to them.");
}

TEST_F(Rapport, TheOpeningHintEndsAfterTwoScoredLinesUnlessThePlayerIntroducesThemselves) {
  relate(5, 0);
  ASSERT_EQ(relationOf(stranger.Key, "player").Level, "acquaintance");
  auto hinted = [&](std::string line) {
    auto notes = rapportNote("x", "player", line, stranger);
    // The opening hint is the second note, after the openness; the size check keeps the index
    // valid when there are no notes.
    return notes.size() > 1 && notes[1].starts_with("You've only just met.");
  };
  EXPECT_FALSE(hinted("nice day"));  // familiarity above 2
  EXPECT_TRUE(hinted("Hi, I'm Jason"));
  applyVibe("x", 2, stranger);
  EXPECT_TRUE(hinted("my name is Jason"));
  // The scored line moved the speaker's relation with the player in the relation store.
  memory::Relation scored = memory::getRelation("x", "player");
  EXPECT_EQ(scored.Interactions, 1);
  EXPECT_DOUBLE_EQ(scored.Familiarity, 0);
  // 2 points at 4 each, undamped. Familiarity stays at 0, so a scored line changes liking and not
  // how well they know each other.
  EXPECT_DOUBLE_EQ(scored.Affinity, 8);
  ASSERT_EQ(scored.Notes.size(), 1u);
  EXPECT_TRUE(scored.Notes[0].ends_with(" the player's line landed +2")) << scored.Notes[0];
  // The second scored line ends the hint even for an introduction: a score of 0 counts here
  // although it leaves the relation alone.
  applyVibe("x", 0, stranger);
  EXPECT_FALSE(hinted("my name is Jason"));
  // A score of 0 changes nothing.
  memory::Relation unscored = memory::getRelation("x", "player");
  EXPECT_EQ(unscored.Interactions, 1);
  EXPECT_DOUBLE_EQ(unscored.Affinity, 8);
  EXPECT_EQ(unscored.Notes, scored.Notes);
}

}  // namespace
}  // namespace corvane::persona
