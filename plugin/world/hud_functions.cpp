// The game's own HUD: timed help texts, titled messages and subtitles, through the game's internal
// functions once their signatures matched. A fault inside the game turns the feature off (help texts,
// titled messages, subtitles) until the HUD check is repeated; removing a subtitle or clearing the help
// texts only ends that call.
#include <cstring>

#include "plugin/host/checked_memory.h"
#include "plugin/host/host.h"
#include "plugin/world/game_call.h"
#include "plugin/world/game_memory.h"
#include "plugin/world/game_memory_internal.h"

namespace corvane::plugin::world {
namespace {

using namespace build;

constexpr std::size_t kHelpTextKept = 251, kTitleKept = 121, kBodyKept = 251, kSubtitleKept = 1000;

std::uintptr_t function(HudRow row) { return hudImageBase() + kHudRows[row].offset; }

// The game's UI message queue, or 0.
std::uintptr_t messageQueue() {
  std::uintptr_t base = hudImageBase();
  return base ? readPointer(base + kUiQueueGlobal) : 0;
}

// The subtitle manager, or 0 unless its first 128 bytes are readable.
std::uintptr_t subtitleManager(bool wholeHead) {
  std::uintptr_t base = hudImageBase();
  std::uintptr_t manager = base ? readPointer(base + kSubtitleManagerGlobal) : 0;
  if (!wholeHead) return manager;
  if (manager <= 0xFFFF || manager > 0xFFFFFFFFFFFFFF7Full) return 0;
  return isReadableRange(manager, subtitle::kManagerReadable) ? manager : 0;
}

template <class T>
void put(std::uint8_t* record, std::uint32_t offset, T value) {
  std::memcpy(record + offset, &value, sizeof value);
}

template <class T>
T get(const std::uint8_t* record, std::uint32_t offset) {
  T value;
  std::memcpy(&value, record + offset, sizeof value);
  return value;
}

// The request's tear-down as the game's own code does it; false when a call faulted.
bool tearDown(std::uint8_t* request) {
  std::uintptr_t base = hudImageBase();
  put<std::uint64_t>(request, titled::kWord, 0);
  put<std::uint64_t>(request, titled::kTitle, 0);
  put<std::uint64_t>(request, titled::kBody, 0);
  put<std::uintptr_t>(request, titled::kTable, base + kRequestTable);
  put<std::uintptr_t>(request, titled::kSecondTable, base + kRequestSecondTable);
  auto owned = get<std::uintptr_t>(request, titled::kOwned);
  std::uintptr_t table = owned ? readPointer(owned) : 0;
  std::uintptr_t release = table && isInGameImage(table) ? readPointer(table) : 0;
  if (release && !callGameNoResult(release, reinterpret_cast<void*>(owned), std::uint32_t{1})) return false;
  put<std::uintptr_t>(request, titled::kTable, base + kRequestBaseTable);
  return callGameNoResult(function(kUiRequestDtor), static_cast<void*>(request));
}

}  // namespace

void gameShowText(const char* text, float seconds) {
  MemoryFeatures& f = memoryFeatures();
  if (!f.hudTextUsable) return;
  std::uintptr_t queue = messageQueue();
  if (!queue) return;
  char copy[kHelpTextKept + 1];
  copyTextBounded(copy, text, sizeof copy);
  if (!callGameNoResult(function(kUiShowTextTimed), reinterpret_cast<void*>(queue), seconds,
                        static_cast<const char*>(copy)))
    f.hudTextUsable = false;
}

void gameShowTitled(const char* title, const char* body, float seconds) {
  MemoryFeatures& f = memoryFeatures();
  if (!f.hudTitledUsable) return;
  std::uintptr_t queue = messageQueue();
  if (!queue) return;
  char titleCopy[kTitleKept + 1];
  char bodyCopy[kBodyKept + 1];
  copyTextBounded(titleCopy, title, sizeof titleCopy);
  copyTextBounded(bodyCopy, body, sizeof bodyCopy);
  alignas(16) std::uint8_t request[titled::kSize] = {};
  bool ok = callGameNoResult(function(kUiTitledCtor), static_cast<void*>(request));
  if (ok) {
    put(request, titled::kSeconds, seconds);
    put(request, titled::kTitle, reinterpret_cast<std::uintptr_t>(titleCopy));
    put(request, titled::kBody, reinterpret_cast<std::uintptr_t>(bodyCopy));
    ok = callGameNoResult(function(kUiTitledPush), reinterpret_cast<void*>(queue), static_cast<void*>(request));
  }
  // A request the game faulted on is left alone: tearing it down could free what the game still holds.
  if (!ok || !tearDown(request)) f.hudTitledUsable = false;
}

void gameAddSubtitle(const char* text, std::uint32_t milliseconds) {
  MemoryFeatures& f = memoryFeatures();
  if (!f.subtitlesUsable || !text || text[0] == '\0') return;
  std::uintptr_t manager = subtitleManager(true);
  if (!manager) return;
  char copy[kSubtitleKept + 1];
  copyTextBounded(copy, text, sizeof copy);
  alignas(16) std::uint8_t record[subtitle::kSize] = {};
  bool ok = callGameNoResult(function(kSubtitleRecordInit), static_cast<void*>(record), kSubtitleKind, milliseconds,
                             static_cast<const char*>(copy), std::uint64_t{0}, kSubtitleConstant);
  if (ok) {
    put(record, subtitle::kFlag, kSubtitleFlagValue);
    put(record, subtitle::kStyle, kSubtitleStyleValue);
    ok = callGameNoResult(function(kSubtitleAdd), reinterpret_cast<void*>(manager), static_cast<void*>(record), true);
  }
  if (!ok) f.subtitlesUsable = false;
}

void gameRemoveSubtitle(std::uint32_t number) {
  if (!memoryFeatures().subtitlesUsable || number == 0) return;
  std::uintptr_t manager = subtitleManager(false);
  if (!manager) return;
  callGameNoResult(function(kSubtitleRemove), reinterpret_cast<void*>(manager), number, std::uint32_t{0});
}

void gameClearText() {
  if (!memoryFeatures().hudTextUsable) return;
  std::uintptr_t queue = messageQueue();
  if (!queue) return;
  callGameNoResult(function(kUiClearKind), reinterpret_cast<void*>(queue), kClearHelpKind);
}

}  // namespace corvane::plugin::world
