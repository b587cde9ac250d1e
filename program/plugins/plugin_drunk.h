#pragma once
// The drunkenness plug-in ("drunk"): a level 0..100 per person who has spoken, moved by four actions and
// sinking with time, shown in the person's prompt, raising their chattiness, and from 45 up a behaviour
// package that marks them as drunk.
#include <string>
#include <string_view>
#include <utility>

#include "platform/error.h"
#include "program/npcs/npc.h"
#include "program/plugins/pluginhub.h"

namespace corvane::plugins {

inline constexpr std::string_view kDrunkField = "drunk.drunkness";
inline constexpr std::string_view kDrunkPackage = "Corvane_DrunkPackage";

// "wasted", "very drunk", "drunk", "buzzed", "tipsy" or "sober".
std::string drunkWord(double level);
// The first level of a person, by the game hour, job and trait words and two stable rolls.
double drunkStart(const npcs::NPC& npc);

enum class Change { Set, Add };
// Sets or adds to the person's level (not forced); the stored level, or the error with the old level.
std::pair<Result<void>, double> drunkChange(Change how, double amount, const npcs::NPC& person);
// Puts on or takes off the drunk package to match the person's level.
void drunkPackage(const std::string& personKey);
// The chatter factor for a person: 1 while the plug-in is off or its chatter setting is not on.
double drunkChatter(std::string_view personKey);

// The plug-in's record with its hooks; defines its per-person field and package description.
Plugin drunkPlugin();
// Its Tick (public for the benchmark).
void drunkTick(const Plugin& plugin);

}  // namespace corvane::plugins
