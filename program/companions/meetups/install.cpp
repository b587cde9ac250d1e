/*
 * Hooks the meet-ups into the program's registries: two hello steps, a message handler, two
 * background tasks, a chain store and two actions that a person can take. Installing stages and
 * draws nothing by itself; the registered callbacks work later, when a hello, a memory line, a
 * task start, a chain operation or an action arrives. Both action handlers turn a failed result
 * into a published note and return an empty string, so the error text is not handed back as the
 * action's outcome.
 */
#include "program/companions/meetups/install.h"

#include <string>

#include "program/actions/builtins.h"
#include "program/base/hub.h"
#include "program/base/startup.h"
#include "program/chains/chains.h"
#include "program/companions/meetups/meetblips.h"
#include "program/companions/meetups/meetups.h"
#include "program/link/messages.h"
#include "program/link/snapshot.h"
#include "program/npcs/npc.h"

namespace corvane::companions {
namespace {

// The blip task, the hello steps and the game memory handler.
void installMeetBlips() {
  // The program drops what it remembers as sent, so the next pass places the wanted blips again
  // and the next companion look goes out even if it is unchanged.
  onHello(HelloPart::BeforeConnected, "forgetCompanionLook", [](const HelloMsg&) { forgetCompanionLook(); });
  onHello(HelloPart::BeforeConnected, "resetMeetBlips", [](const HelloMsg&) { resetMeetBlips(); });
  // The raw line is passed on instead of the decoded message, because onMapMem stores fields under
  // whatever names the line carries.
  onMessage<MmemMsg>("onMapMem", [](const MmemMsg&, const std::string& line) { onMapMem(line); });
  registerTask("runMeetBlips", [](std::stop_token stop) { runMeetBlips(stop); });
}

}  // namespace

void installMeetups() {
  registerTask("runNPCMeetups", [](std::stop_token stop) { runNPCMeetups(stop); });
  installMeetBlips();
  // After a clear, the next use of the store reads the file of the chain directory that is current
  // by then.
  chainStores().add(ChainStore::Meetups, "meetups", {.save = muSave, .clear = muClear, .load = muLoad});
  actions::addBuiltin(
      actions::BuiltinAction::MeetPlayer,
      actions::builtinRecord(
          "Social", "Agree to meet the player somewhere later: you go there and wait; they get a map waypoint.",
          "not police",
          "a meeting (Phone & Texts page): walks or drives there, waits; the player's map waypoint is set",
          [](const SnapshotPtr&, const npcs::NPC& person, const actions::Params& params) -> std::string {
            auto place = params.find("place");
            // A missing place becomes an empty string, so it is the scheduling behind meetPlayer
            // that accepts or refuses it.
            auto met = meetPlayer(place == params.end() ? std::string() : place->second, person);
            if (!met) {
              publish("action", person.Name, "MeetPlayer: " + met.error().message);
              return "";
            }
            return *met;
          },
          false, R"({"place": "a place name: a business, landmark, street or district"})"));
  actions::addBuiltin(
      actions::BuiltinAction::PlanMeetup,
      actions::builtinRecord(
          "Social",
          "Agree with the person you're talking to (not the player) to meet somewhere at a later time. Only when you "
          "both actually agreed on it.",
          "talking to another NPC; not police",
          "an NPC-to-NPC plan: if the player is near the place around that time, both are there together",
          [](const SnapshotPtr&, const npcs::NPC& person, const actions::Params& params) -> std::string {
            auto planned = planMeetup(params, person);
            if (!planned) {
              publish("action", person.Name, "PlanMeetup: " + planned.error().message);
              return "";
            }
            // A success is published here as well as returned; MeetPlayer's handler only returns
            // its text.
            publish("action", person.Name, *planned);
            return *planned;
          },
          false,
          R"({"with": "the name of the person you're talking to (or someone else you both know) you'll meet", )"
          R"("place": "where: a business, landmark, street or district", )"
          R"("time": "when, later: \"tonight at 9\", \"in two hours\", \"tomorrow at noon\""})"));
}

}  // namespace corvane::companions
