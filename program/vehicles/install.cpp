#include "program/vehicles/install.h"

#include "program/actions/vehicles_port.h"
#include "program/base/port.h"
#include "program/base/startup.h"
#include "program/chains/chains.h"
#include "program/companions/install.h"
#include "program/dialogue/points.h"
#include "program/link/commands.h"
#include "program/link/snapshot.h"
#include "program/link/vehicles_port.h"
#include "program/senses/vehicles_port.h"
#include "program/vehicles/carlooks.h"
#include "program/vehicles/carown.h"
#include "program/vehicles/cars.h"
#include "program/vehicles/destination.h"
#include "program/vehicles/drive_install.h"
#include "program/vehicles/for_actions.h"
#include "program/vehicles/for_companions.h"
#include "program/vehicles/for_events.h"
#include "program/vehicles/for_link.h"
#include "program/vehicles/for_memory.h"
#include "program/vehicles/for_npcs.h"
#include "program/vehicles/for_persona.h"
#include "program/vehicles/for_senses.h"
#include "program/vehicles/phone_port.h"
#include "program/vehicles/ridetexts.h"
#include "program/vehicles/roads_install.h"
#include "program/vehicles/roadtrail.h"
#include "program/vehicles/spawn_requests.h"
#include "program/vehicles/travel.h"
#include "program/vehicles/visit.h"

namespace corvane::vehicles {
namespace {

// The speaker's entity id of a reply.
std::string speakerOf(const dialogue::ReplyAsk& ask) { return ask.ped ? ask.ped->ID : ask.speaker; }

// The GPS destination watch and what others ask of it.
void installDestination(Registry<dialogue::PromptNote, dialogue::PromptNoteFn>& notes) {
  portOf<events::VehiclesPort>().set(forEvents());
  notes.add(dialogue::PromptNote::Destination, "destination", [](const dialogue::ReplyAsk& ask) {
    std::string line = destNote(speakerOf(ask));
    return line.empty() ? std::vector<std::string>{} : std::vector<std::string>{std::move(line)};
  });
  registerTask("runDestWatch", [](std::stop_token stop) { runDestWatch(stop); });
}

void fillPoints() {
  portOf<link::VehiclesPort>().set(forLink());
  portOf<persona::VehiclesPort>().set(forPersona());
  portOf<npcs::VehiclesPort>().set(forNpcs());
  portOf<memory::VehiclesPort>().set(forMemory());
  // The senses keep the ride, claim its red light, watch who left it and ask after hostility and interiors.
  portOf<senses::VehiclesPort>().set(forSenses());
  portOf<companions::VehiclesPort>().set(forCompanions());
  // The actions ask for rides, own cars, drives, spawns and the waypoint's name through their port.
  portOf<actions::VehiclesPort>().set(forActions());
  auto& notes = dialogue::dialoguePoints().promptNotes;
  notes.add(dialogue::PromptNote::CarOwn, "carOwn",
            [](const dialogue::ReplyAsk& ask) { return carOwnNote(speakerOf(ask)); });
  notes.add(dialogue::PromptNote::CarCondition, "carCondition",
            [](const dialogue::ReplyAsk& ask) { return carConditionNote(speakerOf(ask)); });
  installDestination(notes);
}

}  // namespace

void install(Program& program) {
  if (!program.firstInstall("vehicles")) return;
  (void)portOf<PhonePort>();
  companions::install(program);

  fillPoints();
  installDriving();
  installRoads();
  registerLoader(LoadStep::RepairCars, "repairCars", [] {
    repairCars();
    return Result<void>{};
  });
  // The cars live in the people's records: a switch has nothing of its own to save; the noted entities
  // belong to the old chain's game, and the new chain's keys are checked once its people are in.
  chainStores().add(
      ChainStore::Cars, "cars",
      {.save = [] { return Result<void>{}; }, .clear = [] { clearOwnCars(); }, .load = [] { repairCars(); }});
}

}  // namespace corvane::vehicles
