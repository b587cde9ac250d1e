// Phone numbers only come with the contact actions.
#include "tests/program/dialogue/dialogue_fixture.h"

#include "program/dialogue/phone_guard.h"

namespace corvane::dialogue::test {
namespace {

class PhoneGuard : public DialogueTest {};

TEST_F(PhoneGuard, NumbersAreCutUnlessAContactActionCarriesThem) {
  SessionCapture session;
  npcs::NPC npc;
  npc.Name = "Rosa";
  struct Case {
    std::string line, action, want;
  } cases[] = {
      {"Call me at (305) 555-0147 tomorrow.", "", "Call me at tomorrow."},
      {"Call me at (305) 555-0147 tomorrow.", "ShareNumber", "Call me at (305) 555-0147 tomorrow."},
      {"It's 3055550147, okay?", "", "It's , okay?"},
      {"Room 555-0147 on the left.", "", "Room 555-0147 on the left."},  // seven digits stay
  };
  for (const auto& c : cases) EXPECT_EQ(stripSpokenNumber(c.line, c.action, npc), c.want) << c.line;
  EXPECT_EQ(session.of("guardrail").size(), 2u);
}

TEST_F(PhoneGuard, AttacksCountForTwoHoursAndAskingForFiveMinutes) {
  noteAttackedPlayer("rosa-key");
  testClock().advance(std::chrono::minutes(119));
  EXPECT_TRUE(attackedPlayerRecently("rosa-key"));
  testClock().advance(std::chrono::minutes(1));
  EXPECT_FALSE(attackedPlayerRecently("rosa-key"));

  updateConfig([](Config& c) { c.PlayerName = "Jason"; });
  npcs::NPC npc;
  npc.Name = "Rosa";
  npc.History.push_back({timeNow(), "Jason", "Can I get your number?"});
  npc.History.push_back({timeNow(), "Rosa", "My phone is dead."});
  EXPECT_TRUE(playerAskedForNumber(npc));
  testClock().advance(std::chrono::minutes(6));
  EXPECT_FALSE(playerAskedForNumber(npc));
  npc.History = {{timeNow(), "Rosa", "Call me maybe."}, {timeNow(), "Jason", "This snapshot is odd."}};
  EXPECT_FALSE(playerAskedForNumber(npc));  // the person's own line, and a word that only contains "snap"
}

}  // namespace
}  // namespace corvane::dialogue::test
