#pragma once
// Distances and the nearby radius as narration, ambient talk and the Game Master measure them.
#include <cmath>

#include "program/config/config.h"
#include "program/link/snapshot.h"

namespace corvane::dialogue {

// The nearby radius in metres: the setting, or 16 when it is below 5.
inline double nearbyRadiusOf(const Config& c) { return c.NearbyRadius < 5 ? 16.0 : c.NearbyRadius; }

inline double distance3(double ax, double ay, double az, double bx, double by, double bz) {
  double dx = ax - bx, dy = ay - by, dz = az - bz;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}
inline double distance3(const Ped& a, const Ped& b) { return distance3(a.X, a.Y, a.Z, b.X, b.Y, b.Z); }
inline double toPlayer(const Ped& p, const Player& player) {
  return distance3(p.X, p.Y, p.Z, player.X, player.Y, player.Z);
}
// The horizontal distance.
inline double flatDistance(double ax, double ay, double bx, double by) { return std::hypot(ax - bx, ay - by); }

}  // namespace corvane::dialogue
