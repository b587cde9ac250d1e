/*
 * Turns the car a driver is seen in into that person's own car, and gives the kept look back when
 * the car is spawned or found again. adoptSeenCars filters the snapshot's vehicles, asks the game
 * for the look of the few that pass, builds a Car with carFromLook and stores it in the person's
 * record; fitOwnCar goes the other way, from record to game. Both use noteLiveCar, which needs a
 * car already on record and so runs after the store. The remaining helpers turn raw colours, part
 * keys, classes and health into words.
 */
#include "program/vehicles/carlooks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <set>
#include <unordered_map>

#include <fmt/format.h>

#include "common/joaat.h"
#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/jobs.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/gamedata/runtimedata.h"
#include "program/link/commands.h"
#include "program/npcs/npcstore.h"
#include "program/vehicles/carown.h"
#include "program/vehicles/drive.h"
#include "program/vehicles/rides.h"

namespace corvane::vehicles {
namespace {

using namespace std::chrono_literals;

// Each look blocks the pass until the game answers or the reply timeout runs out, so this also
// bounds how long one pass can hold its thread.
constexpr int kLooksPerPass = 2;
constexpr double kAdoptReach = 60;  // metres on the ground
constexpr auto kMetLately = 180s;   // the car the person drove when the player met them
constexpr std::size_t kTriedKept = 5000;
constexpr auto kLateLook = 14s;

constexpr std::string_view kSlots[] = {
    "aerial_mounts",
    "aerials",
    "arch_covers",
    "badges",
    "badges_sticker",
    "body_kit",
    "bodyshell",
    "bonnet",
    "bonnet_accessories",
    "bonnet_catches",
    "boost",
    "boot",
    "boot_accessories",
    "boot_catches",
    "brakediscs",
    "bumper_f",
    "bumper_r",
    "calipers",
    "calipers_front",
    "calipers_rear",
    "calipers_sticker",
    "cargo",
    "cargo_container",
    "chassis",
    "chassis_damage",
    "curbfeelers",
    "damage_scale",
    "diffuser",
    "dirt",
    "doorcard",
    "doors",
    "doors_front",
    "doors_rear",
    "drive",
    "engine",
    "engine_boat",
    "engine_wear",
    "exhaust",
    "exhaust_vfx",
    "flag",
    "fuel_tank",
    "grill",
    "headlights",
    "heli_body",
    "horn",
    "induction",
    "intakes",
    "interior",
    "interior_accessories",
    "interior_boot",
    "interior_dashcam",
    "interior_extras",
    "interior_rollcage",
    "lights_front",
    "lights_rims",
    "lights_roof",
    "lights_truckbed",
    "lights_truckbed2",
    "livery",
    "livery_roof",
    "main_trim",
    "mudflaps_f",
    "mudflaps_m",
    "mudflaps_r",
    "mudflaps_stickers",
    "overlays_front",
    "overlays_left",
    "overlays_rear",
    "overlays_right",
    "overlays_roof",
    "plaques",
    "plate_base",
    "plate_front_rear",
    "plate_position",
    "plate_reader",
    "radio",
    "rental",
    "rims",
    "rims_front",
    "rims_rear",
    "roof",
    "roof_accessories",
    "roof_attachments",
    "roof_extras",
    "roof_scoops",
    "roof_spoiler",
    "searchlight",
    "seat_lf",
    "seat_rf",
    "seats",
    "security_level",
    "sidestep_l",
    "sidestep_r",
    "sirens_roof",
    "skidplate",
    "skirt_splitter",
    "skirts",
    "snorkel",
    "snorkel_body",
    "spare_wheels",
    "splitter",
    "spoiler",
    "sprocket",
    "steering",
    "sticker",
    "stickers_graffiti",
    "stickers_warning",
    "suspension",
    "suspension_front",
    "suspension_rear",
    "toolbox_l",
    "toolbox_r",
    "towing",
    "towing_front",
    "tracker",
    "transmission",
    "truckbed",
    "truckbed_accessories",
    "truckbed_extras",
    "turret",
    "tyres",
    "tyres_rear",
    "tyres_tread",
    "tyres_wall",
    "utility",
    "wear",
    "wear_bodywork",
    "wear_engine",
    "wear_interior",
    "wear_tires",
    "wear_truckbed",
    "wear_wheels",
    "weight",
    "wheel_camber",
    "wheel_size",
    "wheel_width",
    "windows",
    "wing_l",
    "wing_mirrors",
    "wing_r",
    "wings",
};
// The array takes its size from the list, and adjacent string literals join in C++, so a lost
// comma would silently merge two names; the count catches that. Change the number together with
// the list.
static_assert(std::size(kSlots) == 141);

// A slot counted, not named: wear, damage and the workings under the body.
constexpr std::string_view kHiddenSlots[] = {
    "bodyshell", "chassis",     "damage",     "dirt",       "wear",   "engine", "transmission",   "drive",
    "boost",     "weight",      "suspension", "brakediscs", "horn",   "radio",  "security_level", "tracker",
    "fuel_tank", "exhaust_vfx", "induction",  "rental",     "plate_", "seat",   "steering",       "interior",
    "doorcard",  "tyres",       "wheel_",     "heli_body",  "cargo",
};
static_assert(std::size(kHiddenSlots) == 29);

// The slot names by their hash, as the parts text writes it (eight lower-case hexadecimal digits).
const std::unordered_map<std::string, std::string_view>& slotsByKey() {
  // Built once, on the first call; other threads calling meanwhile wait for it. The views point at
  // string literals, so they stay valid for the whole run.
  static const auto table = [] {
    std::unordered_map<std::string, std::string_view> out;
    for (std::string_view name : kSlots) out.emplace(fmt::format("{:08x}", joaat(name)), name);
    return out;
  }();
  return table;
}

// A listed word hides every slot that begins with it: "seat" covers seat_lf, seat_rf and seats,
// while "plate_" leaves plaques to be named.
bool hiddenSlot(std::string_view name) {
  return std::ranges::any_of(kHiddenSlots, [&](std::string_view prefix) { return name.starts_with(prefix); });
}

// Pairs of driver key and vehicle asked for in this run (a part of the program).
struct TriedLooks {
  std::mutex mutex;  // guards pairs
  std::set<std::string> pairs;
};

// A missing reply, one that doesn't parse, one not marked OK and one without a model all come back
// as nullopt, so callers have a single failure to handle and can rely on MK being filled.
std::optional<VLookReply> readLook(std::string_view vehicle, std::stop_token stop) {
  auto answer = request([&](std::string_view req) { return cmd::vlook(req, vehicle); }, kReplyTimeout, stop);
  if (!answer) return std::nullopt;
  auto look = parseReply<VLookReply>(*answer);
  if (!look || !look->OK || look->MK.empty()) return std::nullopt;
  return *look;
}

// Counts the colon inside each entry, not the commas, so an empty text gives 0 and "a:1,b:2,"
// gives 2.
std::int64_t entries(std::string_view parts) { return std::ranges::count(parts, ':'); }

// An unknown class is refused. Class 18 is the one carFromLook treats as a police car, so it
// passes for officers alone; 10, 11 and 13 are among those that pass for nobody.
bool classAdoptable(std::optional<std::int64_t> cls, bool police) {
  if (!cls) return false;
  if (*cls == 18) return police;
  return (*cls >= 0 && *cls <= 9) || *cls == 12;
}

}  // namespace

// Compares squared distances without taking the root, since only their order matters. Being 10 off
// in green alone costs 59, 10 off in blue alone 11.
std::string nearestColorName(std::span<const std::int64_t> rgb) {
  if (rgb.size() < 3) return "unknown colour";
  std::string_view best;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (const auto& [name, c] : colourNames()) {
    const double dr = static_cast<double>(rgb[0] - c.r), dg = static_cast<double>(rgb[1] - c.g),
                 db = static_cast<double>(rgb[2] - c.b);
    const double d = 0.3 * dr * dr + 0.59 * dg * dg + 0.11 * db * db;
    // On an equal distance the smaller name replaces the current one, so the result doesn't depend
    // on the order in which the table is walked.
    if (d < bestDistance || (d == bestDistance && name < best)) {
      best = name;
      bestDistance = d;
    }
  }
  return std::string(best);
}

// Compares the whole trimmed text, not a part of it; an empty or unlisted class ends as "car".
std::string vehicleKindOf(std::string_view classText) {
  static constexpr std::pair<std::string_view, std::string_view> kKinds[] = {
      {"van", "van"},
      {"moto", "motorbike"},
      {"picape", "pickup"},
      {"scooter", "scooter"},
      {"caminhão", "truck"},
      {"motorhome", "motorhome"},
      {"quadriciclo", "quad bike"},
      {"veículo off-road", "off-roader"},
  };
  const std::string lower = lowerAscii(trimSpace(classText));
  for (const auto& [text, kind] : kKinds)
    if (lower == text) return std::string(kind);
  return "car";
}

LivePartsSeen livePartsOf(std::string_view parts) {
  LivePartsSeen out;
  // The bound is inclusive and the last entry moves start to size + 1, which ends the loop. An
  // empty text or a trailing comma yields one empty entry, which the colon test drops uncounted.
  for (std::size_t start = 0; start <= parts.size();) {
    std::size_t comma = parts.find(',', start);
    std::string_view entry =
        parts.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    start = comma == std::string_view::npos ? parts.size() + 1 : comma + 1;
    std::size_t colon = entry.find(':');
    if (colon == std::string_view::npos) continue;
    auto slot = slotsByKey().find(lowerAscii(trimSpace(entry.substr(0, colon))));
    // Hidden and unknown slots still count as parts: "wing_mirrors" is listed as "wing mirrors",
    // while "seat_lf" only raises other.
    if (slot == slotsByKey().end() || hiddenSlot(slot->second)) {
      ++out.other;
      continue;
    }
    std::string name(slot->second);
    std::ranges::replace(name, '_', ' ');
    out.named.push_back(std::move(name));
  }
  return out;
}

std::string conditionOf(std::optional<double> health) {
  if (!health) return "clean";
  // 60 becomes 0.6 and reads "dented"; 1.2 stays as it is and reads "clean". A value on a limit
  // gets the better word: 0.4 is "dented", 0.75 is "clean".
  double h = *health > 1.5 ? *health / 100 : *health;
  if (h < 0.4) return "badly damaged";
  if (h < 0.75) return "dented";
  return "clean";
}

// Works without a table row: v is then null, the model key serves as the name and the kind falls
// back to "car". Parts and Tint are kept raw beside the words because fitOwnCar sends them back to
// the game.
Car carFromLook(const VLookReply& look, std::string_view personKey, std::optional<std::int64_t> cls,
                std::optional<double> health, bool police) {
  const std::string mk = upperAscii(look.MK);
  const auto& table = vehicleTable();
  auto row = table.find(normKey(mk));
  const rtVehicle* v = row == table.end() ? nullptr : &row->second;
  const bool policeCar = cls && *cls == 18;
  Car car;
  car.Model = v && !v->Name.empty() ? v->Name : mk;
  const std::string label = v && !v->Label.empty() ? v->Label : car.Model;
  car.Name = std::string(trimSpace(enName(v ? v->Make : "") + " " + label));
  car.Kind = policeCar ? "police car" : vehicleKindOf(v ? v->Class : "");
  car.Color = policeCar ? "police livery" : nearestColorName(look.RGB);
  car.Condition = conditionOf(health);
  car.Plate = plateFor(personKey);
  car.MK = mk;
  car.Seen = true;
  car.Parts = look.Parts;
  car.Tint = look.Tint;
  car.Paint = look.RGB;
  // The wording above follows the class alone, but the flag also needs an officer at the wheel. It
  // later lets fitOwnCar use a police build and makes paintOwnCar leave the car alone.
  car.Police = policeCar && police;
  car.Why = "the car they were driving when you met them";
  return car;
}

// Writes only the Live fields; Parts, Tint, Paint and Color, the look the car is meant to have,
// stay untouched. LiveColor changes only when the paint has exactly three values.
void noteLiveCar(std::string_view key, const VLookReply& look) {
  npcs::withNPC(key, [&](npcs::NPC& npc) {
    auto car = carOf(npc);
    if (!car) return;
    LivePartsSeen parts = livePartsOf(look.Parts);
    car->LiveParts = std::move(parts.named);
    car->LiveOther = parts.other;
    car->LivePaint = look.RGB;
    car->LiveTint = look.Tint;
    car->LiveAt = timeNow();
    if (look.RGB.size() == 3) car->LiveColor = nearestColorName(look.RGB);
    setCar(npc, *car);
  });
}

// The tests on the snapshot come first, then those on the person's record, and the request last. A
// vehicle that fails a test costs no request and doesn't count toward the limit.
void adoptSeenCars(const Snapshot& world, std::stop_token stop) {
  int asked = 0;
  const Player& p = world.PlayerState;
  for (const VehInfo& v : world.Vehs) {
    if (asked >= kLooksPerPass || stop.stop_requested()) return;
    if (v.Drv.empty() || v.Mine || v.ID.empty() || v.MK.empty()) continue;
    if (std::hypot(v.X - p.X, v.Y - p.Y) > kAdoptReach) continue;
    npcs::NPC driver = npcs::npcSnapshot(v.Drv);
    if (driver.Key.empty() || driver.ID != v.Drv || driver.Following || driver.Guard) continue;
    if (driver.FirstSeen.isZero() || clock().now() - driver.FirstSeen.at() > kMetLately) continue;
    // A car once taken from the game is not replaced by a later one, but a car on record that was
    // not seen in the game is. The second test skips the vehicle already noted as theirs.
    if (auto car = carOf(driver); (car && car->Seen) || driver.CarEnt == v.ID) continue;
    if (!classAdoptable(v.Cls, driver.Police)) continue;
    if (drivingTo(driver.Key).has_value() || followsInOwnCar(driver.ID) || inRide(driver.Key)) continue;
    {
      auto& tried = part<TriedLooks>();
      std::lock_guard lock(tried.mutex);
      // Dropping the whole set past the limit bounds its memory; the price is that an earlier pair
      // may be asked again. The pair goes in before the request, so a failed look isn't repeated
      // while the set lasts. The lock ends with this block, before the wait for the game.
      if (tried.pairs.size() > kTriedKept) tried.pairs.clear();
      if (!tried.pairs.insert(driver.Key + "|" + v.ID).second) continue;
    }
    ++asked;
    auto look = readLook(v.ID, stop);
    // The reply is newer than the snapshot, so the id could by now stand for another vehicle; a
    // different model drops the result.
    if (!look || !sameKnownModel(look->MK, v.MK)) continue;
    Car car = carFromLook(*look, driver.Key, v.Cls, v.HP, driver.Police);
    npcs::withNPC(driver.Key, [&](npcs::NPC& npc) {
      setCar(npc, car);
      npc.CarEnt = v.ID;
      npc.CarEntAt = timeNow();
    });
    noteLiveCar(driver.Key, *look);
    // ownCarEnt prefers the run's map to the record's CarEnt, so an older entry there would hide
    // the car just stored.
    forgetOwnCar(driver.Key);
    // The text of the car as now kept, live parts included.
    writeSessionLog("looks",
                    fmt::format("{}: their own car is the one they were driving: {} ({} parts kept)", driver.Name,
                                carText(carOf(npcs::npcSnapshot(driver.Key))), entries(car.Parts)));
  }
}

// The late look is started first and holds its own copies of the id, key and name, because vehicle
// is only a view and this call can return long before the wait is over. After that one of three
// ways applies: police build, kept parts, or paint.
void fitOwnCar(std::string_view vehicle, const npcs::NPC& npc) {
  auto car = carOf(npc);
  if (!car || vehicle.empty()) return;
  // It looks again after the game has dressed the car: a job.
  (void)startJob("ownCarLook", [vehicle = std::string(vehicle), key = npc.Key, name = npc.Name](std::stop_token stop) {
    if (!clock().sleepFor(kLateLook, stop)) return;
    auto look = readLook(vehicle, stop);
    // The record is read afresh after the wait; if the person has no car by then, nothing is
    // noted.
    if (!look || !carOf(npcs::npcSnapshot(key))) return;
    noteLiveCar(key, *look);
    auto now = carOf(npcs::npcSnapshot(key));
    writeSessionLog("looks", name + ": their car in the game: " + (now ? now->LiveColor : std::string()));
  });
  // A police car without a preset falls through to the next case, which an adopted one meets
  // because carFromLook sets Seen.
  if (car->Police && !car->Preset.empty()) {
    sendCmd(cmd::vfit(vehicle, "-", "-", car->Preset, car->PoliceParts.empty() ? "-" : car->PoliceParts));
    writeSessionLog("looks", npc.Name + ": police build on their " + car->Name);
    return;
  }
  if (car->Seen) {
    // Only a full triple is sent as the tint; "-" fills the place of a missing tint or an empty
    // parts text.
    std::string tint = car->Tint.size() == 3 ? fmt::format("{},{},{}", car->Tint[0], car->Tint[1], car->Tint[2]) : "-";
    sendCmd(cmd::vfit(vehicle, car->Parts.empty() ? "-" : car->Parts, tint, "0", "-"));
    writeSessionLog("looks", fmt::format("{}: their car's parts fitted again ({})", npc.Name, entries(car->Parts)));
    return;
  }
  paintOwnCar(vehicle, npc);
}

}  // namespace corvane::vehicles
