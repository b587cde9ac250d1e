#pragma once
// What the dialogue engine needs of the companions above it, who keep who is with whom, the group and its
// packages: a port (program/base/port.h) that program/companions/for_dialogue.cpp implements.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "program/base/clock.h"
#include "program/base/fill.h"
#include "program/link/snapshot.h"

namespace corvane::dialogue {

struct CompanionsPort {
  static constexpr Fill kFiller = Fill::Companions;
  static constexpr std::string_view kName = "dialogue.CompanionsPort";
  virtual ~CompanionsPort() = default;

  // The player's line intake, called on the player's lines lane.
  // The companions answer a line to the group together; true when handled. Absent: false.
  virtual bool sayToGroup(const std::string& /*text*/, const std::string& /*source*/) { return false; }
  // Every line, before it is routed, with its addressee (an entity id, "group", the player id or empty):
  // companions told to get out of the car do so. Absent: nothing.
  virtual void getOutCommand(const std::string& /*addressee*/, const std::string& /*text*/) {}

  // The company texts of the nearby-people text, called where that text is built: a reply's task and the
  // dashboard's prompt preview. Absent: empty.
  // The lines on whom the speaker came with and who stands right next to it.
  virtual std::string companionLines(const Snapshot& /*world*/, const std::string& /*speaker*/) { return {}; }
  // The tail naming the player's crew around the speaker ("; their crew ...").
  virtual std::string crewTail(const Snapshot& /*world*/, const std::string& /*speaker*/) { return {}; }
  // The short tag of the person's company as the speaker sees it.
  virtual std::string groupTag(const Snapshot& /*world*/, const std::string& /*speaker*/, const Ped& /*person*/) {
    return {};
  }

  // The speaker's actions offered towards the target ("player", "self", "phone", "" or a person's id), in
  // their order (the meet-ups'). Called in a reply's task. Absent: the names unchanged.
  virtual std::vector<std::string> actionsForTarget(const std::vector<std::string>& names,
                                                    const std::string& /*speaker*/, const std::string& /*target*/) {
    return names;
  }

  // The strong-together mark of a pair ("a|b", sorted), read under the together lock, so any task.
  // Absent: none.
  virtual std::optional<SystemTime> togetherMark(const std::string& /*pair*/) { return std::nullopt; }
  // The prompt text of a person's behaviour packages ("" for none). Called in a reply's task. Absent: "".
  virtual std::string packageText(std::string_view /*id*/) { return {}; }
  // Makes a person stop and talk to the listener ("player" or an entity id) for a while. Called in a
  // reply's task and in the Game Master's scene turn. Absent: nothing.
  virtual void applyTalkPackage(const std::string& /*person*/, const std::string& /*listener*/) {}
  // A person a cameo placed near the player in the last four minutes. Called by the Game Master's
  // reactions task and in its scene turn. Absent: false.
  virtual bool justPlacedNear(const std::string& /*id*/) { return false; }
};

}  // namespace corvane::dialogue
