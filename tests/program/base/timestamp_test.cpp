#include "program/base/timestamp.h"

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "program/base/utctime.h"

namespace corvane {
namespace {

using namespace std::chrono;

TEST(Timestamp, ZeroTime) {
  EXPECT_EQ(formatTime(Time{}), "0001-01-01T00:00:00Z");
  auto z = parseTime("0001-01-01T00:00:00Z");
  ASSERT_TRUE(z);
  EXPECT_TRUE(z->isZero());
  EXPECT_LT(Time{}, Time(SystemTime(seconds(-5))));
}

// Every clock reading is a set time, ordered as the readings are, the extremes and the epoch too.
TEST(Timestamp, EveryReadingIsASetTimeInTheReadingsOrder) {
  const SystemTime readings[] = {
      SystemTime::min(),          SystemTime::min() + SystemTime::duration(1), SystemTime(seconds(-5)), SystemTime{},
      SystemTime(nanoseconds(1)), SystemTime(seconds(1'800'000'000)),          SystemTime::max()};
  for (std::size_t i = 0; i < std::size(readings); ++i) {
    Time t(readings[i]);
    EXPECT_FALSE(t.isZero()) << i;
    EXPECT_LT(Time{}, t) << i;
    if (i > 0) {
      EXPECT_EQ(t.at(), readings[i]) << i;
    }
    if (i > 1) {
      EXPECT_LT(Time(readings[i - 1]), t) << i;
    }
  }
  // The least reading is kept one tick later, so that it stays a set time.
  EXPECT_EQ(Time(readings[0]), Time(readings[1]));
  EXPECT_EQ(Time(SystemTime{}), Time(SystemTime{}));
  EXPECT_NE(Time(SystemTime{}), Time{});
  EXPECT_EQ(Time{}.at(), SystemTime{});
}

TEST(Timestamp, ParsesOffsetsAndFractions) {
  struct Case {
    const char* text;
    long long unixNanos;
  } cases[] = {
      {"2026-03-07T09:05:00Z", 1772874300LL * 1'000'000'000},
      {"2026-03-07T10:05:00+01:00", 1772874300LL * 1'000'000'000},
      {"2026-03-07T04:05:00.25-05:00", 1772874300LL * 1'000'000'000 + 250'000'000},
      {"2026-03-07T09:05:00.123456789Z", 1772874300LL * 1'000'000'000 + 123'456'789},
      {"2026-12-17T18:34:19.5z", 1797532459500000000LL},
      {"2026-12-17t19:34:19.000000001+01:00", 1797532459000000001LL},
      {"2026-12-17T13:04:19.25-05:30", 1797532459250000000LL},
      {"2026-12-17T18:34:19+01:30", 1797527059000000000LL},
      {"2026-12-17T18:34:19.1234567891Z", 1797532459123456789LL},  // digits past the ninth are dropped
  };
  for (const auto& c : cases) {
    auto t = parseTime(c.text);
    ASSERT_TRUE(t) << c.text;
    EXPECT_EQ(duration_cast<nanoseconds>(t->at().time_since_epoch()).count(), c.unixNanos) << c.text;
    EXPECT_EQ(parseTime(formatTime(*t)), *t) << c.text;
  }
  for (const char* bad : {"", "2026-03-07", "2026-03-07T09:05:00", "2026-13-07T09:05:00Z", "2026-02-30T00:00:00Z",
                          "2026-03-07T09:05:00.Z", "2026-03-07T09:05:00Zjunk", "2026-12-17 18:34:19Z",
                          "2026-12-17T18:34:19+0100", "2026-12-17T24:00:00Z", "yesterday"})
    EXPECT_FALSE(parseTime(bad)) << bad;
  // Beyond what the clock holds: the zero time, as "0001-01-01T00:00:00Z" itself.
  for (const char* far : {"1500-06-01T00:00:00Z", "2500-01-01T00:00:00+02:00"}) {
    auto t = parseTime(far);
    ASSERT_TRUE(t) << far;
    EXPECT_TRUE(t->isZero()) << far;
  }
}

TEST(Timestamp, FormatRoundTripsAndDropsTrailingZeros) {
  struct Case {
    nanoseconds past;      // after a whole second
    const char* fraction;  // as written, "" for none
  } cases[] = {
      {milliseconds(120), ".12"},
      {microseconds(123450), ".12345"},
      {nanoseconds(1), ".000000001"},
      {nanoseconds(0), ""},
  };
  for (const auto& c : cases) {
    SystemTime t = SystemTime(duration_cast<SystemTime::duration>(seconds(1772874300) + c.past));
    std::string text = formatTime(Time(t));
    ASSERT_GE(text.size(), 20u) << text;
    std::string_view afterSeconds = std::string_view(text).substr(19);
    EXPECT_EQ(afterSeconds.substr(0, afterSeconds.find_first_of("Z+-")), c.fraction) << text;
    auto back = parseTime(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(back->at(), t) << text;
  }
}

// The local offset as files show it, in zones with whole and half hours either side of UTC.
TEST(Timestamp, WritesTheLocalOffset) {
  const char* saved = std::getenv("TZ");
  std::string previous = saved ? saved : "";
  struct Case {
    const char* zone;  // POSIX form: no zone database needed
    const char* text;
  } cases[] = {
      {"UTC0", "2026-03-07T09:05:00.25Z"},
      {"IST-5:30", "2026-03-07T14:35:00.25+05:30"},
      {"NST3:30", "2026-03-07T05:35:00.25-03:30"},
      {"EST5", "2026-03-07T04:05:00.25-05:00"},
  };
  for (const auto& c : cases) {
    ::setenv("TZ", c.zone, 1);
    ::tzset();
    EXPECT_EQ(formatTime(Time(SystemTime(seconds(1772874300) + milliseconds(250)))), c.text) << c.zone;
    EXPECT_EQ(formatTime(Time{}), "0001-01-01T00:00:00Z") << c.zone;
  }
  if (saved) ::setenv("TZ", previous.c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
}

// The text of a time from the system's own broken-down time, the slow way, to hold the writer's against.
std::string systemText(SystemTime at, bool utc) {
  // Whole seconds and the rest from the clock's own count: a whole second near the clock's ends does not
  // fit the clock's unit again.
  using Tick = SystemTime::duration;
  const Tick::rep perSecond = duration_cast<Tick>(seconds(1)).count();
  Tick::rep whole = at.time_since_epoch().count() / perSecond, rest = at.time_since_epoch().count() % perSecond;
  if (rest < 0) rest += perSecond, --whole;
  const auto nanos = duration_cast<nanoseconds>(Tick(rest)).count();
  const std::time_t t = static_cast<std::time_t>(whole);
  std::tm tm{};
  if (utc ? !::gmtime_r(&t, &tm) : !::localtime_r(&t, &tm)) return "no such time";
  std::string text = fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", tm.tm_year + 1900, tm.tm_mon + 1,
                                 tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  if (nanos != 0) {
    std::string fraction = fmt::format(".{:09d}", nanos);
    while (fraction.back() == '0') fraction.pop_back();
    text += fraction;
  }
  const long offset = utc ? 0 : tm.tm_gmtoff, size = offset < 0 ? -offset : offset;
  if (offset == 0) return text + "Z";
  return text + fmt::format("{}{:02d}:{:02d}", offset < 0 ? '-' : '+', size / 3600, size % 3600 / 60);
}

// Times through days on which clocks change, on either side of midnight and of the epoch, in zones whose
// clocks change on the hour, at an odd minute, across midnight, or never, at whole, half and three-quarter
// hours: written with and without a save's memo (which keeps the last day's date and the offsets of quarter
// hours), in order and out of it, they are the system's own text.
TEST(Timestamp, TimesWithTheSaveMemoAreTheSystemsText) {
  const char* saved = std::getenv("TZ");
  const std::string previous = saved ? saved : "";
  std::vector<SystemTime> times = {SystemTime::min() + SystemTime::duration(1), SystemTime::max()};
  for (auto day :
       {sys_days(year(2026) / March / 8), sys_days(year(2026) / March / 29), sys_days(year(2026) / April / 5),
        sys_days(year(2026) / October / 4), sys_days(year(2026) / October / 25), sys_days(year(2026) / November / 1),
        sys_days(year(1969) / December / 31), sys_days(year(2000) / February / 29),
        sys_days(year(2026) / December / 31)})
    for (int minute = -180; minute < 27 * 60; minute += 7)
      for (int second : {-1, 0, 1})
        for (auto fraction : {nanoseconds(0), nanoseconds(1), nanoseconds(250'000'000), nanoseconds(999'999'999)})
          times.push_back(SystemTime(day + minutes(minute) + seconds(second) + fraction));
  // Out of order: a stride through the list that visits each time once.
  std::vector<SystemTime> shuffled;
  for (std::size_t i = 0, at = 0; i < times.size(); ++i, at = (at + 7919) % times.size()) shuffled.push_back(times[at]);
  for (const char* zone : {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "XST-1XDT,M3.5.0/2:07,M10.5.0/3:07",
                           "AEST-10AEDT,M10.1.0,M4.1.0/3", "EST5EDT,M3.2.0,M11.1.0", "NPT-5:45", "NST3:30"}) {
    SCOPED_TRACE(zone);
    ::setenv("TZ", zone, 1);
    ::tzset();
    for (const auto* list : {&times, &shuffled}) {
      LocalOffsetMemo memo;
      for (SystemTime at : *list) {
        const Time t(at);
        const std::string local = systemText(at, false), utc = systemText(at, true);
        ASSERT_EQ(std::string_view(timeText(t)), local);
        ASSERT_EQ(std::string_view(timeTextUtc(t)), utc);
        char text[kTimeTextMost];
        ASSERT_EQ(std::string_view(text, putTimeText(t, text)), local);
      }
    }
    for (SystemTime at : times) ASSERT_EQ(std::string_view(timeText(Time(at))), systemText(at, false));
  }
  if (saved) ::setenv("TZ", previous.c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
}

TEST(Timestamp, JsonBothWays) {
  Json j = Time(SystemTime(seconds(1772874300)));
  Time back = j.get<Time>();
  EXPECT_EQ(back, Time(SystemTime(seconds(1772874300))));
  EXPECT_THROW(Json(5).get<Time>(), std::exception);
  EXPECT_TRUE(Json(nullptr).get<Time>().isZero());
}

}  // namespace
}  // namespace corvane
