#pragma once
// A time written in UTC ("Z"): the game's date-times, which carry no local offset. The same value as a
// Time; only its written form differs, and the field tables pick it by type.
#include <string_view>

#include "program/base/timestamp.h"

namespace corvane {

class UtcTime : public Time {
 public:
  using Time::Time;
  constexpr UtcTime() = default;
  UtcTime(const Time& t) : Time(t) {}
};

// timeText's RFC 3339 text in UTC, with the suffix "Z"; the zero time as "0001-01-01T00:00:00Z".
TimeText timeTextUtc(const Time& t);

// timeTextUtc's text at text, which has room for kTimeTextMost bytes; how many it wrote.
std::size_t putTimeTextUtc(const Time& t, char* text);

inline TimeText jsonText(const UtcTime& t) { return timeTextUtc(t); }
inline std::size_t putJsonText(const UtcTime& t, char* text) { return putTimeTextUtc(t, text); }
constexpr std::size_t jsonTextMost(const UtcTime&) { return kTimeTextMost; }
bool readJsonText(std::string_view text, UtcTime& t);
void to_json(Json& j, const UtcTime& t);
void from_json(const Json& j, UtcTime& t);

}  // namespace corvane
