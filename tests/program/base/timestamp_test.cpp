#include "program/base/timestamp.h"

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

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
  const SystemTime readings[] = {SystemTime::min(), SystemTime::min() + SystemTime::duration(1),
                                 SystemTime(seconds(-5)), SystemTime{}, SystemTime(nanoseconds(1)),
                                 SystemTime(seconds(1'800'000'000)), SystemTime::max()};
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
    nanoseconds past;  // after a whole second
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

TEST(Timestamp, JsonBothWays) {
  Json j = Time(SystemTime(seconds(1772874300)));
  Time back = j.get<Time>();
  EXPECT_EQ(back, Time(SystemTime(seconds(1772874300))));
  EXPECT_THROW(Json(5).get<Time>(), std::exception);
  EXPECT_TRUE(Json(nullptr).get<Time>().isZero());
}

}  // namespace
}  // namespace corvane
