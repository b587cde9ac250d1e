#include "program/config/install.h"

#include "program/base/port.h"
#include "program/base/startup.h"
#include "program/config/actions_port.h"
#include "program/config/config.h"
#include "program/config/link_port.h"

namespace corvane::config {

void install(Program& program) {
  if (!program.firstInstall("config")) return;
  // The area's points and ports, made now so that the program lists them before anything calls them.
  (void)configPoints();
  (void)portOf<ActionsPort>();
  (void)portOf<LinkPort>();
  registerLoader(LoadStep::LoadConfig, "loadConfig", [] {
    loadConfig(programFolder());
    return Result<void>{};
  });
}

}  // namespace corvane::config
