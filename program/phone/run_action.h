#pragma once
// Running the phone action a person's text carries: whether it may run, repeats refused, plans held
// until a time or a place is agreed, a "yes" that is really a "no", a plan for later filed as a planned
// meeting, and otherwise the real thing started at once. Runs on the caller's task; any task.
#include <map>
#include <string>
#include <string_view>

#include "program/npcs/npc.h"

namespace corvane::phone {

// Parameters as the action line gave them, plus the caller's "_reply" (the text that carried the line),
// "_player" (the player's text it answers) and "_group" (the group thread key), which never count as
// parameters.
using Params = std::map<std::string, std::string>;

// Runs the action for the person (a copy of the record); the text to attach to the person's message,
// empty when nothing was started (most refusals are also a feed line of kind "action").
std::string runPhoneAction(std::string_view name, Params params, const npcs::NPC& npc);

// True when the action repeats one of the last 600 s (or names no time while the person has an open
// meeting) and must be skipped; records the signature when it is not.
bool phoneActionDup(const std::string& who, std::string_view action, const Params& params);
// Why a plan is not settled yet ("no time agreed yet", "no place agreed yet", "nobody listed as
// coming"), or empty.
std::string missingPlanInfo(std::string_view action, const Params& params);
// The two actions runPhoneAction hands over whole.
std::string giveDirections(const Params& params, const npcs::NPC& npc);
std::string groupMeet(const Params& params, const npcs::NPC& npc);
// Whether the text @-mentions the player (the first word of the player's name, or the whole name).
bool mentionsPlayer(std::string_view text);

}  // namespace corvane::phone
