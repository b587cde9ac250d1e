// The "snap" line of a busy scene, pass after pass, byte for byte as the plug-in has always written it:
// the program reads these lines, so a faster pass may not change one byte of them. Between the passes
// the world changes the way a game does (people move, get in and out of cars, die, stop fighting), so
// a value the pass keeps from an earlier pass where it must read it afresh shows up as a changed line.
//
// The golden lines are in golden/snapshot_passes.txt, the clock's "ms" counted from the test's start.
// A change that means to change the line writes them anew with CORVANE_WRITE_GOLDEN=1 in the
// environment, and the diff of that file is the change the program's reader must follow.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/host/line_writer.h"
#include "plugin/world/world.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "tests/plugin/support/static_plugin.h"
#include "tests/support/build_paths.h"
#include "tools/simhost/sim_host.h"

namespace corvane::test {
namespace {

using link::EntityId;
using simhost::Person;
using simhost::Vehicle;
using simhost::World;

std::string idText(const EntityId& id) {
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(id.first),
                static_cast<unsigned long long>(id.second));
  return text;
}

// The people and vehicles of the scene, by what they do in it.
struct Cast {
  EntityId ana, ben, cara, dan, eve, finn, gus, hal, ivy, jon;
  EntityId danCar, parked, farCar, gone;
};

// The player at 100, 200, 30 and around: a companion, a gunman fighting the player, a dead woman, a
// driver and a passenger, a walker on the phone, a man fighting the gunman, a dog, a story character
// and a man past the people radius; a parked car, a car at 55 m and one beyond 60 m.
Cast buildScene(StaticPlugin& plugin) {
  World& w = plugin.world();
  w.people.clear();
  w.vehicles.clear();
  w.player.heading = 0;
  w.player.speed = 1.5f;
  w.timerFrozen = true;  // the game timer follows the clock otherwise, which other tests move too
  w.frozenTimer = 4242;
  Cast c;
  auto person = [&](float x, float y) -> Person& {
    EntityId id = w.addPerson({x, y, 30.0f});
    return *w.findPerson(id);
  };
  auto vehicle = [&](float x, float y) -> Vehicle& {
    EntityId id = w.addVehicle({x, y, 30.0f});
    return *w.findVehicle(id);
  };
  c.ana = person(103, 200).id;
  Person& ben = person(110, 205);
  ben.armed = true;
  ben.weapon = 0x1b06d571u;
  ben.weapons = {0x1b06d571u};
  ben.inCombat = true;
  ben.combatTarget = w.player.id;
  ben.shooting = true;
  ben.speed = 4.0f;
  c.ben = ben.id;
  Person& cara = person(120, 195);
  cara.dead = true;
  cara.health = 0;
  cara.ragdoll = true;
  cara.male = false;
  c.cara = cara.id;
  c.dan = person(108, 215).id;
  c.eve = person(108, 215).id;
  Person& finn = person(135, 210);
  finn.phoneOut = true;
  finn.speed = 1.5f;
  finn.group = 0x2b26f456u;
  c.finn = finn.id;
  Person& gus = person(90, 190);
  gus.inCombat = true;
  gus.combatTarget = c.ben;
  gus.health = 150;
  c.gus = gus.id;
  Person& hal = person(102, 196);
  hal.human = false;
  hal.male = false;
  hal.model = 0x14ec17eau;
  c.hal = hal.id;
  Person& ivy = person(96, 204);
  ivy.storyCharacter = 0x072b3ff4u;
  ivy.male = false;
  c.ivy = ivy.id;
  c.jon = person(150, 200).id;

  Vehicle& danCar = vehicle(108, 215);
  danCar.model = 0x00000001b779a091ull;
  danCar.engineRunning = true;
  danCar.windowDown[0] = true;
  c.danCar = danCar.id;
  c.parked = vehicle(125, 205).id;
  Vehicle& farCar = vehicle(155, 200);
  farCar.siren = true;
  c.farCar = farCar.id;
  c.gone = vehicle(170, 200).id;
  w.seat(c.dan, c.danCar, -1);
  w.seat(c.eve, c.danCar, 0);
  w.seat(c.jon, c.farCar, -1);

  plugin.command(commandLine(cmd::actWord("follow", idText(c.ana))));
  return c;
}

struct Pass {
  const char* what;
  std::uint64_t afterMs;  // the clock moves this far before the pass
  std::function<void(World&, const Cast&)> change;
};

const std::vector<Pass> kPasses = {
    {"the first pass", 250, [](World&, const Cast&) {}},
    {"people move, a car drives off, a man is hurt", 250,
     [](World& w, const Cast& c) {
       w.findPerson(c.ben)->position = {112.0f, 207.5f, 30.2f};
       w.findPerson(c.finn)->health = 140;
       w.findPerson(c.finn)->position = {133.5f, 209.0f, 30.0f};
       Vehicle& car = *w.findVehicle(c.danCar);
       car.position = {109.0f, 221.0f, 30.0f};
       car.speed = 8.5f;
       w.findPerson(c.gus)->heading = 45.0f;
     }},
    {"the player gets into the parked car", 250, [](World& w, const Cast& c) { w.seat(w.player.id, c.parked, -1); }},
    {"the passenger gets out, the gunman dies", 1100,
     [](World& w, const Cast& c) {
       w.seat(c.eve, EntityId{}, 0);
       w.findPerson(c.eve)->position = {104.0f, 214.0f, 30.0f};
       Person& ben = *w.findPerson(c.ben);
       ben.dead = true;
       ben.health = 0;
       ben.shooting = false;
       ben.inCombat = false;
       ben.ragdoll = true;
     }},
    {"the car's engine is hurt, the fight ends", 250,
     [](World& w, const Cast& c) {
       w.findVehicle(c.parked)->engine = 0.4f;
       w.findPerson(c.gus)->inCombat = false;
       w.findPerson(c.gus)->armed = true;
     }},
    {"the player gets out and sneaks, the driver rolls the window up", 250,
     [](World& w, const Cast& c) {
       w.seat(w.player.id, EntityId{}, 0);
       w.player.position = {101.0f, 201.0f, 30.0f};
       w.player.stealth = true;
       w.findVehicle(c.danCar)->windowDown[0] = false;
       w.findPerson(c.finn)->phoneOut = false;
     }},
    {"the camera looks at the walker", 5100,
     [](World& w, const Cast& c) {
       w.lookHit = true;
       w.lookEntity = c.finn;
       w.lookAt = w.findPerson(c.finn)->position;
     }},
    {"the look is read", 250, [](World&, const Cast&) {}},
    {"the walker leaves the radius, the dead woman is gone", 250,
     [](World& w, const Cast& c) {
       w.findPerson(c.finn)->position = {160.0f, 200.0f, 30.0f};
       w.findPerson(c.cara)->position = {400.0f, 400.0f, 30.0f};
     }},
};

// The line as the test keeps it: the clock's "ms" counted from start.
std::string withRelativeClock(const std::string& line, std::uint64_t start) {
  const std::string key = "\"ms\":";
  std::size_t at = line.find(key);
  if (at == std::string::npos) return line;
  std::size_t from = at + key.size(), to = from;
  while (to < line.size() && line[to] >= '0' && line[to] <= '9') ++to;
  std::uint64_t ms = std::stoull(line.substr(from, to - from));
  return line.substr(0, from) + std::to_string(ms - start) + line.substr(to);
}

std::vector<std::string> passLines() {
  StaticPlugin plugin;
  Cast cast = buildScene(plugin);
  const std::uint64_t start = simhost::SimHost::now();
  std::vector<std::string> lines;
  for (const Pass& pass : kPasses) {
    pass.change(plugin.world(), cast);
    plugin.host.setFrameMs(pass.afterMs);
    plugin.host.runFrame();  // no frame callback: the clock and the world's tasks move on
    plugin::world::buildSnapshot();
    lines.push_back(withRelativeClock(plugin.lastLine(), start));
  }
  return lines;
}

std::string goldenPath() { return (testsRoot() / "plugin" / "world" / "golden" / "snapshot_passes.txt").string(); }

TEST(SnapshotBytes, EveryPassOfABusySceneWritesTheLineItAlwaysWrote) {
  std::vector<std::string> lines = passLines();
  // The scene is as rich as it claims: every kind of person and vehicle it sets up is in some line.
  std::string all;
  for (const auto& line : lines) all += line;
  for (const char* piece :
       {"\"follower\":true", "\"dead\":true", "\"drv\":true", "\"tgt\":\"player\"", "\"tgt\":\"", "\"mv\":\"walk\"",
        "\"drv\":\"", "\"mine\":true", "\"vcare\":", "\"look\":", "\"sees\":", "\"human\":false", "\"ph\":true",
        "\"open\":true", "\"open\":false", "\"wpn\":", "\"siren\":true", "\"pc\":"})
    EXPECT_NE(all.find(piece), std::string::npos) << piece;

  if (std::getenv("CORVANE_WRITE_GOLDEN")) {
    std::ofstream out(goldenPath(), std::ios::binary);
    for (const auto& line : lines) out << line << "\n";
    GTEST_SKIP() << "wrote " << goldenPath();
  }
  std::ifstream in(goldenPath(), std::ios::binary);
  ASSERT_TRUE(in) << goldenPath();
  std::vector<std::string> golden;
  for (std::string line; std::getline(in, line);) golden.push_back(line);
  ASSERT_EQ(lines.size(), golden.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == golden[i]) continue;
    std::size_t at = 0;
    while (at < lines[i].size() && at < golden[i].size() && lines[i][at] == golden[i][at]) ++at;
    std::size_t from = at > 60 ? at - 60 : 0;
    ADD_FAILURE() << "pass " << i + 1 << " (" << kPasses[i].what << ") differs at byte " << at << "\n  wrote:  ..."
                  << lines[i].substr(from, 160) << "\n  golden: ..." << golden[i].substr(from, 160);
  }
}

}  // namespace
}  // namespace corvane::test
