#pragma once
#include <ctime>

namespace corvane::platform {

// The broken-down local time of t (thread-safe); all fields zero when the system cannot convert it.
std::tm localTime(std::time_t t);

// The offset of local time from UTC at t, in seconds east of Greenwich.
long utcOffsetSeconds(std::time_t t);

}  // namespace corvane::platform
