/*
 * Compares each new snapshot with the one before it and turns changes in the player's state into
 * events, memories and spoken reactions. detectPlayerState reacts to changes (another person
 * carried, an arrest or a death newly set), collects the events in one batch, flushes it, and only
 * then looks for people aiming at people. Three separate states, each with its own mutex, remember
 * what a single snapshot cannot tell: gun reactions and hurt parts, ragdoll times, and companions'
 * absences. A loop of its own, runReturns, notices companions who leave and rejoin the player and
 * has them greet.
 */
#include "program/senses/player_state.h"

#include <map>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>

#include "program/base/background.h"
#include "program/base/jobs.h"
#include "program/base/log.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/dialogue/reply.h"
#include "program/dialogue/turns.h"
#include "program/link/game_state.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/senses/companions_port.h"
#include "program/senses/vehicles_port.h"
#include "program/senses/world_events.h"

namespace corvane::senses {
namespace {

using namespace std::chrono_literals;

// Counted per target, not per aimer: while it lasts, a second person aiming at the same target
// sets off nothing.
constexpr Duration kGunReactionGap = 60s;
constexpr Duration kKnockedOutWindow = 90s;
// A ragdoll must last longer than this before it alone counts as unconscious, so a short stumble
// does not.
constexpr Duration kRagdollCounts = 2500ms;
constexpr Duration kBackNoteWindow = 90s;  // what the companions' "just got back" note reads
constexpr Duration kAwayBeforeGreeting = 20s;
// The sweeps of gun reactions, hurt notes and knocked-out windows run inside ordinary calls; this
// gap keeps them from walking a whole map each time.
constexpr Duration kSweepEvery = 10s;
constexpr double kAwayDistance = 100;
constexpr double kGreetDistance = 15;

constexpr Duration kHurtNoteKept = std::chrono::hours(1);  // after the person was last seen

struct HurtNote {
  std::string part;
  SteadyTime seen{};  // when the person was last in a snapshot
};

// The "hurt" state (a part): when each person last reacted to a gun pointed at it, and which part of
// each person was hurt.
struct HurtState {
  std::mutex mutex;  // the "hurt" mutex: guards every field below
  std::unordered_map<std::string, SteadyTime> gunPointed;
  SteadyTime nextSweep{};
  std::unordered_map<std::string, HurtNote> notes;
  SteadyTime nextNoteSweep{};
};

// The "ragdoll" state (a part): when each ragdolled person's ragdoll began, and until when each person
// reported down counts as knocked out.
struct RagdollState {
  std::mutex mutex;  // the "ragdoll" mutex: guards every field below
  std::unordered_map<std::string, SystemTime> ragdollSince;
  std::unordered_map<std::string, SystemTime> knockedOutUntil;
  SystemTime nextSweep{};
};

// The "returns" state (a part): since when each companion (by record key) is away, and when it last
// got back.
struct ReturnsState {
  std::mutex mutex;  // the "returns" mutex: guards awaySince and gotBack
  // Steady time, since it only measures how long an absence lasted; gotBack holds wall time
  // because gotBackAt hands it out as a SystemTime.
  std::map<std::string, SteadyTime> awaySince;
  std::map<std::string, SystemTime> gotBack;
};

// The player's own id counts as nobody, so carryEvents skips it just like an empty one.
bool noOne(const std::string& id) { return id.empty() || id == kPlayerId; }

// Queues one reaction from a short task of its own, so that the caller never waits for the turn queue.
void queueReaction(int priority, std::string key, std::string speaker, std::string addressed, std::string text) {
  // Everything is captured by value: the task and the turn's callback may run after the caller's
  // strings are gone.
  runInBackground("senses reaction", [=](std::stop_token) {
    dialogue::requestSpeak(priority, key, text, 0,
                           [speaker, addressed, text](const std::shared_ptr<dialogue::SpeechTurn>& turn) {
                             dialogue::npcRespondT(speaker, addressed, text, 1, turn);
                           });
  });
}

// Both halves can run in one call. If Carry goes from "p1" to "p2" between two snapshots, "p2"
// gets the picked-up event, memory and reaction first, then "p1" the put-down ones. If it goes
// from "p1" to empty, only the second half runs.
void carryEvents(EventBatch& batch, const Snapshot& current, const std::string& before, const std::string& now) {
  const std::string player = npcs::playerName();
  if (!noOne(now)) {
    auto e = playerEvent(current, "player_picked_up", "carry-" + now, 10s, 3,
                         player + " picked up " + npcs::npcName(now) + " and is carrying them", Json{{"target", now}});
    e.Actors.push_back(now);
    batch.add(std::move(e));
    npcs::addMemory(now, player + " picked you up and carried you.");
    speakIfAwake(current, now, "(" + player + " just picked you up and is carrying you. React right now.)");
  }
  if (!noOne(before)) {
    auto e = playerEvent(current, "player_put_down", "drop-" + before, 10s, 2,
                         player + " put " + npcs::npcName(before) + " down", Json{{"target", before}});
    e.Actors.push_back(before);
    batch.add(std::move(e));
    npcs::addMemory(before, player + " put you down.");
    speakIfAwake(current, before, "(" + player + " just put you down after carrying you. React right now.)");
  }
}

// The position is the player's in the snapshot that showed the arrest or death. It is copied into
// the job, which therefore does not see later movement.
void startRegroup(const std::string& reason, double x, double y) {
  // It brings the companions back one after another, waiting for the game between them: a job.
  (void)startJob("regroupAfterRespawn",
                 [reason, x, y](std::stop_token) { portOf<CompanionsPort>()->regroupAfterRespawn(reason, x, y); });
}

}  // namespace

void speakIfAwake(const Snapshot& world, const std::string& id, const std::string& text) {
  const Ped* p = world.ped(id);
  if (!p || p->Dead || !p->Human) return;
  queueReaction(dialogue::kUrgent, "state", id, "player", text);
}

void companionsReact(const Snapshot& world, const std::string& text) {
  const double reach = nearbyRadius() + 3;
  // Takes the first match in snapshot order, not the nearest, and returns, so that one companion
  // speaks and not all at once. With a nearby radius of 20 m the reach is 23 m, and a companion at
  // exactly 23 m still qualifies.
  for (const Ped& p : world.Peds) {
    if (!(p.Follower || p.Guard) || p.Dead || fromPlayer(world, p) > reach) continue;
    queueReaction(dialogue::kUrgent, "state", p.ID, "player", text);
    return;
  }
}

void detectPlayerState(const Snapshot& previous, const Snapshot& current) {
  portOf<VehiclesPort>()->notePlayerCar(current);
  const Player& before = previous.PlayerState;
  const Player& now = current.PlayerState;
  const std::string player = npcs::playerName();
  EventBatch batch;
  if (before.Carry != now.Carry) carryEvents(batch, current, before.Carry, now.Carry);
  // Only the change from not arrested to arrested counts; later snapshots with Arr still set add
  // nothing. The stars come from the previous snapshot, the last one before the arrest.
  if (now.Arr && !before.Arr) {
    batch.add(playerEvent(current, "player_busted", "busted", 60s, 5, player + " got arrested by the police (busted)",
                          Json{{"stars", before.Wanted}}, true));
    companionsReact(current, "(The police just arrested " + player + ": busted. React out loud right now.)");
    startRegroup("busted", now.X, now.Y);
  }
  if (now.PDead && !before.PDead) {
    batch.add(playerEvent(current, "player_wasted", "wasted", 60s, 5, player + " went down (wasted)", nullptr, true));
    companionsReact(current, "(" + player + " just went down, badly hurt or dead: wasted. React out loud right now.)");
    startRegroup("wasted", now.X, now.Y);
  }
  batch.flush();
  // Runs for every snapshot in which the aim lasts, not only the first; gunPointedAt holds the
  // repeats back with its gap per target.
  for (const Ped& aimer : current.Peds) {
    if (aimer.Dead || !aimer.Aimg || aimer.Tgt.empty() || aimer.Tgt == "player") continue;
    const Ped* target = current.ped(aimer.Tgt);
    if (target && target->Human && !target->Dead) gunPointedAt(aimer.ID, *target);
  }
}

void gunPointedAt(const std::string& who, const Ped& target) {
  auto& hurt = part<HurtState>();
  const SteadyTime now = clock().steadyNow();
  {
    std::lock_guard lock(hurt.mutex);
    // Dropping entries of 60 s or older changes no answer, as the test below would let them pass
    // anyway; it only keeps the map small.
    if (now >= hurt.nextSweep) {
      std::erase_if(hurt.gunPointed, [&](const auto& entry) { return now - entry.second >= kGunReactionGap; });
      hurt.nextSweep = now + kSweepEvery;
    }
    // Test and mark happen under one lock, so two callers with the same target cannot both pass.
    // The mark is set before the speech is queued: after a reaction at 0 s, an aim at 59 s is
    // ignored and one at 60 s passes, whether or not the first was ever spoken.
    auto it = hurt.gunPointed.find(target.ID);
    if (it != hurt.gunPointed.end() && now - it->second < kGunReactionGap) return;
    hurt.gunPointed[target.ID] = now;
  }
  const bool byPlayer = who == "player";
  std::string aimer = byPlayer ? npcs::playerName() : npcs::npcName(who);
  std::string line =
      target.Follower || target.Guard
          ? fmt::format("({} is pointing a gun at you, your own companion. Respond right now.)", aimer)
          : fmt::format("({} is pointing a gun right at you. Respond right now, the way you really would: freeze, "
                        "beg, hands up, talk them down, or threaten back.)",
                        aimer);
  // The id and the finished line are copied in, since target belongs to a snapshot that may be
  // gone when the task runs.
  runInBackground("gunPointedAt", [who, byPlayer, aimer, line, id = target.ID](std::stop_token) {
    if (!byPlayer) npcs::addMemory(id, aimer + " pointed a gun at you.");
    dialogue::requestSpeak(dialogue::kUrgent, "gun-pointed", line, 0,
                           [id, who, line](const std::shared_ptr<dialogue::SpeechTurn>& turn) {
                             dialogue::npcRespondT(id, who, line, 1, turn);
                           });
  });
}

void noteHurt(const std::string& id, const std::string& bodyPart) {
  auto& hurt = part<HurtState>();
  std::lock_guard lock(hurt.mutex);
  // A later injury replaces the earlier one, so one part is kept per person. The hour starts here,
  // even for someone who appears in no later snapshot.
  hurt.notes[id] = {bodyPart, clock().steadyNow()};
}

std::string hurtNote(const std::string& id) {
  auto& hurt = part<HurtState>();
  std::lock_guard lock(hurt.mutex);
  auto it = hurt.notes.find(id);
  return it == hurt.notes.end() ? std::string() : it->second.part;
}

void keepHurtNotes(const Snapshot& current) {
  auto& hurt = part<HurtState>();
  const SteadyTime now = clock().steadyNow();
  std::lock_guard lock(hurt.mutex);
  if (hurt.notes.empty() || now < hurt.nextNoteSweep) return;
  hurt.nextNoteSweep = now + kSweepEvery;
  for (auto it = hurt.notes.begin(); it != hurt.notes.end();) {
    // The time is refreshed before the age test, so a person in the current snapshot keeps the
    // note. Someone last seen at minute 0 still has it at minute 60 and loses it at the first
    // sweep after that.
    if (current.ped(it->first)) it->second.seen = now;
    if (now - it->second.seen > kHurtNoteKept) it = hurt.notes.erase(it);
    else ++it;
  }
}

void noteRagdoll(SystemTime at, const Ped& p) {
  auto& state = part<RagdollState>();
  std::lock_guard lock(state.mutex);
  if (at >= state.nextSweep) {
    std::erase_if(state.knockedOutUntil, [&](const auto& entry) { return entry.second <= at; });
    state.nextSweep = at + kSweepEvery;
  }
  // try_emplace keeps the first time for as long as the ragdoll goes on; overwriting it with each
  // snapshot would hold its age near zero. Getting up or dying erases it, so the next ragdoll is
  // timed afresh.
  if (!p.Ragdoll || p.Dead) state.ragdollSince.erase(p.ID);
  else state.ragdollSince.try_emplace(p.ID, at);
  // Each snapshot with this status moves the end to 90 s after itself, so the window counts from
  // the last such report.
  if (p.DS == 4) state.knockedOutUntil[p.ID] = at + kKnockedOutWindow;
}

// The tests on the person's own fields come first; the lock is taken only for a ragdolled person
// whose health lies outside 1 to 149. The times come from noteRagdoll, which must have seen the
// person before. At 200 health with a ragdoll noted at 10.0 s, the answer is false at 12.5 s and
// true at 12.6 s, unless a knocked-out window makes it true earlier.
bool unconscious(const Ped& p) {
  if (p.Dead) return false;
  if (p.Down) return true;
  if (!p.Ragdoll) return false;
  if (p.HP >= 1 && p.HP <= 149) return true;
  const SystemTime now = clock().now();
  auto& state = part<RagdollState>();
  std::lock_guard lock(state.mutex);
  if (auto it = state.ragdollSince.find(p.ID); it != state.ragdollSince.end() && now - it->second > kRagdollCounts)
    return true;
  auto it = state.knockedOutUntil.find(p.ID);
  return it != state.knockedOutUntil.end() && now < it->second;
}

bool againstPlayerNow(const Ped& p, const npcs::NPC& npc) {
  if (p.Tgt == "player" || p.Rel == 4 || p.Rel == 5) return true;
  // Without a record key there is nothing to ask the vehicles port about, so only the snapshot's
  // signs above count.
  if (npc.Key.empty()) return false;
  auto& vehicles = portOf<VehiclesPort>();
  return vehicles->hostileToPlayer(npc) || vehicles->hostileVisit(npc.Key);
}

std::optional<SystemTime> gotBackAt(const std::string& key) {
  auto& state = part<ReturnsState>();
  std::lock_guard lock(state.mutex);
  auto it = state.gotBack.find(key);
  // The age is tested here too, because returnsPass drops old entries only while the game plays,
  // so one can stay in the map past its 90 s.
  if (it == state.gotBack.end() || clock().now() - it->second >= kBackNoteWindow) return std::nullopt;
  return it->second;
}

void returnsPass() {
  SnapshotPtr world = currentWorld();
  // Outside play nobody is judged, and absences already marked stay as they are.
  if (!world || gameState() != kPlaying) return;
  auto& state = part<ReturnsState>();
  const SteadyTime now = clock().steadyNow();
  const SystemTime wallNow = clock().now();
  {
    std::lock_guard lock(state.mutex);
    std::erase_if(state.gotBack, [&](const auto& entry) { return wallNow - entry.second >= kBackNoteWindow; });
  }
  const auto companions =
      npcs::indexedNPCsWhere(npcs::Indexed::Companions, [](const npcs::NPC& npc) { return !npc.Key.empty(); });
  for (const npcs::NPC& npc : companions) {
    const Ped* p = npc.ID.empty() ? nullptr : world->ped(npc.ID);
    // A companion with no entity id, or one the snapshot does not hold, counts as away just like
    // one over 100 m off.
    const bool away = !p || fromPlayer(*world, *p) > kAwayDistance;
    bool greet = false;
    {
      std::lock_guard lock(state.mutex);
      if (away) {
        // Keeps the first time, so the absence is measured from its start and not from the latest
        // pass.
        state.awaySince.try_emplace(npc.Key, now);
        continue;
      }
      auto it = state.awaySince.find(npc.Key);
      if (it == state.awaySince.end()) continue;
      // Copied out first, as the erase destroys the entry.
      const SteadyTime since = it->second;
      state.awaySince.erase(it);
      // Marked away at 0 s and found alive 10 m off at 21 s, a companion greets; found there at 18
      // s, it does not.
      greet = now - since > kAwayBeforeGreeting && fromPlayer(*world, *p) <= kGreetDistance && !p->Dead;
      if (greet) state.gotBack[npc.Key] = wallNow;
    }
    if (!greet) continue;
    std::string line = "(You just got back to " + npcs::playerName() +
                       " after being away for a bit. Greet them first, like people do when they rejoin someone, "
                       "then if it fits say what you were up to. Don't start on some random topic.)";
    dialogue::requestSpeak(dialogue::kReaction, "back", line, 0,
                           [id = p->ID, line](const std::shared_ptr<dialogue::SpeechTurn>& turn) {
                             dialogue::npcRespondT(id, "player", line, 1, turn);
                           });
  }
}

void runReturns(std::stop_token stop) {
  // The wait comes first, so the first pass runs 3 s after the start. The try sits inside the
  // loop, or one failed pass would end the greetings for good.
  while (clock().sleepFor(3s, stop)) {
    try {
      returnsPass();
    } catch (const std::exception& e) {
      logf("companion returns: {}", e.what());  // the next pass runs normally
    }
  }
}

}  // namespace corvane::senses
