#pragma once
// What the template function catalogue and the actor objects need of the actions area above it, which
// knows which actions are switched on, which a person may take now and when phone numbers may come up:
// a port (program/base/port.h) that program/actions/for_templates.cpp implements.
//
// Every function may be called from any task rendering a template or building a reply, many at once,
// with no lock of ours held; the implementation takes its own locks and must not render a template while
// holding one.
#include <string>
#include <string_view>
#include <vector>

#include "program/base/fill.h"
#include "program/npcs/npc.h"

namespace corvane::templates {

struct ActionsPort {
  static constexpr Fill kFiller = Fill::Actions;
  static constexpr std::string_view kName = "templates.ActionsPort";
  virtual ~ActionsPort() = default;

  // Phone numbers may come up with the player. Absent: false.
  virtual bool numberTalkOK(const npcs::NPC& /*npc*/) { return false; }
  // Whether an action is switched on. Absent: false.
  virtual bool actionEnabled(const std::string& /*name*/) { return false; }
  // The names of the actions a person may take now, highest priority first. Absent: none.
  virtual std::vector<std::string> eligibleActions(std::string_view /*id*/) { return {}; }
};

}  // namespace corvane::templates
