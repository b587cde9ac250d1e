#pragma once
// The steps of detectEvents, shared by its two source files.
#include <string>

#include "program/base/clock.h"
#include "program/events/detect.h"
#include "program/events/points.h"
#include "program/link/snapshot.h"

namespace corvane::events::detail {

// The 150 m cell of a coordinate, as gunfire keys name it (the floor of v / 150).
long long cellOf(double v);
// Distance in three dimensions.
double distance(double ax, double ay, double az, double bx, double by, double bz);

// The player aims at a living person for more than 1.2 s: a threat event and gunPointedAt.
void threatCheck(DetectState& state, const Snapshot& current, SteadyTime now);
// Deaths, knock-outs, assaults, gunfire, banners, fights, panic and knock-downs of people present in both.
void personChecks(DetectState& state, const Snapshot& current, const PeopleById& previousPeople, SteadyTime now);
// Armed people next to someone who flees or falls, unless the player is wanted, shooting or fighting.
void robberyScan(const Snapshot& current);

}  // namespace corvane::events::detail
