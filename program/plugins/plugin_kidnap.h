#pragma once
// The Kidnap & Ransom plug-in ("kidnap"): follows the outside Kidnap & Ransom mod through the player's
// presses of its keys, the world snapshot and its bus events. One captive and one held-up driver at a
// time; each step is told to the captive (an event, the session log and, when wanted, a narration),
// who with the driver and the people who see it get prompt lines.
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "program/base/jsonfields.h"
#include "program/plugins/pluginhub.h"

namespace corvane::plugins {

inline constexpr std::string_view kKidnapMod = "viper-kidnap-ransom";

// The player's pronouns in a text: "she" and "her" for a player who is not male.
std::string playerGendered(std::string_view text);
// A key of the mod went down (each press on a task of its own; the steps that wait end with stop).
void kidnapKey(std::int64_t vk, std::stop_token stop);
// A bus event of the mod: told to the captive, whatever the switch says.
void kidnapBusEvent(const std::string& name, const std::vector<Json>& args);

// The plug-in's record with its hooks; registers its keys, key handler and bus handler.
Plugin kidnapPlugin();

}  // namespace corvane::plugins
