/*
 * Hands callers the program's ModBusPoints part, fetched anew on each call.
 */
#include "program/web/modapi/mod_bus_points.h"

#include "program/base/program.h"

namespace corvane::web {

ModBusPoints& modBusPoints() { return part<ModBusPoints>(); }

}  // namespace corvane::web
