/*
 * Collects the texts that tell a reply prompt who is speaking and how they sound in one JSON
 * object.
 */
#include "program/persona/reply_vars.h"

#include "program/persona/familiarity.h"
#include "program/persona/manner.h"
#include "program/persona/persona_text.h"
#include "program/persona/roles.h"
#include "program/persona/traits.h"

namespace corvane::persona {

Json replyVariables(std::string_view speaker, std::string_view target, const npcs::NPC& npc, const Ped* ped) {
  Json v = Json::object();
  v["SpeechStyle"] = speechStyleFor(speaker, npc);
  v["Manner"] = mannerFor(speaker, npc);
  v["TalkStyle"] = talkStyle(npc);
  v["TraitsLens"] = traitsLens(12, npc);
  v["Familiarity"] = familiarityText(speaker, target);
  // Without a ped there is no position or role to describe, so the key is left out, not set empty.
  if (ped) v["PlaceMood"] = placeMood(*ped);
  return v;
}

}  // namespace corvane::persona
