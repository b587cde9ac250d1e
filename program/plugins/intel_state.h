#pragma once
// The Intel plug-in's state and the helpers its files share (not for other areas).
#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "program/base/timestamp.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"
#include "program/plugins/plugin_intel.h"

namespace corvane::plugins {

struct IntelState {
  std::mutex mutex;  // the task lock: guards tasks (and every field of each), seq, log, nextDirector, lastSought
  std::deque<IntelTask> tasks;  // oldest first, at most kIntelTasksMax
  std::deque<std::string> log;  // oldest first, at most kIntelLogMax
  Time nextDirector{};          // zero: none scheduled
  std::int64_t seq = 0;
  std::string lastSought;  // the record key the seek story brought last

  std::mutex usedMutex;                // guards usedAt; never held with mutex
  std::map<std::string, Time> usedAt;  // normalised key -> when marked
};
IntelState& intel();

// The caller holds the task lock.
void inNote(IntelState& s, const std::string& text);
IntelTask* inActive(IntelState& s, std::string_view entity);

bool activeStage(std::string_view stage);
// "x,y,z" with one decimal each.
std::string pointText(double x, double y, double z);
// A copy of the person's record; its entity id set even when the store has none.
npcs::NPC recordOf(std::string_view entity);
// A speech turn in which the speaker answers the target for the trigger.
void sayTo(int priority, std::string key, const std::string& speaker, const std::string& target, std::string text,
           int depth);
// A time the given (possibly fractional) number of minutes after t.
inline Time minutesAfter(const Time& t, double minutes) {
  return Time(t.at() + std::chrono::duration_cast<Duration>(std::chrono::duration<double>(minutes * 60)));
}
// Straight-line distances in three dimensions.
inline double apart(const Ped& a, const Ped& b) { return std::hypot(a.X - b.X, a.Y - b.Y, a.Z - b.Z); }
inline double toPlayer(const Ped& a, const Player& p) { return std::hypot(a.X - p.X, a.Y - p.Y, a.Z - p.Z); }
// The text in double quotes, quotes, backslashes and control characters escaped.
std::string quotedText(std::string_view text);

}  // namespace corvane::plugins
