/*
 * Converts points in time to RFC 3339 text and back, and plugs both directions into JSON. Writing
 * splits the clock value into whole seconds and nanoseconds and shows it in the local zone;
 * reading checks the text at fixed positions, then subtracts its offset to reach UTC. A malformed
 * text is an empty result from the parser and becomes an exception only in the JSON conversion.
 */
#include "program/web/timestamps.h"

#include <chrono>
#include <stdexcept>

#include <fmt/format.h>

#include "platform/localtime.h"

namespace corvane::web {
namespace {

// Matched as a whole before any parsing, because its year lies below the 1700 the parser accepts.
constexpr std::string_view kUnset = "0001-01-01T00:00:00Z";

// Checks the length first, so a caller may pass a position near or past the end. After a false
// return, out may hold a partial number.
bool digits(std::string_view text, std::size_t at, std::size_t n, int& out) {
  if (at + n > text.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

std::string formatTimestamp(const Timestamp& t) {
  if (!t.at) return std::string(kUnset);
  using namespace std::chrono;
  auto sinceEpoch = duration_cast<nanoseconds>(t.at->time_since_epoch());
  // Rounds down rather than toward zero, so nanos is not negative before 1970: -0.5 s gives -1 s
  // and 500000000 ns.
  auto secs = floor<seconds>(sinceEpoch);
  long long nanos = (sinceEpoch - secs).count();
  std::time_t tt = static_cast<std::time_t>(secs.count());
  std::tm local = platform::localTime(tt);
  long offset = platform::utcOffsetSeconds(tt);
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1,
                                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  if (nanos) {
    // Padding keeps leading zeros: 50000000 ns becomes "050000000", then ".05".
    std::string fraction = fmt::format("{:09}", nanos);
    while (fraction.back() == '0') fraction.pop_back();
    out += "." + fraction;
  }
  if (offset == 0) return out + "Z";
  char sign = offset < 0 ? '-' : '+';
  // The sign is split off before dividing: -12600 gives "-03:30".
  long a = offset < 0 ? -offset : offset;
  return out + fmt::format("{}{:02}:{:02}", sign, a / 3600, (a / 60) % 60);
}

std::optional<Timestamp> parseTimestamp(std::string_view text) {
  if (text == kUnset) return Timestamp{};
  int year, month, day, hour, minute, second;
  // The size test comes before the direct indexing; 20 characters also guarantee that text[19]
  // exists.
  if (!digits(text, 0, 4, year) || text.size() < 20 || text[4] != '-' || !digits(text, 5, 2, month) || text[7] != '-' ||
      !digits(text, 8, 2, day) || (text[10] != 'T' && text[10] != 't') || !digits(text, 11, 2, hour) ||
      text[13] != ':' || !digits(text, 14, 2, minute) || text[16] != ':' || !digits(text, 17, 2, second))
    return std::nullopt;
  std::size_t at = 19;
  long long nanos = 0;
  if (text[at] == '.') {
    std::size_t n = 0;
    ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      if (n < 9) nanos = nanos * 10 + (text[at] - '0');
      ++n;
      ++at;
    }
    if (n == 0) return std::nullopt;
    // Scales a short fraction to nanoseconds: ".5" becomes 500000000. Digits after the ninth are
    // dropped.
    for (; n < 9; ++n) nanos *= 10;
  }
  long offset = 0;
  if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
    ++at;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    int oh, om;
    if (!digits(text, at + 1, 2, oh) || at + 3 >= text.size() || text[at + 3] != ':' || !digits(text, at + 4, 2, om))
      return std::nullopt;
    offset = (oh * 3600L + om * 60L) * (text[at] == '-' ? -1 : 1);
    at += 6;
  } else {
    return std::nullopt;
  }
  // Refuses trailing text. Second 60 passes and rolls into the next minute.
  if (at != text.size() || month < 1 || month > 12 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  using namespace std::chrono;
  year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                      std::chrono::day(static_cast<unsigned>(day))};
  if (!date.ok()) return std::nullopt;
  // The clock holds about 1678 to 2262 with nanoseconds; outside that the text is refused.
  if (year < 1700 || year > 2250) return std::nullopt;
  // 12:00 at +02:00 becomes 10:00 UTC.
  auto secs = sys_days(date).time_since_epoch() + hours(hour) + minutes(minute) + seconds(second) - seconds(offset);
  auto total = duration_cast<SystemTime::duration>(secs + nanoseconds(nanos));
  return Timestamp{SystemTime(total)};
}

void to_json(Json& j, const Timestamp& t) { j = formatTimestamp(t); }

void from_json(const Json& j, Timestamp& t) {
  if (!j.is_string()) throw std::invalid_argument("time is not a string");
  auto parsed = parseTimestamp(j.get<std::string>());
  if (!parsed) throw std::invalid_argument("not an RFC 3339 time");
  t = *parsed;
}

}  // namespace corvane::web
