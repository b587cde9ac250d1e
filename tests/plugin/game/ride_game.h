#pragma once
// One game for the rides' and car looks' tests: the real plug-in in the simulated game, its memory laid
// out (so that appearance records can be found), the pipe's other end writing commands as the program's
// sendCmd writes them, the desktop's keyboard the plug-in hooks, and a world of its own with the player
// at 100, 200, 30 and nobody else.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plugin/host/frame.h"
#include "program/link/command_catalogue.h"
#include "program/base/jsonfields.h"
#include "program/link/commands.h"
#include "tests/plugin/support/game_folder.h"
#include "tests/plugin/support/link_server.h"
#include "tests/plugin/support/linked_game.h"
#include "tools/simhost/game_process.h"

namespace corvane::test::rides {

using link::EntityId;
using simhost::Position;
using simhost::SimHost;

using test::idText;

class RideGame {
 public:
  RideGame() {
    host->setEnvironmentBlock(game.environmentBlock());
    simhost::World& w = world();
    w.people.clear();
    w.vehicles.clear();
    ready = runFramesUntil(*host, [&] { return server.connected() && driver->gameReady; });
  }
  simhost::World& world() { return host->world(); }
  simhost::Person& person(const EntityId& id) { return *world().findPerson(id); }
  simhost::Vehicle& vehicle(const EntityId& id) { return *world().findVehicle(id); }
  // Sends the commands and runs frames until the plug-in has taken them all.
  void send(const std::vector<Command>& commands) {
    std::string mark = "mark " + std::to_string(++marks);
    for (const Command& c : commands) server.send(commandLine(c) + "\n");
    server.send(commandLine({"LOG", mark}) + "\n");
    EXPECT_TRUE(runFramesUntil(*host, [&] { return host->logCount(mark) == 1; }));
  }
  // Makes the person a companion (ACT follow).
  void follow(const EntityId& person) { send({cmd::act(ActVerb::Follow, idText(person))}); }
  // A person the plug-in spawned (so one of its own people), standing at the point.
  EntityId spawned(Position at) {
    std::string req = "ride" + std::to_string(++spawns);
    server.send(commandLine(cmd::spawn(req, "643ab47d", {at.x, at.y, at.z}, 0)) + "\n");
    std::string id;
    EXPECT_TRUE(until([&] {
      for (const std::string& line : server.linesOfType("spawned")) {
        Json j = Json::parse(line);
        if (j["req"] == req && j["ok"].get<bool>()) id = j["id"].get<std::string>();
      }
      return !id.empty();
    }));
    EntityId person = link::parseEntityId(id.c_str());
    if (simhost::Person* p = world().findPerson(person)) p->position = at;
    return person;
  }
  // A car at the point with one of the plug-in's people at the wheel; answers the car.
  EntityId knownCar(Position at, EntityId* driverOut = nullptr) {
    EntityId car = world().addVehicle(at);
    EntityId driver = spawned(at);
    world().seat(driver, car, -1);
    if (driverOut) *driverOut = driver;
    return car;
  }
  void runFor(std::uint64_t ms) {
    std::uint64_t from = SimHost::now();
    ASSERT_TRUE(runFramesUntil(*host, [&] { return SimHost::now() - from >= ms; }));
  }
  bool until(const std::function<bool()>& condition) { return runFramesUntil(*host, condition); }
  // Presses a key on the desktop's keyboard for holdMs of the clock: answers whether the press reached
  // the game.
  bool press(std::uint16_t key, std::uint64_t holdMs = 100) {
    bool reached = host->keyDown(key);
    runFor(holdMs);
    host->keyUp(key);
    host->runFrame();
    return reached;
  }
  std::size_t logged(const char* text) const { return host->logCount(text); }

  PrivateRuntimeFolder runtime;
  LinkServer server;
  GameFolder folder;
  simhost::GameProcess game;
  std::unique_ptr<SimHost> host = startPlugin(folder);
  const plugin::DriverState* driver = host->function<const plugin::DriverState* (*)()>("corvaneDriverState")();
  bool ready = false;
  int marks = 0;
  int spawns = 0;
};

}  // namespace corvane::test::rides
