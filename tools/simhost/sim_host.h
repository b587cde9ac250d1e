#pragma once
// The simulated game host: loads the plug-in library, fills the host table, runs frames on an
// injectable millisecond clock, answers natives from the simulated world and records every call. A
// native can be made to answer a status of the test's choice or to fault for real.
//
// One plug-in instance per loaded file: to start a fresh game, load a copy of the library from another
// file name. A library stays loaded until unload(): a plug-in loaded after it may have chained its fault
// handlers to this one's, so only a test that knows the order unloads.
// Not thread-safe: frames, calls and queries come from one thread, the "game thread".
#include <cstdint>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"
#include "plugin/host/host_table.h"
#include "tools/simhost/world.h"

namespace corvane::simhost {

struct NativeRecord {
  std::uint64_t hash = 0;
  std::vector<std::uint64_t> arguments;
  std::int32_t status = 0;
};

// What a native does instead of its world function.
struct NativeOverride {
  // Hang: never returns, as a game that froze. Run: runs action, whose answer is the status.
  enum class Kind { Status, Fault, Hang, Run };
  NativeOverride(Kind k = Kind::Status, std::int32_t s = 0, std::function<std::int32_t()> a = {})
      : kind(k), status(s), action(std::move(a)) {}
  Kind kind;
  std::int32_t status;
  std::function<std::int32_t()> action;
};

class SimHost {
 public:
  explicit SimHost(World world = World::standard());
  ~SimHost();
  SimHost(const SimHost&) = delete;
  SimHost& operator=(const SimHost&) = delete;

  // Loads the library; false with error filled when it cannot be loaded or lacks the entry points.
  bool load(const std::filesystem::path& library, std::string& error);
  // The table handed to the plug-in; tests may change its fields before init.
  plugin::HostTable& table() { return table_; }
  // Calls vise_plugin_init; answers its status.
  std::int32_t init(plugin::PluginInfo* info = nullptr);
  // Calls vise_plugin_shutdown (once per init).
  void shutdown();
  // Shuts the plug-in down and unloads the library, as the game does when it quits or reloads plug-ins.
  void unload();
  // Runs one frame: the registered callback, if any. Then moves the clock by the frame time.
  void runFrame();
  void runFrames(int count);
  // Work of the simulated game that runs after the plug-in's callback in every frame (its script host),
  // handed the frame time.
  void addFrameStep(std::function<void(std::uint64_t)> step) { frameSteps_.push_back(std::move(step)); }
  void setFrameMs(std::uint64_t ms) { frameMs_ = ms; }
  std::uint64_t frameMs() const { return frameMs_; }

  // The simulated clock (milliseconds) that the plug-in reads.
  static std::uint64_t now();
  static void advance(std::uint64_t ms);

  // The simulated process's environment block (GameProcess, LoaderList) that the plug-in's search for the
  // game image walks; handed to the library loaded now and to every one loaded later (0: none).
  void setEnvironmentBlock(std::uintptr_t block);

  // The answer to the "natives" capability query (default 1).
  void setNativesCapability(std::uint32_t answer) { capability_ = answer; }
  // Status answered when the plug-in registers its frame callback (default 0).
  void setRegisterStatus(std::int32_t status) { registerStatus_ = status; }
  void overrideNative(std::uint64_t hash, NativeOverride behaviour) { overrides_[hash] = behaviour; }
  void clearOverride(std::uint64_t hash) { overrides_.erase(hash); }
  // Benchmarks: the host answers every native call this many times over (default 1), so that the
  // difference between two runs is the host's own share of a pass. Every answer is recorded.
  void setAnswerRepeat(int times) { answerRepeat_ = times < 1 ? 1 : times; }

  World& world() { return world_; }
  bool callbackRegistered() const { return callback_ != nullptr; }
  int capabilityQueries() const { return capabilityQueries_; }
  std::vector<NativeRecord> calls() const;
  // The calls recorded from index first up to (not including) last.
  std::vector<NativeRecord> calls(std::size_t first, std::size_t last) const;
  std::size_t callCount(std::uint64_t hash) const;
  // The number of native calls recorded, and forgetting them (long runs and benchmarks).
  std::size_t totalCalls() const;
  void clearCalls();
  std::vector<std::string> logLines() const;
  // Lines of the host log that contain text.
  std::size_t logCount(std::string_view text) const;
  // How many native calls had been recorded when the first log line containing text was written, or
  // std::string::npos while there is none: a log line marks a place in the call record.
  std::size_t callsAtLog(std::string_view text) const;

  // The desktop's keyboard as the loaded plug-in hooks it. A physical key event goes through the plug-in's
  // keyboard thread; the answer is whether it reached the game (false: the plug-in hid it). Without a
  // loaded plug-in, or one that hooks a real keyboard, every key reaches the game.
  bool keyEvent(const platform::KeyEvent& event);
  bool keyDown(std::uint16_t virtualKey) { return keyEvent({virtualKey, 0, true, false, false, false}); }
  bool keyUp(std::uint16_t virtualKey) { return keyEvent({virtualKey, 0, false, false, false, false}); }
  // Types ASCII text on the simulated US keyboard: letters (Shift for capitals), digits and the shifted
  // digit row (! @ # $ % ^ & * ( )), space; each key pressed and let go. False, typing nothing, when the
  // text holds another character.
  bool typeText(std::string_view text);
  // The synthetic key input the plug-in sent since the last call, oldest first.
  std::vector<platform::KeyInput> takeSentInputs();
  // Puts the game's window in front or another program's.
  void setGameInFront(bool inFront);
  // The HUD draw list as the plug-in published it for its apps script (empty before the first END, or
  // without a loaded plug-in), and how many lists it has published.
  std::string drawList() const;
  std::uint32_t drawListSequence() const;

  // An exported function of the plug-in, or nullptr.
  void* symbol(const char* name) const;
  template <class F>
  F function(const char* name) const {
    return reinterpret_cast<F>(symbol(name));
  }

 private:
  static void hostLog(void* context, std::int32_t level, plugin::HostText text);
  static std::int32_t registerTick(void* context, plugin::TickCallback callback, std::uint64_t user,
                                   std::uint64_t* handle);
  static void unregisterTick(void* context, std::uint64_t handle);
  static void capability(void* context, plugin::HostText name, std::uint32_t* answer);
  static std::int32_t nativeCall(void* context, std::uint64_t hash, plugin::NativeCallBlock* block);
  static std::int32_t nativeHash(void* context, plugin::HostText name, std::uint64_t* hash);
  // One answer to a native call: the override or the world's native, recorded.
  std::int32_t answer(std::uint64_t hash, plugin::NativeCallBlock* block);
  const platform::KeyboardSimulation* keyboard() const;
  void handOverEnvironmentBlock() const;

  World world_;
  plugin::HostTable table_{};
  void* library_ = nullptr;
  std::uintptr_t environmentBlock_ = 0;
  bool initialised_ = false;
  plugin::TickCallback callback_ = nullptr;
  std::uint64_t handle_ = 0;
  std::uint64_t nextHandle_ = 1;
  std::uint32_t capability_ = 1;
  std::int32_t registerStatus_ = 0;
  int capabilityQueries_ = 0;
  std::uint64_t frameMs_ = 16;
  int answerRepeat_ = 1;
  std::map<std::uint64_t, NativeOverride> overrides_;
  std::vector<std::function<void(std::uint64_t)>> frameSteps_;

  // The call records: one entry per answer, its arguments in one shared store. Both keep their capacity
  // when cleared, so that a call in a long session or a benchmark allocates nothing. Game thread only.
  struct CallEntry {
    std::uint64_t hash;
    std::uint32_t first;  // into argumentWords_
    std::uint32_t count;
    std::int32_t status;
  };
  std::vector<CallEntry> calls_;
  std::vector<std::uint64_t> argumentWords_;
  std::atomic<std::size_t> recorded_{0};  // calls_.size(), for log lines written on other threads

  mutable std::mutex logMutex_;  // guards log_ and logCalls_: the plug-in may log from a thread of its own
  std::vector<std::string> log_;
  std::vector<std::size_t> logCalls_;  // calls_.size() when each line was written
};

}  // namespace corvane::simhost
