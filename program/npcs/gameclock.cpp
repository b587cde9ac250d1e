#include "program/npcs/gameclock.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "common/unicode_lower.h"
#include "program/link/snapshot.h"
#include "program/base/program.h"
#include "program/base/regex.h"
#include "program/base/text.h"

namespace corvane::npcs {

using namespace std::chrono;
using std::chrono::days;

namespace {

constexpr std::array<std::string_view, 7> kWeekdayNames = {"sunday",   "monday", "tuesday", "wednesday",
                                                           "thursday", "friday", "saturday"};

constexpr std::pair<std::string_view, int> kWeekdayAbbreviations[] = {
    {"sun", 0}, {"mon", 1},  {"tue", 2},   {"tues", 2}, {"wed", 3},
    {"thu", 4}, {"thur", 4}, {"thurs", 4}, {"fri", 5},  {"sat", 6},
};

constexpr std::pair<std::string_view, double> kHourWords[] = {
    {"a", 1},     {"an", 1},       {"one", 1},     {"half an", 0.5}, {"a couple", 2},    {"a couple of", 2},
    {"a few", 3}, {"two", 2},      {"three", 3},   {"four", 4},      {"five", 5},        {"six", 6},
    {"ten", 10},  {"fifteen", 15}, {"twenty", 20}, {"thirty", 30},   {"forty-five", 45}, {"forty five", 45},
};

// A relative phrase further ahead than this is clamped, so that no sum of times overflows.
constexpr double kMaxRelativeUnits = 1'000'000;

// The four expressions, compiled once. The texts are lower-cased before matching.
const Regex& relativeExpression() {
  static const Regex re(
      R"((?i)\bin\s+(an?|one|half an|a couple(?: of)?|a few|\d+(?:\.\d+)?|two|three|four|five|six|ten|fifteen|twenty|thirty|forty[- ]five)\s*(min(?:ute)?s?|hours?|hrs?|h)\b)");
  return re;
}
const Regex& clockExpression() {
  static const Regex re(R"((?i)\b(?:at|around|by|@)?\s*(\d{1,2})(?::(\d{2}))?\s*(a\.?m\.?|p\.?m\.?)?(?:\s|$|[,.!?]))");
  return re;
}
const Regex& immediateExpression() {
  static const Regex re(
      R"((?i)\b(now|right now|asap|right away|on my way|omw|be there in a sec|coming now|leaving now)\b)");
  return re;
}
const Regex& declineExpression() {
  static const Regex re(
      R"((?i)\b(can'?t|cannot|can not|won'?t|wont|no can do|not (?:today|tonight|right now|gonna|able to|interested|in the mood)|i'?m busy|too busy|maybe (?:later|another time|some other time|next time)|not sure i can|rain ?check|not happening|nah+\b|not this time|i'?ll pass|ill pass|don'?t think i can|dont think i can|another time|some other day|not feeling it|hard pass|i don'?t want to|i dont want to)\b)");
  return re;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The phrase as the rules read it: trimmed, lower-cased, typographic apostrophes made plain.
std::string normalise(std::string_view phrase) {
  const std::string lower = lowerText(trimSpace(phrase));
  constexpr std::string_view kApostrophe = "\u2019";
  std::string text;
  text.reserve(lower.size());
  for (std::size_t i = 0; i < lower.size(); ++i) {
    if (std::string_view(lower).substr(i, kApostrophe.size()) == kApostrophe) {
      text += '\'';
      i += kApostrophe.size() - 1;
    } else {
      text += lower[i];
    }
  }
  return text;
}

bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

int weekdayOf(GameTime t) { return static_cast<int>(weekday(floor<days>(t)).c_encoding()); }

GameTime atTime(GameTime base, int hour, int minute) {
  return GameTime(floor<days>(base)) + hours(hour) + minutes(minute);
}

bool tenMinutesAhead(GameTime t, GameTime now) { return t >= now + minutes(10); }

double hourWordValue(std::string_view word) {
  word = trimSpace(word);
  for (const auto& [text, value] : kHourWords)
    if (text == word) return value;
  return 0;
}

// The program's calendar (a part).
GameCalendar& programCalendar() { return part<GameCalendar>(); }

}  // namespace

GameTime GameCalendar::read(const GameClockReading& clock) {
  std::lock_guard lock(mutex_);
  return readLocked(clock);
}

GameWhen GameCalendar::readWorld() {
  // The snapshot is taken under the clock lock, so that two tasks never hand the calendar their
  // readings in the wrong order (a stale reading would look like the clock going back).
  std::lock_guard lock(mutex_);
  SnapshotPtr world = currentWorld();
  if (!world) return {};
  // The game's values are 64-bit; anything beyond int counts as out of range like any other bad value.
  auto narrow = [](std::int64_t v) {
    return static_cast<int>(
        std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  };
  const GameClock& c = world->Clock;
  return {readLocked({narrow(c.H), narrow(c.M), narrow(c.Day), narrow(c.Mon), narrow(c.Yr)}), true};
}

GameTime GameCalendar::readLocked(const GameClockReading& clock) {
  int hour = std::clamp(clock.Hour, 0, 23);
  int minute = std::clamp(clock.Minute, 0, 59);
  int minuteOfDay = hour * 60 + minute;
  // The clock moves forward by the step from the last reading, counted round the day; a step of more
  // than 12 hours is the clock set back or jumping far ahead, which counts for nothing. A counted step
  // that passes midnight starts the next synthetic day.
  if (lastMinute_ >= 0) {
    int step = (minuteOfDay - lastMinute_ + 1440) % 1440;
    if (step <= 720 && lastMinute_ + step >= 1440) ++dayOffset_;
  }
  lastMinute_ = minuteOfDay;
  std::int64_t dayOffset = dayOffset_;
  // The game's own date when it gives a usable one (years and days the calendar can hold).
  if (clock.Year > 1900 && clock.Year <= 9999 && clock.Day > 0 && clock.Day <= 31) {
    int month = clock.Month;
    if (month < 0 || month > 11) month = month == 12 ? 11 : 6;
    // Like a calendar that rolls over: 31 June is 1 July.
    sys_days date = sys_days(year(clock.Year) / (month + 1) / 1) + days(clock.Day - 1);
    return GameTime(date) + hours(hour) + minutes(minute);
  }
  sys_days date = sys_days(year(2026) / January / 1) + days(dayOffset);
  return GameTime(date) + hours(hour) + minutes(minute);
}

GameTime gameTimeOf(const GameClockReading& clock) { return programCalendar().read(clock); }

GameWhen gameNowT() { return programCalendar().readWorld(); }

GameWhen nextAfterW(GameTime t, GameTime now, bool strict, bool weekly) {
  if (t <= now) {
    if (weekly) t += days(7);
    else if (strict) return {};
    else t += days(1);
  }
  return {t, tenMinutesAhead(t, now)};
}

std::optional<int> findWeekday(std::string_view text) {
  for (int d = 0; d < 7; ++d)
    if (contains(text, kWeekdayNames[d])) return d;
  auto wordByte = [](char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  for (const auto& [abbreviation, day] : kWeekdayAbbreviations) {
    for (std::size_t at = text.find(abbreviation); at != std::string_view::npos; at = text.find(abbreviation, at + 1)) {
      std::size_t end = at + abbreviation.size();
      if ((at == 0 || !wordByte(text[at - 1])) && (end == text.size() || !wordByte(text[end]))) return day;
    }
  }
  return std::nullopt;
}

GameWhen parseWhen(std::string_view phrase, GameTime now) {
  const std::string text = normalise(phrase);
  if (text.empty()) return {};
  auto has = [&text](std::string_view word) { return contains(text, word); };

  const auto relative = relativeExpression().search(text);
  const bool relativeFound = relative.has_value();
  if (immediateExpression().find(text) && !has(" at ") && !relativeFound) return {};

  // The day the phrase names.
  const bool tomorrow = has("tomorrow") || has("tmrw") || has("tmr");
  bool weekly = false;
  GameTime base = now;
  if (tomorrow) {
    base = now + days(1);
  } else if (auto day = findWeekday(text)) {
    weekly = true;
    int ahead = (*day - weekdayOf(now) + 7) % 7;
    if (ahead == 0 && has("next " + std::string(kWeekdayNames[*day]))) ahead = 7;
    base = now + days(ahead);
  }
  const bool dayNamed = tomorrow || weekly;

  if (relativeFound) {
    std::string amount = relative->str(1);
    double n = 0;
    auto [end, error] = std::from_chars(amount.data(), amount.data() + amount.size(), n);
    if (error == std::errc::result_out_of_range) n = kMaxRelativeUnits;
    else if (error != std::errc() || end != amount.data() + amount.size()) n = hourWordValue(amount);
    if (n <= 0) n = 1;
    n = std::min(n, kMaxRelativeUnits);
    double unitMicros = relative->view(2).starts_with("h") ? 3'600e6 : 60e6;
    // Counted from the day named ("tomorrow in an hour" is tomorrow, an hour later than now).
    GameTime t = base + microseconds(static_cast<std::int64_t>(n * unitMicros));
    return {t, tenMinutesAhead(t, now)};
  }

  // "Afternoon" holds "noon" but does not mean it.
  auto noon = [&text] {
    for (std::size_t at = text.find("noon"); at != std::string::npos; at = text.find("noon", at + 1))
      if (at < 5 || text.compare(at - 5, 5, "after") != 0) return true;
    return false;
  };
  if (noon() || has("lunch")) return nextAfterW(atTime(base, 12, 0), now, dayNamed, weekly);
  if (has("midnight")) return nextAfterW(atTime(base, 0, 0) + days(1), now, false, weekly);

  const std::string padded = text + " ";
  if (const auto clock = clockExpression().search(padded)) {
    int hour = std::stoi(clock->str(1));
    bool minutesGiven = clock->matched(2);
    int minute = minutesGiven ? std::stoi(clock->str(2)) : 0;
    std::string marker = clock->str(3);
    std::erase(marker, '.');
    const std::string written = clock->str(1);
    bool counts =
        hour <= 23 && minute <= 59 &&
        (!marker.empty() || minutesGiven || has("at " + written) || has("around " + written) || has("by " + written));
    if (counts) {
      if (marker == "pm" && hour < 12) hour += 12;
      if (marker == "am" && hour == 12) hour = 0;
      GameTime t = atTime(base, hour, minute);
      if (marker.empty() && hour >= 1 && hour <= 11 &&
          (has("tonight") || has("evening") || has("night") || has("afternoon") || (t <= now && !tomorrow)))
        t = atTime(base, hour + 12, minute);
      return nextAfterW(t, now, dayNamed, weekly);
    }
  }

  // A named day with a part of the day means that part of that day ("tomorrow evening" is 21:00).
  if (has("tonight") || has("this evening") || (dayNamed && (has("evening") || has("night"))))
    return nextAfterW(atTime(base, 21, 0), now, weekly, weekly);
  if (has("this afternoon") || (dayNamed && has("afternoon")))
    return nextAfterW(atTime(base, 15, 0), now, weekly, weekly);
  if (has("this morning")) {
    // This morning is today's: once past, it names no plan.
    return nextAfterW(atTime(base, 9, 0), now, true, weekly);
  }
  if (has("morning")) {
    if (!dayNamed && now >= atTime(now, 9, 0)) base += days(1);
    return nextAfterW(atTime(base, 9, 0), now, true, weekly);
  }
  if (dayNamed) {
    // A day without a time is noon of that day; today's weekday whose noon is past means next week.
    GameTime t = atTime(base, 12, 0);
    if (weekly && !tenMinutesAhead(t, now)) t += days(7);
    return {t, true};
  }
  if (has("later")) return {now + hours(2), true};
  return {};
}

std::string clockOf(GameTime t) {
  hh_mm_ss<microseconds> time(t - floor<days>(t));
  int hour = static_cast<int>(time.hours().count());
  int minute = static_cast<int>(time.minutes().count());
  int twelve = hour % 12 == 0 ? 12 : hour % 12;
  return fmt::format("{}:{:02d} {}", twelve, minute, hour < 12 ? "AM" : "PM");
}

std::string whenText(GameTime t, GameWhen now) {
  std::string time = clockOf(t);
  sys_days day = floor<days>(t);
  if (!now.Ok || now.Time == GameTime{}) return "at " + time;
  sys_days today = floor<days>(now.Time);
  if (day == today) return "at " + time;
  auto weekdayName = [&] {
    std::string name(kWeekdayNames[weekday(day).c_encoding()]);
    name[0] = static_cast<char>(name[0] - 32);
    return name;
  };
  if (t < now.Time + days(7)) {
    if (day == today + days(1)) return "tomorrow at " + time;
    return weekdayName() + " at " + time;
  }
  if (t < now.Time + days(14)) return "next " + weekdayName() + " at " + time;
  static constexpr std::string_view kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                                 "July",    "August",   "September", "October", "November", "December"};
  year_month_day date(day);
  return fmt::format("on {} {} at {}", kMonths[static_cast<unsigned>(date.month()) - 1],
                     static_cast<unsigned>(date.day()), time);
}

std::string whenText(GameTime t) { return whenText(t, gameNowT()); }

bool soundsLikeDecline(std::string_view text) {
  const std::string lower = normalise(text);
  // "Can't wait" and the like say yes; only the modal words carry this reading.
  static constexpr std::string_view kModals[] = {"can't", "cant", "cannot", "can not", "won't", "wont"};
  static constexpr std::string_view kEager[] = {"wait", "say no", "be late"};
  const Regex& decline = declineExpression();
  for (auto m = decline.search(lower); m; m = decline.next(lower, *m)) {
    std::string word = m->str(1);
    if (std::find(std::begin(kModals), std::end(kModals), word) != std::end(kModals)) {
      std::string_view rest = trimSpace(std::string_view(lower).substr(m->end()));
      bool eager = std::any_of(std::begin(kEager), std::end(kEager), [&](std::string_view e) {
        return rest.starts_with(e) &&
               (rest.size() == e.size() || !std::isalnum(static_cast<unsigned char>(rest[e.size()])));
      });
      if (eager) continue;
    }
    return true;
  }
  return false;
}

}  // namespace corvane::npcs
