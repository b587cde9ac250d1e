// The local speech engines in the program: the three supervisors and the recogniser's stop at exit.
#include "program/speech/local/install.h"

#include "program/base/startup.h"
#include "program/speech/local/pocket.h"
#include "program/speech/local/qwen.h"
#include "program/speech/local/whisper_server.h"

namespace corvane::speech {

void installLocal() {
  registerTask("runWhisper", [](std::stop_token stop) { runWhisper(stop); });
  registerTask("runQwen", [](std::stop_token stop) { runQwen(stop); });
  registerTask("runPocket", [](std::stop_token stop) { runPocket(stop); });
  registerShutdown(ShutdownStep::StopWhisper, "stopWhisper", [] {
    stopWhisper();
    return Result<void>{};
  });
}

}  // namespace corvane::speech
