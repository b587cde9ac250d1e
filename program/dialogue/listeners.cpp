/*
 * Answers small questions about who is with whom and who should answer, from the world snapshot,
 * the NPC store and two time tables. noteCarMates and notePicked write the tables, rideMate and
 * pickedRecently read them, and each table has its own mutex because different tasks may call in.
 * Times in them come from the steady clock, so a change of the system time does not age an entry.
 * The remaining tests keep no state and work on a copy of the person's record or on a mark kept by
 * the companions area.
 */
#include "program/dialogue/listeners.h"

#include <chrono>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "program/base/clock.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/dialogue/companions_port.h"
#include "program/npcs/groups.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/schedule.h"

namespace corvane::dialogue {
namespace {

using namespace std::chrono_literals;

// Who rode with the player and whom the player picked in the talk menu (a part of the program).
struct ListenerState {
  std::mutex carMutex;                                   // guards carMates
  std::unordered_map<std::string, SteadyTime> carMates;  // never pruned: only people who rode along
  std::mutex pickMutex;                                  // guards picks
  std::unordered_map<std::string, SteadyTime> picks;     // only picks under 20 s matter: older ones go at the next pick
};
ListenerState& listenerState() { return part<ListenerState>(); }

// Gives the lower-case first word: " Maria Lopez " becomes "maria". A name without a space is
// returned whole, and an empty one stays empty.
std::string firstNameOf(std::string_view name) {
  name = trimSpace(name);
  return lowerAscii(name.substr(0, name.find_first_of(" \t")));
}

// Height is left out, so a person on another floor of the work place still counts as being there.
double horizontal(double x1, double y1, double x2, double y2) { return std::hypot(x1 - x2, y1 - y2); }

}  // namespace

void noteCarMates(const SnapshotPtr& world) {
  // On foot nothing is written, so the marks keep the time of the last ride; rideMate's 120 s
  // window counts from there.
  if (!world || !world->PlayerState.Veh) return;
  auto& state = listenerState();
  SteadyTime now = clock().steadyNow();
  std::lock_guard lock(state.carMutex);
  for (const Ped& p : world->Peds)
    if (p.InPV && !p.Dead) state.carMates[p.ID] = now;
}

std::string rideMate(const SnapshotPtr& world, std::span<const Ped> candidates) {
  if (!world) return "";
  const Player& player = world->PlayerState;
  auto& state = listenerState();
  SteadyTime now = clock().steadyNow();
  std::lock_guard lock(state.carMutex);
  std::string best;
  SteadyTime bestAt{};
  for (const Ped& c : candidates) {
    SteadyTime at;
    // Someone in the car now gets the present time and so ranks above people who have got out.
    if (player.Veh && c.InPV) {
      at = now;
    } else {
      // Someone who got out 90 s ago and stands 10 m away still counts; after 130 s, or at 20 m,
      // they do not.
      auto it = state.carMates.find(c.ID);
      if (it == state.carMates.end() || now - it->second > 120s) continue;
      double dx = c.X - player.X, dy = c.Y - player.Y, dz = c.Z - player.Z;
      if (std::sqrt(dx * dx + dy * dy + dz * dz) > 15) continue;
      at = it->second;
    }
    // Only a strictly later time replaces the best, so of two people both in the car the one
    // earlier in candidates wins.
    if (best.empty() || at > bestAt) {
      best = c.ID;
      bestAt = at;
    }
  }
  return best;
}

bool namesSomeoneElse(std::span<const Ped> candidates, std::string_view addressee, std::string_view lowerLine) {
  for (const Ped& c : candidates) {
    if (c.ID == addressee) continue;
    npcs::NPC npc = npcs::npcSnapshot(c.ID);
    std::string first = firstNameOf(npc.Name);
    // This is a substring search, so very short names are left out: "al" would be found in "also".
    // "someone" and "stranger" are ordinary words that a line can hold without naming a person.
    if (codePoints(first) >= 3 && first != "someone" && first != "stranger" &&
        lowerLine.find(first) != std::string_view::npos)
      return true;
    if (npc.Police &&
        (lowerLine.find("officer") != std::string_view::npos || lowerLine.find("cop") != std::string_view::npos))
      return true;
  }
  return false;
}

bool answersOwnLine(std::string_view speaker, std::string_view trigger) {
  std::string lowerTrigger = lowerAscii(trigger);
  // A trigger that carries the player's name and a colon quotes the player, so there is something
  // other than the speaker's own line to answer.
  if (lowerTrigger.find(lowerAscii(npcs::playerName()) + ":") != std::string::npos) return false;
  npcs::NPC npc = npcs::npcSnapshot(speaker);
  int own = 0;
  // Walks from the newest line back and counts only the speaker's own, however many lines of
  // others lie between.
  for (auto it = npc.History.rbegin(); it != npc.History.rend() && own < 2; ++it) {
    if (it->Speaker != npc.Name) continue;
    ++own;
    std::string text = lowerAscii(trimSpace(it->Text));
    // A short line such as "yeah, sure" (10 characters) could match by chance and is not compared,
    // but it still uses up one of the two.
    if (codePoints(text) >= 12 && lowerTrigger.find(text) != std::string::npos) return true;
  }
  return false;
}

void notePicked(std::string_view id) {
  auto& state = listenerState();
  std::lock_guard lock(state.pickMutex);
  SteadyTime now = clock().steadyNow();
  // Old picks are cleared here, which keeps the table small; the limit agrees with pickedRecently,
  // where exactly 20 s is already too old.
  std::erase_if(state.picks, [&](const auto& entry) { return now - entry.second >= 20s; });
  state.picks[std::string(id)] = now;
}

bool pickedRecently(std::string_view id) {
  auto& state = listenerState();
  std::lock_guard lock(state.pickMutex);
  auto it = state.picks.find(std::string(id));
  return it != state.picks.end() && clock().steadyNow() - it->second < 20s;
}

bool strongTogether(std::string_view id, std::string_view other) {
  std::string a(id), b(other);
  // The smaller id goes first, so both orders of the pair give one key: "p9" with "p10" is
  // "p10|p9" either way. Whoever sets the marks must build the key the same way.
  if (b < a) std::swap(a, b);
  auto mark = portOf<CompanionsPort>()->togetherMark(a + "|" + b);
  return mark && clock().now() - *mark < 120s;
}

bool atWorkNow(const SnapshotPtr& world, const Ped& ped) {
  std::string group = npcs::groupName(static_cast<std::uint32_t>(ped.Grp));
  if (group == "REL_SERVICE" || group == "REL_BOUNCER") return true;
  npcs::NPC npc = npcs::npcSnapshot(ped.ID);
  if (npc.Key.empty()) return false;
  std::optional<npcs::ScheduleItem> entry;
  if (world) {
    const GameClock& gc = world->Clock;
    // The schedule takes the hour as a fraction: 14:30 is passed as 14.5.
    entry = npcs::scheduleNow(static_cast<int>(gc.DOW), static_cast<double>(gc.H) + gc.M / 60.0, npc);
  }
  // Zero in both coordinates stands for no work spot; without this test people near the map's
  // origin would seem to be at work.
  bool hasSpot = npc.WorkSpot[0] != 0 || npc.WorkSpot[1] != 0;
  // Near the work spot, having no schedule entry counts as being at work, while an entry for some
  // other activity does not.
  if (hasSpot && horizontal(ped.X, ped.Y, npc.WorkSpot[0], npc.WorkSpot[1]) < 60) {
    if (!world || !entry || entry->Category == "work") return true;
  }
  if (!world || !entry) return false;
  const auto& [x, y, z] = entry->LocationCoords;
  return lowerAscii(entry->Category) == "work" && (x != 0 || y != 0) && horizontal(ped.X, ped.Y, x, y) < 80;
}

}  // namespace corvane::dialogue
