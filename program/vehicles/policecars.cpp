/*
 * Gives police officers a patrol car in place of whatever car their record holds. A model is
 * picked from a fixed table by the person's key and built into a full car, which is then written
 * to the record only if the person still needs one.
 */
#include <fmt/format.h>

#include "program/gamedata/runtimedata.h"
#include "program/npcs/npcstore.h"
#include "program/base/log.h"
#include "program/vehicles/carown.h"
#include "program/vehicles/cars.h"

namespace corvane::vehicles {
namespace {

struct PatrolCar {
  std::string_view model, name, kind, preset, parts;
};
constexpr PatrolCar kPoliceCarModels[] = {
    {"lowline", "Vapid Lowline police car", "police car", "25a217e7",
     "964a9dd9,fd9bdb81,b980334c,84d34f89,abafccff,82a28e34,56544852,b4172a23,4e51be6b,a20f4fc3,bae6a806,454727a6,"
     "105dbed7,b7ec0dd7,6a19498d"},
    {"stanierg2", "Vapid Stanier G2 police cruiser", "police cruiser", "8bde041c",
     "8b99f1d5,9f2e474b,56544852,b7ec0dd7,cc3b7d09,abafccff,53090e84,ae79a167,84d34f89,86008e67,86cffc62,e367c789,"
     "00d34c67,6714c937,a20f4fc3"},
    {"buffalo6", "Bravado Buffalo police car", "police car", "845c4327",
     "b1044309,d50a2e64,00d34c67,9f2e474b,56544852,cc3b7d09,888559ca,a20f4fc3,bae6a806,454727a6,b7ec0dd7,6a19498d"},
};

}  // namespace

std::optional<Car> policeCarFor(const npcs::NPC& npc) {
  // The remainder keeps the index inside the table: with three rows, a seed of 7 gives 7 % 3 = 1,
  // the second row. Adding or removing a row can therefore change which car a key gets.
  const PatrolCar& row = kPoliceCarModels[npcs::seeded(npc.Key, "policecar") % std::size(kPoliceCarModels)];
  loadRuntimeData();
  std::string key = modelKeyOf(row.model);
  // An empty table cannot rule a model out, so the check applies only once there are rows.
  if (!vehicleTable().empty() && !vehicleTable().contains(key)) return std::nullopt;
  Car car;
  car.Model = std::string(row.model);
  car.MK = key;
  car.Name = std::string(row.name);
  car.Kind = std::string(row.kind);
  car.Color = "police livery";
  car.Plate = plateFor(npc.Key);
  car.Condition = "a working patrol car, radio and lights";
  car.Police = true;
  car.Why = "a police officer: their patrol car";
  car.Preset = std::string(row.preset);
  car.PoliceParts = std::string(row.parts);
  return car;
}

void ensurePoliceCar(std::string_view key) {
  // Asked twice: on a copy, to skip the work early, and again on the record itself.
  auto wants = [](const npcs::NPC& npc) {
    if (!npc.Police) return false;
    auto car = carOf(npc);
    return !car || !car->Police;
  };
  npcs::NPC copy = npcs::npcSnapshot(key);
  if (!wants(copy)) return;
  auto patrol = policeCarFor(copy);
  if (!patrol) return;
  bool changed = false;
  npcs::withNPC(key, [&](npcs::NPC& npc) {
    // The record may have changed since the copy was taken, so a patrol car given meanwhile is
    // kept.
    if (!wants(npc)) return;
    setCar(npc, *patrol);
    // The noted entity was the old car, which must not pass for the new patrol car.
    npc.CarEnt.clear();
    changed = true;
  });
  if (!changed) return;
  forgetOwnCar(copy.Key);
  writeSessionLog("police", copy.Name + " is police: their car is a " + patrol->Name);
}

}  // namespace corvane::vehicles
