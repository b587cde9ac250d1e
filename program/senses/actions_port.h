#pragma once
// What the senses need of the actions above them: a port (program/base/port.h) that
// program/actions/for_senses.cpp implements.
#include <optional>
#include <string>
#include <string_view>

#include "common/link_words.h"
#include "program/base/clock.h"
#include "program/base/fill.h"
#include "program/npcs/npc.h"

namespace corvane::senses {

// An action a person carried out: its name ("Follow") and when.
struct DoneAction {
  std::string Name;
  SystemTime At{};
};

// The bare ACT line of a person, the player as the target when none is given.
void sendAct(link::ActVerb verb, const std::string& target, const std::string& arg, const npcs::NPC& person);

struct ActionsPort {
  static constexpr Fill kFiller = Fill::Actions;
  static constexpr std::string_view kName = "senses.ActionsPort";
  virtual ~ActionsPort() = default;

  // Sends one ACT line for the person through the actions' road (the companion-script swap, the follower
  // hook); an empty target is the player. Called on an action's run and in the job it started (a local
  // interaction, a brawl). Absent: the bare ACT line, sent as it stands.
  virtual void act(link::ActVerb verb, const std::string& target, const std::string& arg, const npcs::NPC& person) {
    sendAct(verb, target, arg, person);
  }
  // The last action the person (by record key) carried out, with when; none when it did none. Called in a
  // reply's task, for its note. Absent: none.
  virtual std::optional<DoneAction> lastDoneAction(const std::string& /*key*/) { return std::nullopt; }
};

}  // namespace corvane::senses
