#pragma once
// The area and wanted watchers: which county, city area and district the player is in (a change counts
// once the new name has held for 15 s), the end of a police chase and "laying low" (still wanted, no
// officer close for 12 s), with events, companion remarks and the companions' prompt notes.
//
// The watchers run on the snapshot-handling task; the notes run in reply tasks. The settled names, the
// laying-low flag and its level are guarded by one watcher mutex, held only for one update or read.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "program/base/clock.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::senses {

// One level of the area watch (county, city area or district).
struct AreaLevel {
  std::string settled;              // the name that has held for 15 s; may be empty
  std::string cand;                 // the name seen now that differs from settled
  std::string last;                 // the last non-empty settled name
  std::optional<SteadyTime> since;  // when cand was first seen

  // Sees name at now: (the previous settled name, true) when a new name has held for 15 s and differs
  // from the last one; the first settled name of a run, and a name left and come back to, give false.
  std::pair<std::string, bool> step(const std::string& name, SteadyTime now);
};

struct AreaNames {
  std::string county, cityArea, district;
};
// The county, city area and district of a map point, each possibly empty.
AreaNames areaNow(double x, double y);
// The county the first recognisable name belongs to (a name ending in " county", or one the
// world-knowledge pack's county table lists), or empty.
std::string countyOfName(const std::vector<std::string>& names);

// Events and remarks for area changes, at most one check every 2 s.
void watchArea(const Snapshot& current);
// Forgets the three levels, so that the next snapshot starts the area watch afresh (a new game link).
void resetAreaWatch();
// A companion's remark on an area change, at most one every 180 s, never while the player is wanted.
void areaReact(const Snapshot& current, const std::string& instruction);
// For a companion while area events are on: "You and <player> are in <district>, <area>, <county>."
std::vector<std::string> areaNote(const npcs::NPC& npc);

// The end of a chase and laying low.
void watchWanted(const Snapshot& previous, const Snapshot& current);
// A living police officer within radius metres (3-D) of the player, or one who targets the player.
bool copsClose(const Snapshot& world, double radius);
// For a companion while the player lays low: one line on keeping out of sight.
std::vector<std::string> layingLowNote(const npcs::NPC& npc);

}  // namespace corvane::senses
