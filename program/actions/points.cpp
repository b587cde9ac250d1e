/*
 * Hands out the hook set that belongs to the running program.
 */
#include "program/actions/points.h"

#include "program/base/program.h"

namespace corvane::actions {

ActionPoints& actionPoints() { return part<ActionPoints>(); }

}  // namespace corvane::actions
