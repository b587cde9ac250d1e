/*
 * Reads a person's stored day, profile and home, and turns them into short texts for dialogue
 * prompts. usualDay decodes the entries, and scheduleNow and schedulePrev pick from them by
 * weekday and hour; scheduleText and comingFrom put the result into words. unfamiliarText measures
 * how far someone stands from the places of their day, while publicLine and knownAbout describe a
 * person as seen by others and are joined in targetPublicText. Nothing here changes a record, and
 * missing data mostly shows as an empty text.
 */
#include "program/npcs/schedule.h"

#include <cmath>

#include <fmt/format.h>

#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/gamedata/data.h"
#include "program/npcs/homes.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persona_port.h"

namespace corvane::npcs {
namespace {

// Only the exact words "weekdays" and "weekends" limit an entry; an empty or unknown value applies
// on each day. Weekday 0 is Sunday and 6 is Saturday.
bool applies(const ScheduleItem& item, int weekday) {
  bool weekend = weekday == 0 || weekday == 6;
  if (item.Days == "weekdays") return !weekend;
  if (item.Days == "weekends") return weekend;
  return true;
}

// An entry that can't be decoded is left out by itself, and the others are kept. Anything but an
// array gives an empty list.
std::vector<ScheduleItem> itemsOf(const Json& list) {
  std::vector<ScheduleItem> out;
  if (!list.is_array()) return out;
  for (const Json& entry : list) {
    ScheduleItem item;
    if (decodeInto(entry, item)) out.push_back(std::move(item));
  }
  return out;
}

// The greatest start time among the entries that pass; ties go to the later entry, or the earlier.
std::optional<ScheduleItem> latest(const std::vector<ScheduleItem>& items, bool laterWins, auto&& passes) {
  std::optional<ScheduleItem> best;
  for (const auto& item : items) {
    if (!passes(item)) continue;
    if (!best || item.StartTime > best->StartTime || (laterWins && item.StartTime == best->StartTime)) best = item;
  }
  return best;
}

// Height is ignored, so two floors of one building are at distance 0.
double flatDistance(double ax, double ay, double bx, double by) { return std::hypot(ax - bx, ay - by); }

// A missing key or a value of another type gives an empty text, where a direct get would throw on
// the wrong type.
std::string textOf(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}
double numberOf(const Json& object, const char* key) {
  if (!object.is_object()) return 0;
  auto it = object.find(key);
  return it != object.end() && it->is_number() ? it->get<double>() : 0.0;
}

}  // namespace

std::vector<ScheduleItem> usualDay(const NPC& npc) {
  // A biography whose schedule is empty or holds no readable entry falls through to the quick
  // biography.
  if (npc.Bio) {
    auto items = itemsOf(npc.Bio->Schedule);
    if (!items.empty()) return items;
  }
  return npc.Quick ? itemsOf(npc.Quick->Schedule) : std::vector<ScheduleItem>{};
}

std::optional<PublicProfile> publicProfile(const NPC& npc) {
  // The pointers lead into npc, which outlives the loop. The biography's profile is tried first,
  // and one that fails to decode still leaves the quick one its turn.
  for (const Json* stored : {npc.Bio ? &npc.Bio->Public : nullptr, npc.Quick ? &npc.Quick->Public : nullptr}) {
    if (!stored || !stored->is_object()) continue;
    PublicProfile profile;
    if (decodeInto(*stored, profile)) return profile;
  }
  return std::nullopt;
}

// The result is a JSON null when no home is stored, so callers test is_object() before reading it.
Json homeOf(const NPC& npc) {
  if (npc.Bio && npc.Bio->Address.is_object()) return npc.Bio->Address;
  if (npc.Quick && npc.Quick->Home.is_object()) return npc.Quick->Home;
  return nullptr;
}

// Entries have no end time: one lasts until the next one starts. When two start together, the
// later in the list is taken.
std::optional<ScheduleItem> scheduleNow(int weekday, double hour, const NPC& npc) {
  auto items = usualDay(npc);
  auto now = latest(items, true, [&](const ScheduleItem& i) { return applies(i, weekday) && i.StartTime <= hour; });
  if (now) return now;
  // Before the first entry of the day, last night's entry still holds: with entries at 9 and 23,
  // hour 2 gives the one at 23. Adding 6 modulo 7 steps back a day without going negative, so
  // Sunday 0 becomes Saturday 6.
  int before = (weekday + 6) % 7;
  return latest(items, true, [&](const ScheduleItem& i) { return applies(i, before); });
}

// Only the same weekday is searched and the start must be strictly smaller, so the day's first
// entry has nothing before it. Of equal starts the earlier in the list wins.
std::optional<ScheduleItem> schedulePrev(int weekday, const NPC& npc, const ScheduleItem& current) {
  return latest(usualDay(npc), false,
                [&](const ScheduleItem& i) { return applies(i, weekday) && i.StartTime < current.StartTime; });
}

std::string hhmm(double hour) {
  // Rounding the whole time to minutes first carries over into the hour: 9.999 is 599.94 minutes,
  // so 600, and prints 10:00 AM instead of 9:60. 23.995 rounds to 1440 and wraps to 12:00 AM.
  auto minutes = static_cast<std::int64_t>(std::round(hour * 60));
  int h = static_cast<int>((minutes / 60) % 24), m = static_cast<int>(minutes % 60);
  int twelve = h % 12 == 0 ? 12 : h % 12;
  return fmt::format("{}:{:02d} {}", twelve, m, h < 12 ? "AM" : "PM");
}

std::string scheduleText(const Snapshot* world, const NPC& npc) {
  auto items = usualDay(npc);
  if (items.empty()) return {};
  std::string out;
  for (const auto& item : items) {
    std::string days = item.Days.empty() || item.Days == "daily" ? "" : " (" + item.Days + ")";
    out += fmt::format("- from {}: {} at {}{}\n", hhmm(item.StartTime), item.Category, item.LocationName, days);
  }
  if (world) {
    int weekday = static_cast<int>(world->Clock.DOW);
    double hour = static_cast<double>(world->Clock.H) + static_cast<double>(world->Clock.M) / 60;
    if (auto now = scheduleNow(weekday, hour, npc)) {
      out += fmt::format("Usually at this hour you'd be: {} at {}.", now->Category, now->LocationName);
      // The earlier entry is told only when its place differs, since two entries at one place
      // explain no journey.
      if (auto prev = schedulePrev(weekday, npc, *now); prev && prev->LocationName != now->LocationName)
        out += fmt::format(" Before that (from {}) you were {} at {}: that's where your day came from.",
                           hhmm(prev->StartTime), prev->Category, prev->LocationName);
      if (const Ped* ped = npc.ID.empty() ? nullptr : world->ped(npc.ID)) {
        // The distance is in metres: it is divided by 1000 for the text, so 2400 reads as 2.4 km.
        // Up to 200 the person counts as being there.
        double d = flatDistance(ped->X, ped->Y, now->LocationCoords[0], now->LocationCoords[1]);
        if (d > 200)
          out +=
              fmt::format(" You're {:.1f} km from there right now (it's just a habit: you can be anywhere).", d / 1000);
      }
    }
  }
  return std::string(trimSpace(out));
}

std::string comingFrom(const NPC& npc) {
  auto world = currentWorld();
  if (!world) return {};
  auto now = scheduleNow(static_cast<int>(world->Clock.DOW),
                         static_cast<double>(world->Clock.H) + static_cast<double>(world->Clock.M) / 60, npc);
  // An entry without a place name can't say where someone comes from, so the text stays empty.
  if (!now || now->LocationName.empty()) return {};
  if (now->Category == "home") return "home (" + now->LocationName + ")";
  if (now->Category == "work") return "work at " + now->LocationName;
  return now->LocationName + " (" + now->Category + ")";
}

std::string unfamiliarText(const NPC& npc, const Ped& where) {
  struct Anchor {
    double X, Y;
    std::string Label;
  };
  std::vector<Anchor> anchors;
  Json home = homeOf(npc);
  // Coordinates of 0, 0 mean the home has no known position, and it gives no anchor.
  if (home.is_object() && (numberOf(home, "x") != 0 || numberOf(home, "y") != 0)) {
    std::string district = textOf(home, "district");
    anchors.push_back({numberOf(home, "x"), numberOf(home, "y"),
                       "home (" + (district.empty() ? textOf(home, "text") : district) + ")"});
  }
  // Home entries are skipped because the stored home above already stands for them.
  for (const auto& item : usualDay(npc))
    if (item.Category != "home")
      anchors.push_back(
          {item.LocationCoords[0], item.LocationCoords[1], item.Category + " (" + item.LocationName + ")"});
  if (anchors.empty()) return {};
  const Anchor* closest = nullptr;
  double best = 0;
  for (const auto& anchor : anchors) {
    double d = flatDistance(anchor.X, anchor.Y, where.X, where.Y);
    if (!closest || d < best) closest = &anchor, best = d;
  }
  bool visitor = !visitorKind(npc).empty();
  // With the closest anchor 1800 away, a local is out of their area while a visitor gets no text,
  // as visitors need 2500.
  if (best < (visitor ? 2500 : 1500)) return {};
  bool indoors = where.Int && *where.Int > 0;
  std::string place = describeLocation(indoors, where.X, where.Y);
  if (visitor)
    return fmt::format(
        "You're a visitor and this part of town ({}) is new to you: you don't know the street names, where anything "
        "is or how people are here; it shows in how you talk (asking, guessing, a bit lost, comparing it to back "
        "home).",
        place);
  return fmt::format(
      "You're out of your area: this is {}, {:.1f} km from your usual spots (closest: {}). You don't know this "
      "neighbourhood or the people in it; it shows in how you talk: less sure of yourself, more guarded or curious, "
      "you don't know the local names and places, you might ask or mention where you're from.",
      place, best / 1000, closest->Label);
}

std::string publicLine(const Ped& ped) {
  NPC npc = npcSnapshot(ped.ID);
  auto profile = publicProfile(npc);
  std::vector<std::string> parts;
  if (profile && !profile->Age.empty()) parts.push_back("looks " + profile->Age);
  else if (npc.Age > 0) parts.push_back(fmt::format("looks about {}", npc.Age / 5 * 5));
  // A stored mood other than "neutral" goes before the profile's face; otherwise the profile's is
  // shown, if there is one.
  std::string mood = !npc.Mood.empty() && npc.Mood != "neutral" ? npc.Mood : profile ? profile->FaceMood : "";
  if (!mood.empty()) parts.push_back("face: " + mood);
  // The ped type stands in only for someone without a profile.
  if (profile) {
    if (!profile->Description.empty()) parts.push_back(profile->Description);
    if (!profile->Tone.empty()) parts.push_back("comes across " + profile->Tone);
    if (!profile->SpeechStyle.empty()) parts.push_back("talks: " + profile->SpeechStyle);
    if (!profile->Likes.empty()) parts.push_back("seems into " + profile->Likes);
  } else if (!npc.PedType.empty()) {
    parts.push_back(npc.PedType);
  }
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "; " : "") + parts[i];
  return out;
}

std::string knownAbout(std::string_view speaker, std::string_view target) {
  double f = portOf<PersonaPort>()->familiarity(speaker, target);
  // Familiarity works in steps: below 0.5 nothing is known, 0.6 gives name and occupation, and
  // from 0.8 the biography's summary is added.
  if (f < 0.5) return {};
  NPC npc = npcSnapshot(target);
  std::string out = "you know them: " + npc.Name;
  if (!npc.Occupation.empty()) out += ", " + npc.Occupation;
  if (f >= 0.8 && npc.Bio && !npc.Bio->Summary.empty()) out += ". " + truncate(npc.Bio->Summary, 160);
  return out;
}

std::string targetPublicText(std::string_view speaker, std::string_view target) {
  if (target.empty() || target == "player" || target == "self" || target == "phone") return {};
  auto world = currentWorld();
  const Ped* ped = world ? world->ped(target) : nullptr;
  // Only someone in the current snapshot can be seen, so a target who isn't there gives no text,
  // even when the speaker knows them.
  if (!ped) return {};
  std::string line = publicLine(*ped);
  std::string known = knownAbout(speaker, target);
  return known.empty() ? line : known + ". " + line;
}

std::string todayText(const Snapshot* world) {
  if (!world || world->Clock.Yr < 1900 || world->Clock.DOW < 0 || world->Clock.DOW > 6) return {};
  static constexpr const char* kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  static constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};
  auto mon = world->Clock.Mon;
  // Months count from 0 and index the table below, so a value outside it must be replaced: 12
  // becomes December and anything else July. The weekday was already checked above.
  if (mon < 0 || mon > 11) mon = mon == 12 ? 11 : 6;
  auto dow = world->Clock.DOW;
  return fmt::format("{}, {} {}, {} ({})", kDays[dow], kMonths[mon], world->Clock.Day, world->Clock.Yr,
                     dow == 0 || dow == 6 ? "the weekend" : "a weekday");
}

}  // namespace corvane::npcs
