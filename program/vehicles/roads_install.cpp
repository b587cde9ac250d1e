/*
 * Registers the road code with the program's shared points: two event detectors, the message that
 * opens the car menu, and two dialogue prompt notes. The entries are thin lambdas that only
 * forward, so the real work stays in the functions they call. Both notes first turn the reply
 * request into a person record through one helper.
 */
#include "program/vehicles/roads_install.h"

#include "program/base/background.h"
#include "program/base/program.h"
#include "program/dialogue/points.h"
#include "program/events/points.h"
#include "program/link/messages.h"
#include "program/npcs/npcstore.h"
#include "program/vehicles/carmenu.h"
#include "program/vehicles/carsense.h"
#include "program/vehicles/carview.h"
#include "program/vehicles/vehcare.h"
#include "program/vehicles/worldevents.h"

namespace corvane::vehicles {
namespace {

// The speaker's record of a reply: the copy it carries, else the store's.
npcs::NPC recordOf(const dialogue::ReplyAsk& ask) {
  if (ask.npc) return *ask.npc;
  npcs::NPC npc = npcs::npcSnapshot(ask.ped ? ask.ped->ID : ask.speaker);
  // A snapshot without an ID gets the one it was looked up by, so the note code still knows whom
  // the reply concerns.
  if (npc.ID.empty()) npc.ID = ask.ped ? ask.ped->ID : ask.speaker;
  return npc;
}

}  // namespace

void installRoads() {
  auto& events = events::eventPoints();
  // Detectors are handed both snapshots and the people; car stops are judged from the current
  // snapshot alone.
  events.detectors.add(
      events::Detector::DetectCarStops, "detectCarStops",
      [](const Snapshot&, const Snapshot& current, const events::PeopleById&) { detectCarStops(current); });
  events.detectors.add(events::Detector::DetectWorldEvents, "detectWorldEvents",
                       [](const Snapshot& previous, const Snapshot& current, const events::PeopleById& people) {
                         detectWorldEvents(previous, current, people);
                       });

  onMessage<RadioMenuMsg>("openCarMenu", [](const RadioMenuMsg& m, const std::string&) { openCarMenu(m.N, m.I); });

  auto& notes = dialogue::dialoguePoints().promptNotes;
  notes.add(dialogue::PromptNote::CarArea, "carArea",
            [](const dialogue::ReplyAsk& ask) { return carAreaNote(recordOf(ask)); });
  notes.add(dialogue::PromptNote::DriveNag, "driveNag",
            [](const dialogue::ReplyAsk& ask) { return driveNagNote(recordOf(ask)); });
}

}  // namespace corvane::vehicles
