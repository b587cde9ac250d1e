#pragma once
// What the phone needs of the in-game UI above it (a part of the program, phoneUiPoints()): the UI fills
// these from its install step; until then a call answers what the comment says for "absent". The HUD's
// wake-up is the configuration's wake point (ConfigPoints.wakeUI).
// Every point may be called from any task with no lock of the phone held.
#include <string>

#include "program/base/hook.h"

namespace corvane::phone {

struct PhoneUiPoints {
  // The player looks at that thread on the heads-up phone right now. Filled by the in-game UI. Absent:
  // false (nobody looks: every text of a person is unread and noticed). It and feedNotice are called in
  // the task that sends a person's text or group reply (the phone's reply jobs and chatter tasks, a
  // visit's job, an action's run).
  Hook<bool(const std::string& key)> phoneViewing{Fill::UI, "PhoneUiPoints.phoneViewing"};
  // A notice in the notice feed with the person's picture (key), a title, a text and a kind ("sms").
  // Filled by the in-game UI. Absent: nothing is shown.
  Hook<void(const std::string& key, const std::string& title, const std::string& text, const std::string& kind)>
      feedNotice{Fill::UI, "PhoneUiPoints.feedNotice"};
  // The game-UI banner with the person's picture, a title and no text, for that many seconds. Filled by
  // the in-game UI. Called by the phone's meetings task. Absent: nothing is shown.
  Hook<void(const std::string& key, const std::string& title, int seconds)> banner{Fill::UI, "PhoneUiPoints.banner"};
  // The in-game card with the person's picture, a title and a text, for a meeting arranged or planned.
  // Filled by the in-game UI. Called where a meeting is arranged or planned: an action's run, the phone's
  // routes, the companions' meet-ups, the phone's meetings task. Absent: nothing is shown.
  Hook<void(const std::string& key, const std::string& title, const std::string& text)> uiCard{Fill::UI,
                                                                                              "PhoneUiPoints.uiCard"};
};
PhoneUiPoints& phoneUiPoints();

}  // namespace corvane::phone
