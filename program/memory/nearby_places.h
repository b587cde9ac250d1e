#pragma once
// The named places near a point: the nearest one, and the line of places a person knows around them.
// Both read the place list (complete once the loading steps ran) without a lock; any thread.
#include <string>
#include <string_view>

#include "program/gamedata/data.h"

namespace corvane::memory {

struct NearestPlace {
  Place Where;          // empty when the place list is
  double Distance = 0;  // metres in the map plane; the largest finite double with an empty place list
};

// The place nearest to (x, y) by flat distance; of equal distances the first in the list.
NearestPlace nearestPlace(double x, double y);

// "Places you know around here: Name (category, ~distance word); ...." for the person's position in the
// current snapshot (the player's when the id is not there), or "" without a snapshot or places near.
std::string nearbyPlacesText(std::string_view id);

}  // namespace corvane::memory
