/*
 * Scans the place list linearly for two answers, the single nearest place and a sentence of places
 * around a person. Both measure flat distance from x and y, ignoring height. The sentence is built
 * by filtering on radius and name, sorting by distance, cutting to a maximum count and wording
 * each distance.
 */
#include "program/memory/nearby_places.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "program/link/snapshot.h"
#include "program/memory/lore_text.h"

namespace corvane::memory {
namespace {

constexpr double kNearbyRadius = 600;
constexpr std::size_t kNearbyKept = 14;

// Upper bounds are exclusive: 199 gives "a block away", 200 gives "a few blocks". The last phrase
// covers 400 up to the caller's radius of 600.
std::string_view distanceWord(double metres) {
  if (metres < 60) return "right here";
  if (metres < 200) return "a block away";
  if (metres < 400) return "a few blocks";
  return "down the road";
}

}  // namespace

NearestPlace nearestPlace(double x, double y) {
  NearestPlace best;
  best.Distance = std::numeric_limits<double>::max();
  const Place* found = nullptr;
  for (const auto& p : places()) {
    double d = std::hypot(p.X - x, p.Y - y);
    if (d < best.Distance) {
      best.Distance = d;
      found = &p;
    }
  }
  if (found) best.Where = *found;
  return best;
}

std::string nearbyPlacesText(std::string_view id) {
  auto world = currentWorld();
  const auto& list = places();
  if (!world || list.empty()) return "";
  double x = world->PlayerState.X, y = world->PlayerState.Y;
  if (const Ped* p = world->ped(id)) {
    x = p->X;
    y = p->Y;
  }
  struct Taken {
    const Place* place;
    double distance;
  };
  std::vector<Taken> taken;
  // The views point into the list's own strings, so they need no copies.
  std::set<std::string_view, std::less<>> names;
  for (const auto& p : list) {
    double d = std::hypot(p.X - x, p.Y - y);
    if (d > kNearbyRadius || p.Name.empty() || names.contains(p.Name)) continue;
    if (p.Name.find('?') != std::string::npos || p.Name.find('"') != std::string::npos) continue;
    names.insert(p.Name);
    taken.push_back({&p, d});
  }
  if (taken.empty()) return "";
  // Sorting must come before the cut, so that the farthest places are dropped; ties keep list
  // order.
  std::stable_sort(taken.begin(), taken.end(), [](const Taken& a, const Taken& b) { return a.distance < b.distance; });
  if (taken.size() > kNearbyKept) taken.resize(kNearbyKept);
  std::string line = "Places you know around here: ";
  for (std::size_t i = 0; i < taken.size(); ++i) {
    std::string_view category = taken[i].place->Category;
    // The suffix is 8 characters long: "Bars & Other" leaves "Bars".
    if (category.ends_with(" & Other")) category.remove_suffix(8);
    if (i > 0) line += "; ";
    line +=
        taken[i].place->Name + " (" + lowerText(category) + ", ~" + std::string(distanceWord(taken[i].distance)) + ")";
  }
  return line + ".";
}

}  // namespace corvane::memory
