#pragma once
// Quick biographies: a short profile for people near the player and for anyone about to answer who
// has none, written by a cheaper model call, with the game's facts about the person in the prompt.
// Each person is tried at most three times per run, with a growing pause between tries.
#include <chrono>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::persona {

// Starts a quick biography when the person needs one and the rules allow, then waits up to wait for
// one of that person being written to finish (0: no wait).
void ensureQuickBio(std::string_view id, std::chrono::milliseconds wait);
// Writes, stores and announces one quick biography.
Result<void> writeQuickBio(std::string_view id, std::stop_token stop = {});
std::string gameFacts(const Snapshot* world, const npcs::NPC& npc, const Ped& ped);
// The values of a quick-biography reply turned into the types the record expects, where possible.
std::string looseJSON(std::string_view text);
// One pass of the background round over the people near the player.
void quickBioTick();
// The background round, every 1.5 s until stop.
void runQuickBios(std::stop_token stop);
// Forgets failures and in-flight marks (tests).
void resetQuickBios();

}  // namespace corvane::persona
