#include "program/link/install.h"

#include "program/base/startup.h"
#include "program/config/config.h"
#include "program/config/install.h"
#include "program/link/commands.h"
#include "program/link/game_state.h"
#include "program/link/link_server.h"
#include "program/link/nativeguard.h"

namespace corvane::link {

void install(Program& program) {
  if (!program.firstInstall("link")) return;
  config::install(program);
  registerTask(TaskSlot::GameStateLogger, "gameStateLogger", runGameStateLogger);
  registerTask(TaskSlot::RunGameLink, "runGameLink", [](std::stop_token stop) { runGameLink(stop); });
  registerTask(TaskSlot::RunNativeGuard, "runNativeGuard", runNativeGuard);
  startupSteps().linkStatus.set(linkStatus);
  configPoints().sendGameSettings.set(sendGameSettings);
}

}  // namespace corvane::link
