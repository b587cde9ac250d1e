/*
 * Works on the words and times of phone texts: stamps a message's age, spots a text that repeats
 * an earlier opener, finds a meeting place in a reply and puts the player's location in for "/l".
 * The functions that go through a thread work on the copy from thread(); waitingOnPlayer, which
 * looks at all of them, takes the phone lock itself. wordForm keeps the words in order for
 * matching place names, while topicWords keeps a set of telling words for comparing openers.
 * compactLocation feeds both "/l" fillers.
 */
#include "program/phone/text_tools.h"

#include <array>
#include <chrono>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "platform/localtime.h"
#include "program/base/port.h"
#include "program/base/regex.h"
#include "program/base/text.h"
#include "program/gamedata/data.h"
#include "program/link/snapshot.h"
#include "program/memory/embeddings.h"
#include "program/npcs/gameclock.h"
#include "program/phone/gametimes.h"
#include "program/phone/store.h"
#include "program/templates/catalogue_records.h"
#include "program/templates/senses_port.h"

namespace corvane::phone {
namespace {

using namespace std::chrono;

constexpr std::array<std::string_view, 7> kWeekdayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                           "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// topicWords asks for these before it drops a final s, so words such as "this" stand here as they
// are written.
constexpr std::array<std::string_view, 36> kFillers = {
    "just",  "what", "your", "you're", "yeah", "hey",  "lol",   "haha",  "really", "about", "have",  "been",
    "with",  "this", "that", "what's", "it's", "i'm",  "gonna", "wanna", "know",   "like",  "today", "tonight",
    "there", "some", "when", "from",   "them", "they", "were",  "would", "could",  "still", "doing", "up"};

// A point in time as calendar fields, in UTC (game times) or the computer's local time.
struct Civil {
  // month and day count from 1, yday from 0, and weekday runs from 0 for Sunday, which is how
  // kWeekdayNames is indexed.
  int year = 0;
  unsigned month = 0, day = 0;
  int yday = 0;
  unsigned weekday = 0;
  long hour = 0, minute = 0;
};

Civil civilOf(const corvane::Time& t, bool utc) {
  auto secs = floor<seconds>(t.at().time_since_epoch());
  // Local fields come from shifting the instant by its offset and then splitting it as if it were
  // UTC. The offset is asked for at that instant, so a message from before a clock change keeps
  // the hour it was sent at.
  long offset = utc ? 0 : platform::utcOffsetSeconds(static_cast<std::time_t>(secs.count()));
  auto at = sys_seconds(secs) + seconds(offset);
  auto day = floor<days>(at);
  year_month_day ymd(day);
  hh_mm_ss<seconds> hms(at - day);
  Civil c;
  c.year = static_cast<int>(ymd.year());
  c.month = static_cast<unsigned>(ymd.month());
  c.day = static_cast<unsigned>(ymd.day());
  c.yday = static_cast<int>((sys_days(ymd) - sys_days(ymd.year() / January / 1)).count());
  c.weekday = weekday(day).c_encoding();
  c.hour = hms.hours().count();
  c.minute = hms.minutes().count();
  return c;
}

std::string timeOfDay(const Civil& c) {
  // Hour 0 becomes "12:05 AM", hour 12 "12:05 PM" and hour 13 "1:05 PM".
  long h = c.hour % 12;
  return fmt::format("{}:{:02d} {}", h == 0 ? 12 : h, c.minute, c.hour < 12 ? "AM" : "PM");
}

// The lower-cased runs of a-z, digits and apostrophes, joined by single blanks.
std::string wordForm(std::string_view text) {
  std::string out, word;
  auto flush = [&] {
    if (word.empty()) return;
    if (!out.empty()) out += ' ';
    out += word;
    word.clear();
  };
  for (char c : lowerAscii(text)) {
    // Any other byte ends the word, so "Joe's Bar & Grill" becomes "joe's bar grill", and a letter
    // outside ASCII splits the word it stands in.
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '\'') word += c;
    else flush();
  }
  flush();
  return out;
}

bool isFiller(std::string_view word) {
  for (auto f : kFillers)
    if (f == word) return true;
  return false;
}

}  // namespace

std::string msgStamp(const corvane::Time& gameNow, const PhoneMsg& msg) {
  // Game time is used only when both ends have it; otherwise both come from the real clock. Mixing
  // the two would give a meaningless age.
  const bool game = !msg.GameAt.isZero() && !gameNow.isZero();
  const corvane::Time then = game ? corvane::Time(msg.GameAt) : msg.Time;
  const corvane::Time now = game ? gameNow : timeNow();
  if (then.isZero()) return {};
  auto age = now.at() - then.at();
  // A message dated ahead of now counts as age zero and reads "just now".
  if (age < decltype(age)::zero()) age = decltype(age)::zero();
  if (age < minutes(1)) return "just now";
  if (age < hours(1)) return fmt::format("{} min ago", duration_cast<minutes>(age).count());
  // Units are cut, not rounded: 90 minutes read "1 hour ago". From 12 hours on the calendar
  // decides: a text from 8:00 AM seen at 9:00 PM reads "Today, 8:00 AM", and one from the evening
  // before gets its weekday.
  if (age < hours(12)) {
    auto n = duration_cast<hours>(age).count();
    return fmt::format("{} hour{} ago", n, n == 1 ? "" : "s");
  }
  Civil a = civilOf(then, game), b = civilOf(now, game);
  if (a.year == b.year && a.yday == b.yday) return "Today, " + timeOfDay(a);
  // From seven full days on a weekday name alone would be ambiguous, so the date is given. kMonths
  // starts at 0 and month at 1, hence the - 1.
  if (age >= days(7)) return fmt::format("{} {}, {}, {}", kMonths[a.month - 1], a.day, a.year, timeOfDay(a));
  return fmt::format("{}, {}", kWeekdayNames[a.weekday], timeOfDay(a));
}

std::vector<PhoneMsg> stamped(std::vector<PhoneMsg> list) {
  corvane::Time gameNow;
  // Read once for the whole list, so all stamps are measured from the same game time. Without a
  // game clock gameNow stays zero and msgStamp uses real time.
  if (npcs::GameWhen now = npcs::gameNowT(); now.Ok) gameNow = timeOfGame(now.Time);
  for (PhoneMsg& m : list) m.Stamp = msgStamp(gameNow, m);
  return list;
}

std::vector<std::string> openersOf(const std::string& key, std::size_t n) {
  std::vector<std::string> out;
  std::vector<PhoneMsg> list = thread(key);
  for (std::size_t i = list.size(); i-- > 0 && out.size() < n;) {
    const PhoneMsg& m = list[i];
    // Messages that name a member in Who are passed over, as are those not from "npc".
    if (m.From != "npc" || !m.Who.empty()) continue;
    bool opener = m.Source == "gamemaster" || m.Source.starts_with("mod:");
    // The sources "reply", "visit" and "errand" never count as openers. For the rest, the thread's
    // first message counts, or one more than two hours after the message before it, whoever sent
    // that. i == 0 is tested first, as list[i - 1] would not exist there.
    if (!opener && m.Source != "reply" && m.Source != "visit" && m.Source != "errand")
      opener = i == 0 || m.Time.at() - list[i - 1].Time.at() > hours(2);
    if (opener) out.push_back(m.Text);
  }
  return out;
}

std::set<std::string> topicWords(std::string_view text) {
  std::set<std::string> out;
  std::string piece;
  auto take = [&] {
    std::string_view word = piece;
    while (!word.empty() && word.front() == '\'') word.remove_prefix(1);
    while (!word.empty() && word.back() == '\'') word.remove_suffix(1);
    // The length is checked with the quotes gone but the final s still on, so "keys" passes with
    // four letters and is stored as "key". "boss" becomes "bos", which does no harm because both
    // texts are cut alike.
    if (word.size() >= 4 && !memory::isStopWord(word) && !isFiller(word)) {
      if (word.back() == 's') word.remove_suffix(1);
      out.insert(std::string(word));
    }
    piece.clear();
  };
  for (char c : lowerAscii(text)) {
    if ((c >= 'a' && c <= 'z') || c == '\'') piece += c;
    else take();
  }
  take();
  return out;
}

std::string repeatsOpener(const std::string& key, std::string_view text) {
  std::set<std::string> words = topicWords(text);
  // Without telling words there is nothing to compare, and the divisions below would have no valid
  // divisor; openers without any are skipped for the same reason.
  if (words.empty()) return {};
  for (const std::string& opener : openersOf(key, 12)) {
    std::set<std::string> theirs = topicWords(opener);
    if (theirs.empty()) continue;
    double shared = 0;
    for (const auto& w : words) shared += theirs.contains(w);
    double small = static_cast<double>(std::min(words.size(), theirs.size()));
    double jaccard = shared / (static_cast<double>(words.size() + theirs.size()) - shared);
    // Two tests: five words against five with three shared give 3/7, about 0.43, a repeat. Three
    // against eight with two shared give only 2/9, but 2/3 of the smaller set, also a repeat. The
    // minimum of three keeps one or two common words from matching a long opener.
    if (jaccard >= 0.4 || (small >= 3 && shared / small >= 0.6)) return opener;
  }
  return {};
}

std::string unquotedReply(std::string_view text) {
  // Blanks are trimmed before the quotes and not again after, so blanks just inside the quotes
  // stay.
  std::string_view s = trimSpace(text);
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return std::string(s);
}

std::string withActionDetails(std::string_view action, const std::map<std::string, std::string>& params) {
  if (action.empty()) return {};
  const std::string lowered = lowerAscii(action);
  std::string added;
  for (const auto& [name, raw] : params) {  // a std::map walks its names in byte order
    std::string_view value = trimSpace(raw);
    if (name.starts_with('_') || value.empty()) continue;
    // A value the action already contains, in any case, is not added. "Meet at the pier" with
    // place "Pier" and time "21:00" gives "Meet at the pier (time: 21:00)".
    if (lowered.find(lowerAscii(value)) != std::string::npos) continue;
    if (!added.empty()) added += ", ";
    added += name + ": " + std::string(value);
  }
  if (added.empty()) return std::string(action);
  return std::string(action) + " (" + added + ")";
}

std::optional<std::string> meetPlaceFromTexts(std::string_view playerText, std::string_view reply) {
  static const Regex asksWhere("(?i)\\bwhere\\b|\\bwhat (place|spot|bar|club)\\b");
  static const Regex namesPlace(
      "(?i)\\b(i'?m at|im at|i am at|i'?m over at|meet (me|us) at|come (to|by)|swing by|we'?re at|at the)\\b");
  // One sign is enough: the player asked where, or the reply speaks of being or meeting somewhere.
  // Without either, a place name in the reply is taken as mere talk.
  if (!asksWhere.find(playerText) && !namesPlace.find(reply)) return std::nullopt;
  // The blanks around both the reply and the name make the search match whole words only, also at
  // the start and the end.
  const std::string wrapped = " " + wordForm(reply) + " ";
  const Place* taken = nullptr;
  std::size_t takenLength = 0;
  for (const Place& place : places()) {
    std::string form = wordForm(place.Name);
    // The longest name found wins, so a name that contains another one beats it; of equal lengths
    // the first listed stays. Forms under five characters are skipped, as they turn up too easily
    // in ordinary text.
    if (form.size() < 5 || form.size() <= takenLength) continue;
    if (wrapped.find(" " + form + " ") == std::string::npos) continue;
    taken = &place;
    takenLength = form.size();
  }
  if (!taken) return std::nullopt;
  return taken->Name;
}

bool waitingOnPlayer(Duration d) {
  const auto now = clock().now();
  auto& store = phoneStore();
  std::lock_guard lock(store.mutex);
  for (const auto& [key, list] : store.data.Threads) {
    if (key.starts_with("group:") || list.empty()) continue;
    const PhoneMsg& last = list.back();
    // Only the newest message counts, so an answer from the player ends the wait. One from
    // "gamemaster" counts even when it has been read; others only while unread.
    if (last.From == "npc" && now - last.Time.at() < d && (!last.Read || last.Source == "gamemaster")) return true;
  }
  return false;
}

bool playerQuietInGroup(const std::string& key) {
  std::vector<PhoneMsg> list = thread(key);
  std::size_t seen = 0;
  // Looks at the six newest messages at most. If the player wrote none of them the group counts as
  // quiet, as does an empty thread; otherwise the newest one must be more than 20 minutes old.
  for (auto it = list.rbegin(); it != list.rend() && seen < 6; ++it, ++seen)
    if (it->From == "player") return clock().now() - it->Time.at() > seconds(1200);
  return true;
}

std::string compactLocation() {
  SnapshotPtr world = currentWorld();
  if (!world) return {};
  templates::LocInfo at = portOf<templates::SensesPort>()->locationOf("player");
  std::vector<std::string> parts;
  // Each part falls back to a coarser one: a landmark, within 120, only without a building, and a
  // region only without a district. The bare coordinates appear when no name is known at all.
  if (!at.Building.empty()) parts.push_back(at.Building);
  else if (!at.Landmark.empty() && at.LandmarkM <= 120) parts.push_back(at.Landmark);
  if (!at.Street.empty()) parts.push_back(at.Crossing.empty() ? at.Street : at.Street + " & " + at.Crossing);
  if (!at.District.empty()) parts.push_back(at.District);
  else if (!at.Region.empty()) parts.push_back(at.Region);
  if (parts.empty())
    return fmt::format("\xF0\x9F\x93\x8D ({:.0f}, {:.0f})", world->PlayerState.X, world->PlayerState.Y);
  return fmt::format("\xF0\x9F\x93\x8D {}", fmt::join(parts, ", "));
}

std::string fillLocation(std::string_view text) {
  static const Regex token("(^|\\s)/l(\\s|$)");
  // Tested first, so a text without the token costs no location lookup. The token needs a blank or
  // an end of the text on both sides, which leaves "km/l" alone.
  if (!token.find(text)) return std::string(text);
  const std::string location = compactLocation();
  if (location.empty()) return std::string(text);
  // Two tokens side by side share the blank between them, so one pass takes every other one. The
  // passes are bounded: a location text could hold the token itself.
  std::string out(text);
  for (int pass = 0; pass < 16 && token.find(out); ++pass)
    out = token.replaceAll(out, [&](const RegexMatch& m) { return m.str(1) + location + m.str(2); });
  return out;
}

std::string fillLocationTyped(std::string_view typed) {
  if (!typed.ends_with("/l ")) return std::string(typed);
  // The character before "/l " must be a blank unless the token starts the text. In "see /l " the
  // length is 7 and index 3 is that blank, so "see " is kept and the location and a blank follow;
  // "km/l " stays as typed.
  if (typed.size() > 3 && typed[typed.size() - 4] != ' ') return std::string(typed);
  const std::string location = compactLocation();
  if (location.empty()) return std::string(typed);
  return std::string(typed.substr(0, typed.size() - 3)) + location + " ";
}

}  // namespace corvane::phone
