#pragma once
// The game clock as the romance plug-in keeps it: a game date-time as a time of its own, the zero time
// while the game clock is unknown.
#include <chrono>

#include "program/base/utctime.h"
#include "program/npcs/gameclock.h"

namespace corvane::plugins {

inline UtcTime hrtGameTime(const npcs::GameWhen& when) {
  if (!when.Ok) return {};
  return UtcTime(SystemTime(std::chrono::duration_cast<SystemTime::duration>(when.Time.time_since_epoch())));
}
inline UtcTime hrtGameNow() { return hrtGameTime(npcs::gameNowT()); }

}  // namespace corvane::plugins
