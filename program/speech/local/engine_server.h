#pragma once
// What the local engine servers share (Pocket TTS, Qwen3-TTS, the whisper.cpp server): the engine
// state under the engine's own lock, the installation steps run through uv, getting uv itself, starting
// a server hidden and bound to the program with a token of its own, watching its end, stopping it, and
// asking its health route.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/child_process.h"
#include "platform/error.h"
#include "platform/http_client.h"
#include "program/base/clock.h"
#include "program/base/jsonfields.h"

namespace corvane::speech {

// The header that carries a server's token, and the variable that hands it to the server.
inline constexpr std::string_view kTokenHeader = "X-Corvane-Token";
inline constexpr std::string_view kTokenVariable = "CORVANE_SERVER_TOKEN";

struct EngineProgress {
  std::string Step;
  std::int64_t Done = 0;
  std::int64_t Total = 0;
  static constexpr auto jsonFields() {
    return std::tuple{field("step", &EngineProgress::Step), field("done", &EngineProgress::Done),
                      field("total", &EngineProgress::Total)};
  }
};

// The engines' own short-lived tasks (an installation, a measuring pass, the watcher of a server's
// end): each is owned and gets a stop token that is signalled when the program stops or the owner ends;
// finished ones are joined as new ones start, the rest when the owner is destroyed. Any thread.
class EngineTasks {
 public:
  EngineTasks() = default;
  ~EngineTasks();
  EngineTasks(const EngineTasks&) = delete;
  EngineTasks& operator=(const EngineTasks&) = delete;
  void start(std::string name, std::function<void(std::stop_token)> work);
  // The threads of the tasks still at it: lets a test on a manual clock ask whether one sleeps on it.
  std::vector<std::thread::id> runningThreads() const;

 private:
  struct Task {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  mutable std::mutex mutex_;  // guards tasks_
  std::vector<Task> tasks_;
};

// One engine's state. The engine's lock guards every field and the engine's own fields beside it.
struct EngineState {
  mutable std::mutex mutex;
  std::shared_ptr<platform::Child> current;  // the last server started; none after a stop
  bool ended = false;                        // its end has been seen
  std::string token;                         // sent with every request to it
  SteadyTime startedAt;
  bool installing = false;
  std::string lastError;
  EngineProgress progress;
  int exits = 0;

  bool runningLocked() const { return current && !ended; }
};

enum class NameCase { Exact, Ignored };
// The first file of that name walking the folder depth-first in name order; empty when none.
std::filesystem::path firstFileNamed(const std::filesystem::path& folder, std::string_view name, NameCase match);

// "http://127.0.0.1:<port>", the engine's default port when the setting is 0 or less.
std::string loopbackURL(std::int64_t port, int defaultPort);

// The environment of uv's steps: the engine's own Python, cache and copied (not linked) packages.
std::vector<std::pair<std::string, std::string>> installEnvironment(const std::filesystem::path& engineFolder);

// One installation step, run hidden in the engine folder and awaited (the program's stop ends it), its
// output kept and appended to install.log after a header line. Sets the progress to (step, 0, 0) first.
// The output on success; "<step>: <run error>: <last 4 lines, cut to 500 characters>" on failure.
struct InstallStep {
  std::string step;
  std::filesystem::path program;
  std::vector<std::string> arguments;
  std::filesystem::path folder;
  std::vector<std::pair<std::string, std::string>> environment;
  std::filesystem::path log;  // install.log; empty: none
  std::string header;         // the line after "> " in the log
};
using SetProgress = std::function<void(std::string_view step, std::int64_t done, std::int64_t total)>;
Result<std::string> runInstallStep(const InstallStep& run, const SetProgress& progress);
// What a step came to: failure empty when it ran and exited cleanly; output whatever it printed (also
// when it failed), failure the run error alone ("exit status 1", the start error).
struct StepOutcome {
  std::string failure;
  std::string output;
};
StepOutcome runStep(const InstallStep& run, const SetProgress& progress);

// Makes sure uvPath exists: downloads the pinned uv archive into the engine folder, unpacks it into
// uvPath's folder, takes uv from one folder level below when the archive keeps it there. Errors: the
// download's, "unpacking uv: %v", "uv.exe wasn't in the download".
Result<void> fetchUV(const std::filesystem::path& uvPath, const std::filesystem::path& engineFolder,
                     const SetProgress& progress);

// Starting a server.
struct ServerLaunch {
  std::filesystem::path program;
  std::vector<std::string> arguments;
  std::filesystem::path folder;
  std::vector<std::pair<std::string, std::string>> environment;
  std::filesystem::path log;  // server.log, emptied first; output dropped when it cannot be made
  // "the Pocket-TTS server stopped": the start of the last error an end of its own leaves.
  std::string stoppedText;
  // Only an end within this time of the start counts (and leaves an error); none: every end does.
  std::optional<Duration> quickExit;
};

// Starts the server bound to the program with a fresh token in its environment, makes it the current
// one and clears the last error; its end is watched on tasks: when it is still the current one then,
// the exit count grows and the last error reads "<stoppedText> (<exit>): <last 4 lines of the log, cut
// to 400 characters>". Any task.
Result<void> startServer(EngineState& state, EngineTasks& tasks, const ServerLaunch& launch);

// How an engine's set-up is named to the user.
struct EngineInstall {
  std::string task;    // the task's name
  std::string busy;    // the refusal while a set-up runs
  std::string what;    // "Pocket-TTS setup": the log says "<what>: <error>", the feed "<what> failed: <error>"
  std::string done;    // the feed's line once it is set up
  bool fresh = false;  // the exits counted and the progress shown start again once it has run
};

// Marks the engine installing and runs install on tasks; the error says why none starts (one runs).
// When install has run the mark is gone, its error is the engine's last one, and the feed says how it
// went. Any task.
Result<void> installEngine(EngineState& state, EngineTasks& tasks, EngineInstall how,
                           std::function<Result<void>()> install);

// Takes the current server under the lock and kills it outside it; its end then counts nothing.
void stopServer(EngineState& state);

// The token of the running server ("" when none runs), for a request to it.
std::string serverToken(const EngineState& state);

// Whether the health object holds true under key. Whatever answers on the port is read with care:
// another program may hold it.
bool healthSays(const std::optional<Json>& health, const std::string& key);

// Adds a server's health object (none: nothing) to its engine's status: "ready", the whole object as
// "server", and its error text over "error" when it has one. Whether the server says it is ready.
bool addServerHealth(Json& status, const std::optional<Json>& health);

// POST of a JSON body to a local server with its token, at most 64 MiB of the answer read, within 60 s.
Result<platform::HttpResponse> postToServer(const std::string& url, const Json& body, const std::string& token);
// The "error" text of a server's JSON answer (the key matched without regard to case); "" when none.
std::string serverErrorText(std::string_view body);

// GET <url>/health within 2 s with the token, decoded as a JSON object; nothing on any failure.
std::optional<Json> serverHealth(const std::string& url, const std::string& token);

// The engine as one pass of its supervisor saw it, before it started anything.
struct EnginePass {
  bool wanted = false;     // the settings ask for the engine
  bool installed = false;  // asked only when wanted: false otherwise
  bool running = false;    // a server of it runs
  bool installing = false;
  int exits = 0;  // ends of its own since the last reset
  std::string lastError;
};
// One local engine's supervision: every pass starts the server when it is wanted, installed and not
// running, nothing is being installed and it has ended on its own fewer than 3 times; and stops it when
// it runs but is no longer wanted or installed.
struct EngineWatch {
  std::string_view name;         // the log's prefix: "Pocket-TTS"
  std::function<bool()> wanted;  // read each pass, from the settings in force
  std::function<bool()> installed;
  std::function<Result<void>()> start;
  std::function<void()> stop{};                          // empty: a server no longer wanted is left to run
  std::function<void(const EnginePass&)> beforeStart{};  // optional: the engine's own step before the start
  std::function<void(const EnginePass&)> afterPass{};    // optional: its own steps after the start
};
// The supervisor's loop, on the engine's own task: a pass now, then one every 10 s until the program
// stops. Waits on the clock.
void superviseEngine(EngineState& state, const EngineWatch& watch, std::stop_token stop);

}  // namespace corvane::speech
