#pragma once
// The daily rewrite of companions' biographies: once per game day, one companion a minute, from what
// they remember and have been thinking; name, looks, home and birth stay.
#include <stop_token>
#include <string>

#include "platform/error.h"
#include "program/npcs/npc.h"

namespace corvane::persona {

inline constexpr const char* kBioDayKey = "corvane.bio_day";

// The daily-update instruction for one person.
std::string dailyInstruction(const npcs::NPC& npc);
Result<void> rewriteBioDynamic(const npcs::NPC& npc, std::stop_token stop = {});
// One minute's walk: at most one rewrite (or failed attempt).
void dynamicBioTick(std::stop_token stop = {});
void runDynamicBios(std::stop_token stop);

}  // namespace corvane::persona
