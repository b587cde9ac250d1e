#pragma once
// The vehicles tests' set-up: the NPC store on the real game link with the vehicles installed, a raw
// client playing the plug-in, the session log captured, and snapshots with the player's car, vehicles
// and drivers.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "program/base/log.h"
#include "program/vehicles/install.h"
#include "tests/program/npcs/people_fixture.h"

namespace corvane::vehicles::test {

using npcs::test::entity;
using npcs::test::testClock;

struct Driver {
  std::string id;
  double x = 0, y = 0;
  bool veh = true, drv = true, bike = false, dead = false, inpv = false;
  double vs = 10;
  std::string vmk = "0000abcd";
};
struct Car {
  std::string id, mk;
  double x = 0, y = 0;
};
struct World {
  double px = 0, py = 0, h = 0;
  bool inCar = false;
  double speed = 0;
  int flat = 0, doors = 0;
  double camX = 0, camY = 0;
  std::vector<Driver> peds{};
  std::vector<Car> cars{};
};

class VehiclesTest : public npcs::test::PeopleTest {
 protected:
  void SetUp() override {
    PeopleTest::SetUp();
    vehicles::install(Program::current());
    sessionLogWriter().set([this](std::string_view kind, std::string_view text) {
      std::lock_guard lock(logMutex);
      logged.emplace_back(std::string(kind), std::string(text));
    });
  }
  void TearDown() override {
    sessionLogWriter().set(nullptr);
    PeopleTest::TearDown();
  }

  // Hands the program one snapshot of the world (on this task, as the line consumer would).
  void show(const World& w) {
    corvane::test::SnapshotLine line;
    line.gameTimer(++gameTimer)
        .focused()
        .player(corvane::test::SnapPlayer()
                    .at(w.px, w.py, 0)
                    .heading(w.h)
                    .inVehicle(w.inCar)
                    .set("speed", w.speed)
                    .set("vflat", w.flat)
                    .set("vdoors", w.doors))
        .camera(w.camX, w.camY, 0)
        .people()
        .vehicles();
    for (const Driver& d : w.peds)
      line.person(corvane::test::SnapPerson(d.id)
                      .at(d.x, d.y, 0)
                      .human()
                      .model(1885233650)
                      .hp(200)
                      .set("mk", "0000abcd")
                      .inVehicle(d.veh)
                      .driving(d.drv)
                      .set("bike", d.bike)
                      .dead(d.dead)
                      .set("inpv", d.inpv)
                      .set("vs", d.vs)
                      .set("vmk", d.vmk));
    for (const Car& c : w.cars) line.vehicle(corvane::test::SnapVehicle(c.id).set("mk", c.mk).at(c.x, c.y, 0));
    handleGameLine(line.line());
  }

  std::vector<std::string> log(std::string_view kind) {
    std::lock_guard lock(logMutex);
    std::vector<std::string> out;
    for (const auto& [k, text] : logged)
      if (k == kind) out.push_back(text);
    return out;
  }

  std::mutex logMutex;  // guards logged
  std::vector<std::pair<std::string, std::string>> logged;
};

}  // namespace corvane::vehicles::test
