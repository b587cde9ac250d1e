// The game's own lines through the installed program. Bridge barks: a direct address to a person while no
// voice would answer soon (synthesis off) sends the person's recorded reaction to the plug-in at once as
// BARK, the greeting once in 180 s. A short common phrase is said by the game (SAMPLE) instead.
#include <gtest/gtest.h>

#include "program/base/port.h"
#include "program/config/config.h"
#include "program/base/startup.h"
#include "program/dialogue/voices_port.h"
#include "program/speech/utterances.h"
#include "tests/program/voices/game_link_fixture.h"

namespace corvane::voices::test {
namespace {

using namespace std::chrono_literals;

class Bridge : public GameLinkVoices {
 protected:
  void address(int n) {
    SnapshotPtr world = currentWorld();
    ASSERT_TRUE(world);
    const Ped* ped = world->ped(id(n));
    ASSERT_TRUE(ped);
    npcs::getNPC(id(n));
    portOf<dialogue::VoicesPort>()->bridgeLine(*world, npcs::npcSnapshot(id(n)), *ped);
  }
};

TEST_F(Bridge, ADirectAddressWithoutSynthesisGivesABarkAndTheGreetingWaits) {
  SessionCapture session;
  updateConfig([](Config& c) {
    c.BridgeLines = true;
    c.TTSEngine = "off";
  });
  show(1s);
  address(1);
  step("expect BARK " + id(1) + " GENERIC_HI");
  show(60s);
  address(1);  // a minute later: no second greeting
  address(2);
  step("expect BARK " + id(2) + " GENERIC_HI");
  show(181s);
  address(1);  // 181 s after the last decision for this person
  step("expect BARK " + id(1) + " GENERIC_HI");
  step("wait 300");
  int barks = 0;
  for (const auto& c : player->commands()) barks += c.starts_with("BARK\t");
  EXPECT_EQ(barks, 3);
  ASSERT_EQ(session.of("turn").size(), 3u);
  EXPECT_EQ(session.of("turn")[0], npcs::npcName(id(1)) + ": bridge line GENERIC_HI");
}

}  // namespace
}  // namespace corvane::voices::test

namespace corvane::voices::test {
namespace {

class GameLineInPlace : public GameLinkVoices {};

// A short line that matches a common phrase is said by the game itself: the speech player sends SAMPLE
// with its context, and the intake's question afterwards is answered once.
TEST_F(GameLineInPlace, AShortGreetingIsTheGamesOwnLine) {
  updateConfig([](Config& c) { c.GameLines = "short"; });
  auto speech = startupSteps().tasks.named("runSpeech");
  ASSERT_EQ(speech.size(), 1u);
  program.startTask("runSpeech", speech[0].run);
  show(1s);
  npcs::getNPC(id(1));
  speech::sayTone(id(1), npcs::npcName(id(1)), "Hey man!", "neutral", npcs::npcSnapshot(id(1)));
  step("expect SAMPLE " + id(1) + " GENERIC_HI within 10000");
  EXPECT_TRUE(portOf<dialogue::VoicesPort>()->wasGameLine(id(1)));
  EXPECT_FALSE(portOf<dialogue::VoicesPort>()->wasGameLine(id(1)));
}

}  // namespace
}  // namespace corvane::voices::test
