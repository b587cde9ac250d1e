// People at the wheel through the real game link: the crash watch on the snapshots the plug-in sends,
// and drive-park-walk runs whose commands the test reads as the plug-in would.
#include "program/vehicles/drive.h"

#include <gtest/gtest.h>

#include "program/events/bus.h"
#include "tests/program/vehicles/drive_fixture.h"

namespace corvane::vehicles {
namespace {

using namespace std::chrono_literals;
using test::entity;
using test::testClock;

TEST(ProximityText, DistanceWordsByRange) {
  struct Case {
    int traffic;
    double metres;
    std::string text;
  } cases[] = {
      {0, 30, "about 98 ft away: you're there"},
      {0, 30.5, "about 100 ft away: you're there"},
      {0, 50, "about 164 ft away: close"},
      {6, 75, "about 246 ft away, and traffic's bad: close enough to park and walk"},
      {5, 75, "about 246 ft away: nearly there"},
      {0, 500, "about 1650 ft away"},
      {0, 2000, "about 1.2 miles away"},
      {0, 800, "about 0.5 miles away"},
  };
  for (const auto& c : cases) EXPECT_EQ(proximityText(c.traffic, c.metres), c.text) << c.metres;
}

class CrashWatch : public test::DriveTest {
 protected:
  void SetUp() override {
    DriveTest::SetUp();
    // The watch is emptied before the test's driver appears, and the stream is opened before any
    // hit, so both start with nothing from elsewhere.
    clearCrashWatch();
    stream.emplace(events::subscribeEvents());
    scene.peds = {{.id = entity(5), .x = 20, .veh = true, .drv = true, .vs = 10}};
  }
  // Drives the timeline in half-second snapshots; a collision flag is up in the snapshot at each hit.
  int keepsCrashingEvents(const std::vector<double>& hits, double until) {
    // The flag is down in the snapshots between hits, so each hit is a fresh rise of it. A hit at
    // 2 s is the fifth snapshot (0, 0.5, 1, 1.5, 2). The clock moves after the snapshot, so the
    // first one is taken at time 0.
    for (double t = 0; t <= until; t += 0.5) {
      scene.peds[0].vc = std::ranges::any_of(hits, [&](double h) { return std::abs(h - t) < 0.01; });
      showScene();
      testClock().advance(500ms);
    }
    // Popping until the queue is empty also clears it for the next case, which then counts only
    // its own events.
    int n = 0;
    while (auto e = stream->queue().tryPop())
      if ((*e)->Type == "npc_keeps_crashing" || (*e)->Kind == "npc_keeps_crashing") ++n;
    return n;
  }
  std::optional<events::EventStream> stream;
};

// Three hits a second apart count as two, while hits two seconds apart all count. The third hit
// raises the event and a fourth at 14 s adds to the note but raises no second event. In the last
// row the note is read about 101 s after the first hit, outside the minute and a half, so only the
// hits at 50 and 100 s are left.
TEST_F(CrashWatch, KeepsCrashingByTheTimesOfTheHits) {
  struct Case {
    std::vector<double> hits;
    int events;
    std::string note;
  } cases[] = {
      {{0, 1.0, 2.0}, 0, "You've bumped into things twice in the last minute or so while driving."},
      {{0, 2, 4},
       1,
       "You've hit things 3 times in the last minute and a half while driving. You know you keep crashing."},
      {{0, 2, 4, 14},
       1,
       "You've hit things 4 times in the last minute and a half while driving. You know you keep crashing."},
      {{0, 50, 100}, 0, "You've bumped into things twice in the last minute or so while driving."},
  };
  for (const auto& c : cases) {
    clearCrashWatch();
    const double last = c.hits.back();
    // The extra half second gives one more snapshot with the flag down after the last hit.
    EXPECT_EQ(keepsCrashingEvents(c.hits, last + 0.5), c.events) << c.hits.size() << " hits up to " << last;
    auto note = crashNote(entity(5));
    EXPECT_EQ(note.empty() ? "" : note[0], c.note) << c.hits.size() << " hits up to " << last;
    testClock().advance(10min);  // the event's duplicate window passes between cases
  }
}

// With the flag up throughout, only the returns to the wheel can make new hits: one at 0 s, then
// at 2.5 and 4.5 s, the first snapshots back in the seat. That makes the three in the note.
TEST_F(CrashWatch, AFlagStillUpAfterASnapshotAwayFromTheWheelCountsAgain) {
  for (double t = 0; t <= 6; t += 0.5) {
    // The flag stays up; at 2 and 4 s the driver is out of the seat for one snapshot.
    scene.peds[0].vc = true;
    scene.peds[0].drv = !(t == 2 || t == 4);
    showScene();
    testClock().advance(500ms);
  }
  ASSERT_EQ(crashNote(entity(5)).size(), 1u);
  EXPECT_NE(crashNote(entity(5))[0].find("3 times"), std::string::npos);
}

TEST_F(CrashWatch, AStrangerGetsTheEventButNoMemoryAFollowerRemembers) {
  const std::string stranger = person(entity(5), "Tamika");
  // The follower has to be in the scene before person() is called, because that call shows the
  // scene and then takes the person from the store.
  scene.peds.push_back({.id = entity(6), .x = 30, .veh = true, .drv = true, .follower = true, .vs = 10});
  const std::string follower = person(entity(6), "Bo");
  // Both drivers get the same three hits, so each raises one event, and the only difference left
  // is that one of them follows the player.
  for (double t = 0; t <= 5; t += 0.5) {
    const bool hit = t == 0 || t == 2 || t == 4;
    scene.peds[0].vc = scene.peds[1].vc = hit;
    showScene();
    testClock().advance(500ms);
  }
  int n = 0;
  while (auto e = stream->queue().tryPop())
    n += (*e)->Type == "npc_keeps_crashing" || (*e)->Kind == "npc_keeps_crashing";
  EXPECT_EQ(n, 2);
  // Looks for the sentence inside each memory line, so other text around it does not matter.
  auto remembers = [](const std::string& key) {
    for (const auto& line : npcs::npcSnapshot(key).Memories)
      if (line.find("You kept crashing into things while driving.") != std::string::npos) return true;
    return false;
  };
  EXPECT_FALSE(remembers(stranger));
  EXPECT_TRUE(remembers(follower));
}

// One snapshot with the flag up is enough to enter each of the 50 drivers. The clock alone removes
// nobody in this test: the empty scene is shown after 121 s, and the size is read after that pass.
TEST_F(CrashWatch, DriversWithoutARecentHitAreForgotten) {
  for (int i = 0; i < 50; ++i) scene.peds.push_back({.id = entity(100 + i), .veh = true, .drv = true, .vc = true});
  showScene();
  EXPECT_GE(crashWatchSize(), 50u);
  scene.peds.clear();
  testClock().advance(121s);
  showScene();
  EXPECT_EQ(crashWatchSize(), 0u);
}

class ParkRunTest : public test::DriveTest {
 protected:
  void SetUp() override {
    DriveTest::SetUp();
    scene.peds = {{.id = entity(1), .x = 0, .y = 0, .veh = true, .drv = true, .vs = 10}};
    // The key names the person in the store and is what drivingTo takes, while the command lines
    // carry the entity id.
    key = person(entity(1), "Tamika");
    // No road node answers: the target itself is the park spot.
    rule = [](const std::vector<std::string>& f) -> std::pair<std::string, std::string> {
      // The empty pair returned for other requests means that they get no answer at all.
      if (f[0] == "NODE") return {"node", R"("ok":false)"};
      return {};
    };
    showScene();
  }
  // Taken afresh at each call, so a run starts from the person as stored at that moment.
  npcs::NPC npc() { return npcs::npcSnapshot(key); }
  std::string key;
};

// The test plays the car's part: nothing moves until it sets x to 480, 20 m short of the target,
// at almost no speed. The walk is the last command of the sequence, so once it is seen the park
// and leave commands must already be there, once each. The logged 66 ft are those 20 m.
TEST_F(ParkRunTest, DrivesToTheTargetItselfParksWithinReachAndWalksIn) {
  driveParkWalk("", true, 500, 0, 0, npc());
  ASSERT_TRUE(stepUntil([&] { return !acts("drive_car", entity(1)).empty(); }));
  EXPECT_EQ(acts("drive_car", entity(1))[0][4], "500.0,0.0,0.0,5");
  ASSERT_TRUE(drivingTo(key));
  scene.peds[0].x = 480;  // 20 m off: parks
  scene.peds[0].vs = 0.2;
  ASSERT_TRUE(stepUntil([&] { return !acts("goto", entity(1)).empty(); }));
  EXPECT_EQ(acts("park", entity(1)).size(), 1u);
  EXPECT_EQ(acts("leave_vehicle", entity(1)).size(), 1u);
  EXPECT_EQ(acts("goto", entity(1))[0][4], "500.0,0.0,0.0");
  EXPECT_TRUE(logged("travel", "Tamika pulled over about 66 ft away: you're there from where they were going"));
  EXPECT_TRUE(stepUntil([&] { return !drivingTo(key); }, 5s));
}

// The second call is made while the first run is still going. Waiting for exactly one drive
// command first makes the one at index 1 the first towards the new target.
TEST_F(ParkRunTest, ASecondCallTakesTheNewTargetWithoutASecondRun) {
  driveParkWalk("the bank", true, 500, 0, 0, npc());
  ASSERT_TRUE(stepUntil([&] { return acts("drive_car", entity(1)).size() == 1; }));
  driveParkWalk("the pier", true, 0, 900, 0, npc());
  ASSERT_TRUE(stepUntil([&] { return acts("drive_car", entity(1)).size() == 2; }));
  EXPECT_EQ(acts("drive_car", entity(1))[1][4], "0.0,900.0,0.0,5");
  EXPECT_EQ(drivingTo(key)->name, "the pier");
  // Two commands are out by now, and one run adds at most three in 30 s at one every 12 s, hence
  // the limit of 5. A second run beside it would go past that.
  stepFor(30s);
  // One run: the drive command goes out every 12 s, not twice as often.
  EXPECT_LE(acts("drive_car", entity(1)).size(), 5u);
}

TEST_F(ParkRunTest, OnFootGetsOneGotoAndTheRunEnds) {
  // Both seat flags are cleared and shown before the call, so the run finds the person on foot
  // from its start.
  scene.peds[0].veh = scene.peds[0].drv = false;
  showScene();
  driveParkWalk("", true, 300, 10, 0, npc());
  // The run ends as it sends the walk, which may still be on its way to the game.
  ASSERT_TRUE(stepUntil([&] { return !drivingTo(key) && !acts("goto", entity(1)).empty(); }, 10s));
  // Two more seconds give a repeated walk command the time to appear before the count is checked.
  stepFor(2s);
  ASSERT_EQ(acts("goto", entity(1)).size(), 1u);
  EXPECT_EQ(acts("goto", entity(1))[0][4], "300.0,10.0,0.0");
  EXPECT_TRUE(acts("drive_car", entity(1)).empty());
}

// The new target arrives after the park command, when the run is close to its end. The last drive
// command is the one compared, so earlier ones towards the first target would do no harm, and
// drivingTo must still hold an entry, now with the new name.
TEST_F(ParkRunTest, ATargetHandedInWhileItParksIsDrivenToNotLost) {
  driveParkWalk("", true, 20, 0, 0, npc());  // within reach at once: parks
  ASSERT_TRUE(stepUntil([&] { return !acts("park", entity(1)).empty(); }));
  driveParkWalk("the pier", true, 0, 900, 0, npc());
  ASSERT_TRUE(stepUntil([&] {
    auto drives = acts("drive_car", entity(1));
    return !drives.empty() && drives.back()[4] == "0.0,900.0,0.0,5";
  }));
  EXPECT_EQ(drivingTo(key)->name, "the pier");
}

}  // namespace
}  // namespace corvane::vehicles
