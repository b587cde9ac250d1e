// The road detectors on the snapshot path: one snapshot pair with the player driving, 100 people around
// (a third at a wheel, some on bikes) and 60 vehicles, with nothing changing, so every rule is checked and
// none fires; and the drive-nag count of one companion line (a complaint, a red light, a plain line).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "program/base/clock.h"
#include "program/base/program.h"
#include "program/config/config.h"
#include "program/link/messages.h"
#include "program/link/snapshot.h"
#include "program/vehicles/carview.h"
#include "program/vehicles/install.h"
#include "program/vehicles/vehcare.h"
#include "program/vehicles/worldevents.h"
#include "tests/support/temp_folder.h"

namespace corvane::vehicles {
namespace {

using namespace std::chrono_literals;

std::string entity(int n) { return fmt::format("{:032X}", n + 1); }

Snapshot scene() {
  Snapshot world;
  Player& me = world.PlayerState;
  me.Veh = me.Drv = true;
  me.Speed = 14;
  me.VMK = "00000000ABCD1234";
  me.VCare = VehCare{.ID = "CAR1", .In = true, .Fuel = 0.6, .EH = 0.9, .BH = 0.8, .Paint = 12};
  for (int i = 0; i < 100; ++i) {
    Ped p;
    p.ID = entity(i);
    p.X = (i % 10) * 3.5;
    p.Y = (i / 10) * 3.5;
    p.Human = true;
    p.Veh = p.Drv = i % 3 == 0;
    p.VS = p.Veh ? 11 : 0;
    p.Bike = i % 9 == 0;
    p.InPV = i == 1;
    world.Peds.push_back(std::move(p));
  }
  for (int i = 0; i < 60; ++i) {
    VehInfo v;
    v.ID = entity(500 + i);
    v.X = i * 4.0;
    v.Sp = 10;
    world.Vehs.push_back(std::move(v));
  }
  return world;
}

struct Installed {
  Installed() {
    Program::current().setFolder(folder.path());
    loadConfig(folder.path());
    install(Program::current());
  }
  test::TempFolder folder{"roads-bench"};
};
Installed& installed() {
  static Installed once;
  return once;
}

void BM_RoadDetectorsOnePair(benchmark::State& state) {
  installed();
  clearWorldEvents();
  clearCarCare();
  const Snapshot before = scene(), after = scene();
  events::PeopleById people;
  for (const Ped& p : before.Peds) people.insert_or_assign(std::string_view(p.ID), &p);
  for (auto _ : state) {
    detectWorldEvents(before, after, people);
    detectCarStops(after);
  }
}
BENCHMARK(BM_RoadDetectorsOnePair);

void BM_CountDriveNag(benchmark::State& state) {
  installed();
  handleGameLine(fmt::format(R"({{"t":"snap","gt":1,"fg":true,"player":{{"x":0,"y":0,"z":0,"veh":true,"drv":true}},)"
                             R"("peds":[{{"id":"{}","x":1,"y":0,"z":0,"human":true,"veh":true,"inpv":true}}]}})",
                             entity(1)));
  const std::vector<std::string> lines{"Slow down, man, you're going to kill us!", "You just ran that red light!",
                                       "Nice weather today, the beach is going to be packed."};
  const std::string speaker = entity(1);
  std::size_t i = 0;
  for (auto _ : state) countDriveNag(speaker, lines[i++ % lines.size()]);
  clearCarView();
}
BENCHMARK(BM_CountDriveNag);

}  // namespace
}  // namespace corvane::vehicles
