#pragma once
// What the phone needs of the in-game UI above it, which shows the heads-up phone, the notices, the
// banners and the cards: a port (program/base/port.h) that program/ui/for_phone.cpp implements. The HUD's
// wake-up is the configuration's (config.UiPort). Every call may come from any task with no lock of the
// phone held.
#include <string>
#include <string_view>

#include "program/base/fill.h"

namespace corvane::phone {

struct UiPort {
  static constexpr Fill kFiller = Fill::UI;
  static constexpr std::string_view kName = "phone.UiPort";
  virtual ~UiPort() = default;

  // The player looks at that thread on the heads-up phone right now. Absent: false (nobody looks: every
  // text of a person is unread and noticed). It and feedNotice are called in the task that sends a
  // person's text or group reply (the phone's reply jobs and chatter tasks, a visit's job, an action's run).
  virtual bool phoneViewing(const std::string& /*key*/) { return false; }
  // A notice in the notice feed with the person's picture (key), a title, a text and a kind ("sms").
  // Absent: nothing is shown.
  virtual void feedNotice(const std::string& /*key*/, const std::string& /*title*/, const std::string& /*text*/,
                          const std::string& /*kind*/) {}
  // The game-UI banner with the person's picture, a title and no text, for that many seconds. Called by
  // the phone's meetings task. Absent: nothing is shown.
  virtual void banner(const std::string& /*key*/, const std::string& /*title*/, int /*seconds*/) {}
  // The in-game card with the person's picture, a title and a text, for a meeting arranged or planned.
  // Called where a meeting is arranged or planned: an action's run, the phone's routes, the companions'
  // meet-ups, the phone's meetings task. Absent: nothing is shown.
  virtual void uiCard(const std::string& /*key*/, const std::string& /*title*/, const std::string& /*text*/) {}
};

}  // namespace corvane::phone
