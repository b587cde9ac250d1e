/*
 * Connects the functions for items, weapons and formation to the points where the rest of the
 * program calls them. A hand-over the game reports goes to weaponHanded, which may ask the game to
 * arm the receiver; the answer to that request comes back as the other message, to onGiveWpn.
 */
#include "program/actions/belongings/install.h"

#include "program/actions/belongings/formation.h"
#include "program/actions/belongings/items.h"
#include "program/actions/belongings/weapongive.h"
#include "program/actions/for_npcs.h"
#include "program/base/port.h"
#include "program/base/startup.h"
#include "program/dialogue/points.h"
#include "program/events/points.h"
#include "program/link/messages.h"
#include "program/link/snapshot.h"
#include "program/npcs/npcstore.h"

namespace corvane::actions {

void installBelongings() {
  portOf<npcs::ActionsPort>().set(forNpcs());

  auto& dialogue = dialogue::dialoguePoints();
  dialogue.slashCommands.add("formationCommand", [](const std::string& text) { return formationCommand(text); });
  dialogue.promptNotes.add(dialogue::PromptNote::Formation, "formationNote",
                           [](const dialogue::ReplyAsk& ask) { return formationNote(*ask.npc); });

  onHello(HelloPart::AfterConnected, "sendFormation", [](const HelloMsg&) { sendFormation(); });
  onMessage<WeaponMsg>("weaponHanded",
                       [](const WeaponMsg& m, const std::string&) { weaponHanded(m.From, m.Hash, m.OK); });
  onMessage<GiveWpnMsg>("onGiveWpn", [](const GiveWpnMsg& m, const std::string&) { onGiveWpn(m); });
  // The earlier snapshot is ignored: rearmGiven keeps its own record of who was seen and when, and
  // limits how often it runs.
  events::eventPoints().detectors.add(
      events::Detector::RearmGiven, "rearmGiven",
      [](const Snapshot&, const Snapshot& current, const events::PeopleById&) { rearmGiven(&current); });
  watchFormationKeys();
  followRekeys();
  registerTask("runFormation", [](std::stop_token stop) { runFormationTicker(stop); });
}

}  // namespace corvane::actions
