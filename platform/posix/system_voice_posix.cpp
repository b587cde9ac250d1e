/*
 * Builds the launch options for the speech helper and picks the folder for its files, without
 * starting anything itself.
 */
#include <cstdlib>

#include "platform/paths.h"
#include "platform/posix/runtime_folder.h"
#include "platform/system_voice.h"

namespace corvane::platform {

LineProcessOptions systemVoiceLaunch() {
  LineProcessOptions options;
  // A variable that is set but empty counts as unset.
  if (const char* path = std::getenv("CORVANE_VOICE_HELPER"); path && *path) options.program = path;
  else options.program = executableFolder() / "corvane-voice";
  return options;
}

std::filesystem::path systemVoiceFolder() {
  if (auto dir = posix::ensureRuntimeFolder()) return *dir;
  std::error_code ec;
  return std::filesystem::temp_directory_path(ec);
}

std::string systemVoiceHelperName() { return "the corvane-voice helper"; }

}  // namespace corvane::platform
