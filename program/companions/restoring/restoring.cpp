/*
 * Brings people whose record says they follow or guard the player back to the player's side after
 * a hello, a drop by the game or a respawn far away, and turns a group that met up into
 * companions. The three recoveries first wait for play to settle, then hand each person to
 * restoreOne, which recalls whoever is not close by and gives the order again. Waits sleep on the
 * program's clock and end the recovery when the program stops. Two flags, the drop times and the
 * placed-near stamps are shared between tasks, and no lock on them is held across a wait.
 */
#include "program/companions/restoring/restoring.h"

#include <charconv>
#include <cmath>
#include <mutex>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>

#include "program/actions/act.h"
#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/hub.h"
#include "program/base/jobs.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/companions/phone_port.h"
#include "program/config/config.h"
#include "program/events/ui_port.h"
#include "program/link/commands.h"
#include "program/link/game_state.h"
#include "program/link/snapshot.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persist.h"
#include "program/npcs/recall_person.h"

namespace corvane::companions {
namespace {

using namespace std::chrono_literals;

// The restore lock (a part of the program): guards both flags and the drop times; never held over a wait.
struct Restoring {
  std::mutex mutex;
  bool restoreRunning = false;
  bool regroupRunning = false;
  std::unordered_map<std::string, SystemTime> droppedAt;  // person key -> last recovery after a drop
};

// The placed-near stamps (a part of the program): entity id -> when it was placed or found near the
// player. Entries stay: one per person ever placed, a few hundred in a long session.
struct PlacedNear {
  std::mutex mutex;  // guards at
  std::unordered_map<std::string, SystemTime> at;
};
Restoring& restoring() { return part<Restoring>(); }

// Holds one of the flags for the life of a recovery; not held when it was set already.
class RunningFlag {
 public:
  explicit RunningFlag(bool Restoring::*flag) : flag_(flag) {
    // Test and set happen under one lock, so of two recoveries starting together exactly one gets
    // the flag.
    std::lock_guard lock(restoring().mutex);
    held_ = !(restoring().*flag_);
    if (held_) restoring().*flag_ = true;
  }
  ~RunningFlag() {
    // An instance that found the flag set leaves it alone, since it belongs to a recovery still
    // running.
    if (!held_) return;
    std::lock_guard lock(restoring().mutex);
    restoring().*flag_ = false;
  }
  RunningFlag(const RunningFlag&) = delete;
  RunningFlag& operator=(const RunningFlag&) = delete;
  bool held() const { return held_; }

 private:
  bool Restoring::*flag_;
  bool held_ = false;
};

bool playing() { return gameState() == "playing"; }

// Sleeps on the program's clock; false when the program stops meanwhile (the waits here last minutes).
bool nap(Duration d) { return clock().sleepFor(d, Program::current().stopToken()); }

double distance3(const Player& p, const Ped& ped) { return std::hypot(ped.X - p.X, ped.Y - p.Y, ped.Z - p.Z); }

bool companionRecord(const npcs::NPC& npc) { return npc.Following || npc.Guard; }

constexpr auto kDropGap = 3min;
constexpr auto kDropWait = 3s;
constexpr auto kGroupWindow = 10min;
constexpr double kGroupReach = 250;
constexpr auto kPlacedNearFor = 240s;

// "x,y,z" as written for the game; none for anything else.
std::optional<Position> pointOf(std::string_view text) {
  // "12.5, -3,40" gives {12.5, -3, 40}. "1,2" fails for want of a second comma, and "1,2,3,4"
  // fails because text is left after the third number.
  double v[3];
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    while (p < end && *p == ' ') ++p;
    auto [next, ec] = std::from_chars(p, end, v[i]);
    if (ec != std::errc{}) return std::nullopt;
    p = next;
    while (p < end && *p == ' ') ++p;
    if (i < 2) {
      if (p == end || *p != ',') return std::nullopt;
      ++p;
    }
  }
  if (p != end) return std::nullopt;
  return Position{v[0], v[1], v[2]};
}

// "met" counts as open too, so people whose meeting was already marked still join the group.
bool openForGroup(std::string_view state) {
  return state == "pending" || state == "traveling" || state == "waiting" || state == "met";
}

Duration apart(const Time& a, const Time& b) {
  return a.at() > b.at() ? Duration(a.at() - b.at()) : Duration(b.at() - a.at());
}

}  // namespace

bool placePedAt(std::string_view id, std::string_view point) {
  auto at = pointOf(point);
  return at && npcs::placePed(id, *at);
}

// Three names give "A, B and C", two give "A and B", and an empty list gives "".
std::string joinNames(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
    out += names[i];
  }
  return out;
}

bool makeCompanion(std::string_view id, std::string_view why) {
  if (id.empty()) return false;
  npcs::NPC npc = npcs::npcSnapshot(id);
  // Someone who already follows or guards is refused, so a repeated call sends no second command
  // and publishes nothing.
  if (npc.Following || npc.Guard || npc.Deceased) return false;
  sendCmd(cmd::act(cmd::companionScriptVerb(C()->CompanionScript), id, kZeroId, ""));
  npcs::setFollowing(id, true);
  publish("action", npc.Name, fmt::format("{} is with you now (companion: {})", npc.Name, why));
  return true;
}

// True means the order was sent and the person marked as following; it does not wait to see the
// game carry it out.
bool restoreOne(const npcs::NPC& record) {
  auto world = currentWorld();
  if (!world) return false;
  std::string entity;
  auto recall = [&]() -> bool {
    auto recalled = npcs::recallPersonaNow(record.CVID, true);
    if (!recalled) {
      writeSessionLog("companions", fmt::format("restore {}: {}", record.Name, recalled.error().message));
      return false;
    }
    entity = recalled->Entity;
    return true;
  };
  // Someone 25 units from the player is used where they stand. Someone 300 units away, without a
  // ped in the snapshot or not in the world at all is recalled, and a failed recall ends the
  // attempt.
  if (auto found = npcs::inWorld(*world, record)) {
    const Ped* ped = world->ped(*found);
    if (ped && distance3(world->PlayerState, *ped) <= 40) entity = *found;
    else if (!recall()) return false;
  } else if (!recall()) {
    return false;
  }
  if (entity.empty()) return false;
  if (!nap(1500ms)) return false;
  // Read again by entity, because a recall may have given the person another entity than the one
  // in the record passed in.
  npcs::NPC now = npcs::npcSnapshot(entity);
  // A captive gets the bare Follow command, even with Guard set; everybody else goes through
  // actions::act.
  if (record.Captive) sendCmd(cmd::act(ActVerb::Follow, entity, kZeroId, ""));
  else actions::act(record.Guard ? ActVerb::Bodyguard : ActVerb::Follow, "", "", now);
  npcs::setFollowing(entity, true);
  npcs::addMemory(record.Key, "You're with " + npcs::playerName() + " again, picking up where you left off.");
  return true;
}

void restoreCompanions() {
  RunningFlag running(&Restoring::restoreRunning);
  if (!running.held()) return;
  // Six samples of play in a row, a second apart, with the player placed.
  int inARow = 0;
  // One missed sample starts the count again. If the first sample counts, the sixth comes about
  // five seconds later and ends the loop without another nap; after 15 minutes of waiting the
  // restore gives up.
  for (auto waited = 0s; inARow < 6; waited += 1s) {
    if (waited >= 15min) return;
    auto world = currentWorld();
    bool counts = world && playing() && (world->PlayerState.X != 0 || world->PlayerState.Y != 0);
    inARow = counts ? inARow + 1 : 0;
    if (inARow < 6 && !nap(1s)) return;
  }
  std::vector<std::string> brought;
  std::vector<npcs::NPC> left;
  for (const npcs::NPC& npc : npcs::personas()) {
    if (!companionRecord(npc)) continue;
    if (restoreOne(npc)) brought.push_back(npc.Name);
    else left.push_back(npc);
    if (!nap(2s)) return;
  }
  // The pass above was the first try, so this makes up to four more rounds, each after a
  // ten-second pause and only for those still missing.
  for (int attempt = 2; attempt <= 5 && !left.empty(); ++attempt) {
    if (!nap(10s)) return;
    std::vector<npcs::NPC> again;
    for (const npcs::NPC& old : left) {
      // The record is read afresh because the person may have died or stopped being a companion
      // since the last try; such people leave the list without another attempt.
      npcs::NPC npc = npcs::npcSnapshot(old.Key);
      if (npc.Key.empty() || !companionRecord(npc) || npc.Deceased) continue;
      if (restoreOne(npc)) {
        writeSessionLog("companions", fmt::format("restore {}: brought in on try {}", npc.Name, attempt));
        brought.push_back(npc.Name);
      } else {
        again.push_back(npc);
      }
      if (!nap(2s)) return;
    }
    left = std::move(again);
  }
  if (brought.empty()) return;
  const std::string names = joinNames(brought);
  portOf<events::UiPort>()->gameUI(
      events::GameNotice{.Kind = "toast", .Title = "", .Text = "Back with you: " + names, .Seconds = 5});
  publish("action", "", "Picked up where you left off: " + names + " are with you again");
}

// True means that a recovery was started, not that the person is back.
bool companionDropped(const npcs::NPC& person) {
  if (person.CVID.empty() || !companionRecord(person)) return false;
  if (auto world = currentWorld(); world && !person.ID.empty())
    if (const Ped* ped = world->ped(person.ID); ped && ped->Dead) return false;
  const std::string key = person.Key.empty() ? person.ID : person.Key;
  {
    auto& r = restoring();
    std::lock_guard lock(r.mutex);
    const SystemTime now = clock().now();
    // Check and stamp share one lock, so two reports of the same drop start one job. The stamp is
    // set before the outcome is known, so a failed recovery also blocks the next for three
    // minutes: a report after two minutes is refused, one after three is accepted.
    if (auto last = r.droppedAt.find(key); last != r.droppedAt.end() && now - last->second < kDropGap) return false;
    r.droppedAt[key] = now;
  }
  // It waits for the drop to settle, then brings the companion back: a job.
  (void)startJob("companionDropped", [key](std::stop_token) {
    if (!nap(kDropWait)) return;
    npcs::NPC npc = npcs::npcSnapshot(key);
    if (npc.Key.empty() || !restoreOne(npc)) return;
    publish("action", npc.Name, npc.Name + " was dropped by the game and is back with you");
  });
  return true;
}

void companionMeetGroup(std::string_view key, std::string_view place) {
  auto world = currentWorld();
  if (!world) return;
  const std::string wantPlace = lowerAscii(place);
  std::vector<std::string> group;
  // The change only gathers keys and marks meetings; the companions are made after it returns,
  // outside the phone lock. Without a phone nothing runs and the group stays empty.
  portOf<PhonePort>()->editMeetings([&](std::vector<npcs::Meeting>& list, std::int64_t&) {
    const npcs::Meeting* own = nullptr;
    for (const npcs::Meeting& m : list) {
      // An empty place matches every meeting of that person, and the newest match sets the place
      // and time for the group.
      if (m.Key != key || (!wantPlace.empty() && lowerAscii(m.Place) != wantPlace)) continue;
      if (!own || m.Created.at() > own->Created.at()) own = &m;
    }
    if (!own) return false;
    const std::string at = lowerAscii(own->Place);
    const Time created = own->Created;
    bool changed = false;
    for (npcs::Meeting& m : list) {
      // Meetings at that place created 9 minutes before or after this one belong to the group; at
      // 10 minutes they do not.
      if (lowerAscii(m.Place) != at || apart(m.Created, created) >= kGroupWindow || !openForGroup(m.State)) continue;
      group.push_back(m.Key);
      // Already met: the person is in the group, but the meeting is not rewritten and gives no
      // reason to save.
      if (m.State == "met") continue;
      m.State = "met";
      m.Note = "the group met up";
      changed = true;
    }
    return changed;
  });
  for (const std::string& member : group) {
    npcs::NPC npc = npcs::npcSnapshot(member);
    if (npc.Key.empty() || npc.ID.empty()) continue;
    const Ped* ped = world->ped(npc.ID);
    // People missing from the snapshot, dead or more than 250 units away do not become companions,
    // though their meeting is marked as met.
    if (!ped || ped->Dead || distance3(world->PlayerState, *ped) > kGroupReach) continue;
    makeCompanion(npc.ID, "the meet-up");
  }
}

void notePlacedNear(std::string_view entity) {
  if (entity.empty()) return;
  auto& p = part<PlacedNear>();
  const SystemTime now = clock().now();
  std::lock_guard lock(p.mutex);
  // A stamp past its 240 s answers like none: dropping it keeps the map to the people of the last minutes.
  std::erase_if(p.at, [&](const auto& entry) { return now - entry.second >= kPlacedNearFor; });
  // Placing the same entity again overwrites its stamp, so the 240 seconds start over.
  p.at[std::string(entity)] = now;
}

// Expired stamps are counted until the next notePlacedNear erases them.
std::size_t placedNearStamps() {
  auto& p = part<PlacedNear>();
  std::lock_guard lock(p.mutex);
  return p.at.size();
}

bool justPlacedNear(std::string_view entity) {
  auto& p = part<PlacedNear>();
  std::lock_guard lock(p.mutex);
  auto found = p.at.find(std::string(entity));
  // The age is tested here as well, since an expired stamp may still be in the map: 239 seconds
  // answers true, 240 false.
  return found != p.at.end() && clock().now() - found->second < kPlacedNearFor;
}

void regroupAfterRespawn(std::string_view reason, double x, double y) {
  RunningFlag running(&Restoring::regroupRunning);
  if (!running.held()) return;
  int inARow = 0;
  double lastX = 0, lastY = 0;
  for (auto waited = 0s; inARow < 4; waited += 1s) {
    if (waited >= 300s) return;
    auto world = currentWorld();
    bool counts = false;
    if (world) {
      const Player& p = world->PlayerState;
      // The player must also have moved less than 5 units since the sample before. The first
      // sample is compared with (0, 0), so a player standing at (800, 200) needs five samples
      // rather than four.
      counts = playing() && !p.PDead && !p.Arr && (p.X != 0 || p.Y != 0) && std::hypot(p.X - lastX, p.Y - lastY) < 5;
      lastX = p.X;
      lastY = p.Y;
    }
    inARow = counts ? inARow + 1 : 0;
    if (inARow < 4 && !nap(1s)) return;
  }
  // Less than 100 units from the given point nobody is fetched: an offset of (30, 40) is 50 units
  // and ends here, (300, 400) is 500 and goes on.
  if (std::hypot(lastX - x, lastY - y) < 100) return;
  std::vector<std::string> brought;
  auto world = currentWorld();
  for (const npcs::NPC& npc : npcs::personas()) {
    if (!companionRecord(npc) || npc.CVID.empty() || npc.Deceased) continue;
    if (world && !npc.ID.empty())
      if (const Ped* ped = world->ped(npc.ID); ped && ped->Dead) continue;
    // One try per person; unlike restoreCompanions, there are no further rounds for those who
    // fail.
    if (restoreOne(npc)) brought.push_back(npc.Name);
    if (!nap(2s)) return;
  }
  if (brought.empty()) return;
  const std::string names = joinNames(brought);
  writeSessionLog("companions", fmt::format("after {}: {} brought to you", reason, names));
  publish("action", "", fmt::format("{} caught up with you after you were {}", names, reason));
}

}  // namespace corvane::companions
