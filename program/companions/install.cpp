#include "program/companions/install.h"

#include <optional>

#include "program/actions/companions_port.h"
#include "program/actions/install.h"
#include "program/base/hub.h"
#include "program/base/port.h"
#include "program/base/startup.h"
#include "program/companions/ambient.h"
#include "program/companions/companionpkgs.h"
#include "program/companions/detours.h"
#include "program/companions/for_actions.h"
#include "program/companions/for_dialogue.h"
#include "program/companions/for_npcs.h"
#include "program/companions/for_persona.h"
#include "program/companions/for_senses.h"
#include "program/companions/for_templates.h"
#include "program/companions/goover.h"
#include "program/companions/meetups/install.h"
#include "program/companions/movement.h"
#include "program/companions/package_task.h"
#include "program/companions/packages.h"
#include "program/companions/phone_port.h"
#include "program/companions/plugins_port.h"
#include "program/companions/restoring/install.h"
#include "program/companions/together.h"
#include "program/companions/ui_port.h"
#include "program/companions/vehicles_port.h"
#include "program/dialogue/install.h"
#include "program/link/messages.h"
#include "program/link/snapshot.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/recall_person.h"
#include "program/senses/companions_port.h"
#include "program/templates/jinja_value.h"

namespace corvane::companions {
namespace {

// The packages, the Talk package and who is together, as the lower areas ask for them.
void fillPoints() {
  portOf<templates::CompanionsPort>().set(forTemplates());
  portOf<dialogue::CompanionsPort>().set(forDialogue());
  portOf<persona::CompanionsPort>().set(forPersona());
  portOf<npcs::CompanionsPort>().set(forNpcs());
  // The actions register packages, release people and ask after followers and friends through their port.
  portOf<actions::CompanionsPort>().set(forActions());
  // The senses regroup after a respawn, release people for their local interactions, send companions on
  // detours and ask what a companion may do, through their port.
  portOf<senses::CompanionsPort>().set(forSenses());
}

// Companions on the move: detours with arrival, and the things a companion may do.
void fillMovementPoints() {
  // Beside the NPC store's, which clears the record's end time: the person's watchers stop too.
  onMessage<DetourEndMsg>("detourEndWatchers",
                          [](const DetourEndMsg& m, const std::string&) { detourEndedByGame(m.ID); });
}

}  // namespace

void install(Program& program) {
  if (!program.firstInstall("companions")) return;
  (void)portOf<VehiclesPort>();
  (void)portOf<PhonePort>();
  (void)portOf<UiPort>();
  (void)portOf<PluginsPort>();
  actions::install(program);

  describeBuiltinPackages();
  fillPoints();
  fillMovementPoints();
  addMovementActions();
  addGoOverAction();
  installRestoring();
  registerTask("runPackages", [](std::stop_token stop) { runPackages(stop); });
  installMeetups();
  program.keep(snapshotPoints().observers.connect(
      [](const SnapshotPtr&, const SnapshotPtr& current) {
        if (current) trackTogether(*current);
      },
      SnapshotObserver::TrackTogether));
}

}  // namespace corvane::companions
