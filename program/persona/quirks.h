#pragma once
// Quirks: one stable, seeded line per person (an obsession, a habit of talk and a trigger), stored on
// the record the first time it is asked for, so that two people rarely share an obsession.
#include <set>
#include <string>

#include "program/npcs/npc.h"

namespace corvane::persona {

// The quirk a person gets when the obsessions in used are taken.
std::string buildQuirk(const npcs::NPC& npc, const std::set<std::string>& used);
// The stored quirk, or a new one stored now (the first stored wins); empty without a key. Takes the
// store lock: never call it under that lock.
std::string quirkFor(const npcs::NPC& npc);
std::string quirkSection(const npcs::NPC& npc);

}  // namespace corvane::persona
