/*
 * Turns Time values into RFC 3339 text and back, for strings, JSON values and writers that fill
 * their own buffer. Formatting goes through putTimeAt, which splits the tick count into seconds
 * and a rest, shifts by the local offset (0 for UTC) and writes the digits; reading goes through
 * parseTime. A thread-local pointer names the innermost live LocalOffsetMemo, which keeps offsets
 * and the last date for that thread; without one, each local time asks the platform. Memos must
 * therefore end on the thread that made them, the newest first.
 */
#include "program/base/timestamp.h"

#include "program/base/utctime.h"

#include <array>
#include <chrono>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <stdexcept>

#include <fmt/format.h>

#include "platform/localtime.h"

namespace corvane {
namespace {

// parseTime needs no special case for this text: year 1 lies below its limit, so it reads back as
// the zero time.
constexpr std::string_view kZeroText = "0001-01-01T00:00:00Z";

// Takes exactly n digits, with no sign or space, and leaves out untouched on failure. The bounds
// test comes first, so callers may pass an at past the end.
bool digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
  if (at + n > s.size()) return false;
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

}  // namespace

std::string formatTime(const Time& t) { return std::string(std::string_view(timeText(t))); }

namespace {

// Not owned: the memo's constructor sets it and its destructor puts the outer one back.
thread_local LocalOffsetMemo* offsetMemo = nullptr;

using TimeTick = decltype(std::declval<Time>().at().time_since_epoch());

// A time's whole seconds and the clock's ticks past them, from the clock's own count: near the clock's
// ends a whole second does not fit the clock's unit again.
struct WholeSeconds {
  TimeTick::rep whole, rest;
};
WholeSeconds wholeSeconds(const Time& t) {
  const TimeTick::rep count = t.at().time_since_epoch().count();
  constexpr TimeTick::rep perSecond = std::chrono::duration_cast<TimeTick>(std::chrono::seconds(1)).count();
  WholeSeconds out{count / perSecond, count % perSecond};
  // Division rounds toward zero, so a count before the epoch can leave a negative rest. One tick
  // before it gives whole 0, rest -1, which becomes whole -1, rest perSecond - 1.
  if (out.rest < 0) out.rest += perSecond, --out.whole;
  return out;
}

long localOffset(std::int64_t second) {
  if (offsetMemo) return offsetMemo->offsetAt(second);
  return platform::utcOffsetSeconds(static_cast<std::time_t>(second));
}

constexpr auto kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i)
    pairs[2 * i] = static_cast<char>('0' + i / 10), pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  return pairs;
}();

// The last two digits of value at text + n.
[[gnu::always_inline]] inline void put2(char* text, std::size_t& n, long long value) {
  // value must not be negative, or the index would fall before the table. 7 copies the pair at 14,
  // "07".
  std::memcpy(text + n, kDigitPairs.data() + 2 * (value % 100), 2);
  n += 2;
}

// "YYYY-MM-DD" of the day that many days after the epoch, at text; false for a year beyond four digits.
bool putDate(char* text, std::int64_t day) {
  using namespace std::chrono;
  year_month_day ymd{sys_days(days(day))};
  const int year = static_cast<int>(ymd.year());
  if (year < 0 || year > 9999) return false;
  std::size_t n = 0;
  put2(text, n, year / 100), put2(text, n, year % 100), text[n++] = '-';
  put2(text, n, static_cast<unsigned>(ymd.month())), text[n++] = '-';
  put2(text, n, static_cast<unsigned>(ymd.day()));
  return true;
}

}  // namespace

// An inner memo starts empty and hides the outer one, whose entries stay as they were.
LocalOffsetMemo::LocalOffsetMemo() : outer_(offsetMemo) { offsetMemo = this; }
LocalOffsetMemo::~LocalOffsetMemo() { offsetMemo = outer_; }

long LocalOffsetMemo::offsetAt(std::int64_t second) {
  constexpr std::int64_t kQuarter = 900;
  // Rounds down for negative seconds too: -1 and -900 both give index -1, the quarter that starts
  // at -900, and -901 gives -2.
  std::int64_t index = second >= 0 ? second / kQuarter : (second + 1) / kQuarter - 1;
  std::int64_t quarter = index * kQuarter;
  // The unsigned cast keeps a negative index in range: -1 lands in slot 63. The 64 slots span 16
  // hours, so quarters a multiple of 16 hours apart replace each other.
  Slot& slot = slots_[static_cast<std::uint64_t>(index) % std::size(slots_)];
  // A fresh slot holds the least 64-bit value, which is no multiple of 900, so it can't match.
  if (slot.quarter != quarter) {
    slot.quarter = quarter;
    slot.offset = platform::utcOffsetSeconds(static_cast<std::time_t>(quarter));
    slot.changes = platform::utcOffsetSeconds(static_cast<std::time_t>(quarter + kQuarter - 1)) != slot.offset;
  }
  if (slot.changes) return platform::utcOffsetSeconds(static_cast<std::time_t>(second));
  return slot.offset;
}

std::array<std::uint64_t, 2> jsonTextWords(const Time& t) {
  if (t.isZero()) return {0, 0};
  const auto count = t.at().time_since_epoch().count();
  // The flipped top bit keeps the epoch at offset 0, whose count is 0, from giving the same words
  // as the zero time.
  return {static_cast<std::uint64_t>(count),
          static_cast<std::uint64_t>(localOffset(wholeSeconds(t).whole)) ^ (1ull << 63)};
}

bool LocalOffsetMemo::dateText(std::int64_t day, char* text) {
  if (day != day_) {
    if (!putDate(date_, day)) return false;
    // Set only once date_ is written, so a refused year leaves the kept day and its date matching.
    day_ = day;
  }
  std::memcpy(text, date_, sizeof date_);
  return true;
}

namespace {

// The text of a time whose year has more than four digits, which only a far-reaching clock can hold: the
// date goes before the rest, which stands at text + 10.
[[gnu::cold]] std::size_t putWideYear(char* text, std::int64_t day, std::size_t size) {
  using namespace std::chrono;
  year_month_day ymd{sys_days(days(day))};
  std::string date = fmt::format("{:04d}-", static_cast<int>(ymd.year()));
  // The rest is copied out before the buffer is overwritten, since a longer date moves it:
  // "12024-01-02" takes 11 bytes, not 10.
  std::string whole =
      date + fmt::format("{:02d}-{:02d}", static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day())) +
      std::string(text + 10, size - 10);
  const std::size_t n = std::min(whole.size(), kTimeTextMost);
  std::memcpy(text, whole.data(), n);
  return n;
}

// The text of t at its local offset, or in UTC, at text.
std::size_t putTimeAt(const Time& t, bool utc, char* text) {
  if (t.isZero()) {
    std::memcpy(text, kZeroText.data(), kZeroText.size());
    return kZeroText.size();
  }
  using namespace std::chrono;
  const auto [whole, rest] = wholeSeconds(t);
  const seconds secs(whole);
  const auto nanos = duration_cast<nanoseconds>(TimeTick(rest)).count();
  const long offset = utc ? 0 : localOffset(secs.count());
  const auto local = sys_seconds(secs) + seconds(offset);
  // floor goes to the earlier day, so second stays within 0 to 86399 before the epoch too: second
  // -1 at offset 0 is day -1, second 86399, or 1969-12-31T23:59:59Z.
  const std::int64_t day = floor<days>(local).time_since_epoch().count();
  const std::int64_t second = (local - floor<days>(local)).count();
  // Written by hand, two digits at a step: the stores write hundreds of thousands of times per save, and
  // a save's memo keeps the last day's date.
  const bool dated = offsetMemo ? offsetMemo->dateText(day, text) : putDate(text, day);
  // The date owns the first ten bytes. When dated is false they are still unwritten here, and
  // putWideYear fills them at the end.
  std::size_t n = 10;
  text[n++] = 'T';
  put2(text, n, second / 3600), text[n++] = ':';
  put2(text, n, second / 60 % 60), text[n++] = ':';
  put2(text, n, second % 60);
  if (nanos != 0) {
    // Nine digits, then the trailing zeros dropped (nanos is not 0, so a digit stays).
    text[n++] = '.';
    text[n++] = static_cast<char>('0' + nanos / 100000000);
    // 120000000 writes '1', then 20, 00, 00, 00, and the trimming leaves ".12".
    long long rest = nanos % 100000000;
    put2(text, n, rest / 1000000), put2(text, n, rest / 10000), put2(text, n, rest / 100), put2(text, n, rest);
    while (text[n - 1] == '0') --n;
  }
  if (offset == 0) {
    text[n++] = 'Z';
  } else {
    text[n++] = offset < 0 ? '-' : '+';
    // The sign is already written and put2 takes no negative value: -12600 gives "-03:30".
    long a = offset < 0 ? -offset : offset;
    put2(text, n, a / 3600), text[n++] = ':';
    put2(text, n, (a % 3600) / 60);
  }
  return dated ? n : putWideYear(text, day, n);
}

}  // namespace

std::size_t putTimeText(const Time& t, char* text) { return putTimeAt(t, false, text); }
std::size_t putTimeTextUtc(const Time& t, char* text) { return putTimeAt(t, true, text); }

// The bytes live inside the returned object, so a view of it is good only as long as that object.
TimeText timeText(const Time& t) {
  TimeText out;
  out.size = putTimeAt(t, false, out.bytes);
  return out;
}

TimeText timeTextUtc(const Time& t) {
  TimeText out;
  out.size = putTimeAt(t, true, out.bytes);
  return out;
}

Result<Time> parseTime(std::string_view s) {
  // The message quotes at most 64 bytes of the input, however long it is.
  auto bad = [&] { return fail("not an RFC 3339 time: " + std::string(s.substr(0, 64))); };
  int y, mo, d, h, mi, se;
  // The shortest form is 19 characters and a "Z"; with the length tested first, the fixed
  // positions below can be read.
  if (s.size() < 20 || !digits(s, 0, 4, y) || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
      !digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't') || !digits(s, 11, 2, h) || s[13] != ':' ||
      !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, se))
    return bad();
  std::size_t at = 19;
  std::int64_t nanos = 0;
  if (at < s.size() && s[at] == '.') {
    ++at;
    int n = 0;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
      // Digits past the ninth are read but dropped, not rounded.
      if (n < 9) nanos = nanos * 10 + (s[at] - '0');
      ++n;
      ++at;
    }
    if (n == 0) return bad();
    // Scales a short fraction to nanoseconds: ".5" is 5 with n = 1, and eight steps make it
    // 500000000.
    for (int i = n; i < 9; ++i) nanos *= 10;
  }
  long offset = 0;
  if (at < s.size() && (s[at] == 'Z' || s[at] == 'z')) {
    ++at;
  } else if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
    int oh, om;
    if (!digits(s, at + 1, 2, oh) || at + 3 >= s.size() || s[at + 3] != ':' || !digits(s, at + 4, 2, om)) return bad();
    offset = (oh * 3600L + om * 60L) * (s[at] == '-' ? -1 : 1);
    at += 6;
  } else {
    return bad();
  }
  if (at != s.size()) return bad();
  using namespace std::chrono;
  year_month_day ymd{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
  // ok() refuses days such as 30 February. Second 60 is let through for leap seconds and counts as
  // the first second of the next minute.
  if (!ymd.ok() || h > 23 || mi > 59 || se > 60) return bad();
  // The text gives local time, so the offset is taken off: 12:00+02:00 is 10:00 in UTC.
  std::int64_t secs = sys_days(ymd).time_since_epoch().count() * 86400LL + h * 3600LL + mi * 60LL + se - offset;
  // The system clock counts nanoseconds in 64 bits: about the years 1678 to 2262.
  constexpr std::int64_t limit = 9'000'000'000LL;
  // Out of range is a success with the zero time, not an Error, so callers that care must test
  // isZero.
  if (secs < -limit || secs > limit) return Time{};
  return Time(SystemTime(duration_cast<SystemTime::duration>(seconds(secs) + nanoseconds(nanos))));
}

bool readJsonText(std::string_view text, Time& t) {
  auto parsed = parseTime(text);
  if (!parsed) return false;
  // Reached only after a successful parse, so a failed read leaves t as it was.
  t = *parsed;
  return true;
}

void to_json(Json& j, const Time& t) { j = formatTime(t); }
void to_json(Json& j, const UtcTime& t) { j = std::string(std::string_view(timeTextUtc(t))); }

void from_json(const Json& j, Time& t) {
  if (j.is_null()) {
    // null reads as the zero time, though to_json writes that time as text.
    t = Time{};
    return;
  }
  if (!j.is_string()) throw std::invalid_argument("time is not a text");
  auto parsed = parseTime(j.get_ref<const std::string&>());
  if (!parsed) throw std::invalid_argument(parsed.error().message);
  t = *parsed;
}

// The cast picks the Time overload; without it this would call itself without end.
bool readJsonText(std::string_view text, UtcTime& t) { return readJsonText(text, static_cast<Time&>(t)); }

void from_json(const Json& j, UtcTime& t) { from_json(j, static_cast<Time&>(t)); }

}  // namespace corvane
