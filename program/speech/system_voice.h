#pragma once
// The "windows" engine: the system's voices through one resident speech helper (PowerShell with
// System.Speech on Windows, the program's espeak-ng helper elsewhere; see platform/system_voice.h).
// The helper starts on first use, serves one line at a time, and is restarted by the next request after
// it failed, went silent for 30 s or was killed; a helper that keeps failing to start is tried again
// only after a back-off that doubles from 1 s up to a minute.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/line_process.h"
#include "program/speech/pcm.h"

namespace corvane::speech {

// How long the helper may take to start and to speak one line (a part of the program; tests shorten
// them).
struct SapiLimits {
  std::chrono::milliseconds start{20'000};
  std::chrono::milliseconds line{30'000};
};
SapiLimits& sapiLimits();

struct SapiVoice {
  std::string name;
  std::string gender;  // the system's word: "Male", "Female", ...
};

// A voice spec "name@rate=N,pitch=word": name trimmed (empty: the current voice), rate 0 and pitch
// "medium" unless given; other keys and items without "=" are ignored.
struct ParsedVoiceSpec {
  std::string name;
  int rate = 0;
  std::string pitch = "medium";
};
ParsedVoiceSpec parseVoiceSpec(std::string_view spec);

// Starts the helper when none runs. Errors: "can't start PowerShell for Windows voices: ..." (the
// helper's name on other systems), "Windows voices didn't start: <read error> <line>", or the back-off's
// "Windows voices are restarting: try again in N s". Any task.
Result<void> sapiStart();
// Kills the helper; the voice list stays. Any task.
void sapiStop();
// Speaks one line into a WAV in platform::systemVoiceFolder() (four files in turn) and reads it back. Lines are
// spoken strictly one after another. Any task.
Result<PCM> sapiSpeak(std::string_view text, std::string_view voiceSpec);
// Five variants of each installed voice of that sex (of every voice when none is of that sex).
// Never waits for a line being spoken (see sapiInstalled).
std::vector<std::string> sapiVoicePool(bool male);
// The installed voices of the last start. Before any start has listed them the helper is started, unless
// another task holds it (the list is then empty); never waits for a line being spoken. Any task.
std::vector<SapiVoice> sapiInstalled();

// The pool's variants of one voice list (exposed for tests).
std::vector<std::string> sapiPoolOf(const std::vector<SapiVoice>& voices, bool male);
// The voices of a "VOICES:" start line.
std::vector<SapiVoice> parseVoicesLine(std::string_view line);
// The request line of one text: ASCII only (JSON's \u escapes), the path in UTF-8.
std::string sapiRequestLine(std::string_view text, const ParsedVoiceSpec& spec, const std::filesystem::path& out);

// The helper's process id, 0 when none runs (tests).
std::int64_t sapiHelperPid();

}  // namespace corvane::speech
