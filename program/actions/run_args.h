#pragma once
// What the run functions of the built-in families share: a parameter read as text, the person's store
// key, whether the record is a companion, and a refusal line on the feed. Any task.
#include <string>
#include <string_view>

#include "program/actions/action_def.h"
#include "program/base/hub.h"
#include "program/npcs/npc.h"

namespace corvane::actions {

// The parameter's text; a missing parameter reads as the empty string.
inline std::string paramText(const Params& params, const std::string& name) {
  auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

// The key the person is stored under (the entity id for a record not stored yet).
inline std::string storeKey(const npcs::NPC& person) { return person.Key.empty() ? person.ID : person.Key; }

// A record that follows or guards the player.
inline bool isCompanion(const npcs::NPC& person) { return person.Following || person.Guard; }

// A refusal: one action feed line under the person's name.
inline void refuse(const npcs::NPC& person, std::string_view text) { publish("action", person.Name, text); }

}  // namespace corvane::actions
