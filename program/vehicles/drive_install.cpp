/*
 * Hooks the driving code into the points where the rest of the program looks for it: a detector
 * for the crash watch, a handler for hop-in messages, the prompt notes, a reply variable and the
 * ride actions. The two helpers turn a reply's speaker into the entity id or the record key that
 * each note takes.
 */
#include "program/vehicles/drive_install.h"

#include "program/base/background.h"
#include "program/dialogue/points.h"
#include "program/events/points.h"
#include "program/link/messages.h"
#include "program/memory/memory_store.h"
#include "program/npcs/npcstore.h"
#include "program/senses/places.h"
#include "program/vehicles/cars.h"
#include "program/vehicles/drive.h"
#include "program/vehicles/rides.h"
#include "program/vehicles/ridetexts.h"
#include "program/vehicles/travel.h"

namespace corvane::vehicles {
namespace {

// The person found in the game wins over the ask's speaker field, which is used only when there is
// none.
std::string speakerOf(const dialogue::ReplyAsk& ask) { return ask.ped ? ask.ped->ID : ask.speaker; }
// Rides are stored under the record key, so that is preferred; without one, the key is derived
// from the entity id.
std::string keyOf(const dialogue::ReplyAsk& ask) {
  if (ask.npc && !ask.npc->Key.empty()) return ask.npc->Key;
  return memory::memKey(speakerOf(ask));
}

}  // namespace

void installDriving() {
  events::eventPoints().detectors.add(
      events::Detector::DetectDriving, "detectDriving",
      [](const Snapshot&, const Snapshot& current, const events::PeopleById&) { detectDriving(current); });
  onMessage<HopInMsg>("onHopIn", [](const HopInMsg& m, const std::string&) {
    // A message that names no driver is dropped here.
    if (!m.Driver.empty()) onHopIn(m.Driver);
  });

  auto& dialogue = dialogue::dialoguePoints();
  auto& notes = dialogue.promptNotes;
  notes.add(dialogue::PromptNote::Ride, "ride", [](const dialogue::ReplyAsk& ask) { return rideNote(keyOf(ask)); });
  notes.add(dialogue::PromptNote::Travel, "travel",
            [](const dialogue::ReplyAsk& ask) { return travelNote(speakerOf(ask)); });
  notes.add(dialogue::PromptNote::Driving, "driving",
            [](const dialogue::ReplyAsk& ask) { return driveNote(keyOf(ask), speakerOf(ask)); });
  notes.add(dialogue::PromptNote::Crash, "crash",
            [](const dialogue::ReplyAsk& ask) { return crashNote(speakerOf(ask)); });
  dialogue.replyVars.add(Fill::Vehicles, "carsAround", [](const dialogue::ReplyAsk& ask, Json& v) {
    v["CarsAround"] = carsAroundText(speakerOf(ask));
  });

  addRideActions();
}

}  // namespace corvane::vehicles
