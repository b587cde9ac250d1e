/*
 * Carries a fist fight from its first command to its aftermath. startBrawl records the fight in a
 * list shared under one mutex and makes sure a single watcher job runs. On each check runBrawls
 * compares both sides' health in the newest snapshot with their health at the start, moves the
 * finished fights out of the list and passes them to endBrawl once the lock is free. The outcome
 * travels inside the record, because the starting healths are overwritten when the fight ends.
 */
#include "program/senses/brawls.h"

#include <chrono>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/hub.h"
#include "program/base/jobs.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/dialogue/narration.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/link/snapshot.h"
#include "program/memory/memory_store.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/senses/actions_port.h"

namespace corvane::senses {
namespace {

using namespace std::chrono_literals;

constexpr Duration kWatchEvery = 500ms;
constexpr Duration kLongest = 180s;
constexpr Duration kReleaseAfter = 12s;
// This and kLost replace a starting health at the end of a fight, so healthLeft has to be worked
// out before either is written.
constexpr std::int64_t kNoResult = -999;
constexpr std::int64_t kLost = -1;

// The running fights (a part).
struct Brawls {
  std::mutex mutex;  // the brawl mutex: guards the fields below
  std::vector<Brawl> running;
  // Set by startBrawl before the job exists, so two fights that begin at the same moment start one
  // watcher between them.
  bool watcher = false;         // runBrawls runs
  std::thread::id watcherTask;  // runBrawls' thread, once it runs
  std::uint64_t passes = 0;     // checks done, each counted after its ended fights were handled
};
Brawls& brawls() { return part<Brawls>(); }

// The player goes by three spellings here, the empty id among them.
bool isPlayer(const std::string& id) { return id.empty() || id == "player" || id == kPlayerId; }

// A side's health now: the player's HP, a person's (-1 when ragdolled); none for a person gone or dead.
std::optional<std::int64_t> healthNow(const Snapshot& world, const std::string& id) {
  if (isPlayer(id)) return world.PlayerState.HP;
  const Ped* p = world.ped(id);
  if (!p || p->Dead) return std::nullopt;
  // The -1 makes healthLeft return 0, so a person knocked down loses at the next check whatever
  // health is left.
  return p->Ragdoll ? -1 : p->HP;
}

// Commands go to people only; for the player's side this does nothing, so callers can pass either
// side.
void release(const std::string& id, ActVerb verb) {
  if (!isPlayer(id)) sendCmd(cmd::act(verb, id, kPlayerId, ""));
}

void remember(const std::string& id, const std::string& other, const std::string& winner, const std::string& loser) {
  if (isPlayer(id)) return;
  npcs::addMemory(id, fmt::format("Fist fight: {} beat {}.", winner, loser));
  memory::storeMemory(id, fmt::format("I got into a fist fight with {}. {} won.", other, winner), 0.7, "angry",
                      {"brawl"}, "", {});
}

}  // namespace

// With a start of 200 the base is 100, so 150 now gives 50 / 100 = 0.5; with a start of 100 the
// base is 0 and 50 now gives 0.5 as well. Health gained since the start gives more than 1.
double healthLeft(std::int64_t hp, std::int64_t hp0) {
  if (hp < 0) return 0;
  const double base = hp0 <= 120 ? 0 : 100;
  // Keeps the division below from a zero or negative divisor when a side starts at 0.
  if (static_cast<double>(hp0) <= base) return 1;
  return std::max(0.0, (static_cast<double>(hp) - base) / (static_cast<double>(hp0) - base));
}

void startBrawl(const std::string& target, const npcs::NPC& person) {
  const SnapshotPtr world = currentWorld();
  if (!world) return;
  const std::string b = isPlayer(target) ? std::string("player") : target;
  if (person.Following || person.Guard) {
    if (b == "player") return;
    const npcs::NPC other = npcs::npcSnapshot(b);
    if (other.Following || other.Guard) return;
  }
  // A side not there (or dead) starts at 0: it can lose only by being knocked down.
  auto startHealth = [&](const std::string& id) { return healthNow(*world, id).value_or(0); };
  // The names are stored now, so the story at the end can still name a fighter who has left the
  // snapshot.
  Brawl fight{person.ID, b, person.Name, npcs::npcName(b), startHealth(person.ID), startHealth(b), clock().steadyNow()};
  portOf<ActionsPort>()->act(ActVerb::Brawl, b == "player" ? std::string(kPlayerId) : b, "", person);
  auto& state = brawls();
  bool startWatcher = false;
  {
    std::lock_guard lock(state.mutex);
    // The record goes in before the watcher starts, so the watcher's first check already finds it.
    state.running.push_back(fight);
    startWatcher = !state.watcher;
    state.watcher = true;
  }
  // The watch runs as long as any fight does: a job.
  if (startWatcher && !startJob("runBrawls", [](std::stop_token stop) { runBrawls(stop); })) {
    std::lock_guard lock(state.mutex);
    // The fight stays in the list, and a watcher started by a later fight checks it too.
    state.watcher = false;  // the next fight tries again
  }
  publish("action", person.Name, person.Name + " starts a fist fight with " + fight.bName);
}

std::size_t brawlsRunning() {
  auto& state = brawls();
  std::lock_guard lock(state.mutex);
  return state.running.size();
}

std::uint64_t brawlPasses() {
  auto& state = brawls();
  std::lock_guard lock(state.mutex);
  return state.passes;
}

std::thread::id brawlWatcher() {
  auto& state = brawls();
  std::lock_guard lock(state.mutex);
  return state.watcherTask;
}

void runBrawls(std::stop_token stop) {
  auto& state = brawls();
  {
    std::lock_guard lock(state.mutex);
    state.watcherTask = std::this_thread::get_id();
  }
  bool more = true;
  while (more) {
    // When the sleep reports false the watch ends: flag and thread id are cleared, and fights
    // still in the list stay there without a result.
    if (!clock().sleepFor(kWatchEvery, stop)) {
      std::lock_guard lock(state.mutex);
      state.watcher = false;
      state.watcherTask = {};
      return;
    }
    const SnapshotPtr world = currentWorld();
    if (!world) continue;
    std::vector<Brawl> ended;
    {
      std::lock_guard lock(state.mutex);
      const SteadyTime now = clock().steadyNow();
      std::erase_if(state.running, [&](Brawl& fight) {
        const auto a = healthNow(*world, fight.a), b = healthNow(*world, fight.b);
        // A side gone or dead, or a fight past the time limit, ends without a winner.
        if (!a || !b || now - fight.start > kLongest) {
          fight.a0 = kNoResult;
        } else {
          const double la = healthLeft(*a, fight.a0), lb = healthLeft(*b, fight.b0);
          // The fight goes on only while both sides are above half; exactly 0.5 ends it.
          if (la > 0.5 && lb > 0.5) return false;
          // On equal shares, such as both knocked down at 0, the starter is marked as the loser.
          if (la > lb) fight.b0 = kLost;
          else fight.a0 = kLost;
        }
        ended.push_back(fight);
        return true;
      });
      // The watcher ends with the last fight, so that no task waits while nobody fights; the next
      // fight starts it again.
      more = !state.running.empty();
      // Cleared under the same lock that found the list empty: a fight added after this sees no
      // watcher and starts one, instead of waiting for a loop that is about to leave.
      if (!more) {
        state.watcher = false;
        state.watcherTask = {};
      }
    }
    // Done without the mutex, since ending a fight sends commands, stores memories and narrates,
    // and startBrawl should not wait for that.
    for (const Brawl& fight : ended) endBrawl(fight);
    std::lock_guard lock(state.mutex);
    ++state.passes;
  }
}

void endBrawl(const Brawl& fight) {
  release(fight.a, ActVerb::CalmDown);
  release(fight.b, ActVerb::CalmDown);
  (void)afterDelay("brawl release", kReleaseAfter, [a = fight.a, b = fight.b] {
    for (const std::string& id : {a, b}) {
      if (isPlayer(id)) continue;
      release(id, ActVerb::Unblock);
      // Read when the delay is over, not when the fight ends, so a person is called along only if
      // they are a companion by then.
      const npcs::NPC now = npcs::npcSnapshot(id);
      if (now.Following || now.Guard) release(id, ActVerb::ComeAlong);
    }
  });
  // Fighters without a result are still calmed and released above; only the memories and the
  // narration are left out.
  if (fight.a0 == kNoResult) return;
  const bool aLost = fight.a0 == kLost;
  const std::string& winner = aLost ? fight.bName : fight.aName;
  const std::string& loser = aLost ? fight.aName : fight.bName;
  remember(fight.a, fight.bName, winner, loser);
  remember(fight.b, fight.aName, winner, loser);
  dialogue::directNarration(fmt::format("{} won the fist fight: {} is beaten and stops fighting.", winner, loser),
                            fight.a, fight.b, 2, "brawl");
}

}  // namespace corvane::senses
