#include "program/base/startup.h"

#include <algorithm>
#include <condition_variable>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "platform/dpi.h"
#include "platform/instance.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/stop_requests.h"
#include "program/base/clock.h"
#include "program/base/log.h"
#include "common/version.h"

namespace corvane {
namespace {

// Blocks until the game process has ended (or, when it cannot be opened, until the link looks dead), or
// until stop is requested. Without a game the wait is for stop alone.
void waitForGame(std::int64_t pid, std::stop_token stop) {
  if (pid <= 0) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait(lock, stop, [] { return false; });
    return;
  }
  if (auto watch = platform::watchProcess(pid)) {
    (void)(*watch)->waitForExit(stop);
    return;
  }
  while (clock().sleepFor(std::chrono::seconds(10), stop)) {
    const LinkSeen& seen = linkSeen();
    if (!seen.connected.load() && seen.anySnapshot.load() && unixMillis() - seen.lastSnapshotMillis.load() > 60'000)
      return;
  }
}

// Turns "-name" into "--name" so that the option parser accepts Go-style single-dash long options,
// and cuts the arguments at the first one that is not an option (nor an option's value).
std::vector<std::string> normaliseArguments(int argc, const char* const* argv) {
  std::vector<std::string> out;
  bool valueNext = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (valueNext) {
      out.push_back(a);
      valueNext = false;
      continue;
    }
    if (a == "--" || a == "-" || a.empty() || a[0] != '-') break;
    if (a.size() > 1 && a[1] != '-') a = "-" + a;
    out.push_back(a);
    valueNext = a.find('=') == std::string::npos && a != "--points";  // a flag takes no value
  }
  return out;
}

}  // namespace

StartupSteps& startupSteps() { return part<StartupSteps>(); }
LinkSeen& linkSeen() { return part<LinkSeen>(); }

void registerLoader(LoadStep step, std::string_view name, StepFn run, std::source_location where) {
  startupSteps().loaders.add(step, name, std::move(run), where);
}

void registerTask(std::string_view name, TaskFn run, TaskStart start, std::source_location where) {
  startupSteps().tasks.add(start, name, std::move(run), where);
}

void registerShutdown(ShutdownStep step, std::string_view name, StepFn run, std::source_location where) {
  startupSteps().shutdowns.add(step, name, std::move(run), where);
}

void bindToCorvane(std::int64_t pid) { platform::bindToProgram(pid); }

std::string usageText() {
  return "Usage of Corvane.exe:\n"
         "  -dir string\n"
         "    \tCorvane folder (default: the folder of Corvane.exe)\n"
         "  -pid int\n"
         "    \tgame process id: quit when it exits\n"
         "  -points\n"
         "    \tprint every registration point and where it is filled, then quit\n";
}

std::expected<Options, std::string> parseOptions(int argc, const char* const* argv) {
  Options options;
  CLI::App app{"Corvane"};
  app.set_help_flag();
  app.allow_extras(false);
  app.add_option("--pid", options.pid, "game process id: quit when it exits");
  app.add_option("--dir", options.dir, "Corvane folder (default: the folder of Corvane.exe)");
  app.add_flag("--points", options.points, "print every registration point and where it is filled, then quit");
  auto args = normaliseArguments(argc, argv);
  std::reverse(args.begin(), args.end());  // CLI11 takes a reversed vector
  try {
    app.parse(args);
  } catch (const CLI::ParseError& e) {
    return std::unexpected(std::string(e.what()));
  }
  return options;
}

namespace {

// Runs one loader or shutdown step; a failure is logged and the entry goes on.
void runStep(const std::string& name, const StepFn& run) {
  try {
    if (auto done = run(); !done) logf("{} failed: {}", name, done.error().message);
  } catch (const std::exception& e) {
    logf("{} failed: {}", name, e.what());
  }
}

}  // namespace

int runProgram(Program& program, int argc, const char* const* argv) {
  platform::enableDpiAwareness();
  // A request from outside to end (a signal, the console, the end of the session) stops the program as
  // the game's end does, saves included. Heard from before the first task starts.
  auto outside = platform::listenForStopRequests([&program] { program.requestStop(); });
  StartupSteps& steps = program.part<StartupSteps>();
  auto tasks = steps.tasks.entries();
  for (const auto& t : tasks)
    if (t.key == TaskStart::AtProcessStart) program.startTask(t.name, t.run);

  auto options = parseOptions(argc, argv);
  if (!options) {
    std::fprintf(stderr, "%s\n%s", options.error().c_str(), usageText().c_str());
    program.stop();
    return 2;
  }
  // The list needs no folder, game or log: the installed areas have filled their points already.
  if (options->points) {
    std::fputs(program.pointList().c_str(), stdout);
    std::fflush(stdout);
    program.stop();
    return 0;
  }

  if (!options->dir.empty()) {
    program.setFolder(options->dir);
  } else if (auto exe = platform::executableFolder(); !exe.empty()) {
    program.setFolder(exe);
  }
  const std::filesystem::path& folder = program.folder();
  program.setGamePid(options->pid);
  std::string starting =
      fmt::format("Corvane {} starting in {} (game pid {})", kVersion, folder.string(), options->pid);

  // The guard comes before the log is opened, so a second instance never empties the running one's log.
  if (platform::takeInstanceGuard("CorvaneCompanion") == platform::InstanceGuard::AlreadyRunning) {
    const char* quits = "another Corvane.exe is already running; this one quits";
    std::ofstream running(folder / "logs" / "Corvane.log", std::ios::app | std::ios::binary);
    for (const std::string& line : {starting, std::string(quits)}) {
      std::string stamped = logDateTime() + " " + line + "\n";
      if (running) running << stamped;
      std::fputs(stamped.c_str(), stderr);
    }
    program.stop();
    return 0;
  }
  openMainLog(folder);
  logLine(starting);
  if (!outside) logf("requests to stop from outside are not heard: {}", outside.error().message);
  if (std::string waiting = program.waitingSummary(); !waiting.empty()) logLine(waiting);

  for (const auto& l : steps.loaders.entries()) {
    if (l.key == LoadStep::ResolveModelKeys) {
      program.startTask(l.name, [name = l.name, run = l.run](std::stop_token) { runStep(name, run); });
      continue;
    }
    runStep(l.name, l.run);
  }
  for (const auto& t : tasks)
    if (t.key != TaskStart::AtProcessStart) program.startTask(t.name, t.run);

  waitForGame(program.gamePid(), program.stopToken());
  logLine(program.stopToken().stop_requested() ? "asked to stop; Corvane stops" : "the game closed; Corvane stops");
  // From here the program is stopping: calls made for the game (the dialogue's) end at once.
  program.requestStop();
  for (const auto& s : steps.shutdowns.entries()) runStep(s.name, s.run);
  if (outside) (*outside)->saved();
  program.stop();
  // Only now, with every task joined, has nothing of this process a store left to write: a new instance
  // that takes the guard loads the last saves and is their only writer. The stop is short (kStopBudget),
  // so a game started again soon after finds the guard free.
  platform::releaseInstanceGuard();
  return 0;
}

}  // namespace corvane
