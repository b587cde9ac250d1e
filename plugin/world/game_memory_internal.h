#pragma once
// What the game-memory files share among themselves. Game thread only.
#include <cstdint>

#include "plugin/world/game_build.h"

namespace corvane::plugin::world {

// True when the count bytes at base + the record's offset are readable and equal its pattern.
bool bytesMatch(std::uintptr_t base, const build::SignatureRecord& record);
// The game-memory state of each file, back to a fresh load's (forgetGameMemory).
void forgetGameImage();
void forgetSignatureChecks();
void forgetMemoryReaders();
void forgetWallet();
// The bases the HUD and blip checks kept when they ran (0 before, or without an image).
std::uintptr_t hudImageBase();
std::uintptr_t blipImageBase();

}  // namespace corvane::plugin::world
