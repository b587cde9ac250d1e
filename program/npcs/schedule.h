#pragma once
// Usual days: the entries of a person's day (stored in the biography, else the quick biography), the
// entry in force at a game time, and the short texts the dialogue prompts carry about a person's day,
// surroundings and what anyone can see of them.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "program/base/jsonfields.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::npcs {

struct ScheduleItem {
  double StartTime = 0;  // hour of the day, 0 <= value < 24
  std::string Category;  // home, work, relax or errands
  std::string LocationName;
  std::array<double, 3> LocationCoords{};
  std::string Days;  // weekdays, weekends, daily, or what the model wrote

  static constexpr auto jsonFields() {
    return std::tuple{field("startTime", &ScheduleItem::StartTime), field("category", &ScheduleItem::Category),
                      field("locationName", &ScheduleItem::LocationName),
                      field("locationCoords", &ScheduleItem::LocationCoords),
                      field("days", &ScheduleItem::Days, Omit::Empty)};
  }
};

// What anyone around can see of a person in a few seconds.
struct PublicProfile {
  std::string FaceMood, Likes, Tone, Age, SpeechStyle, Description;

  static constexpr auto jsonFields() {
    return std::tuple{field("face_mood", &PublicProfile::FaceMood),
                      field("likes", &PublicProfile::Likes),
                      field("tone", &PublicProfile::Tone),
                      field("age", &PublicProfile::Age),
                      field("speech_style", &PublicProfile::SpeechStyle),
                      field("description", &PublicProfile::Description)};
  }
};

// The person's usual day (the biography's when it has entries, else the quick biography's), public
// profile and home as stored JSON records.
std::vector<ScheduleItem> usualDay(const NPC& npc);
std::optional<PublicProfile> publicProfile(const NPC& npc);
Json homeOf(const NPC& npc);

// The entry in force at weekday (0 Sunday) and hour (h + m / 60).
std::optional<ScheduleItem> scheduleNow(int weekday, double hour, const NPC& npc);
// The entry before current on that weekday.
std::optional<ScheduleItem> schedulePrev(int weekday, const NPC& npc, const ScheduleItem& current);
// "7:30 AM".
std::string hhmm(double hour);

std::string scheduleText(const Snapshot* world, const NPC& npc);
std::string comingFrom(const NPC& npc);
std::string unfamiliarText(const NPC& npc, const Ped& where);
std::string publicLine(const Ped& ped);
std::string knownAbout(std::string_view speaker, std::string_view target);
std::string targetPublicText(std::string_view speaker, std::string_view target);
std::string todayText(const Snapshot* world);

}  // namespace corvane::npcs
