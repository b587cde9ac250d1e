/*
 * Tells open meeting states from finished ones by exact, case-sensitive comparison; an unknown or
 * empty state counts as not open.
 */
#include "program/npcs/meetings.h"

namespace corvane::npcs {

bool meetingOpen(std::string_view state) {
  return state == "pending" || state == "traveling" || state == "waiting" || state == "scheduled";
}

}  // namespace corvane::npcs
