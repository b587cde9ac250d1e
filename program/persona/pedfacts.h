#pragma once
// The facts a person's ped model fixes: the age band and ages clamped into it, an occupation fitted to
// the model, the fixed job of models made for one job, the archetypes with their trait bounds, the
// workplace note and the model-truth lines of biography prompts.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "program/npcs/npc.h"

namespace corvane::persona {

using TraitMap = std::map<std::string, std::int64_t>;

struct AgeBand {
  int Low = 0;
  int High = 0;
  std::string Text;
};

std::optional<AgeBand> modelAgeBand(std::string_view modelName);
std::optional<AgeBand> ageBand(const npcs::NPC& npc);
std::int64_t clampAge(std::int64_t age, const npcs::NPC& npc);

std::string modelOccupation(const npcs::NPC& npc);
// The fixed job of a model, empty when it has none. The built-in list is read once.
std::string modelJob(std::string_view modelName);
// Parses the model-to-job line form into a map from lower-cased model name to job.
std::map<std::string, std::string> parseModelJobs(std::string_view text);
// Change the live record; the caller holds the store lock or owns the record.
bool enforceModelJob(npcs::NPC& npc);
void fitToModel(npcs::NPC& npc);

std::string workplaceNote(const npcs::NPC& npc);
// "gang", "tweaker", "vagrant" or empty.
std::string archetypeOf(const npcs::NPC& npc);
// The archetype's sentence for prompts, empty for none.
std::string archetypeTruth(std::string_view id);
// Traits bounded by the person's archetype; a new map (unchanged without an archetype).
std::optional<TraitMap> alignTraits(std::optional<TraitMap> traits, const npcs::NPC& npc);
std::string modelTruth(const npcs::NPC& npc);
// The money line of a model's wealth tag ("low: working poor ..."), the word itself for others.
std::string wealthLine(std::string_view wealth);

}  // namespace corvane::persona
