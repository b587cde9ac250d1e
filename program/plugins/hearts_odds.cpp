// A person's romantic temperament and the chance that the person says yes to the player.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "program/base/text.h"
#include "program/link/snapshot.h"
#include "program/memory/relations.h"
#include "program/npcs/homes.h"
#include "program/plugins/hearts.h"

namespace corvane::plugins {
namespace {

bool containsAny(const std::string& text, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words)
    if (text.find(w) != std::string::npos) return true;
  return false;
}

double baseOf(std::string_view status) {
  if (status == "hookup") return 0.35;
  if (status == "dating") return 0.30;
  if (status == "engaged") return 0.15;
  if (status == "married") return 0.60;
  return 0;
}

}  // namespace

// The cash stays 0 when there is no snapshot, no entity id or no such person in it, and wealthOf
// then judges with that.
std::string hrtWealth(const npcs::NPC& npc) {
  std::int64_t cash = 0;
  if (SnapshotPtr world = currentWorld(); world && !npc.ID.empty())
    for (const Ped& p : world->Peds)
      if (p.ID == npc.ID) cash = p.Cash;
  return npcs::wealthOf(npc, cash);
}

double hrtDistance(const Ped& ped, const Snapshot& world) {
  const auto& p = world.PlayerState;
  return std::sqrt((ped.X - p.X) * (ped.X - p.X) + (ped.Y - p.Y) * (ped.Y - p.Y) + (ped.Z - p.Z) * (ped.Z - p.Z));
}

// The first group that matches wins, so someone both flirty and jealous is romantic. Words are
// found inside longer ones too, in any ASCII case.
std::string hrtTemper(const npcs::NPC& npc) {
  std::string traits;
  for (const auto& t : npc.Traits) traits += (traits.empty() ? "" : " ") + t;
  traits = lowerAscii(traits);
  if (containsAny(traits, {"flirty", "romantic"})) return "romantic";
  if (containsAny(traits, {"suspicious", "short-tempered", "jealous"})) return "jealous";
  if (containsAny(traits, {"boastful", "snob"})) return "proud";
  if (containsAny(traits, {"laid-back", "independent"})) return "independent";
  return "humble";
}

// The caller holds the hearts lock. Shifts are summed and the total is clamped: asked to date at
// affection 70, a romantic friend known for long gets 0.2 + 0.30 + 0.1 + 0.15 + 0.1 = 0.85.
HrtOdds hrtOdds(HrtState& state, std::string_view status, const npcs::NPC& npc) {
  using namespace std::chrono_literals;
  const memory::Relation rel = memory::getRelation(npc.Key, kPlayer);
  const HrtPair* couple = hrtWithPlayerLocked(state, npc.Key);
  double affection = 0;
  bool knownLong = false;
  const SystemTime now = clock().now();
  if (couple) {
    affection = couple->Affection;
    knownLong = !couple->Since.isZero() && now - couple->Since.at() > 2h;
    // No recorded start counts as long ago, here and below for a relation without a first meeting.
    if (couple->Since.isZero()) knownLong = true;
  } else {
    // Without a couple the relation stands in: an affinity of 30 gives 50, which neither helps nor
    // harms.
    affection = 40 + rel.Affinity / 3;
    knownLong = rel.First.isZero() || now - rel.First.at() > 2h;
  }
  HrtOdds out;
  out.reasons.push_back(fmt::format("affection {:.0f}", affection));
  double g = (affection - 50) / 100 + baseOf(status);
  if (knownLong) {
    g += 0.1;
    out.reasons.emplace_back("you've known each other a while");
  } else if (status == "engaged") {
    // Only an engagement is punished for haste; the other statuses merely miss the 0.1.
    g -= 0.2;
    out.reasons.emplace_back("it's too soon");
  }
  const std::string level = memory::relationLevel(rel);
  if (level == "friend") g += 0.15, out.reasons.emplace_back("you're friends");
  else if (level == "close friend") g += 0.25, out.reasons.emplace_back("you're close");
  else if (level == "confidant") g += 0.4, out.reasons.emplace_back("you trust them absolutely");
  const std::string temper = hrtTemper(npc);
  if (temper == "proud") g -= 0.1, out.reasons.emplace_back("proud: wants someone who's somebody");
  else if (temper == "romantic") g += 0.1, out.reasons.emplace_back("a romantic");
  else if (temper == "independent" && status != "hookup") g -= 0.1, out.reasons.emplace_back("independent");
  if (hrtWealth(npc) == "high") g -= 0.05, out.reasons.emplace_back("well off: picky");
  for (const HrtPair* other : hrtPartners(state, npc.Key)) {
    // Couples with the player and uncommitted ones don't weigh; each other committed partner costs
    // 0.35, so two of them take 0.7.
    if (other->A == kPlayer || other->B == kPlayer || !hrtCommitted(other->Status)) continue;
    g -= 0.35;
    out.reasons.push_back("already with " + hrtName(other->A == npc.Key ? other->B : other->A));
  }
  // The chance is never nil or certain: a sum of -0.4 still leaves 0.02, and one of 1.3 stops at
  // 0.97.
  out.chance = std::clamp(g, 0.02, 0.97);
  return out;
}

}  // namespace corvane::plugins
