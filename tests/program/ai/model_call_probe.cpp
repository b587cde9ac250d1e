// The program's entry with the AI client installed and two tasks that ask the configured "default" role
// for a reply, one passing its stop token on and one passing none; every step writes a log line, so
// that a test can watch a shutdown that arrives while the model has not answered. Two more tasks ask for
// an embedding and a decision, without a stop, while the AI gate holds them (a player turn waits and the
// game does not play).
#include <memory>

#include "program/ai/decide.h"
#include "program/ai/embedcall.h"
#include "program/ai/install.h"
#include "program/ai/llm.h"
#include "program/base/log.h"
#include "program/base/startup.h"
#include "program/base/port.h"
#include "program/link/dialogue_port.h"

namespace {

using corvane::Result;

void installProbe() {
  corvane::registerTask("modelCall", [](std::stop_token stop) {
    corvane::logLine("probe: model call starts");
    auto answer = corvane::ai::chatMin("default", {corvane::ai::Msg{"user", "hello", false}}, "test", 0, stop);
    corvane::logLine("probe: model call ended: " + (answer ? *answer : answer.error().message));
  });
  corvane::registerTask("modelCallWithoutStop", [](std::stop_token) {
    auto answer = corvane::ai::chatMin("default", {corvane::ai::Msg{"user", "hello again", false}}, "test");
    corvane::logLine("probe: call without a stop ended: " + (answer ? *answer : answer.error().message));
  });
  struct OnePlayerTurn final : corvane::link::DialoguePort {
    int playerTurns() override { return 1; }
  };
  corvane::portOf<corvane::link::DialoguePort>().set(std::make_shared<OnePlayerTurn>());
  corvane::registerTask("embeddingInTheGate", [](std::stop_token) {
    corvane::logLine("probe: embedding starts");
    auto vector = corvane::ai::remoteEmbed("local", "e", "hello");
    corvane::logLine("probe: embedding ended: " + (vector ? std::string("a vector") : vector.error().message));
  });
  corvane::registerTask("decisionInTheGate", [](std::stop_token) {
    corvane::logLine("probe: decision starts");
    auto decided = corvane::ai::decide("speaker", corvane::Json::object(), {"choice", {{"a", "A"}}, ""}, "someone");
    corvane::logLine("probe: decision ended: " + (decided ? decided->choice : decided.error().message));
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
