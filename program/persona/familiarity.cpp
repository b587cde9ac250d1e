/*
 * Turns what the relation store holds about two people, and whether they are out together, into a
 * score from 0 to 1 and then into prompt wording. familiarity lets companionship outrank the level
 * word that relationOf reads, and familiarityText words the result. Hearing and car choice stand
 * apart from this: isolatedFromPed and nearestCar work on the peds and snapshot passed in.
 */
#include "program/persona/familiarity.h"

#include <cmath>

#include "program/base/port.h"
#include "program/memory/relations.h"
#include "program/persona/companions_port.h"

namespace corvane::persona {

// The score says how well someone is known, not how well liked, so an enemy (0.7) ranks above an
// acquaintance (0.5).
double familiarityOfLevel(std::string_view level) {
  if (level == "partner" || level == "confidant" || level == "close friend") return 1;
  if (level == "friend") return 0.8;
  if (level == "enemy") return 0.7;
  if (level == "acquaintance") return 0.5;
  if (level == "met once") return 0.25;
  return 0;
}

std::optional<Ped> currentWorldPed(std::string_view id) {
  auto world = currentWorld();
  if (!world) return std::nullopt;
  // Copied out, because the pointer leads into the snapshot and this function holds that only
  // until it returns.
  if (const Ped* p = world->ped(id)) return *p;
  return std::nullopt;
}

RelationView relationOf(std::string_view a, std::string_view b) {
  memory::Relation r = memory::getRelation(a, b);
  return RelationView{memory::relationLevel(r), r.Familiarity, r.Affinity, r.Interactions, r.Contact};
}

bool isTogether(std::string_view a, std::string_view b) { return portOf<CompanionsPort>()->isTogether(a, b); }

double familiarity(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty() || a == b) return 0;
  // A pair with the player never asks isTogether: the other's Follower or Guard mark counts
  // instead. Someone not in the snapshot falls through to the stored level.
  if (a == "player" || b == "player") {
    auto other = currentWorldPed(a == "player" ? b : a);
    if (other && (other->Follower || other->Guard)) return 1;
  } else if (isTogether(a, b)) {
    return 1;
  }
  return familiarityOfLevel(relationOf(a, b).Level);
}

std::string familiarityText(std::string_view a, std::string_view b) {
  if (b.empty() || b == "self") return {};
  RelationView rel = relationOf(a, b);
  double f = familiarity(a, b);
  std::string warmth =
      " You like them and it shows (in your own way, true to your personality): you're open and easy with them, "
      "you take what they say in good faith, you go along with what they ask unless it truly goes against who you "
      "are, and you don't hold them at arm's length or turn things down just to be difficult.";
  if (rel.Interactions > 0) warmth += " (" + std::to_string(rel.Interactions) + " times you've dealt with each other)";
  // A score of 1 reads as close whatever the stored level, so a follower the player has just met
  // still gets this text.
  if (rel.Level == "close friend" || rel.Level == "confidant" || f >= 1)
    return "Close: you're tight with them. Talk freely." + warmth;
  if (rel.Level == "friend" || f >= 0.8) return "A friend. You share most of what's on your mind." + warmth;
  // Must come before the 0.5 test, since an enemy's 0.7 would otherwise read as a friendly
  // acquaintance.
  if (rel.Level == "enemy") return "Bad blood between you. Short, hostile, or nothing.";
  if (f >= 0.5) return "An acquaintance: friendly enough, you don't tell them your business.";
  if (f > 0) return "You've met once. Still mostly a stranger: keep it short and guarded.";
  return "A stranger. You owe them nothing: short, guarded, nothing personal (your thought can say what you hold back).";
}

bool isolatedFromPed(const Ped& listener, const Ped& source) {
  double dx = listener.X - source.X, dy = listener.Y - source.Y, dz = listener.Z - source.Z;
  // Two vehicles less than 3 units apart hear each other even when closed, and skip the interior
  // test too.
  if (listener.Veh && source.Veh && std::sqrt(dx * dx + dy * dy + dz * dz) < 3) return false;
  // An unknown Open counts as shut.
  auto closed = [](const Ped& p) { return p.Veh && !(p.Open && *p.Open) && !p.InPV; };
  if (closed(source) || closed(listener)) return true;
  // A missing or negative interior of the source becomes 0. A listener whose own interior is
  // missing or negative is never cut off by this test.
  std::int64_t sourceIn = source.Int && *source.Int > 0 ? *source.Int : 0;
  return listener.Int && *listener.Int >= 0 && *listener.Int != sourceIn;
}

std::optional<VehInfo> nearestCar(const Snapshot& world, bool driven, double maxDistance, const Ped& ped) {
  const VehInfo* best = nullptr;
  double bestDistance = 0;
  for (const auto& v : world.Vehs) {
    if (v.ID.empty() || v.Mine) continue;
    if (!driven) {
      if (!v.Drv.empty() || v.Pax != 0 || v.Sp > 1) continue;
    } else {
      if (v.Drv.empty() || v.Drv == ped.ID || v.Sp > 6) continue;
      // A driver who is not in the snapshot does not rule the car out.
      if (const Ped* driver = world.ped(v.Drv);
          driver && (driver->Prot || driver->PC != 0 || driver->Follower || driver->Guard))
        continue;
    }
    // Height is ignored, and a car exactly at maxDistance is already too far.
    double d = std::hypot(v.X - ped.X, v.Y - ped.Y);
    if (d >= maxDistance) continue;
    if (!best || d < bestDistance) {
      best = &v;
      bestDistance = d;
    }
  }
  if (!best) return std::nullopt;
  return *best;
}

}  // namespace corvane::persona
