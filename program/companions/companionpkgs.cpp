#include "program/companions/companionpkgs.h"

#include <charconv>
#include <cmath>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "program/base/hub.h"
#include "program/base/program.h"
#include "program/config/config.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"

namespace corvane::companions {
namespace {

using namespace std::chrono_literals;

constexpr auto kFightMemory = 45s;
constexpr auto kKeepGap = 20s;
constexpr auto kSettled = 4s;

// Who fought lately and when each driver was last told to keep its car (a part of the program).
struct UpkeepTables {
  std::mutex fightsMutex;  // the fights lock: guards playerFight and fights
  SystemTime playerFight{};
  std::unordered_map<std::string, SystemTime> fights;  // entity id -> last seen fighting
  std::mutex keepMutex;                                // guards keeps
  std::unordered_map<std::string, SystemTime> keeps;   // entity id -> last keep sent
};
UpkeepTables& tables() { return part<UpkeepTables>(); }

// The parts of a record the upkeep reads, copied under one store lock.
struct FollowFacts {
  bool known = false;
  bool following = false, guard = false, captive = false, waiting = false;
  bool deceased = false, keepWorthy = false;  // keepWorthy: a CVID, a companion or persistent
};

FollowFacts factsOf(const npcs::NPC* npc) {
  FollowFacts f;
  if (!npc) return f;
  f.known = true;
  f.following = npc->Following;
  f.guard = npc->Guard;
  f.captive = npc->Captive;
  f.waiting = npc->Waiting;
  f.deceased = npc->Deceased;
  f.keepWorthy = !npc->CVID.empty() || npc->Following || npc->Guard || npc->Persistent;
  return f;
}

FollowFacts factsOf(std::string_view id) {
  std::lock_guard lock(npcs::storeMutex());
  return factsOf(npcs::lookup(id));
}

// The facts of every person of the snapshot, in snapshot order, under one store lock.
std::vector<FollowFacts> factsOfAll(const Snapshot& world) {
  std::vector<FollowFacts> out;
  out.reserve(world.Peds.size());
  std::lock_guard lock(npcs::storeMutex());
  for (const Ped& ped : world.Peds) out.push_back(ped.Dead ? FollowFacts{} : factsOf(npcs::lookup(ped.ID)));
  return out;
}

void actForPlayer(ActVerb verb, std::string_view person, std::string_view argument = {}) {
  sendCmd(cmd::act(verb, person, kPlayerId, argument));
}

double distance3(const Player& player, const Ped& ped) {
  return std::sqrt(std::pow(ped.X - player.X, 2) + std::pow(ped.Y - player.Y, 2) + std::pow(ped.Z - player.Z, 2));
}

// A keep is due for this driver when none was sent in the last 20 s; old entries are dropped.
bool keepDue(const std::string& id, SystemTime now) {
  auto& t = tables();
  std::lock_guard lock(t.keepMutex);
  auto it = t.keeps.find(id);
  return it == t.keeps.end() || now - it->second >= kKeepGap;
}

void noteKeep(const std::string& id, SystemTime now) {
  auto& t = tables();
  std::lock_guard lock(t.keepMutex);
  std::erase_if(t.keeps, [&](const auto& entry) { return now - entry.second >= kKeepGap; });
  t.keeps[id] = now;
}

}  // namespace

void companionPackages(const std::string& person, bool following, bool bodyguard) {
  if (following && bodyguard) {
    unregisterPackage(person, kFollowPackage, Reactions::NotCompanion);
    registerPackage(person, kBodyguardPackage, 25, 0, true, "none", "player", "builtin");
  } else if (following) {
    unregisterPackage(person, kBodyguardPackage, Reactions::NotCompanion);
    registerPackage(person, kFollowPackage, 20, 0, true, "none", "player", "builtin");
  } else {
    for (std::string_view name :
         {kFollowPackage, kBodyguardPackage, kWaitPackage, kBusyPackage, kStepOutPackage, kDetourPackage})
      unregisterPackage(person, name);
  }
}

void onPackageRemoved(const std::string& person, const std::string& name, Reactions reactions) {
  if (name == kBusyPackage || name == kDetourPackage) {
    actForPlayer(ActVerb::Unbusy, person);
  } else if (name == kStepOutPackage) {
    actForPlayer(ActVerb::Unbusy, person);
    actForPlayer(ActVerb::EnterVehicle, person);
  } else if (name == kWaitPackage) {
    if (!factsOf(person).waiting) return;
    actForPlayer(ActVerb::Unbusy, person);
    actForPlayer(ActVerb::ComeAlong, person);
    npcs::withNPC(person, [](npcs::NPC& npc) { npc.Waiting = false; });
  } else if (name == kFollowPackage || name == kBodyguardPackage) {
    if (reactions == Reactions::NotCompanion) return;
    FollowFacts f = factsOf(person);
    if (!f.following && !f.guard) return;
    actForPlayer(ActVerb::StopFollowing, person);
    npcs::setFollowing(person, false);
    npcs::markDismissed(person);
    const std::string who = npcs::npcName(person);
    publish("action", who, who + " stopped following (package removed)");
  }
}

std::optional<Duration> busyTime(std::string_view verb, std::string_view argument) {
  static constexpr std::pair<std::string_view, std::chrono::seconds> kBusy[] = {
      {"goto", 5min},     {"drive_to", 8min},      {"sit", 4min},      {"seat_near", 4min}, {"use_near", 3min},
      {"scenario", 2min}, {"take_car", 5min},      {"jack_car", 5min}, {"ride_in", 8min},   {"drive_car", 8min},
      {"tail", 5min},     {"leave_vehicle", 2min}, {"stand", 1min},
  };
  for (const auto& [name, time] : kBusy) {
    if (name != verb) continue;
    if (verb == "scenario") {
      // The argument is the scenario's hash and its length: "0x1234ABCD:30000".
      std::string_view length =
          argument.substr(argument.rfind(':') == std::string_view::npos ? argument.size() : argument.rfind(':') + 1);
      long long ms = 0;
      auto [end, error] = std::from_chars(length.data(), length.data() + length.size(), ms);
      if (!length.empty() && error == std::errc{} && end == length.data() + length.size() && ms > 0)
        return std::chrono::milliseconds(ms) + 10s;
    }
    return time;
  }
  return std::nullopt;
}

void followerTakenOver(const std::string& verb, const std::string& target, const std::string& argument,
                       const npcs::NPC& person) {
  (void)target;
  if (!person.Following && !person.Guard) return;
  auto busy = busyTime(verb, argument);
  if (!busy) return;
  const std::string id = person.ID.empty() ? person.Key : person.ID;
  const std::int64_t leash = C()->FollowerLeashM < 1 ? 100 : C()->FollowerLeashM;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*busy).count();
  actForPlayer(ActVerb::Busy, id, fmt::format("{},{}", ms, leash));
  if (registerPackage(id, kBusyPackage, 40, 0, false, "none", "", verb)) scheduleRemoval(id, kBusyPackage, *busy);
}

void noteFights(const Snapshot& world) {
  const SystemTime now = clock().now();
  const Player& player = world.PlayerState;
  auto& t = tables();
  std::lock_guard lock(t.fightsMutex);
  if (player.Combat || player.Shooting || player.Wanted > 0) t.playerFight = now;
  // Only the window counts, so the table keeps the people seen fighting in it and no more.
  std::erase_if(t.fights, [&](const auto& entry) { return now - entry.second >= kFightMemory; });
  for (const Ped& ped : world.Peds)
    if (ped.Combat || ped.Shoot || ped.Aimg) t.fights[ped.ID] = now;
}

bool fightingNow(const Snapshot& world, std::string_view person) {
  const Player& player = world.PlayerState;
  if (player.Combat || player.Shooting || player.Wanted > 0) return true;
  const SystemTime now = clock().now();
  auto& t = tables();
  std::lock_guard lock(t.fightsMutex);
  if (t.playerFight != SystemTime{} && now - t.playerFight < kFightMemory) return true;
  auto it = t.fights.find(std::string(person));
  return it != t.fights.end() && now - it->second < kFightMemory;
}

bool followSettled(std::string_view person) {
  Time changed = npcs::followChangedAt(person);
  return !changed.isZero() && clock().now() - changed.at() > kSettled;
}

void syncCompanionPackages(const Snapshot* world) {
  if (!world) return;
  noteFights(*world);
  switchCompanionScripts(*world);
  const SystemTime now = clock().now();
  const bool plainScript = C()->CompanionScript == "follow";
  const std::vector<FollowFacts> facts = factsOfAll(*world);
  const CompanionStacks stacks = companionStacks();
  for (std::size_t i = 0; i < world->Peds.size(); ++i) {
    const Ped& ped = world->Peds[i];
    if (ped.Dead) continue;
    const FollowFacts& f = facts[i];
    const bool companion = f.following || f.guard;
    // A companion or known person at the wheel near the player keeps its car when the player leaves it.
    if (ped.Veh && ped.Drv && f.keepWorthy && distance3(world->PlayerState, ped) <= 25 && keepDue(ped.ID, now)) {
      noteKeep(ped.ID, now);
      actForPlayer(ActVerb::Keep, ped.ID);
    }
    // A companion the game shows without its package gets it. (Someone the game shows whom the record
    // does not make a companion goes on to the release below.)
    if (ped.Guard && !stacks.bodyguard.contains(ped.ID) && f.guard) {
      companionPackages(ped.ID, true, true);
      continue;
    }
    if (ped.Follower && !ped.Guard && !stacks.follow.contains(ped.ID) && f.following) {
      // A bodyguard the game still runs as a plain follower keeps its package: the script switch brings
      // the game in line.
      if (!f.guard) companionPackages(ped.ID, true, false);
      continue;
    }
    if ((ped.Follower || ped.Guard) && !companion) {
      if (!followSettled(ped.ID)) continue;
      actForPlayer(ActVerb::StopFollowing, ped.ID);
      npcs::noteFollowChanged(ped.ID);
      continue;
    }
    if (!ped.Follower && !ped.Guard && (stacks.follow.contains(ped.ID) || stacks.bodyguard.contains(ped.ID)) &&
        followSettled(ped.ID)) {
      if (companion) {
        actForPlayer(f.captive || plainScript ? ActVerb::Follow : ActVerb::Bodyguard, ped.ID);
        npcs::noteFollowChanged(ped.ID);
        continue;
      }
      companionPackages(ped.ID, false, false);
    }
  }
}

}  // namespace corvane::companions
