#pragma once
// Where people can plausibly work: job classes of occupations, which places suit a class, the venue an
// occupation names, whether the game shows someone at work, the workplace at a spot and the check of a
// usual day's work entries.
#include <optional>
#include <string>
#include <string_view>

#include "program/gamedata/data.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::persona {

std::string jobKind(const npcs::NPC& npc);
bool jobFits(std::string_view jobClass, const Place& place);
std::string venueKey(std::string_view name);
std::optional<Place> jobVenue(double x, double y, const npcs::NPC& npc);
// The person's ped in the current snapshot (when there) and whether it is on foot at work.
std::pair<std::optional<Ped>, bool> foundWorking(const npcs::NPC& npc);
Place workHere(std::string_view jobClass, double x, double y);
bool scheduleFitsJob(const npcs::NPC& npc);

}  // namespace corvane::persona
