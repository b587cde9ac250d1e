// Phone numbers only come with the contact actions.
#include "tests/program/dialogue/dialogue_fixture.h"

#include "program/dialogue/phone_guard.h"
#include "program/memory/attacks.h"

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

// The memory area's attack table, which its relation rules fill, keeps an attacker's number back.
TEST_F(PhoneGuard, AnAttackerGivesNoNumberForTwoHours) {
  npcs::NPC npc;
  npc.Name = "Rosa";
  npc.Key = "rosa-key";
  EXPECT_FALSE(contactBlockedNow(nullptr, npc));
  memory::noteAttackedPlayer("rosa-key");
  EXPECT_TRUE(contactBlockedNow(nullptr, npc));
  testClock().advance(std::chrono::hours(2));
  EXPECT_FALSE(contactBlockedNow(nullptr, npc));
}

TEST_F(PhoneGuard, AskingForANumberCountsForFiveMinutes) {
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
