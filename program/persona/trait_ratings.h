#pragma once
// Trait ratings by the model: once a person has a biography, the model rates all 55 traits from it;
// the answer, completed from the seed and bounded, replaces the seed on the record. One rating talks
// to the model at a time.
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "program/persona/pedfacts.h"

namespace corvane::persona {

// The rating prompt of one person.
std::string traitPrompt(const npcs::NPC& npc);
// Rates, completes, stores and saves the traits of one person in the caller's task; none for an
// unknown key.
std::optional<TraitMap> writeTraits(std::string_view key, std::stop_token stop = {});
// Starts a rating for a person without stored values; returns at once.
void ensureTraits(std::string_view key);

}  // namespace corvane::persona
