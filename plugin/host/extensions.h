#pragma once
// Where the later parts of the plug-in plug in: per-frame work, the Luau scripts and their storage polls,
// and the keyboard thread. Each is registered once at load by the part that owns it; until then the
// caller does nothing (the script hooks wait for the game UI scripts). Game thread only.
#include <cstdint>

#include "plugin/host/frame.h"

namespace corvane::plugin {

// Adds work to a section of the frame (plugin/host/frame.h), run in registration order behind the
// section's gate; answers false when the section already holds kFrameWorkPerSection works. Work that only
// sits beside what a later part brings to the section (Beside) leaves that section on the waiting list.
enum class SectionPoint : std::uint8_t { Fills, Beside };
// A step that runs at shutdown while the host's natives can still be called (at most four).
void registerUnloadStep(void (*step)());
bool registerFrameWork(FrameSection section, void (*work)(), SectionPoint point = SectionPoint::Fills);

struct ScriptHooks {
  bool (*writeUiScript)(const char* scriptsFolder) = nullptr;  // true when the file was written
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
