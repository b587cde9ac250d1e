#include "program/actions/act.h"

#include "program/actions/points.h"
#include "program/config/config.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/link/snapshot.h"

namespace corvane::actions {

std::string companionVerb(std::string_view verb, std::string_view target, std::string_view companionScript) {
  const bool atPlayer = target.empty() || target == "player" || target == kPlayerId;
  if ((verb == "follow" && atPlayer) || verb == "bodyguard")
    return companionScript == "follow" ? "follow" : "bodyguard";
  return std::string(verb);
}

void act(std::string_view verb, std::string_view target, std::string_view arg, const npcs::NPC& person) {
  const std::string to = target.empty() || target == "player" ? std::string(kPlayerId) : std::string(target);
  const std::string sent = companionVerb(verb, to, C()->CompanionScript);
  sendCmd(cmd::act(sent, person.ID, to, arg));
  actionPoints().followerTakenOver(sent, to, std::string(arg), person);
}

}  // namespace corvane::actions
