#pragma once
// Registration points through which the senses reach the areas built above them (the phone): a part of
// the program, sensesPoints(). Each later area fills its points from its install step; until then a call
// answers what the comment says for "absent".
#include <string>

#include "program/base/hook.h"

namespace corvane::senses {

struct SensesPoints {
  // --- Phone ---
  // A note in the person's text thread (a death of a contact). Any task. Absent: nothing.
  Hook<void(const std::string& key, const std::string& text)> phoneNote{Fill::Phone, "SensesPoints.phoneNote"};
};
SensesPoints& sensesPoints();

}  // namespace corvane::senses
