#pragma once
#include "program/base/program.h"

namespace corvane::voices {

// Sets the ports and fills the points voice identity answers in lower areas (synthesis's designed, cloned
// and interim voices and the rescue, reference recordings, the voice a person speaks with, a person's age),
// adds the clone store's loader and the preview and design-ahead tasks. Installs the areas it uses first.
// Once per program.
void install(Program& program);

}  // namespace corvane::voices
