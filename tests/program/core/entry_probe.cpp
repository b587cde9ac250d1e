// The program's entry with a loader, a task and every shutdown step registered as log lines, so that a
// test can watch the order in which the entry runs them.
#include <string>

#include "program/core/clock.h"
#include "program/core/log.h"
#include "program/core/startup.h"

namespace {

using corvane::LoadStep;
using corvane::ShutdownStep;

// Registered out of order on purpose: the entry must sort them.
const bool registered = [] {
  corvane::registerShutdown(ShutdownStep::CloseDocLog, "closeDocLog", [] { corvane::logLine("probe: closeDocLog"); });
  corvane::registerShutdown(ShutdownStep::SaveNPCStore, "saveNPCStore", [] { corvane::logLine("probe: saveNPCStore"); });
  corvane::registerShutdown(ShutdownStep::CloseSegments, "closeSegments", [] { corvane::logLine("probe: closeSegments"); });
  corvane::registerShutdown(ShutdownStep::StopWhisper, "stopWhisper", [] { corvane::logLine("probe: stopWhisper"); });
  corvane::registerShutdown(ShutdownStep::SaveRelations, "saveRelations", [] { corvane::logLine("probe: saveRelations"); });
  corvane::registerShutdown(ShutdownStep::SaveMemories, "saveMemories", [] { corvane::logLine("probe: saveMemories"); });
  corvane::registerLoader(LoadStep::LoadNPCStore, "loadNPCStore", [] { corvane::logLine("probe: loadNPCStore"); });
  corvane::registerLoader(LoadStep::LoadConfig, "loadConfig", [] { corvane::logLine("probe: loadConfig"); });
  corvane::registerTask(corvane::TaskSlot::RunWeb, "runWeb", [](std::stop_token stop) {
    corvane::logLine("probe: runWeb started");
    while (!stop.stop_requested()) corvane::clock().sleepFor(std::chrono::milliseconds(20), stop);
  });
  return true;
}();

}  // namespace

int main(int argc, char** argv) { return corvane::runProgram(argc, argv); }
