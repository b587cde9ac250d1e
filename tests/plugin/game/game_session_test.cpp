// Commands of game control in a running simulated game, over the real pipe: what the next frames and
// snapshots make of them.
#include <gtest/gtest.h>

#include <cstdio>

#include "program/base/jsonfields.h"
#include "tests/plugin/support/game_folder.h"
#include "tests/plugin/support/link_server.h"

namespace corvane::test {
namespace {

// The tests count calls of this native to see a line's talking start and repeat. Settling a placed
// person and the presence step for a kept one call it too, so a call alone does not prove talking;
// the person's talking flag does.
constexpr std::uint64_t kTalk = 0x37b27ed0e86b4b03ull;

// Each half of the id becomes 16 zero-padded hex digits, so the halves 1 and 0xab give
// "0000000000000001" followed by "00000000000000ab". The 33rd char of the buffer holds the
// terminator.
std::string idText(const link::EntityId& id) {
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(id.first),
                static_cast<unsigned long long>(id.second));
  return text;
}

// The order of the members matters: they are built from top to bottom, so the server and the
// folder exist before startPlugin runs, and the host is destroyed before them.
struct Session {
  PrivateRuntimeFolder runtime;
  LinkServer server;
  GameFolder folder;
  std::unique_ptr<simhost::SimHost> host = startPlugin(folder);

  // Runs frames until count more snapshots arrived; answers the last one.
  Json nextSnapshots(std::size_t count) {
    // Snapshots that have already arrived do not count, so the answer is newer than the call.
    std::size_t want = server.linesOfType("snap").size() + count;
    EXPECT_TRUE(runFramesUntil(*host, [&] { return server.linesOfType("snap").size() >= want; }));
    auto all = server.linesOfType("snap");
    return all.empty() ? Json() : Json::parse(all.back());
  }
  Json personIn(const Json& snap, const link::EntityId& id) {
    for (const auto& p : snap["peds"])
      if (p["id"] == idText(id)) return p;
    // A null Json means that the snapshot lists nobody with this id.
    return Json();
  }
};

TEST(GameSession, APersonPutIntoACarIsMarkedAsMovedForEightSeconds) {
  Session s;
  auto& world = s.host->world();
  s.nextSnapshots(1);
  const auto person = world.people[0].id;
  EXPECT_FALSE(s.personIn(s.nextSnapshots(1), person).contains("wrp"));
  s.server.send("INTOVEH\t" + idText(person) + "\t" + idText(world.vehicles[0].id) + "\t0\n");
  // Two snapshots, because the first to arrive may have been built before the command was taken.
  Json moved = s.personIn(s.nextSnapshots(2), person);
  EXPECT_EQ(moved["veh"], true);
  EXPECT_EQ(moved["wrp"], true);
  // Taken after the move, so 8100 ms from here is surely past the 8 s of the mark.
  std::uint64_t at = simhost::SimHost::now();
  ASSERT_TRUE(runFramesUntil(*s.host, [&] { return simhost::SimHost::now() - at > 8100; }));
  EXPECT_FALSE(s.personIn(s.nextSnapshots(1), person).contains("wrp"));
}

TEST(GameSession, TheLastTalkersTalkingIsPlayedAgainForFourSeconds) {
  Session s;
  s.nextSnapshots(1);
  const auto person = s.host->world().people[0].id;
  s.server.send("SPEAK\t" + idText(person) + "\t1\n");
  ASSERT_TRUE(runFramesUntil(*s.host, [&] { return s.host->callCount(kTalk) >= 1; }));
  std::uint64_t start = simhost::SimHost::now();
  ASSERT_TRUE(runFramesUntil(*s.host, [&] { return simhost::SimHost::now() - start >= 4100; }));
  std::size_t played = s.host->callCount(kTalk);
  // 16 frames of 16 ms are 256 ms, which fits 15 times into 4 s; with the first call that makes
  // about 16, and the bounds leave room on both sides.
  EXPECT_GE(played, 12u) << "every 16th frame of 16 ms for 4 s, and the first";
  EXPECT_LE(played, 18u);
  // 100 frames are 1.6 s, about six repeat periods, so a repeat still going on would show in the
  // count.
  s.host->runFrames(100);
  EXPECT_EQ(s.host->callCount(kTalk), played) << "not after the 4 s";
}

TEST(GameSession, ALineThatEndsEarlyEndsTheTalkingAtOnce) {
  Session s;
  s.nextSnapshots(1);
  auto& talker = s.host->world().people[0];
  s.server.send("SPEAK\t" + idText(talker.id) + "\t1\n");
  ASSERT_TRUE(runFramesUntil(*s.host, [&] { return talker.talking; }));
  s.server.send("SPEAK\t" + idText(talker.id) + "\t0\n");
  ASSERT_TRUE(runFramesUntil(*s.host, [&] { return !talker.talking; }));
  std::size_t played = s.host->callCount(kTalk);
  std::uint64_t stopped = simhost::SimHost::now();
  // Waits out the whole 4 s in which an unfinished line would be repeated.
  ASSERT_TRUE(runFramesUntil(*s.host, [&] { return simhost::SimHost::now() - stopped >= 4100; }));
  EXPECT_FALSE(talker.talking) << "the talking was played again after the line ended";
  EXPECT_EQ(s.host->callCount(kTalk), played);
}

// The program keeps the people it talks with; the plug-in's presence step for kept people near the
// player (every 3 s) is no line of theirs.
TEST(GameSession, AKeptPersonStopsTalkingWhenTheLineEnds) {
  Session s;
  s.nextSnapshots(1);
  auto& talker = s.host->world().people[0];
  s.server.send("ACT\tkeep\t" + idText(talker.id) + "\t" + std::string(32, '0') + "\t\n");
  s.server.send("SPEAK\t" + idText(talker.id) + "\t1\n");
  ASSERT_TRUE(runFramesUntil(*s.host, [&] { return talker.talking; }));
  s.server.send("SPEAK\t" + idText(talker.id) + "\t0\n");
  ASSERT_TRUE(runFramesUntil(*s.host, [&] { return !talker.talking; }));
  std::size_t played = s.host->callCount(kTalk);
  std::uint64_t stopped = simhost::SimHost::now();
  bool talkedAgain = false;
  ASSERT_TRUE(runFramesUntil(*s.host, [&] {
    // Looked at after every frame and remembered, since a short spell of talking could be over by
    // the end of the wait. The 6100 ms leave room for two presence steps.
    talkedAgain = talkedAgain || talker.talking;
    return simhost::SimHost::now() - stopped >= 6100;
  }));
  // Shows that the native was really called during the wait; without that, the next check would
  // prove little.
  EXPECT_GT(s.host->callCount(kTalk), played) << "the presence steps of the kept person went on";
  EXPECT_FALSE(talkedAgain) << "the person talked again after the line ended";
}

// The settle steps the plug-in repeats on a person it has just placed are the natives a line's talking
// starts with too; the game plays no talking for them, and a line said once the person stands plays it.
TEST(GameSession, APlacedPersonSettlesWithoutTalking) {
  Session s;
  s.nextSnapshots(1);
  auto& person = s.host->world().people[0];
  std::size_t before = s.host->callCount(kTalk);
  s.server.send("ACT\tplace\t" + idText(person.id) + "\t" + std::string(32, '0') + "\t3,4,0,0\n");
  ASSERT_TRUE(runFramesUntil(*s.host, [&] { return person.position.x == 3.0f; }));
  std::uint64_t placed = simhost::SimHost::now();
  bool talked = false;
  ASSERT_TRUE(runFramesUntil(*s.host, [&] {
    talked = talked || person.talking;
    return simhost::SimHost::now() - placed >= 4100;
  }));
  // 4 s hold 15 periods of 256 ms, so 10 is a loose lower bound.
  EXPECT_GE(s.host->callCount(kTalk), before + 10) << "the placement's steps, every 16th frame for 4 s";
  EXPECT_FALSE(talked) << "the placed person talked with no line";
  s.server.send("SPEAK\t" + idText(person.id) + "\t1\n");
  EXPECT_TRUE(runFramesUntil(*s.host, [&] { return person.talking; }));
}

TEST(GameSession, RestOfLineTextsKeepTheirTabs) {
  Session s;
  ASSERT_TRUE(runFramesUntil(*s.host, [&] { return s.server.connected(); }));
  s.server.send("NOTIFY\tone\ttwo\nLOG\tthree\tfour\n");
  // The LOG line was sent behind the NOTIFY line, so once its text is logged the notice has been
  // handled and can be checked without another wait.
  ASSERT_TRUE(runFramesUntil(*s.host, [&] { return s.host->logCount("three\tfour") == 1; }));
  EXPECT_EQ(s.host->logCount("one\ttwo"), 1u);
}

}  // namespace
}  // namespace corvane::test
