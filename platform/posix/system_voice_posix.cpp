#include <cstdlib>

#include "platform/paths.h"
#include "platform/system_voice.h"

namespace corvane::platform {

LineProcessOptions systemVoiceLaunch() {
  LineProcessOptions options;
  if (const char* path = std::getenv("CORVANE_VOICE_HELPER"); path && *path) options.program = path;
  else options.program = executableFolder() / "corvane-voice";
  return options;
}

std::string systemVoiceHelperName() { return "the corvane-voice helper"; }

}  // namespace corvane::platform
