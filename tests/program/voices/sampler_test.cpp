// The voice sampler through the game link on the manual clock: NEEDPEDS and SAMPLE as the plug-in
// stand-in receives them, the pacing table (any ped 2.5 s, a voice 3 s, a ped 6 s), the contexts in turn
// and the end after 16 asks; and the automatic cloner at the model test server.
#include "program/voices/sampler.h"

#include <gtest/gtest.h>

#include <sstream>

#include <fmt/format.h>

#include "program/config/config.h"
#include "program/link/link_server.h"
#include "program/npcs/npc.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/voices/clones.h"
#include "program/voices/library.h"
#include "tests/program/link/link_fixture.h"
#include "tests/program/voices/game_link_fixture.h"
#include "tests/program/voices/voices_fixture.h"
#include "tests/support/background_view.h"
#include "tests/support/wait.h"
#include "tools/plugin-standin/standin.h"

namespace corvane::voices::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Sampler : public GameLinkVoices {};

TEST_F(Sampler, ThePacingTableHoldsForAnyPedAVoiceAndAPed) {
  show(1s);
  sameVoice(3, 2);
  ASSERT_NE(hashOf(1), hashOf(2));
  ASSERT_TRUE(ask(1));
  step("expect SAMPLE " + id(1) + " GENERIC_HI");
  show(2s);
  EXPECT_FALSE(ask(2));  // 2 s after any request
  show(600ms);
  ASSERT_TRUE(ask(2));  // 2.6 s
  step("expect SAMPLE " + id(2) + " GENERIC_HI");
  show(2600ms);
  EXPECT_FALSE(ask(3));  // 2.6 s after its voice was asked
  show(500ms);
  ASSERT_TRUE(ask(3));  // 3.1 s
  step("expect SAMPLE " + id(3) + " GENERIC_HOWS_IT_GOING");
  EXPECT_FALSE(ask(1));  // 5.7 s after this ped, and at once after another
  show(2600ms);
  EXPECT_FALSE(ask(2));  // 5.7 s after this ped was asked
  show(400ms);
  EXPECT_TRUE(ask(2));  // 6.1 s
  EXPECT_EQ(samplesSent(), 4);
}

TEST_F(Sampler, AVoiceIsAskedSixteenTimesWithTheContextsInTurn) {
  show(1s);
  for (int i = 0; i < 16; ++i) {
    ASSERT_TRUE(ask(1)) << i;
    step(fmt::format("expect SAMPLE {} {}", id(1), sampleContexts()[static_cast<std::size_t>(i % 8)]));
    show(6s);
  }
  EXPECT_FALSE(needsSample(npcs::npcSnapshot(id(1))));
  EXPECT_FALSE(ask(1));
  EXPECT_EQ(samplesSent(), 16);
}

TEST_F(Sampler, NeedpedsListsThePeopleNearWhoseVoiceLacksSamples) {
  show(1s);
  // Voice 2 has its 5 s already.
  auto full = voicesFolder() / "game" / hashOf(2);
  fs::create_directories(full);
  corvane::test::writeFile(full / "harvest-1.wav", std::string(44 + 5 * 48000, '\0'));
  sendNeededVoices();
  step(fmt::format("expect NEEDPEDS {},{},{}", id(1), id(3), id(4)));
  sendNeededVoices();  // unchanged: not sent again
  engine("windows");   // sampling is not wanted
  sendNeededVoices();
  step("expect NEEDPEDS -");
  step("wait 300");
  int needpeds = 0;
  for (const auto& c : player->commands()) needpeds += c.starts_with("NEEDPEDS\t");
  EXPECT_EQ(needpeds, 2);
}

class AutoClone : public VoicesTest {
 protected:
  void SetUp() override {
    VoicesTest::SetUp();
    loadVoiceClones();
  }
  void gameVoice(const std::string& hash, double seconds) {
    auto folder = voicesFolder() / "game" / hash;
    fs::create_directories(folder);
    makeTone(folder / "harvest-1.wav", 120, seconds);
  }
  // Runs a pass on a thread of its own, moving the manual clock while that thread waits for the clone gate.
  int pass() {
    int attempts = 0;
    corvane::test::WatchedThread passing([&] { attempts = autoClonePass({}); });
    EXPECT_TRUE(corvane::test::waitUntil(
        [&] {
          if (passing.parked(clock)) advance(5s);
          return passing.done();
        },
        60s));
    passing.join();
    return attempts;
  }
};

TEST_F(AutoClone, AVoiceOfThreeAndAHalfSecondsIsClonedOnInworldOnly) {
  gameVoice("0000AAAA", 3.5);
  engine("elevenlabs");
  EXPECT_EQ(pass(), 0);
  EXPECT_TRUE(requestsOf("elevenlabs_clone").empty());
  engine("inworld");
  EXPECT_EQ(pass(), 1);
  ASSERT_EQ(requestsOf("inworld_clone").size(), 1u);
  EXPECT_TRUE(cloneTable().contains("inworld|game:0000AAAA"));
  EXPECT_EQ(pass(), 0);  // cloned already
}

TEST_F(AutoClone, FiveReadyVoicesTakeTwoPassesInNameOrder) {
  for (const char* hash : {"000000E5", "000000A1", "000000C3", "000000B2", "000000D4"}) gameVoice(hash, 4);
  EXPECT_EQ(pass(), 3);
  auto table = cloneTable();
  EXPECT_TRUE(table.contains("inworld|game:000000A1"));
  EXPECT_TRUE(table.contains("inworld|game:000000B2"));
  EXPECT_TRUE(table.contains("inworld|game:000000C3"));
  EXPECT_FALSE(table.contains("inworld|game:000000D4"));
  EXPECT_EQ(pass(), 2);
  table = cloneTable();
  EXPECT_TRUE(table.contains("inworld|game:000000D4"));
  EXPECT_TRUE(table.contains("inworld|game:000000E5"));
  EXPECT_EQ(requestsOf("inworld_clone").size(), 5u);
  // Every voice got through: the pacing was waited for, not counted as a failure.
  for (const auto& [key, value] : table) EXPECT_FALSE(value.starts_with("ERROR")) << key << " " << value;
}

}  // namespace
}  // namespace corvane::voices::test
