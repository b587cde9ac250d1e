#pragma once
// Where the later parts of the plug-in plug in: per-frame work, the Luau scripts and their storage polls,
// and the keyboard thread. Each is registered once at load by the part that owns it; until then the
// caller does nothing. Game thread only.
#include <cstdint>

namespace corvane::plugin {

enum class FrameStage : std::uint8_t {
  BeforeLink,   // every frame, before the link upkeep (spawn, give and vehicle-look jobs)
  EveryFrame,   // every frame, after the link upkeep (key reports)
  WhileLinked,  // only while the pipe is open (readiness, sampling, game work)
};
inline constexpr int kFrameWorkPerStage = 8;

// Adds work to a stage, run in registration order; answers false when the stage is full.
bool registerFrameWork(FrameStage stage, void (*work)());

struct ScriptHooks {
  bool (*writeUiScript)(const char* scriptsFolder) = nullptr;    // true when the file was written
  bool (*writeAppsScript)(const char* scriptsFolder) = nullptr;
  void (*pollUiStorage)() = nullptr;
  void (*pollAppsStorage)() = nullptr;
  bool (*appsBridgeOn)() = nullptr;
};
void setScriptHooks(const ScriptHooks& hooks);

struct KeyboardHooks {
  bool (*start)() = nullptr;  // starts the keyboard thread; true when it runs
  void (*stop)() = nullptr;   // posts it the quit message
};
void setKeyboardHooks(const KeyboardHooks& hooks);

// The three text-label natives, resolved by name once the link first comes up (0 = not found).
struct TextLabelNatives {
  std::uint64_t setLabel;
  std::uint64_t clearLabel;
  std::uint64_t promptText;
};
const TextLabelNatives& textLabelNatives();
// Resolves them on its first call only and reports "ui" when the pipe is open then.
void resolveTextLabelNatives();

// The scripts folder with its trailing separator; empty when there is none.
const char* scriptsFolder();
// When the plug-in first ran its frame work after the latest init (0 before that).
std::uint64_t pluginStartMs();

}  // namespace corvane::plugin
