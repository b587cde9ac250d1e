#pragma once
#include "program/base/program.h"

namespace corvane::persona {

// Installs the personas: the model-name keying at start, the quick-biography round and the daily
// rewrite as tasks, and the persona points of the NPC store, the template catalogue, the translator and
// the events. Installs the areas it builds on first; a second call does nothing.
void install(Program& program);

}  // namespace corvane::persona
