#pragma once
#include "program/base/program.h"

namespace corvane::senses {

// Adds the senses to the program: the detectors in their places of the snapshot comparison, the
// companion-return task, the area watch's hello step, the companions' notes and the reply's scene items,
// the schemas, triggers and template functions, and every point the lower areas leave for the senses.
// Installs the areas it uses first. Once per program.
void install(Program& program);

}  // namespace corvane::senses
