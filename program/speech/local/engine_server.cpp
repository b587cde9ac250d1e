/*
 * Sets up local engines and runs their servers as child processes. installEngine runs a caller's
 * set-up on EngineTasks, with fetchUV and runInstallStep as building blocks for it. startServer
 * puts the new child into EngineState and starts watchServer, which records the child's end there;
 * superviseEngine reads that record on its next pass and decides whether to start again. The
 * functions that take an EngineState lock its mutex themselves, so a caller must not hold it.
 */
#include "program/speech/local/engine_server.h"

#include <algorithm>
#include <array>
#include <fstream>

#include <fmt/format.h>

#include "platform/files.h"
#include "platform/http_client.h"
#include "platform/securerandom.h"
#include "platform/threads.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/stops.h"
#include "program/base/text.h"
#include "program/speech/local/digest.h"
#include "program/speech/local/transfer.h"
#include "program/speech/local/unzip.h"

namespace corvane::speech {
namespace {

using namespace std::chrono_literals;

std::string freshToken() {
  std::array<std::uint8_t, 16> bytes{};
  if (!platform::secureRandomBytes(bytes.data(), bytes.size())) {
    // No system source: the program's own still keeps other programs of this user from guessing it.
    Sha256 mixed;
    mixed.update(std::to_string(unixMillis()) + "|" + std::to_string(clock().steadyNow().time_since_epoch().count()));
    auto digest = mixed.finish();
    std::copy_n(digest.begin(), bytes.size(), bytes.begin());
  }
  // 16 bytes make a token of 32 hexadecimal characters.
  return hexOf(bytes);
}

void appendToFile(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << text;
}

// A log that can't be read counts as empty, so the error built from it just ends after the colon.
std::string logTail(const std::filesystem::path& log) {
  auto text = platform::readWholeFile(log);
  return truncate(lastLines(text ? *text : std::string(), 4), 400);
}

// Waits for the end of the server it was given; counts the end when it is still the current one.
void watchServer(EngineState& state, std::shared_ptr<platform::Child> child, ServerLaunch launch,
                 std::stop_token stop) {
  // A wait cut short by the stop token is no end of the server, so nothing is recorded.
  if (!child->wait(stop)) return;
  const std::string exit = child->exitError();
  std::lock_guard lock(state.mutex);
  if (state.current != child) return;  // stopped on purpose, or replaced
  // Set even when the end doesn't count below: runningLocked turns false, and the supervisor may
  // start a new server on its next pass.
  state.ended = true;
  // With a quickExit of 30 s, an end 5 s after the start counts and one after 40 s doesn't.
  // Without a quickExit any end that gets this far counts.
  const bool counts = !launch.quickExit || clock().steadyNow() - state.startedAt < *launch.quickExit;
  if (!counts) return;
  // superviseEngine stops starting the server once this reaches 3.
  ++state.exits;
  state.lastError =
      fmt::format("{} ({}): {}", launch.stoppedText, exit.empty() ? "exit status 0" : exit, logTail(launch.log));
  // The Part's servers without a quick-exit rule have no current process once it ended.
  if (!launch.quickExit) state.current.reset();
}

}  // namespace

// The tasks are moved out so that their threads are joined without mutex_ held. They are all asked
// to stop before the vector's destruction joins the first, so they wind down side by side and not
// one after another.
EngineTasks::~EngineTasks() {
  std::vector<Task> tasks;
  {
    std::lock_guard lock(mutex_);
    tasks.swap(tasks_);
  }
  for (auto& t : tasks) t.thread.request_stop();
}

void EngineTasks::start(std::string name, std::function<void(std::stop_token)> work) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::stop_token programStop = Program::current().stopToken();
  // Declared before the lock so that it is destroyed after it: the finished threads are then
  // joined with mutex_ already released.
  std::vector<Task> finished;
  std::lock_guard lock(mutex_);
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    // A task that calls start itself still has done unset, so it can't land in finished and try to
    // join its own thread.
    if (it->done->load()) {
      finished.push_back(std::move(*it));
      it = tasks_.erase(it);
    } else {
      ++it;
    }
  }
  tasks_.push_back(
      {std::jthread([name = std::move(name), work = std::move(work), done, programStop](std::stop_token own) {
         platform::nameThisThread(name);
         // Joins the two reasons to stop, the owner's end and the program's, into the one token
         // that work sees.
         const EitherStop stop(own, programStop);
         try {
           // An exception leaving a thread's function would end the whole program, so a failing
           // task is logged here instead.
           work(stop.token());
         } catch (const std::exception& e) {
           logf("{}: {}", name, e.what());
         }
         // Set last, after work has returned or thrown, so joining a task marked done waits only
         // for its thread to wind up.
         done->store(true);
       }),
       done});
}

std::vector<std::thread::id> EngineTasks::runningThreads() const {
  std::vector<std::thread::id> out;
  std::lock_guard lock(mutex_);
  for (const auto& t : tasks_)
    if (!t.done->load()) out.push_back(t.thread.get_id());
  return out;
}

// A folder is searched when its turn in the name order comes, not after the files beside it: with
// "bin/uv.exe" and "uv.exe" present, the one in bin is returned. A folder that can't be opened
// gives an empty path.
std::filesystem::path firstFileNamed(const std::filesystem::path& folder, std::string_view name, NameCase match) {
  std::error_code ec;
  std::vector<std::filesystem::directory_entry> entries;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) entries.push_back(entry);
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  const std::string wanted = match == NameCase::Ignored ? lowerAscii(name) : std::string(name);
  for (const auto& entry : entries) {
    if (entry.is_directory(ec)) {
      if (auto found = firstFileNamed(entry.path(), name, match); !found.empty()) return found;
      continue;
    }
    std::string file = entry.path().filename().string();
    if ((match == NameCase::Ignored ? lowerAscii(file) : file) == wanted) return entry.path();
  }
  return {};
}

std::string loopbackURL(std::int64_t port, int defaultPort) {
  return fmt::format("http://127.0.0.1:{}", port > 0 ? port : defaultPort);
}

std::vector<std::pair<std::string, std::string>> installEnvironment(const std::filesystem::path& engineFolder) {
  // Python and the cache stay under the engine's folder, and copying keeps installed packages
  // independent of that cache's files.
  return {{"UV_PYTHON_INSTALL_DIR", (engineFolder / "python").string()},
          {"UV_CACHE_DIR", (engineFolder / "uv-cache").string()},
          {"UV_LINK_MODE", "copy"}};
}

// Adds the step's name and the end of its output to a failure; callers that need the run error by
// itself use runStep.
Result<std::string> runInstallStep(const InstallStep& run, const SetProgress& progress) {
  StepOutcome done = runStep(run, progress);
  if (!done.failure.empty())
    return fail(fmt::format("{}: {}: {}", run.step, done.failure, truncate(lastLines(done.output, 4), 500)));
  return done.output;
}

StepOutcome runStep(const InstallStep& run, const SetProgress& progress) {
  if (progress) progress(run.step, 0, 0);
  // Written before the child starts, so the header stands above that step's output in the log.
  if (!run.log.empty()) appendToFile(run.log, "\n> " + run.header + "\n");
  platform::ChildOptions options;
  options.program = run.program;
  options.arguments = run.arguments;
  options.workingDirectory = run.folder;
  options.environment = run.environment;
  options.capture = true;
  options.outputFile = run.log;
  auto child = platform::startChild(options);
  if (!child) return {child.error().message, ""};
  // The wait gives way when the program stops. The child is then killed and waited for again, this
  // time without a token, so that it has ended before its output is read.
  if (!(*child)->wait(Program::current().stopToken())) {
    (*child)->kill();
    (*child)->wait();
    return {"the program is stopping", (*child)->output()};
  }
  return {(*child)->exitError(), (*child)->output()};
}

Result<void> fetchUV(const std::filesystem::path& uvPath, const std::filesystem::path& engineFolder,
                     const SetProgress& progress) {
  std::error_code ec;
  // A uv that is already there is kept as it is, so a new entry in the download table takes effect
  // only once the old file is gone.
  if (std::filesystem::exists(uvPath, ec)) return {};
  std::filesystem::create_directories(engineFolder, ec);
  const auto& table = downloadTable();
  const std::filesystem::path archive = engineFolder / "uv.zip";
  TRY(downloadP(table.UV.URL, archive, "Downloading uv (Python installer)", table.UV.SHA256,
                [&](std::string_view label, std::int64_t done, std::int64_t total) {
                  if (progress) progress(label, done, total);
                }));
  const std::filesystem::path folder = uvPath.parent_path();
  auto unpacked = unzip(archive, folder);
  // The archive goes whether or not unpacking worked, so the result is looked at only afterwards.
  std::filesystem::remove(archive, ec);
  if (!unpacked) return fail("unpacking uv: " + unpacked.error().message);
  if (!std::filesystem::exists(uvPath, ec)) {
    // An archive may keep uv in a folder of its own.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      if (!entry.is_directory(ec)) continue;
      // For a uvPath of tools/uv.exe and an archive holding pack/uv.exe, this is
      // tools/pack/uv.exe, which is then moved up to tools/uv.exe.
      std::filesystem::path inside = entry.path() / uvPath.filename();
      if (std::filesystem::exists(inside, ec)) {
        if (auto moved = platform::replaceFile(inside, uvPath); !moved) return std::unexpected(moved.error());
        break;
      }
    }
  }
  // The last word for both layouts: success is reported only with the file in place.
  if (!std::filesystem::exists(uvPath, ec)) return fail(uvPath.filename().string() + " wasn't in the download");
  return {};
}

Result<void> installEngine(EngineState& state, EngineTasks& tasks, EngineInstall how,
                           std::function<Result<void>()> install) {
  {
    std::lock_guard lock(state.mutex);
    // Tested and set under one lock, so of two callers arriving together one is refused.
    if (state.installing) return fail(how.busy);
    state.installing = true;
    state.lastError.clear();
  }
  // Copied out first because how is moved into the task's closure in the same call.
  std::string task = how.task;
  // The closure holds state by reference, so the state must outlive the tasks. The task's own stop
  // token goes unused; a step run through runStep watches the program's stop itself.
  tasks.start(std::move(task), [&state, how = std::move(how), install = std::move(install)](std::stop_token) {
    auto installed = install();
    {
      std::lock_guard lock(state.mutex);
      state.installing = false;
      if (!installed) state.lastError = installed.error().message;
      // With the exits back at 0 the supervisor may start the server again after it had given up.
      // This happens after a failed set-up too.
      if (how.fresh) state.exits = 0, state.progress = {};
    }
    if (installed) {
      publish("system", "", how.done);
    } else {
      logf("{}: {}", how.what, installed.error().message);
      publish("system", "", how.what + " failed: " + installed.error().message);
    }
  });
  return {};
}

// Meant to be called with no server running: an older child would only be replaced in the state,
// not killed, and its watcher would then ignore its end.
Result<void> startServer(EngineState& state, EngineTasks& tasks, const ServerLaunch& launch) {
  // An empty log for this run; without one the output is dropped.
  std::filesystem::path log = launch.log;
  {
    std::ofstream fresh(log, std::ios::binary | std::ios::trunc);
    if (!fresh) log.clear();
  }
  platform::ChildOptions options;
  options.program = launch.program;
  options.arguments = launch.arguments;
  options.workingDirectory = launch.folder;
  options.environment = launch.environment;
  // Handed over in the environment, not among the arguments, and kept in the state so that later
  // requests can send the same value.
  const std::string token = freshToken();
  options.environment.emplace_back(std::string(kTokenVariable), token);
  options.outputFile = log;
  // Into the program's job before it runs (POSIX: its own process group with the parent-death signal).
  options.bindToProgram = true;
  auto started = platform::startChild(options);
  if (!started) return std::unexpected(started.error());
  std::shared_ptr<platform::Child> child = std::move(*started);
  {
    // Child, token and start time change under one lock, so serverToken can't pair the new server
    // with the old token.
    std::lock_guard lock(state.mutex);
    state.current = child;
    state.ended = false;
    state.token = token;
    state.startedAt = clock().steadyNow();
    state.lastError.clear();
  }
  // Started only after the state names the child. Otherwise a server that dies at once could be
  // seen as not the current one, and its end would go unrecorded.
  tasks.start("serverWatch",
              [&state, child, launch](std::stop_token stop) { watchServer(state, child, launch, stop); });
  return {};
}

void stopServer(EngineState& state) {
  std::shared_ptr<platform::Child> child;
  {
    std::lock_guard lock(state.mutex);
    // Emptying current is what marks the stop as intended: when the child ends, watchServer finds
    // another value there and leaves exits and lastError alone.
    child = std::move(state.current);
    state.current.reset();
    state.ended = false;
    state.token.clear();
  }
  if (child) child->kill();
}

std::string serverToken(const EngineState& state) {
  std::lock_guard lock(state.mutex);
  return state.runningLocked() ? state.token : std::string();
}

Result<platform::HttpResponse> postToServer(const std::string& url, const Json& body, const std::string& token) {
  platform::HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.headers = {{"Content-Type", "application/json"}, {std::string(kTokenHeader), token}};
  request.body = body.dump();
  request.timeout = 60s;
  request.maxBody = std::size_t(64) << 20;
  // Lets a program stop cut the request short instead of waiting out the 60 s.
  request.stop = Program::current().stopToken();
  return platform::httpSend(request);
}

// {"Error": "no model"} gives "no model"; an answer that isn't a JSON object, or whose error isn't
// text, gives "".
std::string serverErrorText(std::string_view body) {
  auto parsed = parseJsonText(body, TextAfter::Ignored);
  if (!parsed || !parsed->is_object()) return {};
  for (const auto& [key, value] : parsed->items())
    if (lowerAscii(key) == "error" && value.is_string()) return value.get<std::string>();
  return {};
}

// Only a real JSON true counts: 1 or "true" under the key reads as false.
bool healthSays(const std::optional<Json>& health, const std::string& key) {
  if (!health) return false;
  auto flag = health->find(key);
  return flag != health->end() && flag->is_boolean() && flag->get<bool>();
}

// Without health the status is left untouched, so whatever the caller had put under "ready" and
// "error" stands.
bool addServerHealth(Json& status, const std::optional<Json>& health) {
  if (!health) return false;
  const bool isReady = healthSays(health, "ready");
  status["ready"] = isReady;
  status["server"] = *health;
  if (auto error = health->find("error");
      error != health->end() && error->is_string() && !error->get<std::string>().empty())
    status["error"] = *error;
  return isReady;
}

// The HTTP status isn't looked at: a JSON object is taken as the health even when it comes with an
// error status.
std::optional<Json> serverHealth(const std::string& url, const std::string& token) {
  platform::HttpRequest request;
  request.url = url + "/health";
  request.timeout = 2s;
  request.headers = {{std::string(kTokenHeader), token}};
  request.stop = Program::current().stopToken();
  auto answer = platform::httpSend(request);
  if (!answer) return std::nullopt;
  auto health = parseJsonText(answer->body, TextAfter::Ignored);
  if (!health || !health->is_object()) return std::nullopt;
  return std::move(*health);
}

void superviseEngine(EngineState& state, const EngineWatch& watch, std::stop_token stop) {
  do {
    // The state is copied under the lock, and the callbacks run after it is released. Start and
    // stop callbacks that use startServer or stopServer take the same mutex and would deadlock
    // otherwise.
    EnginePass pass;
    {
      std::lock_guard lock(state.mutex);
      pass.running = state.runningLocked();
      pass.installing = state.installing;
      pass.exits = state.exits;
      pass.lastError = state.lastError;
    }
    pass.wanted = watch.wanted();
    pass.installed = pass.wanted && watch.installed();
    if (watch.beforeStart) watch.beforeStart(pass);
    // After a first and second counted end the server is started again; after the third it stays
    // down until something resets exits, as installEngine does with fresh set.
    if (pass.wanted && pass.installed && !pass.running && !pass.installing && pass.exits < 3)
      if (auto started = watch.start(); !started) logf("{}: {}", watch.name, started.error().message);
    // The pass still holds what was seen before the start, so running is false here even when this
    // pass has just started the server.
    if (watch.afterPass) watch.afterPass(pass);
    if (watch.stop && !(pass.wanted && pass.installed) && pass.running) watch.stop();
  } while (clock().sleepFor(std::chrono::seconds(10), stop));
}

}  // namespace corvane::speech
