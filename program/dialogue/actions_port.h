#pragma once
// What the dialogue engine needs of the actions above it, which run what people do, their gestures and
// their looks: a port (program/base/port.h) that program/actions/for_dialogue.cpp implements.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "program/base/clock.h"
#include "program/base/fill.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::dialogue {

struct ActionsPort {
  static constexpr Fill kFiller = Fill::Actions;
  static constexpr std::string_view kName = "dialogue.ActionsPort";
  virtual ~ActionsPort() = default;

  // The prompt list of the actions of these names for the speaker. Called in a reply's task and by the
  // reactions. Absent: the names, one a line.
  virtual std::string actionList(const std::vector<std::string>& names, const std::string& /*speaker*/) {
    std::string out;
    for (const auto& name : names) out += (out.empty() ? "" : "\n") + name;
    return out;
  }
  // Runs the action a reply chose for the speaker (the snapshot, the action, its parameters, a copy of the
  // record) on the caller's task: a reply's task, a job or the shared pool after a spoken line, a
  // reaction's speech turn. Absent: nothing runs.
  virtual void runAction(const SnapshotPtr& /*world*/, const std::string& /*action*/,
                         const std::map<std::string, std::string>& /*params*/, const npcs::NPC& /*person*/) {}

  // A slash command to one person (give, pay, buck): the text the person hears instead, "" when it
  // leaves nothing to hear. Called on the player's lines lane. Absent: none, the line is no command.
  virtual std::optional<std::string> personCommand(const std::string& /*target*/, const std::string& /*text*/) {
    return std::nullopt;
  }

  // What people wear, for the nearby-people text. Called where that text is built: a reply's task and
  // the dashboard's prompt preview. Absent: empty, and nobody's clothes are named.
  // The player's current outfit in words.
  virtual std::string playerWearing() { return {}; }
  // What the person of this entity id wears.
  virtual std::string wearingOf(const std::string& /*id*/) { return {}; }

  // Plays an emote that fits a person's line (the person's id and name, the line, the emote word, whether
  // the person is a man, how long it should last); it may wait for the model, so callers start it on the
  // shared pool. Absent: nothing is played.
  virtual void playEmote(const std::string& /*id*/, const std::string& /*who*/, const std::string& /*line*/,
                         const std::string& /*query*/, bool /*male*/, Duration /*hold*/) {}
  // The phone scenario that fits the person, 0 for none. Called by the Game Master's followers task.
  // Absent: 0, and the caller takes the game's usual phone call.
  virtual std::uint32_t bestPhoneScenario(const std::string& /*id*/) { return 0; }
};

}  // namespace corvane::dialogue
