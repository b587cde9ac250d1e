#pragma once
// Points in time as every file and reply of the program writes them: RFC 3339 text with the local
// offset and up to nine fractional digits (trailing zeros dropped). The zero time (unset) is a value of
// its own, written "0001-01-01T00:00:00Z", because the clock's range does not reach year 1.
#include <array>
#include <compare>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "program/base/clock.h"
#include "program/base/jsonfields.h"

namespace corvane {

// Eight bytes: stores keep several times per record and one per conversation line. The zero time is
// the least tick count; a reading of exactly that count is kept one tick later, so it stays a set time.
class Time {
 public:
  constexpr Time() = default;  // the zero time
  Time(SystemTime at) : ticks_(at.time_since_epoch().count() == kZero ? kZero + 1 : at.time_since_epoch().count()) {}

  bool isZero() const { return ticks_ == kZero; }
  // The clock reading; the epoch for the zero time (callers test isZero first where it matters).
  SystemTime at() const { return isZero() ? SystemTime{} : SystemTime(SystemTime::duration(ticks_)); }

  // The zero time sorts before every other time.
  friend bool operator==(const Time& a, const Time& b) = default;
  friend std::strong_ordering operator<=>(const Time& a, const Time& b) = default;

 private:
  static constexpr SystemTime::rep kZero = std::numeric_limits<SystemTime::rep>::min();
  SystemTime::rep ticks_ = kZero;
};
static_assert(sizeof(Time) == 8);

// The time now on the injected clock.
inline Time timeNow() { return Time(clock().now()); }

// RFC 3339 text with the local offset ("Z" when it is 0); the zero time as "0001-01-01T00:00:00Z".
std::string formatTime(const Time& t);

// formatTime's text without an allocation, for writers of many times.
inline constexpr std::size_t kTimeTextMost = 48;
struct TimeText {
  char bytes[kTimeTextMost];
  std::size_t size = 0;
  operator std::string_view() const { return {bytes, size}; }
};
TimeText timeText(const Time& t);
// formatTime's text written at text, which has room for kTimeTextMost bytes; how many it wrote. For writers
// that put it straight where it goes.
std::size_t putTimeText(const Time& t, char* text);

// While one lives on a thread, the times formatted there take the local offset from a memo of quarter
// hours instead of asking the system for each one: a store's save formats hundreds of thousands of times,
// most of them close together. A quarter hour is looked up at its first and last second (no zone changes its
// offset twice within one); one with a change inside is asked second by second. A zone changed meanwhile
// is seen by the next memo.
class LocalOffsetMemo {
 public:
  LocalOffsetMemo();
  ~LocalOffsetMemo();
  LocalOffsetMemo(const LocalOffsetMemo&) = delete;
  LocalOffsetMemo& operator=(const LocalOffsetMemo&) = delete;

  // The offset from UTC of local time at the given second since the epoch, in seconds east.
  long offsetAt(std::int64_t second);
  // Writes "YYYY-MM-DD" of the day that many days after the epoch at text, kept from the call before when
  // it asked for the same day (a save's times fall on a few days); false, and nothing written, for a year
  // beyond four digits.
  bool dateText(std::int64_t day, char* text);

 private:
  struct Slot {
    std::int64_t quarter = std::numeric_limits<std::int64_t>::min();  // the quarter hour's first second
    long offset = 0;
    bool changes = false;  // the offset changes within the quarter
  };
  Slot slots_[64];
  std::int64_t day_ = std::numeric_limits<std::int64_t>::min();  // the day whose date date_ holds
  char date_[10] = {};
  LocalOffsetMemo* outer_;  // the memo this one hides, back in use when this one goes
};

// Reads RFC 3339 text with any offset and up to nine fractional digits ("T" or "t" between date and
// time). Times outside the clock's range read as the zero time. An Error for text that is not such a
// date-time.
Result<Time> parseTime(std::string_view text);

// A time as the field tables write and read it, without a JSON value in between (see jsonstream.h);
// readJsonText is false for text that is not a date-time.
inline TimeText jsonText(const Time& t) { return timeText(t); }
bool readJsonText(std::string_view text, Time& t);
// Its text needs no escape: the field tables write it in place.
inline std::size_t putJsonText(const Time& t, char* text) { return putTimeText(t, text); }
constexpr std::size_t jsonTextMost(const Time&) { return kTimeTextMost; }
// What its text is made from: the count, and the local offset it is written with (through the thread's
// memo, as the text), for a fingerprint that need not format it (jsonfingerprint.h).
std::array<std::uint64_t, 2> jsonTextWords(const Time& t);

void to_json(Json& j, const Time& t);
// Throws on text that does not parse, which the field tables report as a type error.
void from_json(const Json& j, Time& t);

}  // namespace corvane
