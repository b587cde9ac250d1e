#pragma once
// Three small decisions around a spoken exchange: which action a reply without an action line amounts to
// (a cheap model call), whether a person agreed to come along with the player, and the player's own car
// commands, which never reach anyone.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::dialogue {

struct ChosenAction {
  std::string name;  // empty when the call failed or the answer named nothing
  std::map<std::string, std::string> params;
};

// The action the person's reply agrees to, asked of the role "action_evaluation" with the prompt
// action_select over the person's eligible actions. Waits for the model; the caller's task.
ChosenAction selectAction(const std::string& trigger, const std::string& reply, const std::vector<std::string>& actions,
                          const npcs::NPC& npc);
// The action name in a model's answer to the action question: the answer as an action line, else its
// first word, trimmed of backquotes, asterisks and full stops.
ChosenAction readChosenAction(std::string_view answer);

// The player invited the person along and the reply accepts without refusing; never for someone who
// already follows or guards the player, the police or a person in a fight.
bool agreesToComeAlong(std::string_view line, std::string_view reply, const npcs::NPC& npc, const Ped& ped);

// The player's "/lights on" and "/windows down" (and their kin): true when the line was such a command,
// which is then carried out in the player's car (or answered with a notice on foot). Any task.
bool carCommand(const std::string& line);

}  // namespace corvane::dialogue
