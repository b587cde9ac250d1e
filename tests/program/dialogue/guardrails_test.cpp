// The guardrails on what a person is about to say.
#include "tests/program/dialogue/dialogue_fixture.h"

#include "program/dialogue/dialogue_log.h"
#include "program/dialogue/guardrails.h"

namespace corvane::dialogue::test {
namespace {

// A record whose own lines are given newest last, said just now.
npcs::NPC personWith(std::vector<std::string> ownLines, std::string name = "Rosa") {
  npcs::NPC npc;
  npc.ID = entity(40);
  npc.Name = name;
  for (auto& l : ownLines) npc.History.push_back({timeNow(), name, std::move(l)});
  return npc;
}

class Guardrails : public DialogueTest {};

TEST_F(Guardrails, SimilarityAndSharedRuns) {
  struct Case {
    std::string a, b;
    double similar;
  } cases[] = {
      {"Okay.", "OKAY.", 1.0},                       // too few words, equal ignoring case
      {"Okay.", "Okay", 0.0},                        // not without its full stop
      {"Okay.", "Okay then.", 0.0},                  // two words that begin with it
      {"one two three", "one two four", 2.0 / 4.0},  // shared 2, |b| 3 + |A| 3 - 2
      {"we ride at dawn to the docks", "tonight we ride at dawn to the docks", 0.9},  // a five-word run
  };
  for (const auto& c : cases) EXPECT_NEAR(grSimilar(c.a, c.b), c.similar, 1e-9) << c.a << " / " << c.b;
  EXPECT_FALSE(grSharedRun("well i don't know what you mean", "honestly i don't know what to say", 4));
  EXPECT_TRUE(grSharedRun("meet me by the old pier", "fine, by the old pier then", 4));
}

TEST_F(Guardrails, RepeatsOfOwnLinesAndOfOthers) {
  npcs::NPC npc = personWith({"Meet me by the old pier at nine.", "*shrugs*"});
  EXPECT_EQ(repeatOf(npc.ID, "Fine. By the old pier then.", npc), "Meet me by the old pier at nine.");
  EXPECT_EQ(repeatOf(npc.ID, "*waves*", npc), "");  // nothing spoken is never a repeat
  EXPECT_EQ(repeatOf(npc.ID, "I don't know what you mean.", npc), "");
  // What someone else said 299 s ago counts at 0.68; 301 s ago it does not.
  updateConfig([](Config& c) { c.PlayerName = "Jason"; });
  addDialogue("player", npc.ID, "The cops are looking for a red van downtown.", "typed");
  testClock().advance(std::chrono::seconds(299));
  EXPECT_EQ(repeatOf(npc.ID, "Cops are looking for a red van downtown", npc),
            "The cops are looking for a red van downtown.");
  testClock().advance(std::chrono::seconds(2));
  EXPECT_EQ(repeatOf(npc.ID, "Cops are looking for a red van downtown", npc), "");
}

TEST_F(Guardrails, FillersAndPetNames) {
  struct Case {
    std::vector<std::string> own;
    std::string reply, want;
  } cases[] = {
      // Allowed one: the first stays, the others go.
      {{"Nice day."}, "Bro, that's wild, bro. Seriously bro.", "Bro, that's wild. Seriously."},
      // The last line had the word: all go.
      {{"Hey bro."}, "Bro, that's wild, bro. Seriously bro.", "That's wild. Seriously."},
      // Inside a sentence it stays.
      {{"Hey bro."}, "My bro lives there.", "My bro lives there."},
      // A filler with commas round it.
      {{"Yo, literally."}, "It was, literally, the best taco.", "It was, the best taco."},
  };
  for (const auto& c : cases) EXPECT_EQ(tameFillers(c.reply, personWith(c.own)), c.want) << c.reply;
}

TEST_F(Guardrails, SpanishInterjections) {
  struct Case {
    std::vector<std::string> own;
    std::string reply, want;
  } cases[] = {
      {{"Hello."}, "Oye, mira, the car is gone.", "Oye, the car is gone."},
      {{"Oye, hello."}, "Oye, mira, the car is gone.", "The car is gone."},
      {{"Oye, hello."}, "Ayudame with this.", "Ayudame with this."},  // a longer word is not touched
      {{"Oye."}, "¿Oye? ¿qué?", "¿? ¿qué?"},
      {{"Oye."}, "ay, él sabe.", "Él sabe."},
  };
  for (const auto& c : cases) EXPECT_EQ(tameSpanish(c.reply, personWith(c.own)), c.want) << c.reply;
}

TEST_F(Guardrails, OpenersAreNotUsedAgainAndAgain) {
  struct Case {
    std::vector<std::string> own;
    std::string reply, want;
  } cases[] = {
      {{"Look, I told you."}, "Look, the shop closes at six.", "The shop closes at six."},
      {{"Look, I told you."}, "Look, no.", "Look, no."},  // fewer than 8 bytes follow
      {{"Sure thing."}, "Look, the shop closes at six.", "Look, the shop closes at six."},
      {{"Look, I told you."}, "*sighs* Look, the shop closes at six.", "*sighs* The shop closes at six."},
  };
  for (const auto& c : cases) EXPECT_EQ(varyOpener(c.reply, personWith(c.own)), c.want) << c.reply;
}

TEST_F(Guardrails, NotesOnWhatWasSaidLately) {
  EXPECT_TRUE(varietyNote(personWith({"Only one."})).empty());
  auto note = varietyNote(personWith({"First thing.", "*grins* Second thing."}));
  ASSERT_EQ(note.size(), 1u);
  EXPECT_TRUE(note[0].ends_with("vary how you start): \"Second thing.\" / \"First thing.\"")) << note[0];

  std::vector<std::string> lines(12, "Nothing new today.");
  for (int i = 0; i < 3; ++i) lines[i] = "My brother's garage again.";
  EXPECT_TRUE(repeatedTopicNote(personWith(lines)).empty());  // 3 of 12 texts
  lines[3] = "The garage, yeah.";
  auto topic = repeatedTopicNote(personWith(lines));
  ASSERT_EQ(topic.size(), 1u);
  EXPECT_EQ(topic[0],
            "You keep bringing up the same thing (garage): don't mention it at all this time, and don't use it as a "
            "reason to leave. Talk about something else.");
}

}  // namespace
}  // namespace corvane::dialogue::test
