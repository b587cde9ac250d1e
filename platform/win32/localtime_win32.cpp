/*
 * Converts a time_t into local calendar fields and works out the local offset from UTC; a failed
 * conversion gives a zeroed tm or an offset of 0.
 */
#include <time.h>

#include "platform/localtime.h"

namespace corvane::platform {

std::tm localTime(std::time_t t) {
  std::tm out{};
  if (localtime_s(&out, &t) != 0) return std::tm{};
  return out;
}

long utcOffsetSeconds(std::time_t t) {
  std::tm local{}, utc{};
  if (localtime_s(&local, &t) != 0 || gmtime_s(&utc, &t) != 0) return 0;
  // With both flags cleared, mktime reads both times as standard time, so a daylight-saving hour
  // stays in the difference: local 14:00 against UTC 12:00 gives 7200.
  local.tm_isdst = 0;
  utc.tm_isdst = 0;
  return static_cast<long>(std::difftime(std::mktime(&local), std::mktime(&utc)));
}

}  // namespace corvane::platform
