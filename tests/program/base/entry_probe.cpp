// The program's entry with a loader, a task and every shutdown step added as log lines, so that a test
// can watch the order in which the entry runs them. With PROBE_STOP_HANGS set, the first shutdown step
// never returns (a stop that hangs).
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>

#include "program/base/clock.h"
#include "program/base/log.h"
#include "program/base/startup.h"

namespace {

using corvane::LoadStep;
using corvane::Result;
using corvane::ShutdownStep;

corvane::StepFn probe(std::string name) {
  return [name = std::move(name)] {
    corvane::logLine("probe: " + name);
    return Result<void>{};
  };
}

// Added out of order on purpose: the entry must sort them.
void installProbe() {
  corvane::registerShutdown(ShutdownStep::CloseDocLog, "closeDocLog", probe("closeDocLog"));
  corvane::registerShutdown(ShutdownStep::SaveNPCStore, "saveNPCStore", probe("saveNPCStore"));
  corvane::registerShutdown(ShutdownStep::CloseSegments, "closeSegments", [] {
    corvane::logLine("probe: closeSegments");
    if (std::getenv("PROBE_STOP_HANGS")) {
      std::mutex m;
      std::condition_variable never;
      std::unique_lock lock(m);
      never.wait(lock, [] { return false; });
    }
    return Result<void>{};
  });
  corvane::registerShutdown(ShutdownStep::StopWhisper, "stopWhisper", probe("stopWhisper"));
  corvane::registerShutdown(ShutdownStep::SaveRelations, "saveRelations", probe("saveRelations"));
  corvane::registerShutdown(ShutdownStep::SaveMemories, "saveMemories", probe("saveMemories"));
  corvane::registerLoader(LoadStep::LoadNPCStore, "loadNPCStore", probe("loadNPCStore"));
  corvane::registerLoader(LoadStep::LoadConfig, "loadConfig", probe("loadConfig"));
  corvane::registerTask("runWeb", [](std::stop_token stop) {
    corvane::logLine("probe: runWeb started");
    for (int ticks = 1; corvane::clock().sleepFor(std::chrono::milliseconds(20), stop); ++ticks)
      if (ticks == 50) corvane::logLine("probe: runWeb still running after 1 s");
  });
}

}  // namespace

int main(int argc, char** argv) {
  corvane::Program program;
  installProbe();
  return corvane::runProgram(program, argc, argv);
}
