#pragma once
// The program's spine: options, program folder, log, single-instance guard, the loaders in their fixed
// order, the long-running tasks in their fixed order, the wait for the game and the shutdown saves.
//
// Each area adds its own steps from its install step, which the entry calls before runProgram:
//   registerLoader(LoadStep::LoadConfig, "loadConfig", [] { return loadConfig(programFolder()); });
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <filesystem>
#include <functional>
#include <source_location>
#include <stop_token>
#include <string_view>

#include "platform/error.h"
#include "program/base/program.h"
#include "program/base/registry.h"

namespace corvane {

// Loading steps, in the order they run.
enum class LoadStep : int {
  LoadConfig = 1,
  InitDocLog,
  LoadPrompts,
  LoadGameData,
  LoadRuntimeData,
  ResolveModelKeys,  // runs on a task of its own; later steps do not wait for it
  LoadChain,
  LoadNPCStore,
  RepairCars,
  LoadRelations,
  InitCallLog,
  LoadMemories,
  LoadActions,
  LoadTriggers,
  LoadVoiceClones,
};

// When a long-running task starts. Once loading is done, tasks start in the order the areas registered
// them: the areas' install order (program/areas.cpp), then each area's own order.
enum class TaskStart : int {
  AtProcessStart,  // before the options are read (the game state logger)
  AfterLoading,
};

// Shutdown steps, in the order they run once the game has closed or the program was asked to stop from
// outside. EndModelCalls ends every model call still waiting, once the exit's summaries had their time.
enum class ShutdownStep : int {
  CloseSegments = 1,
  EndModelCalls,
  SaveNPCStore,
  SaveMemories,
  SaveRelations,
  StopWhisper,
  CloseDocLog,
};

// What a stop may take from its start to the last save. The exit's summaries have most of it; the
// saves after them are quick. Windows gives a program little more at the end of a session.
inline constexpr std::chrono::milliseconds kStopBudget{2000};

// A loader or shutdown step: an error is logged by the entry, which goes on with the next step.
using StepFn = std::function<Result<void>()>;
// A task must return soon after its stop token is signalled: the entry joins every task on its way out.
using TaskFn = std::function<void(std::stop_token)>;

// What the game link saw, written down by the link as it happens, for the wait on a game process that
// cannot be opened. Any task.
struct LinkSeen {
  std::atomic<bool> connected{false};
  std::atomic<bool> anySnapshot{false};
  std::atomic<long long> lastSnapshotMillis{0};  // unixMillis() of the last snapshot
};
LinkSeen& linkSeen();  // a part of the program

// The entry's registries (a part of the program). Areas add their steps from their install step.
struct StartupSteps {
  Registry<LoadStep, StepFn> loaders{"StartupSteps.loaders"};
  Registry<TaskStart, TaskFn> tasks{"StartupSteps.tasks"};
  Registry<ShutdownStep, StepFn> shutdowns{"StartupSteps.shutdowns"};
};
StartupSteps& startupSteps();

// Shorthands for the registries of the program in force; each entry records its caller's file and line.
void registerLoader(LoadStep step, std::string_view name, StepFn run,
                    std::source_location where = std::source_location::current());
void registerTask(std::string_view name, TaskFn run, TaskStart start = TaskStart::AfterLoading,
                  std::source_location where = std::source_location::current());
void registerShutdown(ShutdownStep step, std::string_view name, StepFn run,
                      std::source_location where = std::source_location::current());

// Options as parsed from the command line.
struct Options {
  std::int64_t pid = 0;
  std::string dir;
  bool points = false;  // print every point with where it was filled, and quit
};
// Parses argv the ordinary way (one or two dashes, value after a blank or "="; stops at the first
// argument that is not an option). An error text for an unknown option or a value that does not parse.
std::expected<Options, std::string> parseOptions(int argc, const char* const* argv);
std::string usageText();

// The entry, after the areas are installed in the program: options, folder, guard, log, the loaders,
// the tasks, the wait for the game (or for a request from outside to stop: a signal, the console, the
// end of the session), the shutdown steps; then the program's tasks and pool are stopped and joined,
// and the guard is given back. Returns the exit status.
int runProgram(Program& program, int argc, const char* const* argv);

// Makes a started helper process end when the program ends (job object on Windows). Failures ignored.
void bindToCorvane(std::int64_t pid);

}  // namespace corvane
