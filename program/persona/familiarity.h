#pragma once
// How well one person knows another (0 to 1, kept apart from the relation store's own unbounded
// familiarity count), its prompt line, the relation as personas read it, whether one person can hear
// another, and the car nearest a person that could be taken.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "program/link/snapshot.h"

namespace corvane::persona {

// The relation of two people as personas read it. Familiarity here is the relation store's own count,
// which has no upper bound; the persona's 0-to-1 familiarity is a different number (below).
struct RelationView {
  std::string Level;  // "stranger", "met once", "acquaintance", "friend", "close friend", ...
  double RelationFamiliarity = 0;
  double Affinity = 0;
  std::int64_t Interactions = 0;
  bool Contact = false;
};

// The relation of a and b as seen from a, read from the memory area's relation store; a stranger's empty
// relation when they have none. Called in a reply's task and the Game Master's scene turn (the rapport
// and familiarity notes), and on the shared pool (a reply's vibe); takes the relation lock only.
RelationView relationOf(std::string_view a, std::string_view b);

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
