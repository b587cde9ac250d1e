#pragma once
// Registration points through which the senses reach the areas built above them (the actions and
// the phone): a part of the program, sensesPoints(). Each later area fills its points from its
// install step; until then a call answers what the comment says for "absent".
#include <optional>
#include <string>
#include <string_view>

#include "common/link_words.h"
#include "program/base/clock.h"
#include "program/base/hook.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"
#include "program/senses/local_things.h"

namespace corvane::senses {

// An action a person carried out: its name ("Follow") and when.
struct DoneAction {
  std::string Name;
  SystemTime At{};
};

// The bare ACT line of a person, the player as the target when none is given.
void sendAct(link::ActVerb verb, const std::string& target, const std::string& arg, const npcs::NPC& person);

struct SensesPoints {
  // --- Actions ---
  // Sends one ACT line for the person through the actions' road (the companion-script swap, the follower
  // hook); an empty target is the player. Called on an action's run and in the job it started (a local
  // interaction, a brawl). Absent: the bare ACT line, sent as it stands.
  Hook<void(link::ActVerb verb, const std::string& target, const std::string& arg, const npcs::NPC& person)> act{
      Fill::Actions, "SensesPoints.act",
      [](link::ActVerb verb, const std::string& target, const std::string& arg, const npcs::NPC& person) {
        sendAct(verb, target, arg, person);
      }};
  // The last action the person (by record key) carried out, with when; none when it did none. Called in a
  // reply's task, for its note. Absent: none.
  Hook<std::optional<DoneAction>(const std::string& key)> lastDoneAction{Fill::Actions, "SensesPoints.lastDoneAction"};

  // --- Phone ---
  // A note in the person's text thread (a death of a contact). Any task. Absent: nothing.
  Hook<void(const std::string& key, const std::string& text)> phoneNote{Fill::Phone, "SensesPoints.phoneNote"};
};
SensesPoints& sensesPoints();

}  // namespace corvane::senses
