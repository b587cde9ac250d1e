/*
 * Gives access to the program's EventPoints, kept as a part.
 */
#include "program/events/points.h"

#include "program/base/program.h"

namespace corvane::events {

EventPoints& eventPoints() { return part<EventPoints>(); }

}  // namespace corvane::events
