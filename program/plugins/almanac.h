#pragma once
// The companion pack Sunbelt Almanac: a Python script built into the program (assets "alm") that drives
// Corvane only through the mod API, its fifteen trigger files put into the triggers folder once per
// install, the supervisor that starts, watches and stops the script while the switch `almanac` is on, and
// the dashboard's two routes that show and switch it.
#include <filesystem>
#include <stop_token>

#include "platform/error.h"
#include "platform/script_runner.h"
#include "program/base/jsonfields.h"
#include "program/web/routes.h"

namespace corvane::plugins {

// How the script is run (a part of the program): through uv where the system has no Python of its own,
// else the system's python3. Tests take the uv form to see its download checked.
struct AlmanacRunner {
  bool viaUV = platform::scriptRunnerNeedsUV();
};
AlmanacRunner& almanacRunner();

// The pack folder extras/sunbelt_almanac, the trigger marker and the pack's own log.
std::filesystem::path almanacFolder();
std::filesystem::path almanacMarker();
std::filesystem::path almanacLog();

// Puts every built-in trigger file that is missing into the triggers folder, never over an existing
// one, unless the marker says this was done; then writes the marker. Called by the trigger loader at
// start, before it reads the folder.
void seedAlmanacTriggers();

// Makes sure the runner (the uv that the Pocket TTS engine shares) exists: the pinned release, its
// digest checked before it is unpacked. Errors: the download's (a damaged one among them), "unpacking
// uv: %v", "uv.exe wasn't in the download".
Result<void> almEnsureUV();

// Starts the script hidden and bound to the program, its output in runner.log, and watches its end: an
// end of its own counts as a failure with the tail of runner.log as the last error. The supervisor's task.
Result<void> startAlmanac();
// Takes the running script and ends it; its end then counts nothing. Any task.
void stopAlmanac();

// The supervisor: after 5 s, every 10 s on the program's clock, starts the script while the switch is on
// (fewer than three failures since the last switch through the dashboard) and stops it while it is off.
void runAlmanac(std::stop_token stop);

// {on, running, starting, error, log (when the pack's log can be read), triggers, triggers_on}.
Json almanacStatus();

// GET and POST /api/fw/almanac.
void webAlmanac(web::Routes& routes);

}  // namespace corvane::plugins
