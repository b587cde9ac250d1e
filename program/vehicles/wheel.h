#pragma once
// Small pieces the travel, drive, ride and ride-text code share: distances on the map, the point argument
// of the ACT verbs, model keys compared, an ACT towards the player, and a pause that ends with the program.
#include <cmath>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "program/base/clock.h"
#include "program/base/program.h"
#include "program/link/commands.h"
#include "program/npcs/npcstore.h"

namespace corvane::vehicles::wheel {

inline double flat(double ax, double ay, double bx, double by) { return std::hypot(ax - bx, ay - by); }
// The straight-line distance in three dimensions.
inline double spatial(double ax, double ay, double az, double bx, double by, double bz) {
  return std::hypot(ax - bx, ay - by, az - bz);
}
// "x,y,z" with one digit after the point, as the goto and drive verbs take it.
inline std::string pointArg(double x, double y, double z) { return fmt::format("{:.1f},{:.1f},{:.1f}", x, y, z); }
// Model keys are equal without their leading zeros, ignoring case; an empty key equals nothing here.
inline bool sameKey(std::string_view a, std::string_view b) {
  return !a.empty() && !b.empty() && npcs::sameModel(a, b);
}
// One ACT line for the ped (the player's id as the target unless given).
inline void actFor(ActVerb verb, std::string_view ped, std::string_view arg, std::string_view target = kZeroId) {
  sendCmd(cmd::act(verb, ped, target, arg));
}
// Sleeps on the program's clock; false when the task or the program is stopping.
inline bool pause(Duration d, std::stop_token stop = {}) {
  return clock().sleepFor(d, stop) && !Program::current().stopToken().stop_requested();
}

}  // namespace corvane::vehicles::wheel
