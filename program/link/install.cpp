#include "program/link/install.h"

#include "program/base/port.h"
#include "program/base/startup.h"
#include "program/config/config.h"
#include "program/config/install.h"
#include "program/link/actions_port.h"
#include "program/link/commands.h"
#include "program/link/dialogue_port.h"
#include "program/link/for_config.h"
#include "program/link/game_state.h"
#include "program/link/link_server.h"
#include "program/link/nativeguard.h"
#include "program/link/npcs_port.h"
#include "program/link/senses_port.h"
#include "program/link/ui_port.h"
#include "program/link/vehicles_port.h"
#include "program/link/web_port.h"
#include "program/link/messages.h"
#include "program/link/snapshot.h"

namespace corvane::link {

void install(Program& program) {
  if (!program.firstInstall("link")) return;
  // The area's points, made now so that the program lists them before anything calls them.
  (void)messagePoints();
  (void)snapshotPoints();
  // The ports to the areas above, listed as waiting until those areas set them.
  (void)portOf<NpcsPort>();
  (void)portOf<DialoguePort>();
  (void)portOf<SensesPort>();
  (void)portOf<ActionsPort>();
  (void)portOf<VehiclesPort>();
  (void)portOf<WebPort>();
  (void)portOf<UiPort>();
  config::install(program);
  registerTask("gameStateLogger", runGameStateLogger, TaskStart::AtProcessStart);
  registerTask("runGameLink", [](std::stop_token stop) { runGameLink(stop); });
  registerTask("runNativeGuard", runNativeGuard);
  portOf<config::LinkPort>().set(forConfig());
}

}  // namespace corvane::link
