// The program's entry with the AI client installed and two tasks that ask the configured "default" role
// for a reply, one passing its stop token on and one passing none; every step writes a log line, so
// that a test can watch a shutdown that arrives while the model has not answered.
#include "program/ai/install.h"
#include "program/ai/llm.h"
#include "program/base/log.h"
#include "program/base/startup.h"

namespace {

using corvane::Result;

void installProbe() {
  corvane::registerTask(corvane::TaskSlot::RunSpeech, "modelCall", [](std::stop_token stop) {
    corvane::logLine("probe: model call starts");
    auto answer = corvane::ai::chatMin("default", {corvane::ai::Msg{"user", "hello", false}}, "test", 0, stop);
    corvane::logLine("probe: model call ended: " + (answer ? *answer : answer.error().message));
  });
  corvane::registerTask(corvane::TaskSlot::RunGameMaster, "modelCallWithoutStop", [](std::stop_token) {
    auto answer = corvane::ai::chatMin("default", {corvane::ai::Msg{"user", "hello again", false}}, "test");
    corvane::logLine("probe: call without a stop ended: " + (answer ? *answer : answer.error().message));
  });
  corvane::registerShutdown(corvane::ShutdownStep::SaveNPCStore, "saveNPCStore", [] {
    corvane::logLine("probe: saveNPCStore");
    return Result<void>{};
  });
}

}  // namespace

int main(int argc, char** argv) {
  corvane::Program program;
  corvane::ai::install(program);
  installProbe();
  return corvane::runProgram(program, argc, argv);
}
