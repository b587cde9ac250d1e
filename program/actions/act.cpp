/*
 * Settles the target and verb of an ACT command, sends the line, then passes the same settled
 * values to the companion port.
 */
#include "program/actions/act.h"

#include "program/actions/companions_port.h"
#include "program/base/port.h"
#include "program/config/config.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/link/snapshot.h"

namespace corvane::actions {

ActVerb companionVerb(ActVerb verb, std::string_view target, std::string_view companionScript) {
  const bool atPlayer = target.empty() || target == "player" || target == kPlayerId;
  if ((verb == ActVerb::Follow && atPlayer) || verb == ActVerb::Bodyguard)
    return cmd::companionScriptVerb(companionScript);
  return verb;
}

void act(ActVerb verb, std::string_view target, std::string_view arg, const npcs::NPC& person) {
  const std::string to = target.empty() || target == "player" ? std::string(kPlayerId) : std::string(target);
  const ActVerb sent = companionVerb(verb, to, C()->CompanionScript);
  sendCmd(cmd::act(sent, person.ID, to, arg));
  // The port gets the verb as sent, not as asked: Follow toward the player arrives here as
  // "bodyguard" unless the companion script is "follow".
  portOf<CompanionsPort>()->followerTakenOver(link::actVerbWord(sent), to, std::string(arg), person);
}

}  // namespace corvane::actions
