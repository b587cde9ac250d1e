// The spawn requests and world queries through the real game link: the road-node switch on the
// injected clock, the spawn's fields and errors, the queries' misses, and the geometry.
#include "program/vehicles/spawn_requests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "program/base/log.h"
#include "program/config/config.h"
#include "program/link/commands.h"
#include "program/vehicles/roadtrail.h"
#include "tests/program/vehicles/vehicles_fixture.h"
#include "tests/support/wait.h"

namespace corvane::vehicles {
namespace {

using namespace std::chrono_literals;
using test::entity;
using test::testClock;

// Exercises spawning, road-node lookups and world queries with the test standing in for the game.
// A call that waits for a reply runs on a second thread through start; the test thread picks up
// the command it sent, answers under the same request id or stays silent, and finish moves the
// clock on until the call returns. Variables the work writes by reference are read only after
// finish has joined that thread. Calls expected to return without waiting are made directly. The
// later tests cover plain geometry and matching rules, and the loading of an optional library when
// settings are sent.
class Spawn : public test::VehiclesTest {
 protected:
  // Runs work on a task of its own while the test plays the game.
  void start(std::function<void()> work) {
    // Cleared before the thread starts: a true left from the previous run would end finish's loop
    // at once, and the join would then wait on a call whose time-out never comes because the clock
    // stands still.
    done = false;
    runner = std::jthread([this, work = std::move(work)] {
      work();
      done = true;
    });
  }
  // Plays on in 250 ms steps until the work is over (at most 2 minutes of game time).
  void finish() {
    // A little real time per step, so that an answer already sent arrives before its time-out.
    for (int i = 0; i < 480 && !done; ++i) {
      std::this_thread::sleep_for(5ms);
      // Checked again after the sleep, so game time doesn't move on once the work has ended.
      if (!done) play(250ms);
    }
    // The join also makes the results written by the work visible to the test thread.
    runner.join();
  }
  int countOf(const std::vector<std::string>& lines, std::string_view word) {
    int n = 0;
    for (const auto& line : lines) n += line.starts_with(word);
    return n;
  }
  // Written by the worker and read by the test thread, hence atomic. Declared before runner, so it
  // is destroyed after it: runner's destructor joins while the flag still exists.
  std::atomic<bool> done{false};
  std::jthread runner;
};

// Six misses switch lookups off. After a minute they come back with the count at three, not zero,
// so three more are enough: 3 + 3 = 6.
TEST_F(Spawn, UnansweredNodeLookupsSwitchLookupsOffAndOnAgain) {
  snapshot({});
  play(1s);
  std::optional<RoadSpot> found;
  // One miss: waiting for the command proves the lookup really went out, then finish plays past
  // the time-out without answering.
  auto missOnce = [&] {
    start([&] { found = roadNode(10, 20, 0); });
    EXPECT_FALSE(awaitCommand("NODE").empty());
    finish();
    EXPECT_FALSE(found);
  };
  for (int i = 1; i <= 5; ++i) missOnce();
  EXPECT_FALSE(roadNodeSwitchedOff()) << "five misses leave lookups on";
  EXPECT_TRUE(log("spawn").empty());
  missOnce();
  EXPECT_TRUE(roadNodeSwitchedOff());
  // Compared as a whole list, so the notice must come once, at the switch, and not with each miss.
  EXPECT_EQ(log("spawn"), std::vector<std::string>{
                              "road-node lookup isn't answering (native unavailable or switched off this session); car "
                              "visits now skip straight to a direct-line spawn"});
  (void)sent();
  // Runs on the test thread because a switched-off lookup returns at once. The sent commands were
  // drained just before, so the count below covers this call alone.
  EXPECT_FALSE(roadNode(10, 20, 0));
  EXPECT_EQ(countOf(sent(), "NODE"), 0) << "no lookup while switched off";

  play(61s);
  for (int i = 1; i <= 2; ++i) missOnce();
  EXPECT_FALSE(roadNodeSwitchedOff()) << "back on, two misses counted on top of three";
  missOnce();
  EXPECT_TRUE(roadNodeSwitchedOff()) << "three misses after a minute switch lookups off again";
  EXPECT_EQ(log("spawn").size(), 2u);

  // A found node counts again from 0; a not-found answer neither counts nor resets.
  play(61s);
  start([&] { found = roadNode(1, 2, 3); });
  std::string line = awaitCommand("NODE");
  EXPECT_EQ(line, "NODE\t" + requestOf(line) + "\t1.00,2.00,3.00");
  answer("node", requestOf(line), R"("ok":true,"x":5,"y":6,"z":7,"h":90)");
  finish();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->H, 90);
  // Shows the reset: without it the count would go on from three and reach eight, well past the
  // switch.
  for (int i = 1; i <= 5; ++i) missOnce();
  start([&] { found = roadNode(1, 2, 3); });
  // The count stands at five here. If this answer counted, lookups would be off now; if it reset
  // the count, the single miss that follows would not switch them off.
  answer("node", requestOf(awaitCommand("NODE")), R"("ok":false)");
  finish();
  EXPECT_FALSE(found);
  EXPECT_FALSE(roadNodeSwitchedOff());
  missOnce();
  EXPECT_TRUE(roadNodeSwitchedOff());
  // Plays out the switched-off minute, so the test ends with lookups back on.
  play(61s);
}

TEST_F(Spawn, MissesWhileThePlayerPausesAreNotCounted) {
  snapshot({});
  play(1s);
  // Seven rounds, one more than the six misses that would switch lookups off in a running game.
  for (int i = 1; i <= 7; ++i) {
    std::optional<RoadSpot> found;
    start([&] { found = roadNode(0, 0, 0); });
    EXPECT_FALSE(awaitCommand("NODE").empty());
    // No snapshots: the game's timer stands still, so the game reads as paused when the answer is late.
    for (int j = 0; j < 40 && !done; ++j) {
      // Moves only the clock, up to 10 s in 40 steps, where play would also keep the game running.
      testClock().advance(250ms);
      std::this_thread::sleep_for(1ms);
    }
    finish();
    EXPECT_FALSE(found);
    // The game runs again before the next round, so each lookup starts unpaused and meets the
    // pause only while waiting.
    play(1s);
  }
  EXPECT_FALSE(roadNodeSwitchedOff());
}

// The outfit is sent only at exactly 24 characters and when its model key equals the person's.
// Keys compare without regard to case or leading zeros: 00000000ABCD fits 0000abcd.
TEST_F(Spawn, ThePersonsOutfitGoesOutOnlyWhenItFitsTheModel) {
  snapshot({});
  play(1s);
  const std::string outfit24(24, 'a');
  struct Case {
    const char* name;
    std::string outfit, outfitMK;
    bool sixth;
  } cases[] = {
      {"24 characters, same model", outfit24, "00000000ABCD", true},
      {"23 characters", std::string(23, 'a'), "ABCD", false},
      {"25 characters", std::string(25, 'a'), "ABCD", false},
      {"another model", outfit24, "FFFF", false},
  };
  for (const auto& c : cases) {
    npcs::NPC npc;
    npc.Name = "Tamika";
    npc.ModelKey = "0000abcd";
    npc.Outfit = c.outfit;
    npc.OutfitMK = c.outfitMK;
    // Starts as a failure, so a call that never stored its result can't pass for a spawn.
    Result<std::string> spawned = fail("not run");
    start([&] { spawned = spawnPersonAt(1, 2, 3, 45, npc); });
    std::string line = awaitCommand("SPAWN");
    // The model key goes out as the record has it, the position with two decimals and the heading
    // with three. An outfit that doesn't fit leaves no empty sixth field behind.
    std::string expected = "SPAWN\t" + requestOf(line) + "\t0000abcd\t1.00,2.00,3.00\t45.000";
    if (c.sixth) expected += "\t" + c.outfit;
    EXPECT_EQ(line, expected) << c.name;
    answer("spawned", requestOf(line), R"("ok":true,"id":")" + entity(9) + "\"");
    finish();
    ASSERT_TRUE(spawned) << c.name << ": " << spawned.error().message;
    EXPECT_EQ(*spawned, entity(9));
  }
  EXPECT_EQ(log("spawn").back(), "SPAWN 0000abcd at 1,2 -> " + entity(9));
}

TEST_F(Spawn, AOneOfAKindCharacterIsMovedNotSpawnedTwice) {
  npcs::NPC npc;
  npc.Name = "Lamar";
  npc.GameName = "Lamar";
  npc.ModelKey = "00ABCD";
  EXPECT_TRUE(uniqueCharacter(npc));
  // A ped of the look nearby is moved to the point.
  snapshot({{.id = entity(30), .y = 20, .mk = "abcd"}});
  play(1s);
  (void)sent();
  // Moving waits for no reply, so this runs on the test thread. The ped's key abcd matches the
  // record's 00ABCD.
  auto moved = spawnPersonAt(5, 6, 7, 0, npc);
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved, entity(30));
  // The exact list pins the order, clear before place, and that no SPAWN goes out.
  EXPECT_EQ(sent(),
            (std::vector<std::string>{"ACT\tclear\t" + entity(30) + "\t" + std::string(kZeroId) + "\t",
                                      "ACT\tplace\t" + entity(30) + "\t" + std::string(kZeroId) + "\t5.00,6.00,7.00"}));
  EXPECT_EQ(log("spawn").back(), "Lamar: moved here instead of spawned (there's only one of them)");
  // A protected ped or another look is no stand-in: the character is spawned.
  for (const auto& other : {npcs::test::SnapPed{.id = entity(31), .mk = "abcd", .prot = true},
                            npcs::test::SnapPed{.id = entity(32), .mk = "ffff"}}) {
    // Replaces the earlier scene, so the ped that was moved above is no longer there to be found.
    snapshot({other});
    play(1s);
    Result<std::string> spawned;
    start([&] { spawned = spawnPersonAt(5, 6, 7, 0, npc); });
    std::string line = awaitCommand("SPAWN");
    EXPECT_TRUE(line.starts_with("SPAWN\t" + requestOf(line) + "\t00ABCD\t")) << line;
    answer("spawned", requestOf(line), R"("ok":true,"id":")" + entity(33) + "\"");
    finish();
    ASSERT_TRUE(spawned);
  }
  npcs::NPC ambient;
  ambient.ModelName = "a_m_y_business_01";
  EXPECT_FALSE(uniqueCharacter(ambient));
  // The hash alone makes the character one of a kind, whatever the model name says.
  ambient.PCHash = "0xD058819F";
  EXPECT_TRUE(uniqueCharacter(ambient));
}

TEST_F(Spawn, SpawnErrors) {
  snapshot({});
  play(1s);
  (void)sent();
  auto none = spawnAt(SpawnKind::Vehicle, "", Position{}, 0);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "no model key");
  EXPECT_TRUE(sent().empty()) << "nothing is sent without a model key";
  struct Case {
    const char* answer;
    const char* error;
  } cases[] = {
      {R"("ok":true,"id":"","why":"spawn: too many at once")", "spawn: too many at once"},
      {R"("ok":true,"id":"")", "unknown"},
      {R"("ok":false,"why":"the model didn't load")", "the model didn't load"},
  };
  // An ok answer with an empty id is still a failure. The error is the answer's own reason, or
  // "unknown" when it gives none.
  for (const auto& c : cases) {
    Result<std::string> spawned;
    start([&] { spawned = spawnAt(SpawnKind::Vehicle, "ABCD", Position{1, 2, 3}, 90); });
    std::string line = awaitCommand("SPAWNVEH");
    EXPECT_EQ(line, "SPAWNVEH\t" + requestOf(line) + "\tABCD\t1.00,2.00,3.00\t90.000");
    answer("spawnedveh", requestOf(line), c.answer);
    finish();
    ASSERT_FALSE(spawned);
    EXPECT_EQ(spawned.error().message, c.error);
  }
  // Unanswered: the reply time-out's error after 12 s, an unclear outcome.
  Result<std::string> late;
  start([&] { late = spawnAt(SpawnKind::Vehicle, "ABCD", Position{}, 0); });
  EXPECT_FALSE(awaitCommand("SPAWNVEH").empty());
  finish();
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().message, kNoAnswer);
  // A spawn without an answer may still have happened, so it must not count as surely nothing; a
  // caller trusting that could end up with two.
  EXPECT_FALSE(spawnSurelyNothing(late.error().message));
}

TEST_F(Spawn, QueriesWithoutAnAnswer) {
  snapshot({});
  play(1s);
  (void)sent();
  EXPECT_FALSE(entityInfo("").answered);
  EXPECT_TRUE(sent().empty()) << "no EXISTS for an empty id";
  int interior = 0;
  start([&] { interior = interiorAt(1, 2, 3); });
  EXPECT_FALSE(awaitCommand("INTERIOR").empty());
  finish();
  // -1 marks no answer and differs from the 0 the variable started with, so the call must have
  // stored it.
  EXPECT_EQ(interior, -1);
  std::optional<TrafficCar> traffic;
  start([&] { traffic = takeTrafficCar(70, 200); });
  std::string line = awaitCommand("TAKECAR");
  EXPECT_EQ(line, "TAKECAR\t" + requestOf(line) + "\t70\t200\t1");
  // Two cars come back, the second with only an x; the result is taken from the first.
  answer("takecar", requestOf(line), R"("cars":[{"x":1,"y":2,"z":3,"h":4,"sp":5.5,"mk":"00AB"},{"x":9}])");
  finish();
  ASSERT_TRUE(traffic);
  EXPECT_EQ(traffic->MK, "00AB");
  EXPECT_EQ(traffic->Speed, 5.5);
}

// A phrase counts anywhere in the error and in any case. An empty or unfamiliar error gives false,
// leaving the outcome open.
TEST(SpawnSurelyNothing, PhrasesThatMeanNothingCame) {
  struct Case {
    const char* error;
    bool nothing;
  } cases[] = {
      {"", false},
      {"spawn: too many at once", true},
      {"The spawn queue stayed busy", true},
      {"no spot", true},
      {"No Model Key", true},
      {"the game didn't answer (is it running?)", false},
      {"unknown", false},
  };
  for (const auto& c : cases) EXPECT_EQ(spawnSurelyNothing(c.error), c.nothing) << c.error;
}

// The spot lies 30 m from the player at 100,200, towards the camera. A camera at 0,0 or almost on
// the player gives no direction, so the heading decides: heading 0 faces +y, which puts the spot
// at 100,170. Turning that offset (0,-30) a quarter counter-clockwise gives (30,0), hence 130,200.
TEST(SpawnBehind, CameraSideHeadingAndTurn) {
  Snapshot world;
  world.PlayerState.X = 100;
  world.PlayerState.Y = 200;
  struct Case {
    const char* name;
    double camX, camY, heading, turn;
    double x, y;
  } cases[] = {
      {"no camera, heading 0", 0, 0, 0, 0, 100, 170},
      {"camera on top of the player", 100.3, 200, 0, 0, 100, 170},
      {"camera to the east", 110, 200, 0, 0, 130, 200},
      {"heading 90", 0, 0, 90, 0, 130, 200},
      {"a quarter turn counter-clockwise", 0, 0, 0, 90, 130, 200},
      {"camera to the east, turned", 110, 200, 0, 90, 100, 230},
  };
  for (const auto& c : cases) {
    world.Cam.X = c.camX;
    world.Cam.Y = c.camY;
    world.PlayerState.H = c.heading;
    Position at = spawnBehindTurn(world, 30, c.turn);
    EXPECT_NEAR(at.X, c.x, 1e-9) << c.name;
    EXPECT_NEAR(at.Y, c.y, 1e-9) << c.name;
    if (c.turn == 0) {
      Position plain = spawnBehind(world, 30);
      // Compared exactly, without the tolerance used above: a turn of 0 must give the very same
      // point as the plain call.
      EXPECT_EQ(plain.X, at.X);
      EXPECT_EQ(plain.Y, at.Y);
    }
  }
}

TEST_F(Spawn, InWorldNameRules) {
  std::string ped = entity(21);
  struct Case {
    const char* name;
    std::string first, modelKey;
    double y;
    bool dead;
    bool found;
  } cases[] = {
      {"first word and model nearby", "Tamika Jones", "ABCD", 50, false, true},
      {"one-letter first word", "T", "ABCD", 50, false, false},
      {"no model key on record", "Tamika", "", 50, false, false},
      {"200 m away", "Tamika", "ABCD", 200, false, false},
      {"dead", "Tamika", "ABCD", 50, true, false},
  };
  for (const auto& c : cases) {
    snapshot({{.id = ped, .y = c.y, .mk = "0000abcd", .dead = c.dead}});
    npcs::getNPC(ped);
    // The ped's record gets just the first word, so "Tamika Jones" can match only if the wanted
    // name is cut to "Tamika" as well.
    npcs::withNPC(ped, [&](npcs::NPC& npc) { npc.First = std::string(c.first).substr(0, c.first.find(' ')); });
    npcs::NPC wanted;
    // Neither the key nor an entity id leads to the ped, so a match has to come from the name,
    // model and distance.
    wanted.Key = "someone-else";
    wanted.First = c.first;
    wanted.ModelKey = c.modelKey;
    auto world = currentWorld();
    EXPECT_EQ(inWorld(*world, wanted).has_value(), c.found) << c.name;
  }
  // A dead ped under the record's own entity id is passed over.
  snapshot({{.id = ped, .dead = true}});
  npcs::NPC own;
  own.ID = ped;
  EXPECT_FALSE(inWorld(*currentWorld(), own));
}

}  // namespace
}  // namespace corvane::vehicles

namespace corvane::vehicles {
namespace {

// Each sending of the game settings (every hello, every change of the settings) loads the optional
// spawner library when it is wanted and there.
class SpawnerLibrary : public test::VehiclesTest {
 protected:
  static long long logged(const std::string& text) {
    // Matches part of a line. Callers compare counts before and after, since earlier lines stay in
    // the log.
    return std::ranges::count_if(recentLog(),
                                 [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }
};

TEST_F(SpawnerLibrary, GameSettingsLoadItWhenWantedAndThere) {
  const std::filesystem::path library = programFolder() / "vevivari" / "VeviVari.dll";
  const std::string missing = "VeviVari: " + library.string() + " not found (put VeviVari.dll there to use it)";
  struct Case {
    bool wanted, there;
    std::vector<std::string> loads;
    bool logged;
  } cases[] = {
      {false, true, {}, false},
      {true, false, {}, true},
      {true, true, {"LOADVH\t" + library.string()}, false},
  };
  for (const auto& c : cases) {
    // The error-code form doesn't throw, so a folder that can't be removed doesn't end the test
    // here.
    std::error_code error;
    std::filesystem::remove_all(library.parent_path(), error);
    if (c.there) {
      std::filesystem::create_directories(library.parent_path());
      // The temporary stream closes at the end of this statement, so the file is complete before
      // the settings go out.
      std::ofstream(library) << "library";
    }
    auto& pool = Program::current().background();
    // The library check runs on the background pool, so both queued and running work must reach
    // zero before its results are read.
    auto idle = [&] { return corvane::test::waitUntil([&] { return pool.queued() == 0 && pool.running() == 0; }); };
    // A change of the settings sends them too: that sending is over before the one looked at.
    ASSERT_TRUE(updateConfig([&](Config& config) { config.LoadVevivari = c.wanted; }));
    ASSERT_TRUE(idle());
    (void)sent();
    // Taken after the config change has settled, because that sending may have logged the same
    // line already.
    const auto logsBefore = logged(missing);
    sendGameSettings();
    ASSERT_TRUE(idle());
    std::vector<std::string> loads;
    // Sending the settings can put out other commands too, so only the library's are kept.
    for (const auto& line : sent())
      if (line.starts_with("LOADVH")) loads.push_back(line);
    EXPECT_EQ(loads, c.loads) << c.wanted << c.there;
    // The notice is due only when the library is wanted but absent; not wanting it stays silent.
    EXPECT_EQ(logged(missing) - logsBefore, c.logged ? 1 : 0) << c.wanted << c.there;
  }
}

}  // namespace
}  // namespace corvane::vehicles
