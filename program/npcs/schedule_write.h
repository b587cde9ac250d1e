#pragma once
// Writing usual days: the places offered to the model (home A, work W, relax R, errands E options), the
// model's reply, its resolution to real places, and the fallback day.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "program/gamedata/data.h"
#include "program/npcs/homes.h"
#include "program/npcs/schedule.h"

namespace corvane::npcs {

struct ScheduleOptions {
  std::vector<AddrOption> Homes;        // at most 4, A1 to A4
  std::map<std::string, Place> Places;  // W, R and E ids
  std::string Text;
};

struct RawSched {
  double StartTime = 0;
  std::string Category;
  std::string Option;
  std::string Days;
  static constexpr auto jsonFields() {
    return std::tuple{field("startTime", &RawSched::StartTime), field("category", &RawSched::Category),
                      field("option", &RawSched::Option), field("days", &RawSched::Days)};
  }
};

struct SchedReply {
  std::string HomeOption;
  std::vector<RawSched> Schedule;
  std::optional<PublicProfile> Public;
};

// The places offered for a usual day near (x, y): home options (A1 to A4) only when wantHome, then work,
// relax and errands, over the program's place list (or a given one).
ScheduleOptions scheduleOptions(std::int64_t cash, bool wantHome, double x, double y, const NPC& npc);
ScheduleOptions scheduleOptionsIn(std::span<const Place> list, std::int64_t cash, bool wantHome, double x, double y,
                                  const NPC& npc);
SchedReply parseSchedReply(std::string_view text);
// Where the person stands (x, y) when that is within 80 m of a work entry of the day (the first such entry with a known
// place); none when they are not at work.
std::optional<std::array<double, 2>> workSpotOf(const std::vector<ScheduleItem>& entries, double x, double y);
std::vector<ScheduleItem> resolveSchedule(const std::vector<RawSched>& raw, const std::optional<Address>& home,
                                          bool visitor, const ScheduleOptions& options);
std::vector<ScheduleItem> defaultSchedule(const std::optional<Address>& home, const ScheduleOptions& options,
                                          bool visitor);

// Writes one person's usual day (and public profile when missing) with one model call.
Result<void> writeSchedule(const std::string& key);
// Starts writeSchedule in the background when the person needs a (new) usual day; returns at once.
void ensureSchedule(std::string_view id);
// Persistent characters first, then the people near the player, one writing at a time.
void runScheduleBackfill(std::stop_token stop);

}  // namespace corvane::npcs
