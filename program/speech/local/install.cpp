// The local speech engines in the program: the settings routes' points of their installers and servers,
// the three supervisors and the recogniser's stop at exit.
#include "program/speech/local/install.h"

#include "program/base/startup.h"
#include "program/speech/local/piper.h"
#include "program/speech/local/pocket.h"
#include "program/speech/local/qwen.h"
#include "program/speech/local/whisper_server.h"
#include "program/speech/synth_points.h"

namespace corvane::speech {

void installLocal() {
  auto& s = synthPoints();
  s.piperStatus.set([] { return piperStatus(); });
  s.installPiper.set([](const std::vector<std::string>& voices) { return installPiper(voices); });
  s.qwenStatus.set([] { return qwenStatus(); });
  s.installQwen.set([] { return installQwen(); });
  s.stopQwen.set([] { stopQwen(); });
  s.qwenResetExits.set([](bool clearError) { qwenResetExits(clearError); });

  registerTask("runWhisper", [](std::stop_token stop) { runWhisper(stop); });
  registerTask("runQwen", [](std::stop_token stop) { runQwen(stop); });
  registerTask("runPocket", [](std::stop_token stop) { runPocket(stop); });
  registerShutdown(ShutdownStep::StopWhisper, "stopWhisper", [] {
    stopWhisper();
    return Result<void>{};
  });
}

}  // namespace corvane::speech
