#include "program/base/timestamp.h"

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

TEST(Timestamp, ParsesOffsetsAndFractions) {
  struct Case {
    const char* text;
    long long unixNanos;
  } cases[] = {
      {"2026-03-07T09:05:00Z", 1772874300LL * 1'000'000'000},
      {"2026-03-07T10:05:00+01:00", 1772874300LL * 1'000'000'000},
      {"2026-03-07T04:05:00.25-05:00", 1772874300LL * 1'000'000'000 + 250'000'000},
      {"2026-03-07T09:05:00.123456789Z", 1772874300LL * 1'000'000'000 + 123'456'789},
  };
  for (const auto& c : cases) {
    auto t = parseTime(c.text);
    ASSERT_TRUE(t) << c.text;
    EXPECT_EQ(duration_cast<nanoseconds>(t->at().time_since_epoch()).count(), c.unixNanos) << c.text;
  }
  for (const char* bad : {"", "2026-03-07", "2026-03-07T09:05:00", "2026-13-07T09:05:00Z", "2026-03-07T09:05:00.Z",
                          "2026-03-07T09:05:00Zjunk", "yesterday"})
    EXPECT_FALSE(parseTime(bad)) << bad;
}

TEST(Timestamp, FormatRoundTripsAndDropsTrailingZeros) {
  SystemTime t = SystemTime(seconds(1772874300) + milliseconds(120));
  std::string text = formatTime(Time(t));
  EXPECT_NE(text.find(".12"), std::string::npos) << text;
  EXPECT_EQ(text.find(".120"), std::string::npos) << text;
  auto back = parseTime(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->at(), t);
  EXPECT_EQ(formatTime(Time(SystemTime(seconds(1772874300)))).find('.'), std::string::npos);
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
