/*
 * Keeps the last care reading of each vehicle ID and compares the next snapshot against it, so
 * that a jump in fuel, health or paint becomes an event. While holding the store's lock, the
 * detector first decides what happened and then overwrites the record, because the comparison
 * needs the old values. The events go out after the lock is released. A vehicle's first reading
 * has nothing to be compared with and only sets the baseline.
 */
#include "program/vehicles/vehcare.h"

#include <mutex>
#include <unordered_map>

#include <fmt/format.h>

#include "program/base/clock.h"
#include "program/base/program.h"
#include "program/config/config.h"
#include "program/events/bus.h"
#include "program/gamedata/runtimedata.h"
#include "program/npcs/npcstore.h"

namespace corvane::vehicles {
namespace {

using namespace std::chrono_literals;

struct CarCareSeen {
  double fuel = 0, eh = 0, bh = 0;
  bool hasF = false, hasE = false, hasB = false;
  std::int64_t paint = 0;
  std::string name;
  std::int64_t wanted = 0;
  SteadyTime at{};
  bool seen = false;  // at holds a reading's time
};
struct CarCare {
  std::mutex mutex;  // the car-care lock: guards byID and its records
  std::unordered_map<std::string, CarCareSeen> byID;
};
CarCare& carCare() { return part<CarCare>(); }

// Both sides must exist: a health value missing now or never read before counts as no rise. With a
// step of 0.12, going from 0.70 to 0.82 counts and 0.70 to 0.80 does not.
bool rose(const std::optional<double>& now, bool had, double before, double by) {
  // A small margin keeps a reading of exactly the step (0.12 from fractions) from missing it by rounding.
  return now && had && *now - before >= by - 1e-9;
}

void emit(const Snapshot& world, std::string kind, std::string key, int importance, std::string text, Json extra) {
  const Player& me = world.PlayerState;
  events::addEventData({.World = &world,
                        .Kind = std::move(kind),
                        .Key = std::move(key),
                        .Window = 120s,
                        .Importance = importance,
                        .Text = std::move(text),
                        .X = me.X,
                        .Y = me.Y,
                        .Z = me.Z,
                        .Actors = {"player"},
                        .Narrate = false,
                        .Extra = std::move(extra)});
}

}  // namespace

void detectCarStops(const Snapshot& world) {
  const Player& me = world.PlayerState;
  if (!me.VCare || me.VCare->ID.empty() || !C()->CarStopEvents) return;
  const VehCare& care = *me.VCare;
  bool refuelled = false, repaired = false, resprayed = false, shaken = false;
  double fuelFrom = 0, fuelTo = 0;
  std::string words;
  {
    auto& store = carCare();
    const SteadyTime now = clock().steadyNow();
    std::lock_guard lock(store.mutex);
    // Creates an empty record for a vehicle not met before; its seen flag is still false, which
    // keeps the comparisons below from running against zeros.
    CarCareSeen& r = store.byID[care.ID];
    // The model key is taken as this car's only while the player sits in it. Readings from outside
    // keep the name learned earlier, or fall back to "their car".
    if (care.In && !me.VMK.empty()) {
      const auto& table = vehicleTable();
      auto it = table.find(normKey(me.VMK));
      r.name = it == table.end() ? std::string() : it->second.Name;
    }
    words = r.name.empty() ? "their car" : "their " + r.name;
    // A baseline of 30 minutes or older is not compared, only replaced below.
    if (r.seen && now - r.at < 30min) {
      if (care.Fuel && r.hasF && *care.Fuel - r.fuel >= 0.08 - 1e-9) {
        refuelled = true;
        fuelFrom = r.fuel, fuelTo = *care.Fuel;
      }
      repaired = rose(care.EH, r.hasE, r.eh, 0.12) || rose(care.BH, r.hasB, r.bh, 0.12);
      // Zero stands for no paint reading, so a change counts only between two nonzero values.
      resprayed = care.Paint != 0 && r.paint != 0 && care.Paint != r.paint;
    }
    shaken = r.wanted > 0 && me.Wanted == 0;
    // A value absent from this snapshot leaves the older one in place, so the next reading that
    // has it is compared with the last known one.
    if (care.Fuel) r.fuel = *care.Fuel, r.hasF = true;
    if (care.EH) r.eh = *care.EH, r.hasE = true;
    if (care.BH) r.bh = *care.BH, r.hasB = true;
    if (care.Paint != 0) r.paint = care.Paint;
    r.wanted = me.Wanted;
    r.at = now;
    r.seen = true;
    // Runs only above 40 records and drops those unread for over an hour, so the store can stay
    // larger than 40. The current record has just been stamped and survives.
    if (store.byID.size() > 40) std::erase_if(store.byID, [&](const auto& e) { return now - e.second.at > 1h; });
  }
  const std::string player = npcs::playerName();
  // A repair found together with a respray is told in the one respray event, with a flag in its
  // extra data. Refuelling is reported separately and can accompany either.
  if (resprayed) {
    std::string text =
        repaired ? fmt::format("{} just had {} repaired and resprayed at a body shop: fixed up and a new colour",
                               player, words)
                 : fmt::format("{} just got {} resprayed: it's a new colour now", player, words);
    if (shaken) text += ", and the respray shook off the cops";
    emit(world, "car_resprayed", "car-respray", 2, std::move(text),
         Json{{"repaired", repaired}, {"lost_cops", shaken}});
  } else if (repaired) {
    emit(world, "car_repaired", "car-repair", 2,
         fmt::format("{} just had {} repaired: the damage is fixed", player, words), nullptr);
  }
  if (refuelled)
    emit(world, "car_refueled", "car-fuel", 1,
         fmt::format("{} just stopped for gas and filled up {} (the tank went from {:.0f}% to {:.0f}%)", player, words,
                     fuelFrom * 100, fuelTo * 100),
         Json{{"from", fuelFrom}, {"to", fuelTo}});
}

std::size_t carCareSize() {
  auto& store = carCare();
  std::lock_guard lock(store.mutex);
  return store.byID.size();
}

void clearCarCare() {
  auto& store = carCare();
  std::lock_guard lock(store.mutex);
  store.byID.clear();
}

}  // namespace corvane::vehicles
