// The per-person part of the snapshot comparison: the player's aim, the people present in both
// snapshots, and robberies.
#include <chrono>
#include <mutex>

#include <fmt/format.h>

#include "program/base/background.h"
#include "program/base/port.h"
#include "program/events/bus.h"
#include "program/events/detect_steps.h"
#include "program/events/senses_port.h"
#include "program/events/ui_port.h"
#include "program/npcs/npcstore.h"

namespace corvane::events::detail {
namespace {

using namespace std::chrono_literals;

constexpr Duration kAimBeforeThreat = 1200ms;
constexpr Duration kBannerGap = 120s;
constexpr Duration kDamagedForgotten = 10min;
constexpr Duration kDamagedSweepEvery = 60s;
constexpr double kBannerRadius = 45;
constexpr double kRobberyRadius = 10;
constexpr std::int64_t kHostile = 5;

// An event about one person, at its new position.
void personEvent(const Snapshot& current, const Ped& p, std::string kind, std::string key, Duration window,
                 int importance, bool narrate, std::vector<std::string> actors, std::string text) {
  // The order of the actors matters: the first becomes the originator, the second the target.
  addEventData({.World = &current,
                .Kind = std::move(kind),
                .Key = std::move(key),
                .Window = window,
                .Importance = importance,
                .Text = std::move(text),
                .X = p.X,
                .Y = p.Y,
                .Z = p.Z,
                .Actors = std::move(actors),
                .Narrate = narrate});
}

// An id without a stored NPC counts as not following. The flag is read under the store's mutex.
bool isFollowing(const std::string& id) {
  auto npc = npcs::getNPC(id);
  if (!npc) return false;
  std::lock_guard lock(npcs::storeMutex());
  return npc->Following;
}

// Tests a state, not a change, so it passes on every snapshot while an attack lasts; the time kept
// per person is what spaces the banners.
void bannerCheck(DetectState& state, const Snapshot& current, const Ped& p, SteadyTime now) {
  const Player& player = current.PlayerState;
  if (!p.Combat || p.Rel != kHostile || p.Follower || p.Guard) return;
  if (distance(p.X, p.Y, p.Z, player.X, player.Y, player.Z) >= kBannerRadius) return;
  if (auto it = state.warned.find(p.ID); it != state.warned.end() && now - it->second < kBannerGap) return;
  // Set only when a banner is shown, so a continuing attack brings a new one every 120 s instead
  // of being silenced by its own repeats.
  state.warned[p.ID] = now;
  portOf<UiPort>()->gameUI(GameNotice{"big", "UNDER ATTACK", npcs::npcName(p.ID) + " is attacking you.", 5});
}

// Forgets banners past their gap and assaulted people long unseen, so a long session keeps no history.
void sweep(DetectState& state, SteadyTime now) {
  // Uses the same gap as bannerCheck, so an entry removed here would no longer have held back a
  // banner.
  std::erase_if(state.warned, [&](const auto& entry) { return now - entry.second >= kBannerGap; });
  if (now < state.nextDamagedSweep) return;
  // Runs at most once a minute, so an entry goes at the first sweep that finds it 10 minutes old,
  // which can be about a minute late.
  std::erase_if(state.damaged, [&](const auto& entry) { return now - entry.second >= kDamagedForgotten; });
  state.nextDamagedSweep = now + kDamagedSweepEvery;
}

}  // namespace

void threatCheck(DetectState& state, const Snapshot& current, SteadyTime now) {
  const Player& player = current.PlayerState;
  if (player.Aim.empty() || player.Aim == kPlayerId || !player.Armed) {
    // Lowering the gun or looking away discards the timer, so aiming at the same person again
    // starts from zero.
    state.aimTarget.clear();
    return;
  }
  // A new target only starts the timer. Aim first seen at 0 s is still ignored at 1.0 s and counts
  // as a threat at 1.3 s.
  if (state.aimTarget != player.Aim) {
    state.aimTarget = player.Aim;
    state.aimSince = now;
    return;
  }
  if (now - state.aimSince <= kAimBeforeThreat) return;
  const Ped* target = current.ped(player.Aim);
  if (!target || target->Dead) return;
  personEvent(current, *target, "threat", "aim-" + target->ID, 60s, 4, true, {"player", target->ID},
              "The player is pointing a gun at " + pedLabel(*target));
  // Reached on every snapshot while the aim holds past the delay; the 60 s window limits the event
  // above, not this call.
  portOf<SensesPort>()->gunPointedAt("player", *target);
}

void personChecks(DetectState& state, const Snapshot& current, const PeopleById& previousPeople, SteadyTime now) {
  sweep(state, now);
  for (const Ped& p : current.Peds) {
    if (!p.Human) continue;
    auto found = previousPeople.find(p.ID);
    // Someone who has just appeared has nothing to be compared with, so a person who arrives
    // already dead or fighting raises no event for it.
    if (found == previousPeople.end()) continue;
    const Ped& q = *found->second;
    const std::string label = pedLabel(p);

    // The death replaces every other report for this person: the continue below keeps a fatal
    // attack from also being an assault.
    if (p.Dead && !q.Dead) {
      personEvent(current, p, "death", "death-" + p.ID, 1h, 5, true, {p.ID},
                  label + (p.Dmg ? " was killed by the player" : " was killed"));
      // The values are copied into the task because it may run after this snapshot is gone.
      runInBackground("onPedDied", [id = p.ID, byPlayer = p.Dmg, x = p.X, y = p.Y, z = p.Z](std::stop_token) {
        portOf<SensesPort>()->onPedDied(id, byPlayer, x, y, z);
      });
      portOf<SensesPort>()->companionsSeeDeath(p.ID);
      continue;
    }
    if (p.Down && !q.Down && !q.Dead)
      personEvent(current, p, "downed", "downed-" + p.ID, 10min, 4, true, {p.ID},
                  label + " was knocked out cold (alive, down on the ground)");
    if (p.Dead) continue;

    if (p.Dmg) {
      // Inserts only when the id is absent, so fresh is true on the first snapshot with the flag
      // and the assault is reported once. Renewing the time on later ones makes the sweep count
      // from the last sighting, not from the attack.
      auto [it, fresh] = state.damaged.try_emplace(p.ID, now);
      it->second = now;
      if (fresh)
        personEvent(current, p, "assault", "dmg-" + p.ID, 120s, 4, true, {"player", p.ID},
                    "The player attacked " + label);
    } else {
      state.damaged.erase(p.ID);
    }
    if (p.Shoot && !q.Shoot)
      personEvent(current, p, "gunfire", fmt::format("gunfire-{}-{}", cellOf(p.X), cellOf(p.Y)), 45s, 4, true, {p.ID},
                  "Gunshots nearby: " + label + " fired a gun");
    bannerCheck(state, current, p, now);
    // These last checks fire when a flag is raised; their per-person keys hold back a flag that
    // drops and rises again within the window.
    if (p.Combat && !q.Combat)
      personEvent(current, p, "fight", "combat-" + p.ID, 60s, 3, false, {p.ID}, label + " started a fight");
    if (p.Flee && !q.Flee)
      personEvent(current, p, "panic", "flee-" + p.ID, 60s, 2, false, {p.ID}, label + " ran off in a panic");
    if (p.Ragdoll && !q.Ragdoll && !p.Veh && !p.Wrp && !q.Wrp)
      personEvent(current, p, "knockdown", "rag-" + p.ID, 30s, 2, false, {p.ID}, label + " got knocked to the ground");
  }
}

void robberyScan(const Snapshot& current) {
  const Player& player = current.PlayerState;
  // While the player is in such trouble, armed people and others fleeing near them would fit the
  // pattern below without any robbery.
  if (player.Wanted > 0 || player.Shooting || player.Combat) return;
  for (const Ped& r : current.Peds) {
    // The player's followers are passed over, so an armed companion is not taken for a robber.
    if (!r.Armed || r.Dead || !r.Human || isFollowing(r.ID)) continue;
    for (const Ped& v : current.Peds) {
      // The victim is inferred from fleeing or falling close to an armed person; nothing here
      // shows that the two are connected, hence the cautious wording of the text.
      if (v.ID == r.ID || v.Dead || !(v.Flee || v.Ragdoll)) continue;
      if (distance(r.X, r.Y, r.Z, v.X, v.Y, v.Z) >= kRobberyRadius) continue;
      // The key lets only the first victim count within the window.
      personEvent(
          current, r, "robbery", "rob-" + r.ID, 180s, 5, true, {r.ID, v.ID},
          fmt::format("{} is threatening {} with a weapon (it looks like a robbery)", pedLabel(r), pedLabel(v)));
    }
  }
}

}  // namespace corvane::events::detail
