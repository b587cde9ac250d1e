#pragma once
#include "program/base/program.h"

namespace corvane::npcs {

// Adds the NPC store's loader, exit save and chain steps; connects the store to every snapshot, the
// hello message, the catalogue's names, the muted-voice list and the AI client's speaker check.
// Installs the areas it uses first. Once per program.
void install(Program& program);

}  // namespace corvane::npcs
