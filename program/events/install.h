#pragma once
#include "program/base/program.h"

namespace corvane::events {

// Connects the snapshot comparison to every snapshot, takes the "scripts" message, and becomes the NPC
// store's event bus. Installs the areas it uses first. Once per program.
void install(Program& program);

}  // namespace corvane::events
