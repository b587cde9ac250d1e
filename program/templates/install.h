#pragma once
#include "program/base/program.h"

namespace corvane::templates {

// Registers the catalogue of built-in template functions, fills the renderer's points (the registry's
// functions, the prompt files as the loader of includes) and adds the prompt folder's loader. Installs
// the areas it uses first. Once per program.
void install(Program& program);

// The catalogue, the renderer's functions point and the actor and player objects alone, for programs
// that render templates without the rest of the program (the template renderer tool). Once per program.
void installTemplateFunctions(Program& program);

}  // namespace corvane::templates
