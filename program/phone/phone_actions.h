#pragma once
// The phone actions: the one thing a person may do for the player as part of a text (meet, send money,
// come over, pick the player up, give directions, set up a group's meet-up). A fixed table of seven
// rows, each with what the model sees and a test of whether this person may use it now. Any task.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "program/memory/relations.h"
#include "program/npcs/npc.h"

namespace corvane::phone {

struct PhoneAction {
  std::string Name;         // as the model writes it; matched in any case
  std::string Params;       // the parameter hint, a JSON object on one line; empty without parameters
  std::string Description;  // one or two sentences for the model
  std::function<bool(const npcs::NPC& npc, const memory::Relation& withPlayer)> eligible;
  std::string Scope;  // "group": only in a group chat; empty: in a person's thread and in group chats
};

// The table, in the order the model sees it.
const std::vector<PhoneAction>& phoneActions();

// Whether a group chat is asking (then the rows of group scope are offered too).
enum class InGroup { No, Yes };

// The rows open to the person now, in table order (the relation with the player read once).
std::vector<const PhoneAction*> eligiblePhoneActionsIn(InGroup group, const npcs::NPC& npc);

// The prompt list: "- Name: Description" and " PARAMS: hint" when there is one, joined by line feeds.
std::string phoneActionList(const std::vector<const PhoneAction*>& actions);

}  // namespace corvane::phone
