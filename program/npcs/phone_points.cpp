/*
 * Reaches the program's PhonePoints part, whose hooks providers fill and callers use.
 */
#include "program/npcs/phone_points.h"

#include "program/base/program.h"

namespace corvane::npcs {

PhonePoints& phonePoints() { return part<PhonePoints>(); }

}  // namespace corvane::npcs
