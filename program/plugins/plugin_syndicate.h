#pragma once
// The Crime Syndicate plug-in ("syndicate"): follows the outside Crime Syndicate mod through its presence
// on the mod bus, its store file and its keys. Soldiers met in the world are recognised by model and the
// player's relationship group, crew members get prompt lines about the crew, the crew's news becomes
// events, and three actions press the mod's keys.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "program/plugins/plugin_syndicate_store.h"
#include "program/plugins/pluginhub.h"

namespace corvane::plugins {

inline constexpr std::string_view kSyndicateMod = "viper-crime-syndicate";
// The game's name hash of the relationship group PLAYER.
inline constexpr std::uint32_t kPlayerGroup = 0x6F0783F5;

// On and the mod installed.
bool syndicateOn();
// The soldier a person (entity id) was recognised as, while it is still in the store.
std::optional<SynSoldier> synSoldierOf(std::string_view entityID);
// Checks the store file, reads it when it changed and returns this reading's news (at most 8).
std::vector<std::string> syndicateRead(const Plugin& plugin);
// "ruthless" ... "professional".
std::string syndicateStyle(std::int64_t alignment);

// The plug-in's record with its hooks.
Plugin syndicatePlugin();

}  // namespace corvane::plugins
