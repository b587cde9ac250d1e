#pragma once
// The game's own recorded lines in place of synthesis, and the short recorded reactions ("bridge
// barks") a person gives at once while a slow reply is prepared. The phrase rules are fixed at start;
// the requests the program made and the bridge times each sit behind a mutex of their own. Any task.
#include <cstddef>
#include <string>

#include "program/base/timestamp.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::voices {

// The game speech context that stands in for a line (by game_lines "short" or "all"), or "".
std::string gameLineFor(const std::string& spoken, const std::string& tone);
// Notes that the game was asked for a line of this person now.
void expectGameLine(const std::string& id);
// True, once, when the game was asked for a line of this person less than 20 s ago.
bool wasGameLine(const std::string& id);

// The bark a bridge decision gives ("" for none), from the person's state and the previous bridge time
// (none when there was no bridge yet).
std::string bridgeBark(const Snapshot& world, const Ped& ped, std::optional<SystemTime> previous, SystemTime now);
// For the player addressing a person directly: when the reply will be slow, sends the person's bark.
void bridgeLine(const Snapshot& world, const npcs::NPC& npc, const Ped& ped);
// How many people's bridge times are kept (diagnostics): only those of the last 180 s, since an older
// time greets the same as none.
std::size_t bridgeTimesKept();

}  // namespace corvane::voices
