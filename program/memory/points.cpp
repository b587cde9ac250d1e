/*
 * Gives access to the hooks, held as a program part.
 */
#include "program/memory/points.h"

#include "program/base/program.h"

namespace corvane::memory {

MemoryPoints& memoryPoints() { return part<MemoryPoints>(); }

}  // namespace corvane::memory
