// The dialogue log: the last 1000 lines, the last exchange, the events it emits and what was heard around.
#include "tests/program/dialogue/dialogue_fixture.h"

#include "program/dialogue/dialogue_log.h"
#include "program/events/bus.h"
#include "program/npcs/npcstore.h"

namespace corvane::dialogue::test {
namespace {

// The player's name is fixed here because the log puts it into the texts it builds. The expected
// strings below spell out "Jason".
class DialogueLog : public DialogueTest {
 protected:
  void SetUp() override {
    DialogueTest::SetUp();
    updateConfig([](Config& c) { c.PlayerName = "Jason"; });
  }
};

TEST_F(DialogueLog, KeepsTheLast1000LinesAndCountsOn) {
  // One line more than the log holds. IDs start at 1 and are not handed out again, so after 1001
  // lines the oldest kept is ID 2, and ID minus text number stays zero throughout.
  for (int i = 1; i <= 1001; ++i) addDialogue("player", "", "line " + std::to_string(i), "typed");
  auto log = dialogueLog();
  ASSERT_EQ(log.size(), 1000u);
  EXPECT_EQ(log.front().ID, 2);
  EXPECT_EQ(log.front().Text, "line 2");
  EXPECT_EQ(log.back().ID, 1001);
  // The newest two lines come back oldest first, with the speaker ID "player" already turned into
  // the configured name.
  auto recent = recentDialogueState(2);
  EXPECT_EQ(recent, (std::vector<std::string>{"Jason: line 1000", "Jason: line 1001"}));
}

TEST_F(DialogueLog, EventTypesAndTheLastExchange) {
  std::string a = entity(1), b = entity(2);
  publish({{.id = a, .x = 2}, {.id = b, .x = 4}});
  // Names may grow once a person has spoken: "A" and "B" stand for them as they are at the check.
  std::string nameA = "A", nameB = "B";
  // Swaps the first "A " or "A." (and the same for B) for the person's name at the moment of the
  // call. The mark includes the space or full stop so that a bare letter inside another word is
  // not hit, but only the letter itself is replaced, which leaves the spacing and punctuation
  // alone.
  auto named = [&](std::string text) {
    for (auto [mark, id] : {std::pair{std::string("A "), a}, std::pair{std::string("B "), b},
                            std::pair{std::string("A."), a}, std::pair{std::string("B."), b}}) {
      auto at = text.find(mark);
      if (at != std::string::npos) text.replace(at, 1, npcs::npcName(id));
    }
    return text;
  };
  // Subscribed before the first line is added, so that the events of all the rows reach this
  // stream.
  auto stream = events::subscribeEvents();
  // The rows build on one another: each exchange is what remains after all lines so far, so their
  // order matters. Lines to "phone" and "self" and the vanilla line raise an event but leave the
  // previous exchange standing; the thought raises none, yet becomes the last exchange.
  struct Case {
    std::string speaker, target, source;
    bool vanilla;
    std::string eventType;  // "" for none
    std::string exchange;   // lastExchangeText after the line
  } cases[] = {
      {"player", a, "typed", false, "dialogue_player", "Jason was speaking to " + nameA + "."},
      {a, "player", "ai", false, "dialogue", nameA + " was speaking to Jason."},
      {a, "phone", "ai", false, "dialogue_background", nameA + " was speaking to Jason."},
      {b, "self", "ai", false, "dialogue_background", nameA + " was speaking to Jason."},
      {a, b, "gm", false, "dialogue_background", nameA + " was speaking to " + nameB + "."},
      {b, "", "ai", false, "dialogue", nameB + " made a general comment."},
      {a, "", "thought", false, "", nameA + " made a general comment."},
      {b, "", "vanilla", true, "dialogue_npc", nameA + " made a general comment."},
  };
  for (const auto& c : cases) {
    addDialogue(c.speaker, c.target, "words", c.source, c.vanilla);
    std::string got;
    // Empties the stream after each line, so nothing is left to be taken for the next row's event.
    // Events of other kinds are skipped, and an empty result means the line raised no dialogue
    // event.
    while (auto e = stream->tryPop())
      if ((*e)->Type.starts_with("dialogue")) got = (*e)->Type;
    EXPECT_EQ(got, c.eventType) << c.speaker << " -> " << c.target << " " << c.source;
    EXPECT_EQ(lastExchangeText(), named(c.exchange)) << c.speaker << " -> " << c.target;
  }
  // After 181 s without a new line the last exchange has lapsed, and the text is the same as if
  // nobody had ever spoken.
  testClock().advance(std::chrono::seconds(181));
  EXPECT_EQ(lastExchangeText(), "No one has spoken yet.");
}

TEST_F(DialogueLog, HeardAroundUsesOneAndAHalfHearingRadii) {
  std::string near = entity(1), far = entity(2);
  // The player stands at the origin, so x is also the distance from the point that heardAround
  // measures from below.
  publish({{.id = near, .x = 14}, {.id = far, .x = 40}});
  addDialogue(near, "", "close by", "ai");
  addDialogue(far, "", "over there", "ai");
  struct Case {
    double hearing;
    std::size_t heard;
  } cases[] = {{4, 1}, {30, 2}};
  // With a hearing radius of 30 the reach is 45 m, which takes in the speaker at 40 m. With 4 the
  // product would be 6 m, yet the line from 14 m away is still expected, so a small setting does
  // not shrink the reach that far.
  for (const auto& c : cases) {
    updateConfig([&](Config& cfg) { cfg.HearingRadius = c.hearing; });
    EXPECT_EQ(heardAround(40, std::chrono::minutes(10), 0, 0, 0).size(), c.heard) << c.hearing;
  }
  // The hearing radius is still 30 from the last row above, which is why the far line is in the
  // text too. Lines are listed oldest first.
  std::string text = heardBy("someone-not-here", 10);  // measured from the player
  EXPECT_EQ(text,
            "[just now] " + npcs::npcName(near) + ": close by\n[just now] " + npcs::npcName(far) + ": over there");
  testClock().advance(std::chrono::minutes(11));
  EXPECT_EQ(heardBy(near, 10), "(nothing said nearby recently)");
}

}  // namespace
}  // namespace corvane::dialogue::test
