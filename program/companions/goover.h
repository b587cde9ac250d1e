#pragma once
// Going over to someone or something: the GoOver action turns the model's words or one of its prompt
// labels (P1, L1, C1) into a person or a point, sends the person there, watches for its arrival and then
// gives it a memory and a chance to speak. A companion that goes over stays on a long detour until the
// player is far away. The watches are jobs (program/base/jobs.h); one that cannot start is told.
#include <map>
#include <optional>
#include <string>

#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::companions {

// What a target resolves to: a person (its entity id) or a thing, a car or a place.
struct GoTarget {
  std::string ped;  // empty for a thing, a car or a place
  std::string label;
  double x = 0, y = 0, z = 0;
};

// Whether the person may go over now: on foot, not in the player's car, not fighting, not following in
// a car of its own, not on a ride, not waiting.
bool goOverAllowed(const Ped& ped, const npcs::NPC& person);
// The target that the words or label name for the person (its ped in the snapshot); none when nothing fits.
std::optional<GoTarget> resolveGoTarget(const Snapshot& world, const std::string& target, const npcs::NPC& person,
                                        const Ped& ped);
// The run of the GoOver action: the notice, empty after a refusal (a feed line) or nothing to do.
std::string goOver(const SnapshotPtr& world, const npcs::NPC& person, const std::map<std::string, std::string>& params);
// Puts GoOver into its place (install step).
void addGoOverAction();

}  // namespace corvane::companions
