#pragma once
// Points in time in JSON records: RFC 3339 text in the local zone with its offset ("Z" when the offset
// is zero) and up to nine fractional digits, trailing zeros dropped; an unset time is
// "0001-01-01T00:00:00Z".
#include <optional>
#include <string>
#include <string_view>

#include "program/base/clock.h"
#include "program/base/jsonfields.h"

namespace corvane::web {

struct Timestamp {
  std::optional<SystemTime> at;  // nothing when unset
  bool operator==(const Timestamp&) const = default;
};

std::string formatTimestamp(const Timestamp& t);
// Nothing for text that is not RFC 3339 or lies outside what the clock can hold.
std::optional<Timestamp> parseTimestamp(std::string_view text);

void to_json(Json& j, const Timestamp& t);
// Throws on a malformed text, which the field tables report as a type error.
void from_json(const Json& j, Timestamp& t);

}  // namespace corvane::web
