#pragma once
// The program's spine: options, program folder, log, single-instance guard, the loaders in their fixed
// order, the long-running tasks in their fixed order, the wait for the game and the shutdown saves.
//
// Each area registers its own steps from its own files, e.g.
//   const bool registered = registerLoader(LoadStep::LoadConfig, "loadConfig", [] { loadConfig(); });
// Areas are linked whole into the program, so such registrations always run before the entry.
#include <cstdint>
#include <expected>
#include <string>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string_view>

namespace corvane {

// Loading steps, in the order they run.
enum class LoadStep : int {
  LoadConfig = 1, InitDocLog, LoadPrompts, LoadGameData, LoadRuntimeData,
  ResolveModelKeys,  // runs on a task of its own; later steps do not wait for it
  LoadChain, LoadNPCStore, RepairCars, LoadRelations, InitCallLog, LoadMemories, LoadActions, LoadTriggers,
  LoadVoiceClones,
};

// Long-running tasks, in start order. GameStateLogger starts at process start, before the options.
enum class TaskSlot : int {
  GameStateLogger = 0,
  RunWeb = 1, RunGameLink, RunSpeech, RunGameMaster, RunGMReactions, RunGMFollowers, RunDynamicBios,
  RunEncounters, RunDiaries, RunVoiceSamples, RunAutoClone, RunQuickBios, RunOverlay, RunPlugins,
  RunMetaSweep, RunLooks, RunTurns, RunUI, RunRuruzuvad, RunMemory, RunPackages, RunWhisper, RunQwen,
  RunPocket, RunAlmanac, RunHarvester, WatchPersonas, RunNativeGuard, RunVoiceSampler, RunMeetings,
  RunMeetBlips, RunNPCMeetups, RunReturns, RunDestWatch, RunGMTexts, RunGroupChatter, RunCombatChatter,
  RunAmbient, RunVoicePrep, RunScheduleBackfill, RunWeatherReactions,
};

// Shutdown steps, in the order they run once the game has closed.
enum class ShutdownStep : int {
  CloseSegments = 1, SaveNPCStore, SaveMemories, SaveRelations, StopWhisper, CloseDocLog,
};

// Registration points; call from static initialisers of the area that owns the step. Return true so
// the result can initialise a namespace-scope constant.
bool registerLoader(LoadStep step, std::string_view name, std::function<void()> run);
// A task must return soon after its stop token is signalled: the entry joins every task on its way out.
bool registerTask(TaskSlot slot, std::string_view name, std::function<void(std::stop_token)> run);
bool registerShutdown(ShutdownStep step, std::string_view name, std::function<void()> run);

// What the game link knows, for the wait on a game process that cannot be opened.
struct LinkStatus {
  bool connected = false;
  bool anySnapshot = false;
  long long lastSnapshotMillis = 0;  // unixMillis() of the last snapshot
};
// The game link installs this when it starts; without it the fallback wait never ends.
void setLinkStatusSource(std::function<LinkStatus()> source);

// The program folder (fixed at start) and the game's process id (replaced by the hello message).
const std::filesystem::path& programFolder();
// Replaces the program folder; for tests, before any task reads it.
void setProgramFolder(const std::filesystem::path& path);
std::int64_t gamePid();
void setGamePid(std::int64_t pid);

// Options as parsed from the command line.
struct Options {
  std::int64_t pid = 0;
  std::string dir;
};
// Parses argv the ordinary way (one or two dashes, value after a blank or "="; stops at the first
// argument that is not an option). An error text for an unknown option or a value that does not parse.
std::expected<Options, std::string> parseOptions(int argc, const char* const* argv);
std::string usageText();

// The entry: returns the exit status.
int runProgram(int argc, const char* const* argv);

// Makes a started helper process end when the program ends (job object on Windows). Failures ignored.
void bindToCorvane(std::int64_t pid);

// Ends a program that waits for ever (no game pid): the entry returns without the shutdown saves.
void requestProgramStop();

}  // namespace corvane
