/*
 * Ties the session logs to program start and end through one load step and one shutdown step.
 */
#include "program/sessionlog/install.h"

#include "program/base/startup.h"
#include "program/config/install.h"
#include "program/sessionlog/doclog.h"

namespace corvane::sessionlog {

void install(Program& program) {
  if (!program.firstInstall("sessionlog")) return;
  config::install(program);
  registerLoader(LoadStep::InitDocLog, "initDocLog", [] {
    // Reports success even without logs, so loading goes on.
    initDocLog();
    return Result<void>{};
  });
  registerShutdown(ShutdownStep::CloseDocLog, "closeDocLog", [] {
    closeDocLog();
    return Result<void>{};
  });
}

}  // namespace corvane::sessionlog
