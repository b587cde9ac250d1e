#pragma once
// Planned meetings: a person agreed to meet the player at a place, to come over or to pick the player up
// at a later game time. The plan is filed in the phone's store, reminds the player half an hour before
// and turns into the real meeting, visit or ride at its time (stepped by the meetings task).
#include <cstdint>
#include <string_view>

#include "program/npcs/gameclock.h"
#include "program/npcs/meetings.h"
#include "program/npcs/npc.h"

namespace corvane::phone {

// Files a plan (cancelling the person's earlier scheduled one) and tells everyone concerned.
npcs::Meeting planLater(std::string_view kind, std::string_view place, std::string_view dest, npcs::GameTime at,
                        const npcs::NPC& npc);
// Advances one scheduled plan.
void stepPlanned(std::int64_t id);
// Sums up the plan from the text thread (one model call).
void notePlan(std::int64_t id, const npcs::NPC& npc);
// Starts a ride of the person to pick the player up, to the place a destination spoken in talk means for
// the person (none when the place finder finds nothing: the driver asks where to).
Result<std::string> startPlannedRide(const std::string& reason, const std::string& dest, const std::string& bring,
                                     const npcs::NPC& npc);

}  // namespace corvane::phone
