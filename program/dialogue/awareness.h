#pragma once
// Awareness of small happenings: who got into or out of a car, who started doing something, which car
// drove up, pulled up, pulled away or came by with its siren on. Each snapshot is compared with the one
// before and the happenings go into a ring of the last 80, from which a person about to speak learns what
// happened near them lately. Every 10 s the same pass names the companions' map icons and lets people out
// together learn each other's numbers. Also the pet a person has with them, and whether a model is an
// animal's.
//
// The awareness mutex guards the ring, the kept snapshot and the vehicles seen; the ten-second pass and
// the introduced pairs belong to the task that calls awOnSnapshot.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "program/base/clock.h"
#include "program/link/snapshot.h"

namespace corvane::dialogue {

inline constexpr std::size_t kHappenings = 80;
inline constexpr std::size_t kHappeningLines = 10;

// One small thing that happened.
struct happening {
  SystemTime at{};
  double x = 0, y = 0;
  std::string text;  // "Rosa got into a Karin Futo (sports)"
  std::string who;   // the entity id it is about; empty for vehicles
};

// Compares the new snapshot with the previous one given here. On the snapshot path, after the change
// detection, one snapshot at a time (the line consumer).
void awOnSnapshot(const SnapshotPtr& snapshot);

// What happened within window near a person (its position in the current snapshot, else the player's),
// leaving out what is about the person itself: at most ten lines "text (age)", oldest first. Any task.
std::vector<std::string> happeningsFor(std::string_view id, Duration window);

// A copy of the ring, oldest first (the dashboard and tests). Any task.
std::vector<happening> happenings();

// The animal a person has with them ("walking a dog on a leash", "with a cat (yours, on a leash)"), or
// empty. Any task.
std::string animalWith(const Snapshot* world, const Ped& ped);

// Whether a model name is an animal's ("a_c_shepherd", "cr_a_..." and its kin).
bool isAnimalModel(std::string_view modelName);

}  // namespace corvane::dialogue
