/*
 * Runs a companion's detour from start to end. startDetour tells the plug-in, registers the
 * package, sets the record's end time and starts watchDetour as a job; endDetour undoes the first
 * three, and the cleared end time stops the watcher. The watcher looks at the snapshot once a
 * second and also stops when the count in GameEnds has moved on. followerArrives builds on this: a
 * detour first, then getting out, then perhaps a second job, headIn, for the walk into the
 * destination.
 */
#include "program/companions/detours.h"

#include <cmath>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>

#include "program/actions/act.h"
#include "program/actions/run_args.h"
#include "program/base/background.h"
#include "program/base/hub.h"
#include "program/base/jobs.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/companions/packages.h"
#include "program/companions/vehicles_port.h"
#include "program/events/vehicles_port.h"
#include "program/gamedata/runtimedata.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"

namespace corvane::companions {
namespace {

using namespace std::chrono_literals;

constexpr Duration kArrivalDetour = 240s;
constexpr double kDestinationReach = 150;
constexpr double kSpotReach = 60;
constexpr double kThereAt = 4;
constexpr double kCrowdReach = 12;

// How often the plug-in ended each person's detours (by entity id), so that a watcher started before the
// latest report stops even when a newer detour has set the record's end time again.
struct GameEnds {
  std::mutex mutex;  // guards ends
  std::unordered_map<std::string, std::uint64_t> ends;
};
GameEnds& gameEnds() { return part<GameEnds>(); }

// Zero for someone whose detours the plug-in has not ended so far; reading adds no entry.
std::uint64_t endsOf(const std::string& id) {
  auto& g = gameEnds();
  std::lock_guard lock(g.mutex);
  auto it = g.ends.find(id);
  return it == g.ends.end() ? 0 : it->second;
}

double flat(double ax, double ay, double bx, double by) { return std::hypot(ax - bx, ay - by); }
std::string point(double x, double y, double z) { return fmt::format("{:.1f},{:.1f},{:.1f}", x, y, z); }

// The ends argument is the count at the start of this detour. When the time runs out the loop just
// finishes, as startDetour has already scheduled the package's removal.
void watchDetour(const std::string& key, const std::string& id, Duration duration, std::uint64_t ends,
                 std::stop_token stop) {
  const SteadyTime start = clock().steadyNow();
  bool havePosition = false;
  double lastX = 0, lastY = 0;
  int still = 0;
  SteadyTime arrived{};
  while (clock().steadyNow() - start < duration) {
    if (!clock().sleepFor(1s, stop) || stop.stop_requested()) return;
    // With a count of 2 at the start, a report from the plug-in makes it 3 and this watcher
    // leaves; a newer detour's watcher starts from 3 and stays.
    if (endsOf(id) != ends) return;
    const npcs::NPC npc = npcs::npcSnapshot(key);
    if (npc.DetourUntil.isZero() || !actions::isCompanion(npc)) return;
    const SnapshotPtr world = currentWorld();
    if (!world) continue;
    const Ped* ped = world->ped(id);
    if (!ped) return;
    const Player& pl = world->PlayerState;
    // While the player drives and the companion is on foot nothing is judged, so driving off does
    // not end the detour; its time still runs.
    if (pl.Veh && !ped->Veh) continue;
    const SteadyTime now = clock().steadyNow();
    // Less than 0.4 m since the last judged tick counts as standing still. The first tick has
    // nothing to compare with, so only Scen can make it still.
    const bool moved = havePosition && flat(ped->X, ped->Y, lastX, lastY) >= 0.4;
    const bool isStill = ped->Scen || (havePosition && !moved);
    still = isStill ? still + 1 : 0;
    havePosition = true, lastX = ped->X, lastY = ped->Y;
    // Arrival takes two still ticks in a row after the first 3 s, so a short halt or the moment
    // before setting off does not count. Once set, it stays set.
    if (arrived == SteadyTime{} && now - start > 3s && still >= 2) arrived = now;
    const double dist = std::sqrt((ped->X - pl.X) * (ped->X - pl.X) + (ped->Y - pl.Y) * (ped->Y - pl.Y) +
                                  (ped->Z - pl.Z) * (ped->Z - pl.Z));
    // No interior in the snapshot counts as 0, outside.
    const std::int64_t inside = ped->Int.value_or(0);
    if (pl.Interior > 0 && inside != pl.Interior && now - start > 5s)
      return endDetour(key, id, "you went inside without them");
    // For 3 s after arrival the player has to be within 6 m, later within 12 m. At 8 m on arrival
    // the detour ends; at 5 m on arrival and 9 m four seconds later it goes on.
    if (arrived != SteadyTime{} && now - arrived < 3s && dist > 6)
      return endDetour(key, id, fmt::format("you weren't with them when they got there ({:.0f} m)", dist));
    if (arrived != SteadyTime{} && dist > 12) return endDetour(key, id, fmt::format("you walked off ({:.0f} m)", dist));
  }
}

// Walks the person into the destination and, once there, uses what is at hand.
void headIn(const npcs::NPC& person, const events::Destination& dest, std::stop_token stop) {
  // Leaves time for getting out of the car, which was ordered just before this job started.
  if (!clock().sleepFor(4s, stop) || stop.stop_requested()) return;
  double x = dest.X, y = dest.Y, z = dest.Z;
  // The first spot replaces only x and y; the height stays the destination's.
  if (auto spots = spotsNear(1, {}, dest.X, dest.Y, kSpotReach); !spots.empty()) x = spots[0].X, y = spots[0].Y;
  SnapshotPtr world = currentWorld();
  if (!world) return;
  // A height of 0 is taken as unknown, and the person's own is used in its place.
  if (const Ped* ped = world->ped(person.ID); z == 0 && ped) z = ped->Z;
  const std::string at = point(x, y, z);
  actions::act(ActVerb::Goto, "", at, person);
  publish("action", person.Name, person.Name + " heads into " + dest.Name);
  // Gives up quietly after about 90 s, without a memory of having arrived.
  for (int tick = 0; tick < 90; ++tick) {
    if (!clock().sleepFor(1s, stop) || stop.stop_requested()) return;
    world = currentWorld();
    if (!world) continue;
    const Ped* ped = world->ped(person.ID);
    if (!ped || ped->Combat || ped->Flee) return;
    if (flat(ped->X, ped->Y, x, y) >= kThereAt) continue;
    // Something is used only indoors or with people within 12 m; the memory below is stored either
    // way.
    if (portOf<VehiclesPort>()->interiorAt(x, y, z) > 0 ||
        senses::peopleNear(world.get(), person.ID, x, y, kCrowdReach) > 0)
      actions::act(ActVerb::UseNear, "", at, person);
    npcs::addMemory(actions::storeKey(person), "You got where you wanted to go: " + dest.Name + ".");
    return;
  }
}

}  // namespace

Result<void> startDetour(Duration duration, const std::string& source, const npcs::NPC& person) {
  const std::string key = actions::storeKey(person);
  const std::string id = person.ID;
  if (id.empty()) return fail(person.Name + " isn't in the world");
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
  actions::act(ActVerb::Detour, "", std::to_string(ms), person);
  registerPackage(id, kDetourPackage, 40, 0, false, "none", "", source);
  scheduleRemoval(id, kDetourPackage, duration);
  // Has to be set before the watcher starts, which would take a zero end time for a finished
  // detour and leave.
  npcs::withNPC(key, [&](npcs::NPC& npc) { npc.DetourUntil = Time(clock().now() + duration); });
  // Read before the job starts: a report arriving in between then still differs from this count
  // and stops the watcher.
  const std::uint64_t ends = endsOf(id);
  auto watching = startJob(
      "detourWatch", [key, id, duration, ends](std::stop_token stop) { watchDetour(key, id, duration, ends, stop); });
  if (!watching) endDetour(key, id, "the watch over the detour could not start (" + watching.error().message + ")");
  return watching;
}

void endDetour(const std::string& key, const std::string& id, const std::string& reason) {
  sendCmd(cmd::act(ActVerb::Detour, id, kZeroId, "end"));
  unregisterPackage(id, kDetourPackage);
  npcs::withNPC(key, [](npcs::NPC& npc) { npc.DetourUntil = Time{}; });
  writeSessionLog("action", npcs::npcName(id) + " back to following: " + reason);
}

void detourEndedByGame(const std::string& id) {
  auto& g = gameEnds();
  std::lock_guard lock(g.mutex);
  ++g.ends[id];
}

std::string followerArrives(const Snapshot& world, const npcs::NPC& person) {
  // The detour comes before the order to get out, so when it fails the person simply stays in the
  // car.
  if (auto started = startDetour(kArrivalDetour, "LeaveVehicle", person); !started) {
    publish("action", person.Name, "LeaveVehicle: " + started.error().message);
    return person.Name + " stays in the car: " + started.error().message;
  }
  actions::act(ActVerb::LeaveVehicle, "", "", person);
  const auto dest = portOf<events::VehiclesPort>()->lastDest();
  const Player& pl = world.PlayerState;
  // Measured from the player, not from the person getting out. Without a destination in reach the
  // person still gets out, with an empty notice.
  if (!dest || flat(pl.X, pl.Y, dest->X, dest->Y) > kDestinationReach) return "";
  if (auto going = startJob("detourHeadIn", [person, d = *dest](std::stop_token stop) { headIn(person, d, stop); });
      !going) {
    publish("action", person.Name,
            "LeaveVehicle: the walk into " + dest->Name + " could not start (" + going.error().message + ")");
    return person.Name + " gets out (too much is going on to head into " + dest->Name + ")";
  }
  return person.Name + " gets out to go into " + dest->Name;
}

// Seats skip the 10 m limit but still have to pass the interior and label checks.
bool followerThingOK(const Snapshot& world, const senses::LocalThing& thing) {
  const Player& pl = world.PlayerState;
  if (thing.Kind != "seat" && flat(thing.X, thing.Y, pl.X, pl.Y) > 10) return false;
  if (pl.Interior > 0) {
    const int there = portOf<VehiclesPort>()->interiorAt(thing.X, thing.Y, thing.Z);
    // Only a known other interior rules the thing out: with the player in 5, a thing in 7 is
    // refused and one at 0 passes.
    if (there > 0 && there != pl.Interior) return false;
  }
  const std::string label = lowerAscii(thing.Label);
  // Matched anywhere in the label, so a stem such as "rummag" covers both rummage and rummaging.
  for (std::string_view word : {"trash", "bin", "dumpster", "garbage", "rummag", "scaveng", "beg"})
    if (label.find(word) != std::string::npos) return false;
  return true;
}

}  // namespace corvane::companions
