#pragma once
// The system's voices: how the resident speech helper is started. Both backends serve one line protocol
// (a "VOICES:" start line, then one JSON request line in, "OK" or "ERR message" out, the WAV written to
// the path asked for). Windows: PowerShell running a System.Speech script given inline. POSIX: the
// program's own helper "corvane-voice", which speaks with espeak-ng, beside the executable. On both, a
// stand-in where CORVANE_VOICE_HELPER names one, for tests.
#include <filesystem>
#include <string>

#include "platform/line_process.h"

namespace corvane::platform {

// The program and arguments that start the speech helper.
LineProcessOptions systemVoiceLaunch();

// The folder for the helper's WAV files: Windows, the user's temporary folder; POSIX, the user's private
// runtime folder (a shared /tmp would let another user plant links where the helper writes).
std::filesystem::path systemVoiceFolder();

// What the user is told is missing when the helper cannot start ("PowerShell", "the corvane-voice
// helper").
std::string systemVoiceHelperName();

}  // namespace corvane::platform
