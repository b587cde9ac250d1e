#include "program/npcs/gameclock.h"

#include "program/link/snapshot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "program/base/program.h"
#include "tests/support/snapshot_builder.h"

#include <cstdio>
#include <string>

namespace corvane::npcs {
namespace {

using namespace std::chrono;
using corvane::test::SnapshotLine;

GameTime at(int y, unsigned mo, unsigned d, int h, int mi) {
  return GameTime(sys_days(year(y) / mo / d)) + hours(h) + minutes(mi);
}

// Readable failures: "2026-01-06 14:00:00.000000".
std::string show(GameTime t) {
  auto day = floor<days>(t);
  year_month_day date(day);
  hh_mm_ss<microseconds> time(t - day);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u %02ld:%02ld:%02ld.%06ld", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                static_cast<long>(time.seconds().count()), static_cast<long>(time.subseconds().count()));
  return buffer;
}

// Tuesday 6 January 2026, 14:00.
const GameTime kNow = at(2026, 1, 6, 14, 0);

TEST(GameCalendar, GameDateWhenUsable) {
  struct Case {
    GameClockReading clock;
    GameTime want;
  } cases[] = {
      {{10, 5, 15, 6, 2030}, at(2030, 7, 15, 10, 5)},
      {{10, 5, 15, 12, 2030}, at(2030, 12, 15, 10, 5)},  // month 12 read as December
      {{10, 5, 15, 13, 2030}, at(2030, 7, 15, 10, 5)},   // anything else out of range: July
      {{10, 5, 15, -1, 2030}, at(2030, 7, 15, 10, 5)},
      {{0, 0, 31, 5, 2030}, at(2030, 7, 1, 0, 0)},  // 31 June rolls over
  };
  for (const auto& c : cases) {
    GameCalendar calendar;
    EXPECT_EQ(calendar.read(c.clock), c.want);
  }
  GameCalendar calendar;
  EXPECT_EQ(calendar.read({8, 0, 15, 6, 1900}), at(2026, 1, 1, 8, 0)) << "year 1900: synthetic";
  EXPECT_EQ(calendar.read({9, 0, 0, 6, 2030}), at(2026, 1, 1, 9, 0)) << "day 0: synthetic";
  EXPECT_EQ(calendar.read({9, 30, 15, 6, 100000}), at(2026, 1, 1, 9, 30)) << "a year no calendar holds";
}

TEST(GameCalendar, SyntheticDaysFollowTheClockRoundTheDay) {
  struct Step {
    int hour, minute;
    GameTime want;
  };
  std::vector<std::vector<Step>> runs = {
      // Midnight starts the next day: the time never runs back across it.
      {{23, 0, at(2026, 1, 1, 23, 0)},
       {0, 30, at(2026, 1, 2, 0, 30)},
       {23, 59, at(2026, 1, 2, 23, 59)},
       {0, 0, at(2026, 1, 3, 0, 0)}},
      {{23, 50, at(2026, 1, 1, 23, 50)}, {0, 10, at(2026, 1, 2, 0, 10)}},  // 20 minutes on
      {{8, 0, at(2026, 1, 1, 8, 0)}, {21, 0, at(2026, 1, 1, 21, 0)}},      // a jump ahead stays on the day
      // Changed from counting any step back as a new day: a clock set back, or a stale reading, is a
      // step of more than 12 hours and adds no day (it moved planned meetings by a day).
      {{12, 0, at(2026, 1, 1, 12, 0)}, {11, 50, at(2026, 1, 1, 11, 50)}, {12, 1, at(2026, 1, 1, 12, 1)}},
      {{23, 58, at(2026, 1, 1, 23, 58)},
       {23, 57, at(2026, 1, 1, 23, 57)},
       {0, 1, at(2026, 1, 2, 0, 1)},
       {0, 2, at(2026, 1, 2, 0, 2)}},
      {{12, 0, at(2026, 1, 1, 12, 0)}, {12, 0, at(2026, 1, 1, 12, 0)}},
      // Twelve hours on counts; a day is two such steps.
      {{6, 0, at(2026, 1, 1, 6, 0)}, {18, 0, at(2026, 1, 1, 18, 0)}, {6, 0, at(2026, 1, 2, 6, 0)}},
  };
  for (const auto& run : runs) {
    GameCalendar calendar;
    for (const auto& step : run)
      EXPECT_EQ(calendar.read({step.hour, step.minute, 0, 0, 0}), step.want) << step.hour << ":" << step.minute;
  }
}

// Many tasks asking for the game time while snapshots arrive never push the synthetic date past the
// day the clock shows: readings are taken in order under the calendar's lock.
TEST(GameNow, ConcurrentReadersAddNoDay) {
  Program program;
  std::atomic<bool> done{false};
  std::vector<std::jthread> readers;
  for (int i = 0; i < 4; ++i)
    readers.emplace_back([&] {
      while (!done) (void)gameNowT();
    });
  for (int minute = 0; minute < 600; ++minute)
    ASSERT_TRUE(acceptSnapshot(parseJsonLine(SnapshotLine().clock(minute / 60, minute % 60).line())));
  done = true;
  readers.clear();
  EXPECT_EQ(show(gameNowT().Time), show(at(2026, 1, 1, 9, 59)));
}

// Through the snapshot line as the game link hands it over; the first reading also starts the calendar.
TEST(GameNow, FollowsTheSnapshots) {
  EXPECT_FALSE(gameNowT().Ok) << "no snapshot yet";
  EXPECT_EQ(gameNowT().Time, GameTime{});
  EXPECT_EQ(whenText(at(2026, 1, 9, 21, 5)), "at 9:05 PM");
  ASSERT_TRUE(acceptSnapshot(LineJson::parse(SnapshotLine().clock(14, 0, 2, 6, 0, 2026).line())));
  auto now = gameNowT();
  EXPECT_TRUE(now.Ok);
  EXPECT_EQ(show(now.Time), show(kNow));
  EXPECT_EQ(whenText(at(2026, 1, 7, 9, 0)), "tomorrow at 9:00 AM");
  // Without a usable date: the synthetic calendar, moving on at midnight.
  ASSERT_TRUE(acceptSnapshot(LineJson::parse(SnapshotLine().clock(23, 30).line())));
  EXPECT_EQ(show(gameNowT().Time), show(at(2026, 1, 1, 23, 30)));
  ASSERT_TRUE(
      acceptSnapshot(LineJson::parse(SnapshotLine().set("clock", {{"h", 0}, {"m", 15}, {"yr", 99999999999}}).line())));
  EXPECT_EQ(show(gameNowT().Time), show(at(2026, 1, 2, 0, 15)));
}

TEST(ParseWhen, PhrasesOnTuesdayAtTwo) {
  struct Case {
    const char* phrase;
    GameTime want;
    bool ok;
  } cases[] = {
      {"in half an hour", at(2026, 1, 6, 14, 30), true},
      {"in 5 minutes", at(2026, 1, 6, 14, 5), false},
      {"in 1.5 hours", at(2026, 1, 6, 15, 30), true},
      {"in 0 minutes", at(2026, 1, 6, 14, 1), false},
      {"In A Couple Of Hours", at(2026, 1, 6, 16, 0), true},
      {"in forty-five mins", at(2026, 1, 6, 14, 45), true},
      {"in 7 minutes", at(2026, 1, 6, 14, 7), false},
      {"at 9", at(2026, 1, 6, 21, 0), true},
      {"at 9am", at(2026, 1, 7, 9, 0), true},
      {"9pm", at(2026, 1, 6, 21, 0), true},
      {"9 p.m.", at(2026, 1, 6, 21, 0), true},
      {"tomorrow at 9", at(2026, 1, 7, 9, 0), true},
      {"tomorrow at 9 tonight", at(2026, 1, 7, 21, 0), true},
      {"around 7:30", at(2026, 1, 6, 19, 30), true},
      {"by 6", at(2026, 1, 6, 18, 0), true},
      {"12am", at(2026, 1, 7, 0, 0), true},
      {"noon", at(2026, 1, 7, 12, 0), true},
      {"lunch tomorrow", at(2026, 1, 7, 12, 0), true},
      {"midnight", at(2026, 1, 7, 0, 0), true},
      {"tonight", at(2026, 1, 6, 21, 0), true},
      // Changed: "afternoon" holds "noon", which made this 12:00 tomorrow.
      {"this afternoon", at(2026, 1, 6, 15, 0), true},
      {"afternoon at noon", at(2026, 1, 7, 12, 0), true},
      {"later", at(2026, 1, 6, 16, 0), true},
      {"friday", at(2026, 1, 9, 12, 0), true},
      {"fri at 8pm", at(2026, 1, 9, 20, 0), true},
      {"next tuesday", at(2026, 1, 13, 12, 0), true},
      {"tuesday at 10am", at(2026, 1, 13, 10, 0), true},  // weekly roll-forward
      {"tomorrow morning", at(2026, 1, 7, 9, 0), true},
      {"omw, there in 20 min", at(2026, 1, 6, 14, 20), true},
      {"now at 9", at(2026, 1, 6, 21, 0), true},
      // Changed: counted from the day named, not from now (was 15:00 today).
      {"tomorrow in an hour", at(2026, 1, 7, 15, 0), true},
      // Changed: today's weekday without a time, noon past, is next week (was 12:00 today, accepted).
      {"tuesday", at(2026, 1, 13, 12, 0), true},
      // Changed: this morning has passed; no plan (was 09:00 tomorrow).
      {"this morning", GameTime{}, false},
      // Changed: a named day's evening is 21:00 of that day (was 12:00 tomorrow).
      {"tomorrow evening", at(2026, 1, 7, 21, 0), true},
      {"friday night", at(2026, 1, 9, 21, 0), true},
      {"tomorrow afternoon", at(2026, 1, 7, 15, 0), true},
      // Nothing recognised.
      {"", GameTime{}, false},
      {"   ", GameTime{}, false},
      {"omw", GameTime{}, false},
      {"right now", GameTime{}, false},
      {"at 25", GameTime{}, false},
      {"2 people at 9", GameTime{}, false},  // only the first number is considered
      {"in seven minutes", GameTime{}, false},
      {"in 2 days", GameTime{}, false},
      {"sounds good", GameTime{}, false},
  };
  for (const auto& c : cases) {
    auto got = parseWhen(c.phrase, kNow);
    EXPECT_EQ(show(got.Time), show(c.want)) << c.phrase;
    EXPECT_EQ(got.Ok, c.ok) << c.phrase;
  }
}

TEST(ParseWhen, MorningBeforeNine) {
  GameTime early = at(2026, 1, 6, 7, 0);
  EXPECT_EQ(parseWhen("this morning", early).Time, at(2026, 1, 6, 9, 0));
  EXPECT_TRUE(parseWhen("this morning", early).Ok);
  EXPECT_EQ(parseWhen("in the morning", kNow).Time, at(2026, 1, 7, 9, 0));
}

TEST(ParseWhen, HugeAndPathologicalInputs) {
  EXPECT_TRUE(parseWhen("in 99999999999999999999 hours", kNow).Ok);  // clamped, no overflow
  std::string spaces = "at" + std::string(200000, ' ') + "9";
  parseWhen(spaces, kNow);
  std::string digits = "in " + std::string(200000, '7') + " minutes";
  EXPECT_TRUE(parseWhen(digits, kNow).Ok);
  std::string mixed = "in ";
  for (int i = 0; i < 100000; ++i) mixed += "12";
  parseWhen(mixed + " h", kNow);
  EXPECT_TRUE(soundsLikeDecline("na" + std::string(300000, 'h')));
}

TEST(NextAfterW, RollForward) {
  GameTime past = at(2026, 1, 6, 13, 0);
  EXPECT_EQ(nextAfterW(past, kNow, false, true).Time, at(2026, 1, 13, 13, 0));
  EXPECT_FALSE(nextAfterW(past, kNow, true, false).Ok);
  EXPECT_EQ(nextAfterW(past, kNow, true, false).Time, GameTime{});
  EXPECT_EQ(nextAfterW(past, kNow, false, false).Time, at(2026, 1, 7, 13, 0));
  EXPECT_FALSE(nextAfterW(at(2026, 1, 6, 14, 9), kNow, false, false).Ok);
  EXPECT_TRUE(nextAfterW(at(2026, 1, 6, 14, 10), kNow, false, false).Ok);
}

TEST(FindWeekday, NamesAndAbbreviations) {
  struct Case {
    const char* text;
    std::optional<int> want;
  } cases[] = {
      {"see you saturday", 6},
      {"on wed then", 3},
      {"thurs?", 4},
      {"tues at 5", 2},
      {"monday", 1},
      {"sundays", 0},
      {"wedding", std::nullopt},
      {"mon.", 1},
      {"nothing", std::nullopt},
      {"satisfied", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(findWeekday(c.text), c.want) << c.text;
}

TEST(WhenText, ByDistanceFromNow) {
  GameWhen now{kNow, true};
  struct Case {
    GameTime t;
    const char* want;
  } cases[] = {
      {at(2026, 1, 6, 21, 5), "at 9:05 PM"},
      {at(2026, 1, 6, 0, 30), "at 12:30 AM"},
      {at(2026, 1, 7, 12, 0), "tomorrow at 12:00 PM"},
      {at(2026, 1, 9, 21, 5), "Friday at 9:05 PM"},
      {at(2026, 1, 4, 9, 0), "Sunday at 9:00 AM"},      // earlier in the past week
      {at(2026, 1, 13, 12, 0), "Tuesday at 12:00 PM"},  // less than 7 days on
      {at(2026, 1, 13, 15, 0), "next Tuesday at 3:00 PM"},
      {at(2026, 2, 1, 8, 15), "on February 1 at 8:15 AM"},
      {at(2027, 1, 6, 21, 5), "on January 6 at 9:05 PM"},  // a year on is not "today"
  };
  for (const auto& c : cases) EXPECT_EQ(whenText(c.t, now), c.want) << c.want;
  EXPECT_EQ(whenText(at(2026, 1, 9, 21, 5), GameWhen{}), "at 9:05 PM");
}

TEST(SoundsLikeDecline, Table) {
  struct Case {
    const char* text;
    bool want;
  } cases[] = {
      {"Nah, not tonight", true},
      {"NAHHH", true},
      {"Maybe later?", true},
      {"rain check?", true},
      {"Raincheck", true},
      {"I can't, I'm working", true},
      {"I can\u2019t make it", true},
      {"I'll pass", true},
      {"sure, see you there", false},
      // Changed: eagerness is no decline.
      {"I can't wait to see you", false},
      {"Can\u2019t wait!", false},
      {"I won't be late", false},
      {"I can't wait, but I can't come either", true},
      {"won't say no to that", false},
  };
  for (const auto& c : cases) EXPECT_EQ(soundsLikeDecline(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace corvane::npcs
