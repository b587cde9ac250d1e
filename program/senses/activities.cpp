/*
 * Turns what the player does into events and makes people near a fight shout. detectActivities
 * compares two snapshots, helped by a remembered outfit, vehicle and health, and hands its
 * findings to raise, as scriptActivity does with a script's label; playerActivity then emits them
 * from a background task. Separately, runCombatChatter runs chatterPass every two seconds, which
 * picks speakers around the player and starts their replies in the background. The detector and
 * the shouts keep separate state, each under its own mutex.
 */
#include "program/senses/activities.h"

#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "program/base/background.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/random.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/dialogue/reply.h"
#include "program/events/bus.h"
#include "program/link/game_state.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/replying.h"
#include "program/senses/places.h"
#include "program/senses/world_events.h"
#include "program/speech/utterances.h"

namespace corvane::senses {
namespace {

using namespace std::chrono_literals;

constexpr Duration kStreakGap = 10s;
constexpr Duration kSettled = 2s;
constexpr std::int64_t kLeastGain = 15;
constexpr double kFightReach = 35;
constexpr double kFoeReach = 25;
constexpr int kShoutsPerTick = 2;
constexpr std::int64_t kLeastShoutGap = 4;

// What the activity detector keeps between snapshots (a part). 0 means none yet.
struct ActivityState {
  std::mutex mutex;  // the activity mutex: guards every field below
  std::int64_t lastOutfit = 0;
  std::int64_t lastModel = 0;
  std::int64_t baseline = 0;
  SteadyTime lastRise{};
};

// The combat shouts' one field (a part); only the shout task touches it.
struct ShoutState {
  std::mutex mutex;  // guards lastShout and anyShout (tests run passes from their own task)
  SteadyTime lastShout{};
  bool anyShout = false;
};

struct Found {
  std::string activity;
  std::string detail;
  int importance = 1;
};

std::string buildingAt(const Player& p) { return locationAt(p.Interior, 0, 0, p.X, p.Y).Building; }

// One task emits all the findings in the order they were found, and the caller doesn't wait for
// it.
void raise(std::vector<Found> found) {
  if (found.empty()) return;
  runInBackground("player activities", [found = std::move(found)](std::stop_token) {
    for (const auto& f : found) playerActivity(f.activity, f.detail, f.importance);
  });
}

// The index of each person, shuffled on the random source.
void shuffle(std::vector<std::size_t>& order) {
  for (std::size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[randomBelow(i)]);
}

}  // namespace

void playerActivity(const std::string& activity, const std::string& detail, int importance) {
  // The switch is tested here and not in detectActivities, so the remembered outfit, vehicle and
  // health stay current while it is off.
  if (!C()->PlayerActivities) return;
  std::string text = npcs::playerName() + " " + activity;
  if (!detail.empty()) text += " (" + detail + ")";
  events::emitEvent({.Type = "player_activity",
                     .Data = Json{{"activity", activity}, {"detail", detail}},
                     .Originator = "player",
                     .Text = std::move(text),
                     .Importance = importance,
                     .ShortLived = true});
}

void detectActivities(const Snapshot& previous, const Snapshot& current) {
  const Player& now = current.PlayerState;
  const Player& before = previous.PlayerState;
  const SteadyTime at = clock().steadyNow();
  std::vector<Found> found;
  std::optional<std::int64_t> ate;
  bool walkedIn = false;
  {
    auto& state = part<ActivityState>();
    std::lock_guard lock(state.mutex);
    // 0 is no reading: it neither counts as a change nor replaces the remembered outfit. A change
    // during combat raises nothing but is still remembered, so it doesn't turn up as news when the
    // fight ends.
    if (now.Outfit != 0 && state.lastOutfit != 0 && state.lastOutfit != now.Outfit && !now.Combat)
      found.push_back({"changed clothes", "", 2});
    if (now.Outfit != 0) state.lastOutfit = now.Outfit;

    const bool rise = now.HP > before.HP && !now.Combat && now.MaxHP == before.MaxHP;
    if (rise) {
      // The baseline is the health before the first rise of a streak. Going from 60 to 70 to 80
      // keeps 60; at the first snapshot without a rise more than 2 s after the last one, 80 - 60 =
      // 20 reaches the 15 needed and gives "+20 health".
      if (state.baseline == 0 || at - state.lastRise > kStreakGap) state.baseline = before.HP;
      state.lastRise = at;
    } else if (state.baseline != 0 && at - state.lastRise > kSettled) {
      if (std::int64_t gain = before.HP - state.baseline; gain >= kLeastGain) ate = gain;
      state.baseline = 0;
    }

    // Must run before the next line stores the new model. Only models are compared, so another
    // vehicle of the same model is no news, and neither is the first one seen.
    if (now.Veh && !before.Veh && now.VehModel != 0 && state.lastModel != 0 && state.lastModel != now.VehModel)
      found.push_back({"got into a different vehicle", "", 1});
    if (now.Veh && now.VehModel != 0) state.lastModel = now.VehModel;

    walkedIn = now.Interior != 0 && before.Interior == 0;
  }
  // The place list is read outside the activity mutex.
  if (ate) {
    std::string building = buildingAt(now);
    found.push_back({"ate or drank something" + (building.empty() ? std::string() : " at " + building),
                     fmt::format("+{} health", *ate), 1});
  }
  if (walkedIn)
    if (std::string building = buildingAt(now); !building.empty()) found.push_back({"walked into " + building, "", 1});
  raise(std::move(found));
}

bool scriptActivity(const std::string& label) {
  std::string_view trimmed = trimSpace(label);
  // The prefix is 9 characters long and matches in either case; once it has matched, substr(9)
  // below can't be out of range. " Activity: went fishing" gives "went fishing".
  if (!lowerAscii(trimmed.substr(0, 9)).starts_with("activity:")) return false;
  std::string activity(trimSpace(trimmed.substr(9)));
  raise({{std::move(activity), "", 2}});
  return true;
}

// Returns an index into world.Peds. The distance must be under kFoeReach, and at a tie the earlier
// entry in fighters stays. Apart from leaving out the person, it goes by distance alone, not by
// who fights whom.
std::optional<std::size_t> nearestFoe(const Snapshot& world, const std::vector<std::size_t>& fighters,
                                      const Ped& person) {
  std::optional<std::size_t> best;
  double bestDistance = kFoeReach;
  for (std::size_t i : fighters) {
    const Ped& other = world.Peds[i];
    if (other.ID == person.ID) continue;
    double d = distance2(other.X, other.Y, person.X, person.Y);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

void chatterPass() {
  ConfigRef config = C();
  if (!config->CombatChatter) return;
  SnapshotPtr world = currentWorld();
  if (!world || !isConnected() || speech::speechBusy()) return;
  // A configured 1 becomes 4 s. With passes about 2 s apart, a gap of 5 s lets the next shouts
  // through after about 6.
  const Duration gap = std::chrono::seconds(std::max(config->CombatChatterS, kLeastShoutGap));
  const SteadyTime now = clock().steadyNow();
  auto& shouts = part<ShoutState>();
  {
    std::lock_guard lock(shouts.mutex);
    if (shouts.anyShout && now - shouts.lastShout < gap) return;
  }
  const Player& player = world->PlayerState;
  bool fight = player.Combat || player.Shooting;
  std::vector<std::size_t> fighters, followers;
  for (std::size_t i = 0; i < world->Peds.size(); ++i) {
    const Ped& p = world->Peds[i];
    if (p.Dead || !p.Human || fromPlayer(*world, p) > kFightReach) continue;
    if (p.Combat || p.Shoot) {
      fighters.push_back(i);
      fight = true;
    }
    if (p.Follower) followers.push_back(i);
  }
  if (!fight) return;
  std::vector<std::size_t> speakers = followers;
  // Followers are always candidates; fighters join them when there are no followers, and otherwise
  // in about one pass out of three. The search keeps a fighting follower from being listed twice.
  if (followers.empty() || randomBelow(3) == 0)
    for (std::size_t i : fighters)
      if (std::find(speakers.begin(), speakers.end(), i) == speakers.end()) speakers.push_back(i);
  shuffle(speakers);

  const std::string name = npcs::playerName();
  // Under 40 percent: with a maximum of 200, 79 counts and 80 doesn't. Health 0 is left out.
  const bool playerHurt = player.HP > 0 && player.MaxHP > 0 && player.HP < 0.4 * player.MaxHP;
  int shouted = 0;
  for (std::size_t i : speakers) {
    if (shouted == kShoutsPerTick) break;
    const Ped& p = world->Peds[i];
    if (npcs::speaking(p.ID)) continue;
    std::string target = "player", text;
    auto foe = nearestFoe(*world, fighters, p);
    if (p.Follower) {
      text = "You're fighting alongside " + name;
      if (foe && randomBelow(2) == 0) {
        target = world->Peds[*foe].ID;
        text += "; shout at this enemy";
      }
    } else if (p.Rel < 4) {
      // Without another fighter in reach, the target stays the player, though the text doesn't say
      // the person is fighting them.
      if (foe) {
        target = world->Peds[*foe].ID;
        text = "Shooting and fighting all around; shout at this person";
      } else {
        text = "The fight is still going on around you";
      }
    } else {
      text = "You're fighting " + name;
      if (foe && randomBelow(3) == 0) {
        target = world->Peds[*foe].ID;
        text = "You're in a fight next to this person; shout at them (an order, a warning, panic)";
      }
    }
    if (playerHurt) text += "; " + name + " is badly hurt";
    std::string instruction = "*" + text + ". One quick shout, at most eight words.*";
    // Captures copies, because p points into a snapshot that this pass may be the last to hold
    // when the task runs.
    runInBackground("combat shout", [id = p.ID, target, instruction](std::stop_token) {
      dialogue::npcRespondT(id, target, instruction, dialogue::kShoutDepth, nullptr);
    });
    ++shouted;
    std::lock_guard lock(shouts.mutex);
    // The gap counts from the start of the pass, and only a pass that started a shout moves it.
    shouts.lastShout = now;
    shouts.anyShout = true;
  }
}

void runCombatChatter(std::stop_token stop) {
  while (clock().sleepFor(2s, stop)) {
    try {
      chatterPass();
    } catch (const std::exception& e) {
      logf("combat shouts: {}", e.what());  // the next tick runs normally
    }
  }
}

}  // namespace corvane::senses
