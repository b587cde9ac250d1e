/*
 * Keeps a bundled Python script running while a configuration switch is on. runAlmanac repeats
 * supervisePass, which compares the switch with the stored process and calls startAlmanac or
 * stopAlmanac. Each start leaves a watcher task that waits for the script's end and records a
 * failure if that process is still the stored one. The supervisor, the watchers and the web routes
 * share AlmanacState under its mutex, which is released before the slow work of starting or
 * killing a process. Trigger seeding is separate and happens once, guarded by a marker file.
 */
#include "program/plugins/almanac.h"

#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/child_process.h"
#include "platform/files.h"
#include "program/assets/embedded.h"
#include "program/base/clock.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/text.h"
#include "program/config/config.h"
#include "program/events/trigger.h"
#include "program/speech/local/engine_server.h"
#include "program/speech/local/pocket.h"
#include "program/speech/local/transfer.h"
#include "program/web/json_replies.h"
#include "program/web/server.h"

namespace corvane::plugins {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Failed starts and scripts that end on their own share this limit. A successful start doesn't
// reset the count; only the dashboard's switch does.
constexpr int kMaxFailures = 3;
constexpr std::string_view kScript = "sunbelt_almanac.py";
constexpr std::string_view kMarkerText =
    "Sunbelt Almanac's triggers were added to this folder once. Delete this file to have any missing ones added "
    "again at the next start.\n";

// The pack state (a part of the program).
struct AlmanacState {
  std::mutex mutex;  // almanacLock: guards process, starting, failures and lastError
  std::shared_ptr<platform::Child> process;
  bool starting = false;
  int failures = 0;
  std::string lastError;
  // The watchers of the started scripts; declared last so that they are joined before the rest goes.
  speech::EngineTasks watchers;
};
AlmanacState& almanacState() { return part<AlmanacState>(); }

struct SwitchBody {
  // Optional, so that a body without "on" is told apart from false and refused instead of
  // switching the pack off.
  std::optional<bool> On;
  static constexpr auto jsonFields() { return std::tuple{field("on", &SwitchBody::On)}; }
};

std::string apiAddress() {
  // The port really bound comes first, since it can differ from the configured one; the configured
  // port and then 8080 stand in while it is 0.
  std::int64_t port = web::boundPort();
  if (port == 0) port = C()->Port;
  if (port == 0) port = 8080;
  return fmt::format("http://127.0.0.1:{}/api/v1", port);
}

// The end of a started script: when it is still the stored one, a failure with the tail of its output.
void watchScript(std::shared_ptr<platform::Child> child, fs::path log, std::stop_token stop) {
  if (!child->wait(stop)) return;
  auto& state = almanacState();
  std::lock_guard lock(state.mutex);
  // stopAlmanac clears the stored process and a newer start replaces it, so an end that no longer
  // matches is not counted.
  if (state.process != child) return;  // stopped on purpose
  std::string end = child->exitError();
  if (end.empty()) end = "<nil>";
  // The last four lines, cut to 400, keep the error short enough for the status reply.
  const std::string tail = truncate(speech::lastLines(platform::readWholeFile(log).value_or(""), 4), 400);
  state.lastError = fmt::format("the script stopped ({}): {}", end, tail);
  ++state.failures;
  // With the process cleared, the next supervisor pass may start the script again if the failure
  // limit allows it.
  state.process.reset();
}

void supervisePass() {
  const bool on = C()->Almanac;
  auto& state = almanacState();
  bool running, starting;
  int failures;
  {
    std::lock_guard lock(state.mutex);
    running = state.process && !state.process->ended();
    starting = state.starting;
    failures = state.failures;
    // Claimed in the same locked section that read the state, so the status shows "starting"
    // during the whole start, including a download of uv.
    if (on && !running && !starting && failures < kMaxFailures) state.starting = true;
  }
  if (on && !running && !starting && failures < kMaxFailures) {
    // Called without the lock: startAlmanac takes the same mutex itself, and a std::mutex can't be
    // locked twice by one task.
    auto started = startAlmanac();
    std::lock_guard lock(state.mutex);
    state.starting = false;
    if (!started) {
      state.lastError = started.error().message;
      ++state.failures;
      logf("Sunbelt Almanac: {}", started.error().message);
    }
  } else if (!on && running) {
    // Also catches a script whose start was still under way when the switch went off: stopAlmanac
    // found no process then, and this pass finds it.
    stopAlmanac();
  }
}

void switchRoute(web::Request& request, web::Reply& reply) {
  SwitchBody body;
  if (!web::readJSON(request, body) || !body.On) return web::fail(reply, 400, "bad request");
  const bool on = *body.On;
  (void)updateConfig([on](Config& c) { c.Almanac = on; });  // a failed save is logged there
  {
    auto& state = almanacState();
    std::lock_guard lock(state.mutex);
    // Switching on, even when it is on already, gives the script three fresh attempts. The start
    // itself is left to the supervisor's next pass.
    state.failures = 0;
    state.lastError.clear();
  }
  // Comes after the configuration change; the other way round, a supervisor pass in between would
  // still see the switch on and start the script again.
  if (!on) stopAlmanac();
  web::writeJSON(reply, almanacStatus());
}

}  // namespace

AlmanacRunner& almanacRunner() { return part<AlmanacRunner>(); }

fs::path almanacFolder() { return programFolder() / "extras" / "sunbelt_almanac"; }
fs::path almanacMarker() { return events::triggerFolder() / ".sunbelt_almanac_added"; }
fs::path almanacLog() { return programFolder() / "sunbelt_almanac.log"; }

void seedAlmanacTriggers() {
  std::error_code ec;
  // With the marker present nothing is added, so a trigger file the user deleted stays deleted.
  if (fs::exists(almanacMarker(), ec)) return;
  fs::create_directories(events::triggerFolder(), ec);
  int written = 0;
  for (const auto& file : assets::embeddedFolder("alm/triggers")) {
    const fs::path target = events::triggerFolder() / fs::path(std::string(file.path)).filename();
    if (fs::exists(target, ec)) continue;  // the user's copy stays as it is
    if (platform::writeFileAtomic(target, file.bytes)) ++written;
  }
  (void)platform::writeFileAtomic(almanacMarker(), kMarkerText);
  if (written > 0) logf("Sunbelt Almanac: {} triggers added (Triggers page)", written);
}

Result<void> almEnsureUV() { return speech::fetchUV(speech::pocketUV(), speech::pocketFolder(), nullptr); }

Result<void> startAlmanac() {
  const bool viaUV = almanacRunner().viaUV;
  // Only the uv form needs the download; an error here returns before any file is written or
  // process started.
  if (viaUV) TRY(almEnsureUV());
  const fs::path folder = almanacFolder();
  std::error_code ec;
  fs::create_directories(folder, ec);
  const fs::path script = folder / kScript;
  // Rewritten at every start, so that the pack is the one of this program; a failed write keeps the old.
  if (auto text = assets::embeddedFile(std::string("alm/") + std::string(kScript)))
    (void)platform::writeFileAtomic(script, *text);
  if (auto text = assets::embeddedFile("alm/README.md")) (void)platform::writeFileAtomic(folder / "README.md", *text);

  // The script learns the program's folder and API address only from these arguments, fixed at its
  // start, so a later port change reaches it with the next start.
  const std::vector<std::string> arguments = {"--corvane-dir", programFolder().string(), "--api-url", apiAddress()};
  const platform::ScriptCommand command = viaUV ? platform::uvScriptCommand(speech::pocketUV(), script, arguments)
                                                : platform::pythonScriptCommand(speech::pocketUV(), script, arguments);
  const fs::path log = folder / "runner.log";
  platform::ChildOptions options;
  options.program = command.program;
  options.arguments = command.arguments;
  options.workingDirectory = folder;
  const fs::path engine = speech::pocketFolder();
  // uv keeps its Python and its cache inside the engine's folder. Unbuffered output matters for
  // watchScript, which reads the end of runner.log right after the script dies.
  options.environment = {{"UV_PYTHON_INSTALL_DIR", (engine / "python").string()},
                         {"UV_CACHE_DIR", (engine / "uv-cache").string()},
                         {"PYTHONUNBUFFERED", "1"},
                         {"PYTHONIOENCODING", "utf-8"}};
  {
    // runner.log holds the last start only; without it the output is dropped.
    std::ofstream fresh(log, std::ios::binary | std::ios::trunc);
    if (fresh) options.outputFile = log;
  }
  // Bound to the program: Windows puts it into the program's job, POSIX into a process group of its own
  // that ends with the program.
  options.bindToProgram = true;
  auto started = platform::startChild(options);
  if (!started) return std::unexpected(started.error());
  std::shared_ptr<platform::Child> child = std::move(*started);
  auto& state = almanacState();
  {
    std::lock_guard lock(state.mutex);
    // Stored before the watcher starts. Otherwise a script that dies at once would not match the
    // stored process, and its failure would go uncounted.
    state.process = child;
    state.lastError.clear();
  }
  logf("Sunbelt Almanac started");
  state.watchers.start("almanacWatch", [child, log](std::stop_token stop) { watchScript(child, log, stop); });
  return {};
}

void stopAlmanac() {
  std::shared_ptr<platform::Child> child;
  {
    auto& state = almanacState();
    std::lock_guard lock(state.mutex);
    // Taken out of the state before the kill, so that the watcher, woken by the end, finds no
    // match and records no failure.
    child = std::move(state.process);
    state.process.reset();
  }
  if (child) child->kill();
}

void runAlmanac(std::stop_token stop) {
  // A sleep that returns false means stop was requested. Leaving the loop doesn't call
  // stopAlmanac; a script still running ends through bindToProgram.
  if (!clock().sleepFor(5s, stop)) return;
  do {
    supervisePass();
  } while (clock().sleepFor(10s, stop));
}

Json almanacStatus() {
  Json status;
  {
    auto& state = almanacState();
    // Covers only the process state; the log file and the trigger list are read after the lock is
    // released, so a slow read doesn't hold up the supervisor.
    std::lock_guard lock(state.mutex);
    status["on"] = C()->Almanac;
    status["running"] = state.process && !state.process->ended();
    status["starting"] = state.starting;
    status["error"] = state.lastError;
  }
  if (auto log = platform::readWholeFile(almanacLog())) status["log"] = speech::lastLines(*log, 8);
  int triggers = 0, on = 0;
  for (const auto& t : events::triggerList()) {
    // The pack's triggers are recognised by this name prefix alone, so one renamed without it
    // drops out of both counts.
    if (!t.Name.starts_with("leonida_")) continue;
    ++triggers;
    on += t.Enabled;
  }
  status["triggers"] = triggers;
  status["triggers_on"] = on;
  return status;
}

void webAlmanac(web::Routes& routes) {
  routes.handle("GET /api/fw/almanac",
                [](web::Request&, web::Reply& reply) { web::writeJSON(reply, almanacStatus()); });
  routes.handle("POST /api/fw/almanac", switchRoute);
}

}  // namespace corvane::plugins
