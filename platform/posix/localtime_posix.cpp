/*
 * Converts times to local time through localtime_r; a failed conversion yields a zeroed tm or an
 * offset of 0.
 */
#include "platform/localtime.h"

namespace corvane::platform {

std::tm localTime(std::time_t t) {
  std::tm out{};
  if (!::localtime_r(&t, &out)) return std::tm{};
  return out;
}

long utcOffsetSeconds(std::time_t t) {
  std::tm local{};
  if (!::localtime_r(&t, &local)) return 0;
  return local.tm_gmtoff;
}

}  // namespace corvane::platform
