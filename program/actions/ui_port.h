#pragma once
// What the actions need of the in-game UI above them: a port (program/base/port.h) that
// program/ui/for_actions.cpp implements. Unless a function says otherwise it is called on an action's run,
// in the task of runAction's caller, or in a job that run started, with no lock of the actions held.
#include <string>
#include <string_view>

#include "program/base/clock.h"
#include "program/base/fill.h"
#include "program/base/timestamp.h"
#include "program/npcs/npcstore.h"

namespace corvane::actions {

struct UiPort {
  static constexpr Fill kFiller = Fill::UI;
  static constexpr std::string_view kName = "actions.UiPort";
  virtual ~UiPort() = default;

  // When the last in-game notice was shown. Absent: the zero time (never).
  virtual Time lastNoticeAt() { return Time(); }
  // A short hint line in the game. Called by the formation slash commands, in the sender's task.
  // Absent: nothing is shown.
  virtual void uiHintMsg(const std::string& /*text*/) {}
  // A person's short name for notices (entity id or key). Called for a weapon hand-over, on the line
  // consumer and in the job that confirms it. Absent: the store's name.
  virtual std::string shortName(const std::string& id) { return npcs::npcName(id); }
  // A notice of the phone's feed for a person (id, title, text, kind "buck"). Absent: nothing is shown.
  virtual void feedNotice(const std::string& /*id*/, const std::string& /*title*/, const std::string& /*text*/,
                          const std::string& /*kind*/) {}
};

}  // namespace corvane::actions
