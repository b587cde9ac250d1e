/*
 * Keeps one record of the car the player was last seen in, refreshed from each snapshot given to
 * notePlayerCar, and turns it into prompt lines. Strangers near the player get a remark when the
 * car's tier clashes with the wealth of the district around it; companions in the car are told who
 * drives and which complaints have already been made. The complaint counters live in the same
 * record and start again when a snapshot shows the player in a vehicle after one without. Lookups,
 * pattern matching and formatting happen outside the record's lock.
 */
#include "program/vehicles/carview.h"

#include <cmath>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>

#include "program/base/clock.h"
#include "program/base/program.h"
#include "program/base/regex.h"
#include "program/base/text.h"
#include "program/gamedata/runtimedata.h"
#include "program/npcs/homes.h"
#include "program/npcs/npcstore.h"
#include "program/vehicles/cars.h"
#include "program/vehicles/wheel.h"

namespace corvane::vehicles {
namespace {

using namespace std::chrono_literals;

struct CarView {
  std::mutex mutex;  // the car-view lock: guards every field below; no other lock is taken under it
  std::string mk, tier;
  // Time and place of the last snapshot with the player in a vehicle. They keep their values after
  // the player gets out, which is how carAreaNote knows how long ago and how far away the car was
  // left.
  SteadyTime at{};
  double x = 0, y = 0;
  bool inVehicle = false;
  int driveNags = 0, redLightNags = 0;
  bool redLightClaimed = false;
};
CarView& carView() { return part<CarView>(); }

struct NagPatterns {
  Regex complaint{
      "(?i)red light|slow (it )?down|speed|too fast|reckless|drive like|driving like|kill us|ease up|easy on the|brakes|"
      "lights? (was|were) red|ran (that|the) light"};
  Regex redLight{
      "(?i)red light|lights? (was|were|is) red|ran (that|the|a) (red|light)|run(ning)? (that|the|a|red) (red|light)|"
      "red-light"};
};
const NagPatterns& nagPatterns() {
  static const NagPatterns p;
  return p;
}

// The catalogue's tier of a model name, lower case; empty when no row has it.
std::string catalogueTier(const std::string& name) {
  // Only the catalogue's side is lowered here, so name has to arrive in lower case. If two tiers
  // list the same model, the first in carTierNames order wins.
  for (std::string_view tier : carTierNames())
    for (const CarPick& pick : carTier(tier))
      if (lowerAscii(std::string(pick.model)) == name) return std::string(tier);
  return {};
}

// Null for an unknown or dead person, or one farther away than within. The result belongs to
// world, so the caller has to hold that snapshot while using it.
const Ped* pedNearPlayer(const Snapshot& world, const std::string& id, double within) {
  const Ped* p = world.ped(id);
  if (!p || p->Dead) return nullptr;
  const Player& me = world.PlayerState;
  return wheel::spatial(p->X, p->Y, p->Z, me.X, me.Y, me.Z) <= within ? p : nullptr;
}

}  // namespace

// The catalogue decides first, the vehicle class only when the catalogue has no tier for the
// model, and bad health overrides both. With none of the three known the result is empty, and
// carAreaNote then says nothing.
std::string playerCarTier(const Snapshot& world) {
  const Player& me = world.PlayerState;
  std::string tier;
  const auto& table = vehicleTable();
  if (auto it = table.find(normKey(me.VMK)); it != table.end() && !it->second.Name.empty()) {
    const std::string found = catalogueTier(lowerAscii(it->second.Name));
    if (found == "high" || found == "super") tier = "high";
    else if (found == "truck" || found == "beater") tier = "low";
    else if (!found.empty()) tier = "mid";
  }
  if (tier.empty() && me.VInfo && me.VInfo->Cls) {
    switch (*me.VInfo->Cls) {
      case 0:
      case 10:
      case 11:
      case 12:
      case 13:
      case 20: tier = "low"; break;
      case 5:
      case 6:
      case 7: tier = "high"; break;
      default: tier = "mid";
    }
  }
  if (me.VInfo && me.VInfo->HP) {
    double health = *me.VInfo->HP;
    // Health above 1.5 is read as a percentage: 30 becomes 0.3 and makes the car "low", while 1.2
    // is left as it is.
    if (health > 1.5) health /= 100;
    if (health < 0.35) tier = "low";
  }
  return tier;
}

void notePlayerCar(const Snapshot& world) {
  const Player& me = world.PlayerState;
  // Worked out before the lock is taken, because it goes through the vehicle table and the
  // catalogue.
  std::string tier = me.Veh ? playerCarTier(world) : std::string();
  auto& v = carView();
  std::lock_guard lock(v.mutex);
  // On foot only the flag changes. The car, its time and place stay for the "just pulled up in"
  // line, and the counters stay until the next ride.
  if (!me.Veh) {
    v.inVehicle = false;
    return;
  }
  // Has to be tested before inVehicle is set below, or a new ride would not be noticed. Changing
  // cars with no snapshot on foot in between counts as the same ride.
  if (!v.inVehicle) {
    v.driveNags = v.redLightNags = 0;
    v.redLightClaimed = false;
  }
  v.inVehicle = true;
  v.mk = me.VMK;
  v.tier = std::move(tier);
  v.at = clock().steadyNow();
  v.x = me.X, v.y = me.Y;
}

std::vector<std::string> carAreaNote(const npcs::NPC& person) {
  if (person.Following || person.Guard) return {};
  SnapshotPtr world = currentWorld();
  if (!world || !pedNearPlayer(*world, person.ID, 40)) return {};
  std::string mk, tier;
  double x = 0, y = 0;
  {
    auto& v = carView();
    std::lock_guard lock(v.mutex);
    mk = v.mk, tier = v.tier, x = v.x, y = v.y;
    if (mk.empty() || tier.empty()) return {};
    const Player& me = world->PlayerState;
    // The limits hold only on foot: 180 s since the last snapshot in the car and 60 from where
    // that was. Walking 61 away ends the line even after ten seconds.
    if (!me.Veh && (clock().steadyNow() - v.at > 180s || std::hypot(me.X - x, me.Y - y) > 60)) return {};
  }
  // The nearest district point: the other spots are shops and places, whose names are no district.
  const rtSpot* nearest = nullptr;
  // The starting value is also the cutoff: a point 1500 or more away cannot become the nearest,
  // and without one there is no line.
  double best = 1500;
  for (const rtSpot& s : districtPoints()) {
    const double d = std::hypot(s.X - x, s.Y - y);
    if (d < best) best = d, nearest = &s;
  }
  if (!nearest) return {};
  const std::string district = npcs::districtWealthOf(nearest->Name);
  if (district.empty()) return {};
  const std::string info = vehicleInfo(mk);
  const std::string car = info.empty() ? "a vehicle" : "a " + info;
  const std::string verb = world->PlayerState.Veh ? "is in" : "just pulled up in";
  const std::string player = npcs::playerName();
  const std::string& place = nearest->Name;
  // Three clashes give a line: a high car in a low or mid district, and a low car in a high one. A
  // mid car, or a low car in a mid district, goes unremarked.
  if (district == "low" && tier == "high")
    return {
        fmt::format("{} {} {}. Around {} nobody has a car like that: it stands out, it's the talk of the block. People "
                    "here are impressed, curious or jealous, and some figure they're a dealer, a baller or a mark.",
                    player, verb, car, place)};
  if (district == "mid" && tier == "high")
    return {fmt::format("{} {} {}: a flashy car for {}, people notice it.", player, verb, car, place)};
  if (district == "high" && tier == "low")
    return {
        fmt::format("{} {} {}. In {} that looks out of place: people here look down on it, and on whoever drives it "
                    "(the help, lost, broke, up to no good).",
                    player, verb, car, place)};
  return {};
}

void countDriveNag(const std::string& speaker, const std::string& line) {
  SnapshotPtr world = currentWorld();
  if (!world || !world->PlayerState.Veh) return;
  const auto& patterns = nagPatterns();
  if (!patterns.complaint.find(line)) return;
  const Ped* p = world->ped(speaker);
  if (!p || !p->InPV) return;
  // A red-light line raises both counters: "you ran the red light" counts as a complaint and as a
  // red-light mention, "slow down" only as a complaint.
  const bool red = patterns.redLight.find(line);
  auto& v = carView();
  std::lock_guard lock(v.mutex);
  ++v.driveNags;
  if (red) ++v.redLightNags;
}

bool driveNagged() {
  auto& v = carView();
  std::lock_guard lock(v.mutex);
  return v.driveNags > 1;
}

bool redLightNagged() {
  auto& v = carView();
  std::lock_guard lock(v.mutex);
  return v.redLightNags > 0;
}

bool claimRedLight() {
  auto& v = carView();
  std::lock_guard lock(v.mutex);
  // Test and set share one lock, so of two tasks asking at the same time only one gets true.
  if (v.redLightClaimed || v.redLightNags > 0) return false;
  v.redLightClaimed = true;
  return true;
}

std::vector<std::string> driveNagNote(const npcs::NPC& person) {
  // The reverse of the test in carAreaNote, so the same person is not given both kinds of line.
  if (!person.Following && !person.Guard) return {};
  SnapshotPtr world = currentWorld();
  if (!world) return {};
  const Ped* me = pedNearPlayer(*world, person.ID, 40);
  if (!me || !me->InPV) return {};
  const std::string player = npcs::playerName();
  std::vector<std::string> out;
  const Player& pl = world->PlayerState;
  if (pl.Veh && !pl.Drv) {
    std::string driverId;
    for (const Ped& p : world->Peds)
      if (p.InPV && p.Drv && !p.Dead) driverId = p.ID;
    std::string driver = driverId.empty() ? "someone else" : npcs::npcName(driverId);
    // The name is compared as well as the id, so a driver listed under another id but with this
    // person's name is still addressed as "you".
    if (!driverId.empty() && (driverId == person.ID || driver == person.Name)) driver = "you";
    out.push_back(player + " is riding as a passenger, not driving: " + driver + " is at the wheel. Don't blame " +
                  player + " for the driving, the speed, the lights or anything the car does.");
  }
  // At most one of these two lines is added. Since a red-light mention is also a complaint, the
  // second one fits a ride with a single complaint that was about a red light.
  if (driveNagged())
    out.push_back("You've already said your piece about " + player +
                  "'s driving this ride: don't bring up the speed or the red lights again. A crash, a near miss or the "
                  "cops is different.");
  else if (redLightNagged())
    out.push_back("The red light's already been mentioned this ride: don't bring up red lights again.");
  return out;
}

void clearCarView() {
  auto& v = carView();
  std::lock_guard lock(v.mutex);
  v.mk.clear();
  v.tier.clear();
  v.at = {};
  v.x = v.y = 0;
  v.inVehicle = false;
  v.driveNags = v.redLightNags = 0;
  v.redLightClaimed = false;
}

}  // namespace corvane::vehicles
