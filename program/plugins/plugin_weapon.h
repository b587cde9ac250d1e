#pragma once
// The carried-weapons plug-in ("weapon"): a weapon on each person's record from their wealth and two
// stable rolls, a prompt line about it, and a check of the game's real inventory when the person starts
// following the player (what the game says wins).
#include <stop_token>
#include <string>

#include "program/npcs/npc.h"
#include "program/plugins/pluginhub.h"

namespace corvane::plugins {

// The first value of "weapon.carried": "a pistol", "a revolver", ... or "" for nothing.
std::string weaponStart(const npcs::NPC& npc);
// Reads the person's game inventory (HASWPN) and records what the game says. Waits; on its own task.
void weaponCheck(const std::string& personID, std::stop_token stop);

// The plug-in's record; defines its per-person fields.
Plugin weaponPlugin();

}  // namespace corvane::plugins
