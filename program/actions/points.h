#pragma once
// The actions' registration points (a part of the program), reached through actionPoints(). What the
// actions need of the areas above them (the phone, the in-game UI) and of the senses' combat state comes
// through these hooks, which those areas fill from their install steps; the companions and the vehicles
// answer through their ports (companions_port.h, vehicles_port.h). Until then a call answers what the
// comment says for "absent". Every hook may be called from any task with no lock of the actions held.
#include <chrono>
#include <string>

#include "program/base/clock.h"
#include "program/base/hook.h"
#include "program/base/timestamp.h"
#include "program/npcs/npc.h"
#include "program/npcs/npcstore.h"

namespace corvane::actions {

// Unless a point says otherwise it is called on an action's run, in the task of runAction's caller (a
// reply's task, a job or the shared pool after a spoken line, the phone's replies, the dashboard's and the
// mod API's routes), or in a job that run started.
struct ActionPoints {
  // --- Senses ---
  // The person's tracked fight is running. Filled from the senses' fight state when this area installs
  // (it sits above them). Called on an action's run and by an emote's guards (the shared pool, the
  // dashboard's emote route). Absent: false, nobody is fighting.
  Hook<bool(const std::string& id)> combatActive{Fill::Actions, "ActionPoints.combatActive"};

  // --- Encounters and errands (the phone area) ---
  // Sends a companion off until the end time ("20", "9 PM") and watches for its return. Absent: nothing.
  Hook<void(const std::string& endTime, const npcs::NPC& person)> localUntil{Fill::Phone,
                                                                             "ActionPoints.localUntil"};
  // Whether the player spoke to the person less than within ago. Absent: false.
  Hook<bool(const std::string& id, Duration within)> playerAskedRecently{Fill::Phone,
                                                                          "ActionPoints.playerAskedRecently"};

  // --- In-game UI ---
  // When the last in-game notice was shown. Absent: the zero time (never).
  Hook<Time()> lastNoticeAt{Fill::UI, "ActionPoints.lastNoticeAt"};
  // A short hint line in the game. Called by the formation slash commands, in the sender's task.
  // Absent: nothing is shown.
  Hook<void(const std::string& text)> uiHintMsg{Fill::UI, "ActionPoints.uiHintMsg"};
  // A person's short name for notices (entity id or key). Called for a weapon hand-over, on the line
  // consumer and in the job that confirms it. Absent: the store's name.
  Hook<std::string(const std::string& id)> shortName{Fill::UI, "ActionPoints.shortName",
                                                     [](const std::string& id) { return npcs::npcName(id); }};
  // A notice of the phone's feed for a person (id, title, text, kind "buck"). Absent: nothing is shown.
  Hook<void(const std::string& id, const std::string& title, const std::string& text, const std::string& kind)>
      feedNotice{Fill::UI, "ActionPoints.feedNotice"};
};
ActionPoints& actionPoints();

}  // namespace corvane::actions
