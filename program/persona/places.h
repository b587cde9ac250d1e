#pragma once
// Place kinds (quiet, social, indoors) and how sociable a person looked when first seen: the scores,
// the first-sighting fields of the record, the trait shifts and floors they give and the prompt line.
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "program/link/snapshot.h"
#include "program/npcs/npc.h"
#include "program/persona/pedfacts.h"

namespace corvane {
struct Place;
}

namespace corvane::persona {

struct PlaceKind {
  std::string Kind;  // "quiet", "social", "indoors" or empty
  std::string Name;
};

// Cached per 8 m cell and interior; any task.
PlaceKind placeKind(std::int64_t interior, double x, double y);
// Empties the place-kind cache (tests).
void clearPlaceKinds();

// The nearest places to (x, y) whose category passes keep (all when keep is empty), nearest first, at
// most n, with their flat distances.
std::vector<std::pair<const Place*, double>> nearestPlaces(std::size_t n, double x, double y,
                                                           const std::function<bool(const Place&)>& keep = {});

int postureSocial(std::string_view activity);
double postureChatter(const Ped& ped);
int placeSocial(std::string_view placeName, std::string_view kind);

// The interior id a ped counts with: its own when 1 or more, else 0.
std::int64_t interiorOf(const Ped& ped);

// Under the store lock, on the live record; ped carries the snapshot facts.
void noteFirstSeen(npcs::NPC& npc, const npcs::PedFacts& ped);

bool workSocial(const npcs::NPC& npc);
int socialness(const npcs::NPC& npc);
void socialSeed(const std::function<void(const std::string& key, std::int64_t amount)>& adjust, const npcs::NPC& npc);
TraitMap& socialFloor(TraitMap& traits, const npcs::NPC& npc);
std::string firstSeenText(const npcs::NPC& npc);

}  // namespace corvane::persona
