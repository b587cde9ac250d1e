/*
 * Turns what the snapshot says about a person into prompt phrases and into a factor for how much
 * they talk. roleOf settles guard first, then work, then the chattiness that depends on both, and
 * keeps the result in a cache shared across the program. chattiness, placeChatterAround and
 * placeMood read through that cache, so what they report can lag behind a change by up to 3 s.
 * postureOf and selfNow bypass it and describe the person as passed in.
 */
#include "program/persona/roles.h"

#include <cmath>
#include <mutex>
#include <unordered_map>

#include "program/base/clock.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/config/config.h"
#include "program/gamedata/runtimedata.h"
#include "program/npcs/groups.h"
#include "program/npcs/npcstore.h"
#include "program/persona/pedtype.h"
#include "program/persona/places.h"
#include "program/persona/plugins_port.h"
#include "program/persona/senses_port.h"
#include "program/persona/textutil.h"
#include "program/templates/dialogue_port.h"

namespace corvane::persona {

// The role cache of a program (a part).
struct RoleCache {
  std::mutex mutex;  // guards roles
  std::unordered_map<std::string, Role> roles;
};

namespace {
// Checked before an insert, so the map can reach 2001 entries before the next store empties it.
constexpr std::size_t kRoleLimit = 2000;
constexpr auto kRoleLife = std::chrono::seconds(3);

std::string scenarioOf(const Ped& ped) { return scenarioName(static_cast<std::uint32_t>(ped.Scnt)); }
}  // namespace

// The first match wins, so the order of the tests matters: a scenario naming both a bench and a
// drink gives "sitting". An unrecognised scenario is passed on in lower case, and one without a
// name still yields a phrase when Scen is set.
std::string postureOf(const Ped& ped) {
  std::string s = scenarioOf(ped), t = lowerAscii(s);
  if (t.empty()) return ped.Scen ? "busy with something on the spot (standing; not sitting)" : "";
  std::string out;
  if (contains(t, "lean")) out = "leaning against something (standing, not sitting)";
  else if (containsAny(t, {"lie", "lying", "sunbathe", "sleep"})) out = "lying down";
  else if (containsAny(t, {"sit", "seat", "bench", "chair", "stool", "couch"})) out = "sitting";
  else if (containsAny(t, {"kneel", "squat", "crouch"})) out = "crouching";
  else if (contains(t, "smok")) out = "standing, smoking";
  else if (contains(t, "drink")) out = "standing, having a drink";
  else if (containsAny(t, {"phone", "mobile", "text"})) out = "standing, on the phone";
  else if (containsAny(t, {"dance", "party"})) out = "dancing";
  else out = "standing, " + t;
  return out + " (the game's activity: " + s + ")";
}

std::string selfNow(const Ped& ped) {
  std::vector<std::string> parts;
  if (std::string p = postureOf(ped); !p.empty()) parts.push_back(p);
  // The default phrase is dropped because it tells the prompt nothing.
  if (std::string state = portOf<templates::DialoguePort>()->pedState(ped);
      !state.empty() && state != "going about their day")
    parts.push_back(state);
  if (std::string note = portOf<SensesPort>()->combatNote(ped.ID); !note.empty()) parts.push_back(note);
  // Open may be unset; the windows are mentioned only when it is known to be false. Someone in a
  // vehicle is never called "indoors", whatever Int says.
  if (ped.Veh && ped.Open && !*ped.Open)
    parts.push_back("inside a vehicle with the windows up: you barely hear what's said outside");
  else if (!ped.Veh && ped.Int && *ped.Int > 0) parts.push_back("indoors");
  return parts.empty() ? "standing" : join(parts, "; ");
}

std::string pedModelName(const Ped& ped) {
  {
    // The looked-up pointer leads into the shared store, so the name is copied while the lock is
    // held. The fallback by model hash runs after the lock is released.
    std::lock_guard lock(npcs::storeMutex());
    if (const npcs::NPC* npc = npcs::lookup(ped.ID); npc && !npc->ModelName.empty()) return lowerAscii(npc->ModelName);
  }
  return lowerAscii(modelNameFor(ped.MK));
}

// Matches substrings of the model name or the occupation, so "Security officer" counts through
// "security".
bool isGuardRaw(const Ped& ped) {
  std::string m = pedModelName(ped);
  std::string o = lowerAscii(npcs::npcSnapshot(ped.ID).Occupation);
  for (std::string_view w : {"security", "guard", "warden", "prisguard", "bouncer", "doorman"})
    if (contains(m, w) || contains(o, w)) return true;
  return false;
}

// A working activity is enough by itself. A model that merely looks like staff counts only where
// placeKind knows the place, so the same model out on an unclassified street is not at work.
// Police and anyone in a vehicle never count.
bool atWorkRaw(const Ped& ped) {
  if (ped.Veh) return false;
  std::string m = pedModelName(ped);
  bool modelWork = m.starts_with("s_") ||
                   containsAny(m, {"shop", "waiter", "barman", "bartender", "chef", "clerk", "vendor", "valet"});
  bool activityWork =
      containsAny(lowerAscii(scenarioOf(ped)), {"clipboard", "vendor", "bartend", "clerk", "janitor", "maid", "parking",
                                                "work", "shop", "cashier", "waiter", "cook"});
  if (npcs::npcSnapshot(ped.ID).Police || !(modelWork || activityWork)) return false;
  return activityWork || !placeKind(interiorOf(ped), ped.X, ped.Y).Kind.empty();
}

// Multiplies independent factors, with 1 as neutral. Someone at work in a social place starts at 3
// x 2.2 = 6.6, a guard in a quiet one at 0.35 x 0.3 = 0.105; no bounds are applied here. An
// interior of unknown kind counts like "indoors".
double chattinessRaw(bool work, bool guard, const Ped& ped) {
  std::int64_t in = interiorOf(ped);
  std::string kind = placeKind(in, ped.X, ped.Y).Kind;
  double b = kind == "quiet"     ? 0.35
             : kind == "social"  ? 3
             : kind == "indoors" ? 1.7
                                 : (kind.empty() && in > 0 ? 1.7 : 1);
  if (guard) b *= 0.3;
  else if (work) b *= 2.2;
  if (ped.Follower || ped.Guard) b *= 1.5;
  npcs::NPC npc = npcs::npcSnapshot(ped.ID);
  if (npc.Police) b *= 0.7;
  return portOf<PluginsPort>()->drunkChatter(npc.Key) * (1 + 0.15 * socialness(npc)) * b * postureChatter(ped);
}

// The lock is not held while the role is computed, because that work takes the people store's lock
// and calls plugins. Two threads may therefore compute the same person at once; the later store
// wins.
Role roleOf(const Ped& ped) {
  auto& cache = part<RoleCache>();
  SteadyTime now = clock().steadyNow();
  {
    std::lock_guard lock(cache.mutex);
    if (auto it = cache.roles.find(ped.ID); it != cache.roles.end() && now - it->second.At < kRoleLife)
      return it->second;
  }
  Role role;
  role.At = now;
  role.Guard = isGuardRaw(ped);
  // Guard excludes work, so the two flags are never both set.
  role.Work = !role.Guard && atWorkRaw(ped);
  role.Chattiness = chattinessRaw(role.Work, role.Guard, ped);
  std::lock_guard lock(cache.mutex);
  // Dropping everything costs only a recomputation. Expired entries are otherwise replaced just
  // when the same person is asked for again.
  if (cache.roles.size() > kRoleLimit) cache.roles.clear();
  cache.roles[ped.ID] = role;
  return role;
}

void clearRoles() {
  auto& cache = part<RoleCache>();
  std::lock_guard lock(cache.mutex);
  cache.roles.clear();
}

double chattiness(const Ped& ped) { return C()->PlaceChatter ? roleOf(ped).Chattiness : 1; }

// Averages the living humans within the radius, measured in three dimensions. A configured radius
// below 5 is replaced by 16, and with nobody in range the result is the neutral 1. Two people at
// 6.6 and 1 average 3.8, which is cut to 3.
double placeChatterAround(const Snapshot& world) {
  double r = C()->NearbyRadius < 5 ? 16 : C()->NearbyRadius;
  const auto& pl = world.PlayerState;
  double sum = 0;
  int count = 0;
  for (const auto& ped : world.Peds) {
    if (ped.Dead || !ped.Human) continue;
    if (std::sqrt((ped.X - pl.X) * (ped.X - pl.X) + (ped.Y - pl.Y) * (ped.Y - pl.Y) + (ped.Z - pl.Z) * (ped.Z - pl.Z)) >
        r)
      continue;
    sum += chattiness(ped);
    ++count;
  }
  return count == 0 ? 1 : std::clamp(sum / count, 0.4, 3.0);
}

// Reads the role directly, so the text does not depend on the PlaceChatter setting. Someone in an
// unclassified place with no role gets an empty string.
std::string placeMood(const Ped& ped) {
  PlaceKind pk = placeKind(interiorOf(ped), ped.X, ped.Y);
  std::string n = pk.Name.empty() ? "" : " (" + pk.Name + ")";
  std::vector<std::string> lines;
  if (pk.Kind == "quiet")
    lines.push_back("A quiet, formal place" + n +
                    ": people keep their voices down and keep it short and to the point.");
  else if (pk.Kind == "social")
    lines.push_back("A social place" + n +
                    ": people here talk a lot, loud, to friends and strangers alike; banter, gossip, flirting, jokes.");
  else if (pk.Kind == "indoors")
    lines.push_back("Indoors" + n + ": people are closer together and chat more than out on the street.");
  Role role = roleOf(ped);
  if (role.Guard) lines.push_back("You're a guard on duty: few words, watchful, short orders and answers.");
  else if (role.Work)
    lines.push_back(
        "You're at work here: you talk to customers first (greet, serve, upsell, complain about the shift), you know the place and the regulars.");
  return join(lines, " ");
}

}  // namespace corvane::persona
