#pragma once
// The 55 personality traits: the fixed table, the values seeded from a person's identity, the stored
// values with the seed behind them, and the texts prompts use (the lens, the talk-length line, the
// chance to speak up). Pure functions over a copy of the record, callable from any task.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "program/npcs/npc.h"
#include "program/persona/pedfacts.h"

namespace corvane::persona {

struct TraitDef {
  std::string Key;
  std::string Pos;
  std::string Neg;
  std::string Desc;
  std::string Cat;

  static constexpr auto jsonFields() {
    return std::tuple{field("key", &TraitDef::Key), field("pos", &TraitDef::Pos), field("neg", &TraitDef::Neg),
                      field("desc", &TraitDef::Desc), field("cat", &TraitDef::Cat)};
  }
};

// The table in its fixed order (seed order, prompt order, lens tie order).
std::span<const TraitDef> traitDefs();
bool isTraitKey(std::string_view key);

TraitMap seededTraits(const npcs::NPC& npc);
TraitMap traitsOfRaw(const npcs::NPC& npc);
TraitMap traitsOf(const npcs::NPC& npc);
// The value of one trait, 0 when the map lacks it.
std::int64_t traitValue(const TraitMap& traits, std::string_view key);

std::string traitsLens(int n, const npcs::NPC& npc);
double talkChance(double p, const npcs::NPC& npc);
std::string talkStyle(const npcs::NPC& npc);

// One line "key: +Pos / -Neg" per trait, in table order.
std::string traitKeysText();
// A model's ratings: a JSON object of numbers by trait key or opposite name; none when nothing reads.
std::optional<TraitMap> parseTraits(std::string_view bytes);
// The seed for traits a rating lacks (the whole seed without a rating).
TraitMap fillTraits(std::optional<TraitMap> rating, const npcs::NPC& npc);

}  // namespace corvane::persona
