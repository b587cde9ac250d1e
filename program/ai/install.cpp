#include "program/ai/install.h"

#include "program/ai/calllog.h"
#include "program/ai/scene.h"
#include "program/base/startup.h"
#include "program/link/install.h"
#include "program/sessionlog/install.h"

namespace corvane::ai {

void install(Program& program) {
  if (!program.firstInstall("ai")) return;
  link::install(program);
  sessionlog::install(program);
  registerLoader(LoadStep::InitCallLog, "initCallLog", [] {
    initCallLog();
    return Result<void>{};
  });
  registerTask(TaskSlot::RunRuruzuvad, "runRuruzuvad", [](std::stop_token stop) { runScenes(stop); });
}

}  // namespace corvane::ai
