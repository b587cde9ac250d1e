#pragma once
// Game time (the game's date and time of day as one UTC date-time), the time phrases people use to make
// plans in it ("tomorrow at 9", "in half an hour"), the short text of a planned time, and whether a reply
// sounds like turning an invitation down.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::npcs {

// A game date-time in UTC. Microseconds keep any year the game may report within range; relative
// phrases ("in 1.5 hours") may add fractions of a minute.
using GameTime = std::chrono::sys_time<std::chrono::microseconds>;

// A game time and whether it counts: gameNowT's reading, or a parsed phrase that lies far enough ahead.
// The zero time (GameTime{}) stands for "nothing".
struct GameWhen {
  GameTime Time{};
  bool Ok = false;
};

// The game clock of one snapshot: hour 0-23, minute, day of the month, month from 0, year.
struct GameClockReading {
  int Hour = 0;
  int Minute = 0;
  int Day = 0;
  int Month = 0;
  int Year = 0;
};

// Turns successive clock readings into game times. Without a usable game date the date is synthetic,
// from 1 January 2026, and moves to the next day whenever the clock's time of day goes back (midnight,
// or the game skipping time), so a synthetic game time never goes backwards. Thread-safe.
class GameCalendar {
 public:
  GameTime read(const GameClockReading& clock);
  // The game time of the current snapshot's clock: not ok (zero time) before the first snapshot. Lock
  // order: the calendar's lock, then the game lock.
  GameWhen readWorld();

 private:
  GameTime readLocked(const GameClockReading& clock);

  std::mutex mutex_;            // guards lastMinute_ and dayOffset_
  int lastMinute_ = -1;         // hour * 60 + minute of the last reading; -1 before the first
  std::int64_t dayOffset_ = 0;  // synthetic days since 1 January 2026
};

// The game time of a clock reading on the process's calendar (the one gameNowT uses).
GameTime gameTimeOf(const GameClockReading& clock);

// The game time now, from the clock of the current snapshot: not ok (zero time) before the first one.
// Each call advances the calendar. Any thread.
GameWhen gameNowT();

// Parses a time phrase against now. Ok when the time lies at least 10 minutes after now (or a rule
// accepts it as it is); the zero time when nothing was recognised.
GameWhen parseWhen(std::string_view phrase, GameTime now);

// The roll-forward of t against now: when t is not after now, a week on (weekly), nothing (strict) or a
// day on. Ok when the result lies at least 10 minutes after now.
GameWhen nextAfterW(GameTime t, GameTime now, bool strict, bool weekly);

// The weekday (0 Sunday .. 6 Saturday) a lower-cased text names: full names anywhere, abbreviations
// ("tue", "thurs") as whole words.
std::optional<int> findWeekday(std::string_view text);

// The short phrase of a planned time: "at 9:05 PM", "tomorrow at 9:05 PM", "Friday at 9:05 PM", further
// on "next Friday at ..." or "on January 12 at ...". Against gameNowT, or against a given now.
std::string whenText(GameTime t);
std::string whenText(GameTime t, GameWhen now);

// The time of day as "9:05 PM".
std::string clockOf(GameTime t);

// Whether a reply sounds like turning an invitation down ("nah", "maybe later", "rain check").
bool soundsLikeDecline(std::string_view text);

}  // namespace corvane::npcs
