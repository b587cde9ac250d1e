/*
 * Polls the game for the map waypoint while the player drives a passenger, compares the answer
 * with the stored destination and sends an event when it was set, moved or removed. The stored
 * destination feeds the passengers' prompt line, and a second copy that outlives clearing the GPS
 * answers lastDest. A point's name comes from a bounded table of names people gave, then from a
 * known place close by, then from general location words. Apart from clearDestinations, only
 * destWatchPass writes the destination, so it stays as last seen while the player drives alone.
 */
#include "program/vehicles/destination.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "program/base/program.h"
#include "program/events/bus.h"
#include "program/gamedata/data.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/link/game_state.h"
#include "program/link/snapshot.h"
#include "program/memory/nearby_places.h"
#include "program/npcs/npcstore.h"
#include "program/vehicles/ridetexts.h"

namespace corvane::vehicles {
namespace {

using namespace std::chrono_literals;

constexpr Duration kRecent = 20min;
// A waypoint must lie more than this far from the stored one to count as changed.
constexpr double kMoved = 25;
constexpr double kPlaceReach = 60;

using Cell = std::pair<std::int64_t, std::int64_t>;

// The cell of a point: x / 10 and y / 10, cut towards zero.
Cell cellOf(double x, double y) {
  // Cutting towards zero puts 9 and -9 in the same cell 0, while 12 gives 1 and -12 gives -1.
  // Lookups match the exact cell, so a name noted at x = 19 is not found at x = 21.
  return {static_cast<std::int64_t>(std::trunc(x / 10)), static_cast<std::int64_t>(std::trunc(y / 10))};
}

struct Named {
  std::string name;
  std::uint64_t turn = 0;  // when it was noted, for dropping the oldest
};

// The destination tables (a part of the program).
struct Destinations {
  std::mutex mutex;  // the destination lock: guards current, lastSet, names, byTurn and turns
  // current follows the GPS and is emptied when it is cleared; lastSet keeps the last destination
  // even then.
  PlayerDest current, lastSet;
  std::map<Cell, Named> names;
  // Mirrors names: each named cell has one entry here under its turn, so the first entry is the
  // oldest name. Both maps must change together.
  std::map<std::uint64_t, Cell> byTurn;
  std::uint64_t turns = 0;
};
Destinations& tables() { return part<Destinations>(); }

double flat(double ax, double ay, double bx, double by) { return std::hypot(ax - bx, ay - by); }

// Gates the watch: unless the game is being played with the player at the wheel and a living
// passenger in the car, the game is not asked at all.
bool drivingSomeone(const Snapshot& world) {
  const Player& pl = world.PlayerState;
  if (!pl.Veh || !pl.Drv || gameState() != kPlaying) return false;
  for (const Ped& p : world.Peds)
    if (p.InPV && !p.Drv && !p.Dead) return true;
  return false;
}

// The event is placed where the player is, not at the destination, whose name goes into Extra and
// is empty when the GPS was cleared.
void emitDest(const Snapshot& world, const std::string& text, const std::string& name) {
  const Player& pl = world.PlayerState;
  events::addEventData({.World = &world,
                        .Kind = "player_destination",
                        .Key = "dest",
                        .Window = 5s,
                        .Importance = 1,
                        .Text = text,
                        .X = pl.X,
                        .Y = pl.Y,
                        .Z = pl.Z,
                        .Actors = {"player"},
                        .Narrate = false,
                        .Extra = Json{{"destination", name}}});
}

// The game's waypoint; none when the game gave no answer, which says nothing about the waypoint (a
// cleared GPS is only told of when the game says so).
std::optional<WpGetReply> askWaypoint(std::stop_token stop) {
  auto line = request([](std::string_view req) { return cmd::wpGet(req); }, kReplyTimeout, stop);
  if (!line) return std::nullopt;
  auto reply = parseReply<WpGetReply>(*line);
  if (!reply) return std::nullopt;
  return *reply;
}

}  // namespace

std::optional<PlayerDest> lastDest() {
  auto& t = tables();
  std::lock_guard lock(t.mutex);
  // An age of exactly 20 minutes still counts. Reading lastSet rather than current means a
  // destination cleared since is still found.
  if (!t.lastSet.Set || clock().now() - t.lastSet.At > kRecent) return std::nullopt;
  return t.lastSet;
}

void noteDestName(const std::string& name, double x, double y) {
  auto& t = tables();
  std::lock_guard lock(t.mutex);
  const Cell cell = cellOf(x, y);
  // Naming a cell again makes it the newest. Its old turn has to leave byTurn, or dropping that
  // turn later would erase the new name.
  if (auto it = t.names.find(cell); it != t.names.end()) t.byTurn.erase(it->second.turn);
  const std::uint64_t turn = ++t.turns;
  t.names[cell] = Named{name, turn};
  t.byTurn[turn] = cell;
  while (t.names.size() > kDestNamesKept) {
    // The cell is read through byTurn's first entry, so names has to be erased from before that
    // entry goes.
    t.names.erase(t.byTurn.begin()->second);
    t.byTurn.erase(t.byTurn.begin());
  }
}

std::string destName(double x, double y) {
  {
    auto& t = tables();
    std::lock_guard lock(t.mutex);
    if (auto it = t.names.find(cellOf(x, y)); it != t.names.end()) return it->second.name;
  }
  const memory::NearestPlace near = memory::nearestPlace(x, y);
  if (near.Distance < kPlaceReach && !near.Where.Name.empty()) {
    const Place& p = near.Where;
    // The district is left out when it equals the place's name, so the same word is not said
    // twice.
    if (!p.District.empty() && p.District != p.Name) return p.Name + " (" + p.District + ")";
    return p.Name;
  }
  return describeLocation(false, x, y);
}

std::string destNote(std::string_view id) {
  const SnapshotPtr world = currentWorld();
  if (!world) return "";
  const Player& pl = world->PlayerState;
  const Ped* ped = world->ped(id);
  if (!pl.Veh || !pl.Drv || !ped || !ped->InPV) return "";
  PlayerDest dest;
  {
    auto& t = tables();
    std::lock_guard lock(t.mutex);
    dest = t.current;
  }
  const std::string player = npcs::playerName();
  if (!dest.Set)
    return player +
           " is driving and hasn't put anywhere on the GPS. If where you're going matters to you, ask once; otherwise "
           "you're just riding along.";
  const double d = flat(pl.X, pl.Y, dest.X, dest.Y);
  // Under 800 m the distance is in feet, rounded to 50: 100 m is 328.1 ft and reads 350. From
  // there on it is in miles: 3218 m reads 2.0.
  const std::string far = d < 800 ? fmt::format("about {:.0f} ft away", std::round(d * 3.281 / 50) * 50)
                                  : fmt::format("about {:.1f} miles away", d / 1609);
  // Assumes 13 m/s in a straight line, rounded up to whole minutes: 2000 m takes about 154 s, or
  // 2.6 min, and reads 3.
  const std::string time = d < 300 ? std::string(", nearly there")
                                   : fmt::format(", roughly {} min", static_cast<int>(std::ceil(d / 13 / 60)));
  return fmt::format(
      "You're riding with {}, heading to {} (on the GPS): {}{}. You know where you're going - don't ask.", player,
      dest.Name, far, time);
}

void destWatchPass(std::stop_token stop) {
  const SnapshotPtr world = currentWorld();
  if (!world || !drivingSomeone(*world)) return;
  const std::optional<WpGetReply> answer = askWaypoint(stop);
  if (!answer) return;
  const Waypoint wp{answer->Active, answer->X, answer->Y, answer->Z};
  PlayerDest current;
  {
    auto& t = tables();
    std::lock_guard lock(t.mutex);
    current = t.current;
  }
  const std::string player = npcs::playerName();
  // Compared with the stored point, not the previous answer, so small shifts add up until they
  // pass the limit. From (0, 0) a move to (20, 10) is 22.4 and ignored; one to (20, 20) is 28.3
  // and reported.
  if (wp.active && (!current.Set || flat(wp.x, wp.y, current.X, current.Y) > kMoved)) {
    const std::string name = destName(wp.x, wp.y);
    const PlayerDest now{wp.x, wp.y, wp.z, name, true, clock().now()};
    bool before = false;
    {
      auto& t = tables();
      std::lock_guard lock(t.mutex);
      // Read under the same lock as the write, so "changed" or "set" fits the value actually
      // replaced, even if it was cleared after the copy above.
      before = t.current.Set;
      t.current = t.lastSet = now;
    }
    emitDest(*world, player + " " + (before ? "changed the GPS to " : "set the GPS to ") + name, name);
  } else if (!wp.active && current.Set) {
    {
      auto& t = tables();
      std::lock_guard lock(t.mutex);
      t.current = PlayerDest{};
    }
    emitDest(*world, player + " cleared the GPS", "");
  }
}

// Sleeps before each pass, so the first comes 3 s after the start, and tests the stop again after
// the sleep so as not to begin another request.
void runDestWatch(std::stop_token stop) {
  while (clock().sleepFor(3s, stop) && !stop.stop_requested()) destWatchPass(stop);
}

void clearDestinations() {
  auto& t = tables();
  std::lock_guard lock(t.mutex);
  // The turn counter is not reset; turns only need to keep rising for the oldest name to be found.
  t.current = t.lastSet = PlayerDest{};
  t.names.clear();
  t.byTurn.clear();
}

}  // namespace corvane::vehicles
