#pragma once
// The driving tests' scene: the vehicles on the real game link, with the test playing the plug-in. A
// scene holds the player, the people (at the wheel or not) and the vehicles; each step moves the injected
// clock, hands the program a snapshot of the scene, answers the game requests by the scene's rules and
// keeps every command line.
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tests/program/vehicles/vehicles_fixture.h"
#include "tests/support/background_view.h"

namespace corvane::vehicles::test {

struct Person {
  std::string id{};
  double x = 0, y = 0, h = 0;
  bool veh = false, drv = false, inpv = false, dead = false, combat = false, vc = false, follower = false;
  double vs = 0;
  std::string vmk{};
  int interior = 0;
  std::string mk = "0000abcd";
};
struct Vehicle {
  std::string id{}, mk{};
  double x = 0, y = 0;
  std::string drv{};
  int pax = 0;
  bool mine = false;
};
struct Scene {
  double px = 0, py = 0;
  bool pveh = false, pdrv = false;
  double speed = 0;
  int interior = 0;
  std::vector<Person> peds{};
  std::vector<Vehicle> vehs{};
  Person* ped(const std::string& id) {
    auto it = std::ranges::find(peds, id, &Person::id);
    return it == peds.end() ? nullptr : &*it;
  }
};

// The fields of a command line.
inline std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> out;
  for (std::size_t start = 0;;) {
    std::size_t tab = line.find('\t', start);
    out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return out;
    start = tab + 1;
  }
}

class DriveTest : public VehiclesTest {
 protected:
  // The detectors compare two snapshots: an empty scene goes first.
  void SetUp() override {
    VehiclesTest::SetUp();
    showScene();
  }

  // How the game answers a request line (fields): the reply's type and fields, or empty for no answer.
  using Rule = std::function<std::pair<std::string, std::string>(const std::vector<std::string>& f)>;

  void showScene() {
    corvane::test::SnapshotLine line;
    line.gameTimer(++gameTimer)
        .focused()
        .player(corvane::test::SnapPlayer()
                    .at(scene.px, scene.py, 0)
                    .heading(0)
                    .inVehicle(scene.pveh)
                    .driving(scene.pdrv)
                    .set("speed", scene.speed)
                    .interior(scene.interior))
        .people()
        .vehicles();
    for (const Person& p : scene.peds)
      line.person(corvane::test::SnapPerson(p.id)
                      .at(p.x, p.y, 0)
                      .heading(p.h)
                      .human()
                      .model(1885233650)
                      .hp(200)
                      .set("mk", p.mk)
                      .inVehicle(p.veh)
                      .driving(p.drv)
                      .set("inpv", p.inpv)
                      .dead(p.dead)
                      .combat(p.combat)
                      .set("vc", p.vc)
                      .follower(p.follower)
                      .set("vs", p.vs)
                      .set("vmk", p.vmk)
                      .set("int", p.interior));
    for (const Vehicle& v : scene.vehs)
      line.vehicle(corvane::test::SnapVehicle(v.id)
                       .set("mk", v.mk)
                       .at(v.x, v.y, 0)
                       .driver(v.drv)
                       .set("pax", v.pax)
                       .set("mine", v.mine));
    handleGameLine(line.line());
  }

  // Reads what the program sent so far, answering requests.
  void drain(std::chrono::milliseconds wait = std::chrono::milliseconds(1)) {
    while (auto line = client.nextLine(wait)) {
      lines.push_back(*line);
      auto f = fieldsOf(*line);
      if (f.size() < 2 || f[0] == "ACT") continue;
      if (rule)
        if (auto [type, fields] = rule(f); !type.empty()) answer(type, f[1], fields);
    }
  }

  // Work the test runs on a thread of its own (a call that asks the game), which each step waits for as
  // for the background.
  using Alongside = std::initializer_list<std::reference_wrapper<const corvane::test::WatchedThread>>;
  // Whether the background pieces and the work alongside have nothing left to do but wait on the clock.
  static bool settled(Alongside alongside) {
    for (const corvane::test::WatchedThread& work : alongside)
      if (!work.done() && !work.parked(testClock())) return false;
    return corvane::test::backgroundQuiet(Program::current(), testClock());
  }
  // One step: the clock moves on, the scene is shown, the woken pieces (and the work alongside) get their
  // time.
  void step(std::chrono::milliseconds by = std::chrono::milliseconds(250), Alongside alongside = {}) {
    testClock().advance(by);
    showScene();
    for (int i = 0; i < 100 && !settled(alongside); ++i) drain(std::chrono::milliseconds(2));
    drain();
  }
  // Steps until the condition holds (true) or the simulated time runs out (false).
  bool stepUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60),
                 Alongside alongside = {}) {
    for (auto t = std::chrono::milliseconds(0); t < limit; t += std::chrono::milliseconds(250)) {
      if (done()) return true;
      step(std::chrono::milliseconds(250), alongside);
    }
    return done();
  }
  void stepFor(std::chrono::milliseconds total) {
    for (auto t = std::chrono::milliseconds(0); t < total; t += std::chrono::milliseconds(250)) step();
  }

  // The ACT lines of the verb (for the person when given) sent so far.
  std::vector<std::vector<std::string>> acts(std::string_view verb, std::string_view who = {}) const {
    std::vector<std::vector<std::string>> out;
    for (const auto& line : lines) {
      auto f = fieldsOf(line);
      if (f.size() >= 5 && f[0] == "ACT" && f[1] == verb && (who.empty() || f[2] == who)) out.push_back(f);
    }
    return out;
  }
  std::size_t count(std::string_view word) const {
    return std::ranges::count_if(lines, [&](const std::string& l) { return l.starts_with(std::string(word) + "\t"); });
  }
  bool logged(std::string_view kind, const std::string& text) {
    auto all = log(kind);
    return std::ranges::find(all, text) != all.end();
  }

  // A stored person for a ped of the scene, with a name and a car.
  std::string person(const std::string& id, const std::string& name) {
    showScene();  // the store takes people in from the snapshot
    npcs::getNPC(id);
    npcs::withNPC(id, [&](npcs::NPC& npc) {
      npc.Name = name;
      npc.ModelKey = "0000abcd";
    });
    return npcs::npcSnapshot(id).Key;
  }

  Scene scene;
  Rule rule;
  std::vector<std::string> lines;
};

}  // namespace corvane::vehicles::test
