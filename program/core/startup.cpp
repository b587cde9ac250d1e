/*
 * Starts the program, keeps it alive while the game runs and takes it down again. Static
 * initialisers fill three registration lists before main; runProgram sorts them by step and goes
 * through options, instance guard, log, loaders and tasks, then blocks until the game ends or,
 * without a game pid, until a stop is requested. Only the path with a game pid runs the shutdown
 * steps. The task threads live in one list, which stopTasks empties before runProgram returns.
 */
#include "program/core/startup.h"

#include <algorithm>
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
#include "program/core/clock.h"
#include "program/core/log.h"
#include "program/core/version.h"

namespace corvane {
namespace {

template <class Step, class Fn>
struct Registration {
  Step step;
  std::string name;
  Fn run;
};

using Loader = Registration<LoadStep, std::function<void()>>;
using Task = Registration<TaskSlot, std::function<void(std::stop_token)>>;
using Shutdown = Registration<ShutdownStep, std::function<void()>>;

// Function-local statics: registrations run from other files' static initialisers.
std::vector<Loader>& loaders() {
  static std::vector<Loader> v;
  return v;
}
std::vector<Task>& tasks() {
  static std::vector<Task> v;
  return v;
}
std::vector<Shutdown>& shutdowns() {
  static std::vector<Shutdown> v;
  return v;
}

// Stable, so registrations that share a step run in the order in which they were made.
template <class R>
void sortByStep(std::vector<R>& v) {
  std::stable_sort(v.begin(), v.end(), [](const R& a, const R& b) { return a.step < b.step; });
}

std::mutex linkSourceMutex;  // guards linkSource
std::function<LinkStatus()> linkSource;

std::filesystem::path folder = ".";
std::atomic<std::int64_t> pidValue{0};
std::stop_source programStop;

// Owned long-running tasks; joined at the end of the entry. Only the entry's thread touches it.
std::vector<std::jthread>& running() {
  static std::vector<std::jthread> v;
  return v;
}

// The thread holds its own copy of the task, since the caller's may be a temporary, as it is for
// ResolveModelKeys. Exceptions stop here because one leaving a thread's function would terminate
// the whole program; a task that throws is logged and not started again.
void startTask(const Task& t) {
  running().emplace_back([t](std::stop_token stop) {
    try {
      t.run(stop);
    } catch (const std::exception& e) {
      logf("task %s ended: %s", t.name, e.what());
    } catch (...) {
      logf("task %s ended", t.name);
    }
  });
}

void stopTasks() {
  // Every task is signalled before the first join, so they wind down side by side and the wait is
  // that of the slowest, not the sum.
  for (auto& t : running()) t.request_stop();
  running().clear();  // joins each
}

// Blocks until the game process has ended (or, when it cannot be opened, until the link looks dead).
void waitForGame(std::int64_t pid) {
  if (auto watch = platform::watchProcess(pid)) {
    (*watch)->waitForExit();
    return;
  }
  for (;;) {
    clock().sleepFor(std::chrono::seconds(10));
    std::function<LinkStatus()> source;
    {
      std::lock_guard lock(linkSourceMutex);
      // Copied out so that the source runs without this lock held: it may take locks of its own,
      // and setLinkStatusSource does not wait for it.
      source = linkSource;
    }
    if (!source) continue;
    LinkStatus s = source();
    // A game that has sent no snapshot yet keeps the wait going, however long it takes. With a
    // look every 10 s, a link that drops for good ends the wait roughly 60 to 70 s after its last
    // snapshot.
    if (!s.connected && s.anySnapshot && unixMillis() - s.lastSnapshotMillis > 60'000) return;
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
    // An option without "=" takes the next argument whatever it looks like. "-pid 42 x -dir d"
    // gives "--pid" and "42"; x then ends the scan, so "-dir d" is ignored without an error.
    valueNext = a.find('=') == std::string::npos;
  }
  return out;
}

}  // namespace

bool registerLoader(LoadStep step, std::string_view name, std::function<void()> run) {
  loaders().push_back({step, std::string(name), std::move(run)});
  return true;
}

bool registerTask(TaskSlot slot, std::string_view name, std::function<void(std::stop_token)> run) {
  tasks().push_back({slot, std::string(name), std::move(run)});
  return true;
}

bool registerShutdown(ShutdownStep step, std::string_view name, std::function<void()> run) {
  shutdowns().push_back({step, std::string(name), std::move(run)});
  return true;
}

void setLinkStatusSource(std::function<LinkStatus()> source) {
  std::lock_guard lock(linkSourceMutex);
  linkSource = std::move(source);
}

const std::filesystem::path& programFolder() { return folder; }
void setProgramFolder(const std::filesystem::path& path) { folder = path; }
std::int64_t gamePid() { return pidValue.load(); }
void setGamePid(std::int64_t pid) { pidValue.store(pid); }
void bindToCorvane(std::int64_t pid) { platform::bindToProgram(pid); }
void requestProgramStop() { programStop.request_stop(); }

std::string usageText() {
  return "Usage of Corvane.exe:\n"
         "  -dir string\n"
         "    \tCorvane folder (default: the folder of Corvane.exe)\n"
         "  -pid int\n"
         "    \tgame process id: quit when it exits\n";
}

std::expected<Options, std::string> parseOptions(int argc, const char* const* argv) {
  Options options;
  CLI::App app{"Corvane"};
  // Removes CLI11's built-in help option, so "-help" counts as unknown and ends in the usage text
  // and status 2.
  app.set_help_flag();
  app.allow_extras(false);
  app.add_option("--pid", options.pid, "game process id: quit when it exits");
  app.add_option("--dir", options.dir, "Corvane folder (default: the folder of Corvane.exe)");
  auto args = normaliseArguments(argc, argv);
  std::reverse(args.begin(), args.end());  // CLI11 takes a reversed vector
  try {
    app.parse(args);
  } catch (const CLI::ParseError& e) {
    return std::unexpected(std::string(e.what()));
  }
  return options;
}

int runProgram(int argc, const char* const* argv) {
  platform::enableDpiAwareness();
  sortByStep(tasks());
  for (const auto& t : tasks())
    if (t.step == TaskSlot::GameStateLogger) startTask(t);

  auto options = parseOptions(argc, argv);
  if (!options) {
    std::fprintf(stderr, "%s\n%s", options.error().c_str(), usageText().c_str());
    // The first pass over the tasks may already have started some, so the early returns must stop
    // and join them too.
    stopTasks();
    return 2;
  }

  if (!options->dir.empty()) {
    folder = options->dir;
  } else if (auto exe = platform::executableFolder(); !exe.empty()) {
    folder = exe;
  } else {
    folder = ".";
  }
  setGamePid(options->pid);
  // Built before the guard because both outcomes write it, each to the log in its own way.
  std::string starting = fmt::sprintf("Corvane %s starting in %s (game pid %d)", kVersion, folder.string(), options->pid);

  // The guard comes before the log is opened, so a second instance never empties the running one's log.
  if (platform::takeInstanceGuard("CorvaneCompanion") == platform::InstanceGuard::AlreadyRunning) {
    const char* quits = "another Corvane.exe is already running; this one quits";
    // Appends, where openMainLog would empty the file, because the log belongs to the instance
    // already running. If it cannot be opened, the lines still reach standard error.
    std::ofstream running(folder / "logs" / "Corvane.log", std::ios::app | std::ios::binary);
    for (const std::string& line : {starting, std::string(quits)}) {
      std::string stamped = logDateTime() + " " + line + "\n";
      if (running) running << stamped;
      std::fputs(stamped.c_str(), stderr);
    }
    stopTasks();
    return 0;
  }
  openMainLog(folder);
  logLine(starting);

  sortByStep(loaders());
  for (const auto& l : loaders()) {
    if (l.step == LoadStep::ResolveModelKeys) {
      // startTask does not look at the slot, so its value has no effect here. The thread joins the
      // same list as the other tasks, and startTask logs what it throws.
      startTask({TaskSlot::GameStateLogger, l.name, [run = l.run](std::stop_token) { run(); }});
      continue;
    }
    // A loader that fails is logged and the next one still runs, so a step cannot count on an
    // earlier one having succeeded.
    try {
      l.run();
    } catch (const std::exception& e) {
      logf("%s failed: %s", l.name, e.what());
    }
  }
  for (const auto& t : tasks())
    if (t.step != TaskSlot::GameStateLogger) startTask(t);

  // Read back rather than taken from the options, because a task started above may have replaced
  // the pid by now. A change after this line no longer affects which process is waited for.
  std::int64_t pid = gamePid();
  if (pid <= 0) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    // The predicate is constantly false, so a spurious wakeup goes back to waiting and only the
    // stop token ends it. A stop requested before this point returns at once.
    cv.wait(lock, programStop.get_token(), [] { return false; });
    stopTasks();
    return 0;
  }
  waitForGame(pid);
  logLine("the game closed; Corvane stops");
  // The shutdown steps run while the tasks are still alive; stopTasks comes after them. Each has
  // its own handler, so one failed save does not keep the next from running.
  sortByStep(shutdowns());
  for (const auto& s : shutdowns()) {
    try {
      s.run();
    } catch (const std::exception& e) {
      logf("%s failed: %s", s.name, e.what());
    }
  }
  stopTasks();
  return 0;
}

}  // namespace corvane
