// The simulated host itself: its world natives, overrides, records and scenario files.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/plugin/support/game_folder.h"
#include "tests/plugin/support/link_server.h"
#include "tests/support/build_paths.h"
#include "tests/support/temp_folder.h"
#include "tools/simhost/game_process.h"
#include "tools/simhost/scenario.h"

namespace corvane::test {
namespace {

using simhost::NativeArgs;
using simhost::World;

// Calls the world's native of hash with the argument words in a fresh block; its answer stays in block.
std::int32_t callWorld(World& world, plugin::NativeCallBlock& block, std::uint64_t hash,
                       const std::vector<std::uint64_t>& args) {
  std::memset(&block, 0, sizeof block);
  block.size = 304;
  block.count = static_cast<std::uint32_t>(args.size());
  std::copy(args.begin(), args.end(), block.arguments);
  NativeArgs a(block);
  const auto* native = simhost::findNative(hash);
  EXPECT_NE(native, nullptr);
  return native ? native->handler(world, a) : -1;
}

TEST(SimWorld, NativesAnswerFromTheWorld) {
  World world = World::standard();
  plugin::NativeCallBlock block{};
  auto call = [&](std::uint64_t hash, std::vector<std::uint64_t> args) { return callWorld(world, block, hash, args); };
  ASSERT_EQ(call(0x6471f11ff69d8a77ull, {}), 0);
  EXPECT_EQ(std::memcmp(block.result, &world.player.id.first, 8), 0);

  const auto& person = world.people[0];
  call(0x6c660bb25792a0f9ull, {person.id.first, person.id.second, 0});
  float xyz[3];
  std::memcpy(xyz, block.result, 12);
  EXPECT_EQ(xyz[0], person.position.x);
  EXPECT_EQ(xyz[2], person.position.z);

  call(0xd1f0e9882bd42914ull, {person.id.first, person.id.second});
  EXPECT_EQ(block.result[0], 1);
  call(0xd1f0e9882bd42914ull, {1, 2});
  EXPECT_EQ(block.result[0], 0);
  call(0xd225b15a307e896eull, {world.vehicles[0].id.first, world.vehicles[0].id.second});
  EXPECT_EQ(block.result[0], 0);

  world.people[0].dead = true;
  call(0x7736afc7cce82124ull, {person.id.first, person.id.second, 1});
  EXPECT_EQ(block.result[0], 1);

  EXPECT_NE(simhost::findNativeByName("DOVU::_SET_TEXT_LABEL"), nullptr);
  EXPECT_EQ(simhost::findNativeByName("NO_SUCH_NATIVE"), nullptr);
}

// Tasks are carried on by the world's step on the clock: a follower keeps its place right and behind
// the leader as the leader faces, a fleeing person gets farther, a timed stand ends.
TEST(SimWorld, TasksMovePeopleOnTheClock) {
  World world = World::standard();
  plugin::NativeCallBlock block{};
  auto call = [&](std::uint64_t hash, std::vector<std::uint64_t> args) { return callWorld(world, block, hash, args); };
  auto bits = [](float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return static_cast<std::uint64_t>(b);
  };
  auto& follower = world.people[0];
  auto& runner = world.people[1];
  const auto& player = world.player;
  world.player.heading = 90.0f;  // facing -x, so its right is +y and behind it is +x
  // Follow 2 m to the right and 1 m behind at class 2 (3 m/s).
  call(0xca847381cfb51bd1ull,
       {follower.id.first, follower.id.second, player.id.first, player.id.second, bits(2.0f) | bits(-1.0f) << 32,
        bits(0.0f), bits(2.0f), 0xFFFFFFFFull, bits(0.75f), 1, 0, 0, 0, 0});
  std::uint64_t now = 1'000'000;
  for (int i = 0; i < 300; ++i) world.step(16, now += 16);
  EXPECT_NEAR(follower.position.x, player.position.x + 1.0f, 0.6f);
  EXPECT_NEAR(follower.position.y, player.position.y + 2.0f, 0.6f);

  float before = std::hypot(runner.position.x - player.position.x, runner.position.y - player.position.y);
  call(0x9202831602bae8a5ull, {runner.id.first, runner.id.second, player.id.first, player.id.second, 0, 0});
  for (int i = 0; i < 60; ++i) world.step(16, now += 16);
  float after = std::hypot(runner.position.x - player.position.x, runner.position.y - player.position.y);
  EXPECT_NEAR(after - before, 3.0f * 0.96f, 0.2f) << "3 m/s for 0.96 s";

  call(0x126ce6a66e641ec1ull, {runner.id.first, runner.id.second, 1600});
  EXPECT_EQ(runner.task, simhost::Person::Task::Stand);
  EXPECT_EQ(runner.speed, 0.0f);
}

// Ids name their place in the lists; one that no longer does, or never did, is still found.
TEST(SimWorld, FindsEveryIdWhereverItStands) {
  World world = World::standard();
  auto added = world.addPerson({1, 2, 3});
  world.people.erase(world.people.begin());  // every later person moves down one place
  for (const auto& p : world.people) EXPECT_EQ(world.findPerson(p.id), &p);
  EXPECT_EQ(world.findPerson(added)->position.z, 3.0f);
  world.vehicles[1].id = {0x77, 0x88};
  EXPECT_EQ(world.findVehicle({0x77, 0x88}), &world.vehicles[1]);
  EXPECT_EQ(world.findVehicle(world.vehicles[0].id), &world.vehicles[0]);
  EXPECT_EQ(world.findPerson({0x0000000200000001ull, 0xb1}), nullptr);  // the erased one
  EXPECT_EQ(world.findPerson(world.player.id), &world.player);
  EXPECT_EQ(simhost::findNative(0x1234), nullptr);
}

TEST(SimScenario, RunsStepsAgainstThePlugin) {
  PrivateRuntimeFolder runtime;
  LinkServer server;
  GameFolder folder;
  auto host = startPlugin(folder);
  auto result = simhost::runScenario(*host, "# the plug-in starts linked\n"
                                            "frames 3\n"
                                            "\n"
                                            "status 0x42 8\n"
                                            "call 0x42 1 2 3\n"
                                            "call 0x6471f11ff69d8a77\n"
                                            "advance 5000\n"
                                            "fault 0x43\n"
                                            "call 0x43\n"
                                            "expect-log faulted; switched off for good\n"
                                            "normal 0x42\n"
                                            "call 0x42\n"
                                            "frames 2\n");
  for (const auto& e : result.errors) ADD_FAILURE() << e;
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(host->callCount(0x42), 1u);  // switched off by its status 8
  auto calls = host->calls();
  auto first = std::find_if(calls.begin(), calls.end(), [](const auto& c) { return c.hash == 0x42; });
  ASSERT_NE(first, calls.end());
  EXPECT_EQ(first->arguments, (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(first->status, 8);
  // The call step reaches the world; the sampler's readiness test asks the same native every frame.
  EXPECT_GE(host->callCount(0x6471f11ff69d8a77ull), 1u);
}

// What meetings need of the world: a person gone from the game, one far off but still in it, the
// player somewhere else.
TEST(SimScenario, PeopleLeaveOrMoveAndThePlayerWalks) {
  simhost::SimHost host;
  auto result = simhost::runScenario(host, "no-people\n"
                                           "person 1 2 3\n"
                                           "person 4 5 6\n"
                                           "move 2 500 40 1\n"
                                           "drop 1\n"
                                           "player-walk 7 8 9\n"
                                           "drop 5\n"
                                           "move 1 2\n");
  ASSERT_EQ(result.errors.size(), 2u);
  EXPECT_EQ(result.errors[0], "line 7: no person 5");
  EXPECT_EQ(result.errors[1], "line 8: move needs 4 number(s)");
  auto& world = host.world();
  ASSERT_EQ(world.people.size(), 1u);
  EXPECT_EQ(world.people[0].position.x, 500.0f);
  EXPECT_EQ(world.people[0].position.y, 40.0f);
  EXPECT_TRUE(world.exists(world.people[0].id));
  EXPECT_EQ(world.player.position.x, 7.0f);
  EXPECT_EQ(world.player.position.z, 9.0f);
}

// What the companions need of the world: walls and interiors, a stuck person, the player sneaking and
// settling, fights, dead people, seats and classes of vehicles.
TEST(SimScenario, TheCompanionStepsSetUpWallsInteriorsFightsAndSeats) {
  simhost::SimHost host;
  auto result = simhost::runScenario(host, "no-people\n"
                                           "person 10 0 0\nperson 20 0 0\nperson 30 0 0\n"
                                           "vehicle 50 0 0\n"
                                           "wall 0 5 40 5\n"
                                           "interior 30 0 0 3 12\n"
                                           "stuck 1 1\n"
                                           "stealth 1\nsettle\n"
                                           "fight 2 0\nfight 3 2\nkill 1\n"
                                           "seats 1 5\nclass 1 14\nride 2 1 3\nplayer-seat 1 0\n"
                                           "fight 4 1\nride 1 2 0\n");
  ASSERT_EQ(result.errors.size(), 2u);
  EXPECT_EQ(result.errors[0], "line 18: no person 4");
  EXPECT_EQ(result.errors[1], "line 19: no vehicle 2");
  auto& w = host.world();
  EXPECT_FALSE(w.inSight({10, 0, 0}, {10, 10, 0}));
  EXPECT_TRUE(w.inSight({38, 0, 0}, {48, 10, 0})) << "past the wall's end";
  EXPECT_EQ(w.interiorAt(w.people[2].position), 12);
  EXPECT_EQ(w.interiorAt(w.people[1].position), 0);
  EXPECT_TRUE(w.people[0].stuck && w.people[0].dead);
  EXPECT_TRUE(w.player.stealth && w.player.settleStarts && w.player.settleGoesOn);
  EXPECT_TRUE(w.people[1].inCombat);
  EXPECT_EQ(w.people[1].combatTarget, w.player.id);
  EXPECT_EQ(w.people[2].combatTarget, w.people[1].id);
  EXPECT_EQ(w.vehicles[0].passengerSeats, 5);
  EXPECT_EQ(w.vehicles[0].vehicleClass, 14);
  EXPECT_EQ(w.people[1].vehicle, w.vehicles[0].id);
  EXPECT_EQ(w.people[1].seat, 3);
  EXPECT_EQ(w.player.vehicle, w.vehicles[0].id);
  EXPECT_EQ(w.player.seat, 0);
  // A stuck person does not move whatever its task.
  w.people[0].dead = false;
  w.people[0].task = simhost::Person::Task::GoTo;
  w.people[0].taskPoint = {0, 0, 0};
  w.people[0].taskSpeed = 2;
  host.runFrames(10);
  EXPECT_EQ(w.people[0].position.x, 10.0f);
}

// The steps of the street's small happenings reach the plug-in's snapshot: two people standing together,
// a dog walked, a scenario started, a car driving with its siren on; run and echo keep time and mark it.
TEST(SimScenario, TheStreetStepsShowInTheSnapshot) {
  PrivateRuntimeFolder runtime;
  LinkServer server;
  GameFolder folder;
  auto host = startPlugin(folder);
  auto result = simhost::runScenario(*host, "no-people\n"
                                            "pair 105 200 30\n"
                                            "animal 104 201 30\n"
                                            "walk 1 1\n"
                                            "scenario 2 0xABC\n"
                                            "vehicle 120 200 30\n"
                                            "speed 1 9\n"
                                            "siren 1 1\n"
                                            "run 20\n"
                                            "echo the street is set\n");
  for (const auto& e : result.errors) ADD_FAILURE() << e;
  auto& world = host->world();
  ASSERT_EQ(world.people.size(), 3u);
  EXPECT_EQ(world.people[1].position.x - world.people[0].position.x, 3.0f);
  EXPECT_EQ(world.people[0].heading, 270.0f);
  EXPECT_EQ(world.people[1].heading, 90.0f);
  EXPECT_FALSE(world.people[2].human);
  ASSERT_TRUE(runFramesUntil(*host, [&] { return !server.linesOfType("snap").empty(); }));
  std::string snap = server.linesOfType("snap").back();
  for (const char* part : {R"("mv":"walk")", R"("scnt":2748)", R"("human":false)", R"("sp":9)", R"("siren":true)"})
    EXPECT_NE(snap.find(part), std::string::npos) << part << " in " << snap;
  EXPECT_FALSE(simhost::runScenario(*host, "walk 9 1\nsiren 4 1\n").ok);
}

// The town of a living session: its file runs without a bad step, its street answers the road-node
// query with the point nearest to the one asked, and a car drives along the street with its driver.
TEST(SimScenario, TheTownHasRoadsParkedCarsAndTraffic) {
  std::ifstream file(corvane::test::testsRoot().string() + "/../tools/simhost/scenarios/town.scenario");
  ASSERT_TRUE(file);
  std::stringstream text;
  text << file.rdbuf();
  simhost::SimHost host;
  auto result = simhost::runScenario(host, text.str());
  for (const auto& e : result.errors) ADD_FAILURE() << e;
  auto& w = host.world();
  ASSERT_EQ(w.roadNodes.size(), 6u);
  plugin::NativeCallBlock block{};
  float asked[4] = {150.0f, 170.0f, 30.0f, 0.0f}, found[3] = {}, heading = -1;
  std::uint64_t words[2];
  std::memcpy(words, asked, 16);
  EXPECT_EQ(callWorld(w, block, 0x34dbccabdc3002b3ull,
                      {words[0], words[1], reinterpret_cast<std::uint64_t>(found),
                       reinterpret_cast<std::uint64_t>(&heading)}),
            0);
  EXPECT_EQ(block.result[0], 1);
  EXPECT_EQ(found[0], 160.0f);
  EXPECT_EQ(found[1], 180.0f);
  EXPECT_EQ(heading, 0.0f);
  const auto moving = std::ranges::count_if(w.vehicles, [](const simhost::Vehicle& v) { return v.speed > 3; });
  const auto parked = std::ranges::count_if(w.vehicles, [](const simhost::Vehicle& v) { return v.speed == 0; });
  EXPECT_EQ(moving, 1);
  EXPECT_GE(parked, 3);
  for (const auto& v : w.vehicles) {
    if (v.speed > 3) {
      EXPECT_FALSE(v.driver.isZero()) << "traffic has a driver";
    }
  }
}

// The steps of the whole scenes: the player speaks into the microphone (a 16 kHz mono WAV where the
// program's microphone hears it), fires a gun, and the waits run the game until their condition holds or
// fail with their time when it never does.
TEST(SimScenario, TheScenesSpeakShootAndWaitOnTheGame) {
  TempFolder runtime("runtime");
  const char* before = std::getenv("CORVANE_RUNTIME_DIR");
  const std::string kept = before ? before : "";
  ::setenv("CORVANE_RUNTIME_DIR", runtime.path().c_str(), 1);
  simhost::SimHost host;
  host.setFrameMs(50);
  int frames = 0;
  host.addFrameStep([&](std::uint64_t) {
    if (++frames == 3) host.world().people[1].talking = true;
    if (frames == 8) host.world().people[1].talking = false;
  });
  auto result = simhost::runScenario(host, "no-people\n"
                                           "person 1 2 3\n"
                                           "person 4 5 6\n"
                                           "speak where is the bus station\n"
                                           "shoot 0 1\n"
                                           "shoot 1 1\n"
                                           "shoot 1 0\n"
                                           "wait-talk 20000 2\n"
                                           "wait-quiet 100 2\n"
                                           "wait-quiet 20000 0\n"
                                           "wait-talk 200 1\n"
                                           "wait-prompt 200 1 TALK\n"
                                           "wait-hud 200 Say:\n"
                                           "shoot 3 1\n");
  const std::string clip = readFile(runtime / "microphone.wav");
  EXPECT_EQ(simhost::microphoneClip(), runtime / "microphone.wav");
  if (before) ::setenv("CORVANE_RUNTIME_DIR", kept.c_str(), 1);
  else ::unsetenv("CORVANE_RUNTIME_DIR");
  ASSERT_EQ(result.errors.size(), 5u) << result.errors[0];
  EXPECT_EQ(result.errors[0], "line 9: still talking after 100 ms");
  EXPECT_EQ(result.errors[1], "line 11: nobody talked within 200 ms");
  EXPECT_EQ(result.errors[2], "line 12: no prompt beginning \"TALK\" on person 1 within 200 ms");
  EXPECT_EQ(result.errors[3], "line 13: the HUD draw list held no \"Say:\" within 200 ms");
  EXPECT_EQ(result.errors[4], "line 14: no person 3");
  EXPECT_GE(frames, 8) << "the wait for everyone quiet went on until the person stopped";
  const auto& world = host.world();
  EXPECT_TRUE(world.player.shooting);
  EXPECT_TRUE(world.player.armed);
  EXPECT_FALSE(world.people[0].shooting);
  EXPECT_EQ(world.people[0].shots, 1);
  // A WAV of 16 kHz mono 16-bit samples, about a second and a half of speech.
  ASSERT_GT(clip.size(), 44u);
  EXPECT_EQ(clip.substr(0, 4), "RIFF");
  EXPECT_EQ(clip.substr(8, 8), "WAVEfmt ");
  auto le = [&](std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= std::uint32_t(static_cast<unsigned char>(clip[at + i])) << (8 * i);
    return v;
  };
  EXPECT_EQ(le(20, 2), 1u);      // PCM
  EXPECT_EQ(le(22, 2), 1u);      // mono
  EXPECT_EQ(le(24, 4), 16000u);  // samples a second
  EXPECT_EQ(le(34, 2), 16u);     // bits a sample
  EXPECT_EQ(le(40, 4), clip.size() - 44);
  EXPECT_GT(clip.size() - 44, 2u * 16000);
}

// await-help waits for what the program the plug-in is linked to now shows: a notice of a program that
// has gone since does not count, the same notice from the program that came after it does.
TEST(SimScenario, AwaitHelpWaitsForTheProgramLinkedNow) {
  PrivateRuntimeFolder runtime;
  LinkServer server;
  GameFolder folder;
  simhost::GameProcess game;
  auto host = startPlugin(folder);
  host->setEnvironmentBlock(game.environmentBlock());
  // The program's end: the first program shows its notice and goes; the next one shows its own once the
  // player has moved (the scenario's cue).
  bool first = false, dropped = false, second = false;
  host->addFrameStep([&](std::uint64_t) {
    if (!first && server.connected()) {
      server.send("NHUD\thelp\t5.0\tBack with you: the first\n");
      first = true;
    } else if (first && !dropped && game.image().helpTexts.size() == 1) {
      server.dropClient();
      dropped = true;
    } else if (dropped && !second && host->world().player.position.x == 7.0f &&
               host->logCount("connected to Corvane.exe") == 2) {
      server.send("NHUD\thelp\t5.0\tBack with you: the second\n");
      second = true;
    }
  });
  auto result = simhost::runScenario(*host, "await-help 30 Back with you: the first\n"
                                            "await-log 30 connected to Corvane.exe\n"
                                            "await-help 1 Back with you\n"
                                            "player-walk 7 0 0\n"
                                            "await-help 30 Back with you: the second\n");
  EXPECT_EQ(result.errors, (std::vector<std::string>{"line 3: await-help: no \"Back with you\" within 1 s"}));
  ASSERT_EQ(game.image().helpTexts.size(), 2u);
  EXPECT_EQ(game.image().helpTexts[1].text, "Back with you: the second");
}

// Once the plug-in has lost the program, a notice that program showed before does not count while no
// other program is reached.
TEST(SimScenario, AwaitHelpCountsNothingOfAProgramLostAndNotYetFollowed) {
  PrivateRuntimeFolder runtime;
  auto server = std::make_unique<LinkServer>();
  GameFolder folder;
  simhost::GameProcess game;
  auto host = startPlugin(folder);
  host->setEnvironmentBlock(game.environmentBlock());
  bool shown = false;
  host->addFrameStep([&](std::uint64_t) {
    if (!shown && server && server->connected()) {
      server->send("NHUD\thelp\t5.0\tBack with you: the first\n");
      shown = true;
    } else if (shown && server && game.image().helpTexts.size() == 1) {
      server.reset();  // the program ends and none serves the pipe
    }
  });
  auto result = simhost::runScenario(*host, "await-help 30 Back with you: the first\n"
                                            "await-log 30 lost Corvane.exe\n"
                                            "await-help 1 Back with you\n");
  EXPECT_EQ(result.errors, (std::vector<std::string>{"line 3: await-help: no \"Back with you\" within 1 s"}));
  EXPECT_EQ(host->logCount("connected to Corvane.exe"), 1u);
}

TEST(SimScenario, ReportsBadStepsWithTheirLine) {
  GameFolder folder;
  auto host = startPlugin(folder);
  auto result = simhost::runScenario(*host, "frames 1\n"
                                            "jump 3\n"
                                            "status 0x42\n"
                                            "frames many\n"
                                            "expect-log nothing like this\n");
  EXPECT_FALSE(result.ok);
  ASSERT_EQ(result.errors.size(), 4u);
  EXPECT_EQ(result.errors[0], "line 2: unknown step \"jump\"");
  EXPECT_EQ(result.errors[1], "line 3: status needs 2 number(s)");
  EXPECT_EQ(result.errors[2], "line 4: not a number in \"many\"");
  EXPECT_EQ(result.errors[3], "line 5: no log line contains \"nothing like this\"");
}

}  // namespace
}  // namespace corvane::test
