#pragma once
// How well one person knows another (0 to 1, kept apart from the relation store's own unbounded
// familiarity count), its prompt line, whether one person can hear another, and the car nearest a
// person that could be taken.
#include <optional>
#include <string>
#include <string_view>

#include "program/link/snapshot.h"

namespace corvane::persona {

// The persona familiarity of a level word: "close friend" 1, "friend" 0.8, ..., anything else 0.
double familiarityOfLevel(std::string_view level);
double familiarity(std::string_view a, std::string_view b);
// Whether two people are out together (the companions' answer; false until they are built).
bool isTogether(std::string_view a, std::string_view b);
std::string familiarityText(std::string_view a, std::string_view b);
std::optional<Ped> currentWorldPed(std::string_view id);
bool isolatedFromPed(const Ped& listener, const Ped& source);
std::optional<VehInfo> nearestCar(const Snapshot& world, bool driven, double maxDistance, const Ped& ped);

}  // namespace corvane::persona
