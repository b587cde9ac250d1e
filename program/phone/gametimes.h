#pragma once
// Game date-times (the NPC store's GameTime, UTC) as the phone's records keep them (Time), and back.
#include <chrono>

#include "program/base/timestamp.h"
#include "program/npcs/gameclock.h"

namespace corvane::phone {

inline corvane::Time timeOfGame(npcs::GameTime t) {
  return corvane::Time(std::chrono::time_point_cast<SystemTime::duration>(std::chrono::sys_time(t)));
}

inline npcs::GameTime gameOfTime(const corvane::Time& t) {
  return std::chrono::time_point_cast<std::chrono::microseconds>(t.at());
}

}  // namespace corvane::phone
