/*
 * Tracks which car entity belongs to which person and brings people to the player in their own
 * car. The link is kept twice, in a map for the run and in the person's record, and ownCarEnt
 * reads them in that order. spawnInCarMin tries the parked car, then a traffic car's place, then a
 * road spot, moving on when one way gives nothing. Newly spawned cars go through
 * spawnCarAndDriver, which notes the owner and then has the look fitted in the background. The two
 * note functions put the person's present car into words.
 */
#include "program/vehicles/carown.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <fmt/format.h>

#include "program/base/background.h"
#include "program/base/jobs.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/gamedata/runtimedata.h"
#include "program/link/commands.h"
#include "program/npcs/npcstore.h"
#include "program/base/log.h"
#include "program/vehicles/carlooks.h"
#include "program/vehicles/cars.h"
#include "program/vehicles/roadtrail.h"
#include "program/vehicles/spawn_requests.h"

namespace corvane::vehicles {
namespace {

using namespace std::chrono_literals;

struct OwnCars {
  std::mutex mutex;                                   // ownCarsLock: guards cars
  std::unordered_map<std::string, std::string> cars;  // person key -> car entity id
};
OwnCars& ownCars() { return part<OwnCars>(); }

double flat(const Player& p, double x, double y) { return std::hypot(x - p.X, y - p.Y); }

std::string carWords(const std::optional<Car>& car) { return car && !car->Name.empty() ? car->Name : "car"; }

void release(std::string_view ped) { sendCmd(cmd::act(ActVerb::Release, ped, kZeroId, "")); }

struct Pair {
  std::string car, ped;
};

// Spawns the car and its driver at once, each on a task of its own; the car is noted as theirs when it
// came. The car's error, or the person's (the car stays theirs), or both ids.
Result<Pair> spawnCarAndDriver(const npcs::NPC& npc, const std::string& carKey, const Position& carAt,
                               const Position& personAt, double heading) {
  // Each task writes only its own result, so no lock is needed. The jthreads join at the end of
  // the block, and before that neither result may be read.
  Result<std::string> car = fail("not started"), person = fail("not started");
  {
    std::jthread carTask([&] { car = spawnAt(SpawnKind::Vehicle, carKey, carAt, heading); });
    std::jthread personTask([&] { person = spawnPersonAt(personAt.X, personAt.Y, personAt.Z, heading, npc); });
  }
  // Without a car the person has no use and is let go. The other way round the car is kept and
  // noted, even though the caller gets an error.
  if (!car) {
    if (person) release(*person);
    return std::unexpected(car.error());
  }
  noteOwnCar(npc.Key, *car);
  // fitOwnCar can wait for the paint, so it runs apart from the spawn, with its own copies of the
  // id and the record.
  runInBackground("fitOwnCar", [entity = *car, npc](std::stop_token) { fitOwnCar(entity, npc); });
  if (!person) return std::unexpected(person.error());
  return Pair{*car, *person};
}

}  // namespace

// The map's lock is released before the record is touched, so the two locks are not nested here.
void noteOwnCar(std::string_view key, std::string_view carEntity) {
  {
    auto& own = ownCars();
    std::lock_guard lock(own.mutex);
    own.cars[std::string(key)] = std::string(carEntity);
  }
  npcs::withNPC(key, [&](npcs::NPC& npc) {
    npc.CarEnt = std::string(carEntity);
    npc.CarEntAt = timeNow();
  });
}

// An entry in the map counts without an age limit; the id in the record counts for 12 hours after
// it was noted. An empty result means no known car.
std::string ownCarEnt(const npcs::NPC& npc) {
  {
    auto& own = ownCars();
    std::lock_guard lock(own.mutex);
    if (auto found = own.cars.find(npc.Key); found != own.cars.end() && !found->second.empty()) return found->second;
  }
  if (!npc.CarEnt.empty() && !npc.CarEntAt.isZero() && clock().now() - npc.CarEntAt.at() < 12h) return npc.CarEnt;
  return {};
}

void forgetOwnCar(std::string_view key) {
  auto& own = ownCars();
  std::lock_guard lock(own.mutex);
  own.cars.erase(std::string(key));
}

// Empties the map alone: an id noted in a record less than 12 hours ago is still returned by
// ownCarEnt.
void clearOwnCars() {
  auto& own = ownCars();
  std::lock_guard lock(own.mutex);
  own.cars.clear();
}

void paintOwnCar(std::string_view carEntity, const npcs::NPC& npc) {
  auto car = carOf(npc);
  if (carEntity.empty() || !car || car->Police) return;
  std::string colour = lowerAscii(trimSpace(car->Color));
  std::optional<Rgb> rgb = colourRGB(colour);
  if (!rgb) {
    // The longest table name inside the colour wins ("deep red" is red, "midnight blue" blue).
    std::size_t longest = 0;
    for (const auto& [name, value] : colourNames())
      if (name.size() > 3 && name.size() > longest && colour.find(name) != std::string::npos) {
        rgb = value;
        longest = name.size();
      }
  }
  // A colour that matches nothing ends here, before the wait, and the car keeps the paint it has.
  if (!rgb) return;
  if (!clock().sleepFor(1500ms, Program::current().stopToken())) return;
  sendCmd(cmd::act(ActVerb::Tint, kZeroId, carEntity, fmt::format("{},{},{}", rgb->r, rgb->g, rgb->b)));
}

std::vector<std::string> carOwnNote(std::string_view pedID) {
  auto world = currentWorld();
  if (!world) return {};
  const Ped* ped = world->ped(pedID);
  if (!ped || !ped->Veh || ped->VMK.empty()) return {};
  npcs::NPC npc = npcs::npcSnapshot(pedID);
  std::string info = vehicleInfo(ped->VMK);
  std::string words = info.empty() ? "this vehicle" : "the " + info;
  std::string entity;
  // The vehicle is found by model and distance: the nearest one of the same model less than 6 m
  // from the person, height included. If none is that near, entity stays empty.
  double nearest = 6;
  for (const VehInfo& v : world->Vehs) {
    double d = std::hypot(v.X - ped->X, v.Y - ped->Y, v.Z - ped->Z);
    if (sameKnownModel(v.MK, ped->VMK) && d < nearest) {
      entity = v.ID;
      nearest = d;
    }
  }
  const std::string own = ownCarEnt(npc);
  const bool theirs = !entity.empty() && entity == own;
  auto car = carOf(npc);
  const bool sameModelCar = car && sameKnownModel(car->MK, ped->VMK);
  if (ped->InPV) return {fmt::format("You're in {}: the car {} is in, not yours.", words, npcs::playerName())};
  // Same model with either id unknown is taken as their own car. With both ids known and
  // different, the answer below says "the same model, but a different one".
  if (theirs || (sameModelCar && (entity.empty() || own.empty())))
    return {fmt::format("You're in {}: your own car.", words)};
  if (car)
    return {fmt::format("You're in {}: NOT your car (yours is a {}{}).", words, trimSpace(car->Color + " " + car->Name),
                        sameModelCar ? ", the same model, but a different one" : "")};
  if (ped->Drv)
    return {fmt::format("You're driving {}. You don't own a car of your own; whose this is, is your call from who you "
                        "are (borrowed, a work car, taken).",
                        words)};
  return {fmt::format("You're riding in {}, someone else's.", words)};
}

std::vector<std::string> carConditionNote(std::string_view pedID) {
  auto world = currentWorld();
  if (!world) return {};
  const Player& p = world->PlayerState;
  const Ped* ped = world->ped(pedID);
  if (!p.Veh || !ped || !ped->InPV) return {};
  std::vector<std::string> notes;
  if (p.VFlat == 1) notes.emplace_back("the car has a flat tyre (you can feel it)");
  else if (p.VFlat > 1) notes.push_back(fmt::format("the car has {} flat tyres, it's riding on the rims", p.VFlat));
  static constexpr std::string_view kDoors[] = {
      "the driver's door", "the front passenger door", "a back door", "a back door", "the hood", "the trunk"};
  // Bits 2 and 3 share one name and are neighbours, so comparing with the last entry is enough to
  // name it once: 13 (bits 0, 2 and 3) gives the driver's door and a back door.
  std::vector<std::string_view> open;
  for (int bit = 0; bit < 6; ++bit)
    if ((p.VDoors >> bit) & 1)
      if (open.empty() || open.back() != kDoors[bit]) open.push_back(kDoors[bit]);
  if (!open.empty() && p.Speed > 2) {
    std::string doors;
    for (std::size_t i = 0; i < open.size(); ++i) doors += (i ? " and " : "") + std::string(open[i]);
    notes.push_back(doors + " is open while you're moving");
  }
  if (notes.empty()) return {};
  std::string text = "The car: ";
  for (std::size_t i = 0; i < notes.size(); ++i) text += (i ? "; " : "") + notes[i];
  return {text + "."};
}

// m is the least distance from the player in metres and raises the lower limits below; far only
// shifts the ranges of the later two ways. The record is read again after ensureCarAny because
// given is an older copy.
Result<InCar> spawnInCarMin(const Snapshot& world, bool far, double m, const npcs::NPC& given) {
  ensureCarAny(given.Key);
  const npcs::NPC npc = npcs::npcSnapshot(given.Key);  // a record not in the store has no car
  auto car = carOf(npc);
  const std::string carKey = carMK(car);
  if (!car || carKey.empty()) return fail("no car on record");
  const Player& p = world.PlayerState;
  const std::string manner = "drives up in their own " + carWords(car);

  // Their car, still standing nearby.
  if (std::string parked = ownCarEnt(npc); !parked.empty()) {
    EntAnswer there = entityInfo(parked);
    const EntInfo& info = there.info;
    // The id can be hours old, so the vehicle must still exist, have no driver and be of the right
    // model; a model the game leaves empty is accepted.
    if (there.answered && info.Exists && info.Drv.empty() && (info.MK.empty() || npcs::sameModel(info.MK, carKey))) {
      double d = flat(p, info.X, info.Y);
      // With m at 0 this accepts 35 to 320 m. If the person is not seen within 3 seconds they are
      // released and the next way is tried.
      if (d >= std::max(35.0, m) && d <= 320) {
        auto ped = spawnPersonAt(info.X + 2, info.Y + 2, info.Z + 0.5, 0, npc);
        if (ped && waitSeen(*ped, 3s)) {
          sendCmd(cmd::intoVeh(*ped, parked, -1));
          return InCar{*ped, manner};
        }
        if (ped) release(*ped);
      }
    }
  }

  // A traffic car taken over.
  if (C()->TakeoverCars) {
    // With m at 0 the range is 70 to 200 m, or 140 to 280 m when far is set.
    double nearD = far ? std::max(140.0, m) : std::max(70.0, m), farD = far ? 280 : 200;
    if (auto traffic = takeTrafficCar(nearD, farD)) {
      auto pair = spawnCarAndDriver(npc, carKey, {traffic->X, traffic->Y, traffic->Z + 0.3},
                                    {traffic->X + 2, traffic->Y + 2, traffic->Z + 0.5}, traffic->H);
      if (pair && waitSeen(pair->ped, 3s)) {
        sendCmd(cmd::intoVeh(pair->ped, pair->car, -1));
        if (traffic->Speed > 2)
          (void)afterDelay("fwdSpeed", 400ms,
                           [vehicle = pair->car, speed = traffic->Speed] { sendCmd(cmd::fwdSpeed(vehicle, speed)); });
        writeSessionLog("spawn", fmt::format("{} took the place of a traffic car {:.0f} m away", npc.Name,
                                             flat(p, traffic->X, traffic->Y)));
        return InCar{pair->ped, manner + " out of the traffic"};
      }
      if (pair) release(pair->ped);
    }
  }

  // A road node behind the player.
  std::vector<double> distances;
  // A given m overrides far: 100 gives 120, 150 and 190. For each distance straight behind is
  // tried first, then 40 to either side, and the first node within the limits wins.
  if (m > 0) distances = {m + 20, m + 50, m + 90};
  else if (far) distances = {180, 150, 220, 260};
  else distances = {110, 80, 140, 60, 180};
  std::optional<RoadSpot> spot;
  for (double d : distances) {
    for (double turn : {0.0, 40.0, -40.0}) {
      Position at = spawnBehindTurn(world, d, turn);
      auto node = roadNode(at.X, at.Y, at.Z);
      if (!node) continue;
      double away = flat(p, node->X, node->Y);
      if (away >= std::max(50.0, m) && away <= 260) {
        spot = node;
        break;
      }
    }
    if (spot) break;
  }
  // The fallbacks need no node: a road the player has driven, then a point behind the player with
  // the player's heading.
  if (!spot) {
    if (auto driven = trailSpot(p.X, p.Y, std::max(50.0, m), 260, std::max(120.0, m + 20))) {
      spot = driven;
      writeSessionLog("spawn", npc.Name + ": no road node answered; car starts on a road you've driven");
    } else {
      Position at = spawnBehind(world, std::max(110.0, m + 10));
      spot = RoadSpot{at.X, at.Y, at.Z, p.H};
      writeSessionLog("spawn", npc.Name + ": no road node answered and no driven road known; car starts behind you");
    }
  }

  auto pair = spawnCarAndDriver(npc, carKey, {spot->X, spot->Y, spot->Z + 0.5},
                                {spot->X + 2, spot->Y + 2, spot->Z + 0.5}, spot->H);
  if (!pair) return std::unexpected(pair.error());
  // Not being seen in time isn't final: the game is asked directly, and the driver is given up
  // only if it doesn't confirm them. The car stays noted as theirs.
  if (!waitSeen(pair->ped, 3s)) {
    EntAnswer there = entityInfo(pair->ped);
    if (!(there.answered && there.info.Exists)) {
      release(pair->ped);
      return fail("the spawned driver didn't show up in the game");
    }
  }
  seatDriver(npc.Name, pair->ped, pair->car);
  return InCar{pair->ped, manner};
}

// With no least distance and far unset, the road search starts at 110 m and takes nodes 50 to 260
// m away.
Result<InCar> spawnVisitorInCar(const Snapshot& world, const npcs::NPC& npc) {
  return spawnInCarMin(world, false, 0, npc);
}

}  // namespace corvane::vehicles
