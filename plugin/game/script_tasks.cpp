// The game's script thread, read through its local storage: every pointer is page-tested before it is
// read, every function pointer must lie in the game image, and the fixed offsets of the hold and
// release functions are used only in an image that carries the supported build's stamp.
#include "plugin/game/script_tasks.h"

#include <cstring>

#include "platform/embedded.h"
#include "plugin/host/checked_memory.h"
#include "plugin/world/game_call.h"
#include "plugin/world/game_memory.h"

namespace corvane::plugin::game {
namespace {

// Finds the game's script context and task objects by walking raw memory from the thread's local
// storage. A slot's block leads to a holder object, whose getter yields the context; the context's
// ranges are searched for a command hash, and the same block leads to the task pool that turns a
// handle into an object. The first slot that yields a context is kept in knownSlot and shared by
// both lookups. A failed step gives 0, and hold and release call fixed offsets in the stamped
// image.
constexpr std::uintptr_t kHoldTask = 0x381a110;
constexpr std::uintptr_t kReleaseTask = 0x205d410;
constexpr std::uintptr_t kContextHolder = 0x1478;
constexpr std::uintptr_t kTaskPool = 0x1470;
constexpr std::uintptr_t kPoolBase = 0x1610;
constexpr std::uintptr_t kPoolStride = 0x161c;
constexpr std::uintptr_t kContextCount = 0x144;
constexpr std::uintptr_t kContextEntries = 0x148;
constexpr int kSlots = 128;
constexpr int kMaxRanges = 64;
constexpr std::uint32_t kMaxRecords = 200000;
constexpr std::uint32_t kRecordBytes = 136;
constexpr std::uint32_t kChunk = 512;

// Negative until a scan succeeds. A failed scan leaves it so, and the next lookup scans all slots
// again.
int knownSlot = -1;

std::uintptr_t localStorageBlock(int slot) {
  void** array = platform::threadLocalStorageArray();
  if (!array || slot < 0 || slot >= kSlots) return 0;
  return readPointer(reinterpret_cast<std::uintptr_t>(array) + static_cast<std::uintptr_t>(slot) * sizeof(void*));
}

// The block of the known slot, or of the first slot whose context is found (remembered once found).
std::uintptr_t currentBlock() {
  if (knownSlot >= 0) return localStorageBlock(knownSlot);
  for (int slot = 0; slot < kSlots; ++slot)
    if (scriptThreadContext(slot)) {
      knownSlot = slot;
      return localStorageBlock(slot);
    }
  return 0;
}

// Called for its side effect of setting knownSlot; the returned block is not needed. The context
// itself is not cached but walked and checked anew on each call.
std::uintptr_t currentContext() {
  if (knownSlot >= 0) return scriptThreadContext(knownSlot);
  currentBlock();
  return knownSlot >= 0 ? scriptThreadContext(knownSlot) : 0;
}

}  // namespace

std::uintptr_t supportedGameImage() {
  const std::uintptr_t image = world::findGameImage();
  return image && world::gameImageStamped() ? image : 0;
}

std::uintptr_t scriptThreadContext(int slot) {
  if (!supportedGameImage()) return 0;
  const std::uintptr_t block = localStorageBlock(slot);
  if (!block) return 0;
  const std::uintptr_t holder = readPointer(block + kContextHolder);
  const std::uintptr_t table = holder ? readPointer(holder) : 0;
  // The holder's first word is taken as a table of function pointers. Both the table and the entry
  // at 0x20, the fifth of eight bytes each, must lie in the game image before anything is called
  // through them.
  if (!table || !world::isInGameImage(table)) return 0;
  const std::uintptr_t getter = readPointer(table + 0x20);
  if (!getter || !world::isInGameImage(getter)) return 0;
  std::uintptr_t context = 0;
  if (!world::callGame(getter, context, holder) || !context) return 0;
  std::uint32_t count = 0;
  if (!readValue(context + kContextCount, count) || count == 0) return 0;
  const std::uintptr_t entries = readPointer(context + kContextEntries);
  // 24 bytes is one range entry, so a context that passes has at least its first entry readable.
  if (!entries || !isReadableRange(entries, 24)) return 0;
  return context;
}

std::uint32_t commandIndexIn(std::uintptr_t context, std::uint64_t commandHash) {
  std::uint32_t count = 0;
  if (!context || !readValue(context + kContextCount, count)) return 0;
  const std::uintptr_t entries = readPointer(context + kContextEntries);
  if (!entries) return 0;
  const std::uint32_t ranges = count < kMaxRanges ? count : kMaxRanges;
  for (std::uint32_t i = 0; i < ranges; ++i) {
    std::uint8_t entry[24];
    // An entry that cannot be read ends the whole search, while unreadable records further down
    // end only their own range.
    if (!readChecked(entries + i * 24u, entry, sizeof entry)) return 0;
    std::uintptr_t holder;
    std::uint32_t first, end;
    std::memcpy(&holder, entry, sizeof holder);
    std::memcpy(&first, entry + 0x10, 4);
    std::memcpy(&end, entry + 0x14, 4);
    // The order test comes first because the subtraction is unsigned: with first 10 and end 4 it
    // would wrap to a huge number. Ranges above 200000 records are skipped as implausible.
    if (end <= first || end - first > kMaxRecords || !holder) continue;
    const std::uintptr_t records = readPointer(holder + 0x30);
    if (!records) continue;
    const std::uint32_t total = end - first;
    // Static because it takes 69632 bytes (512 records of 136), a lot for a stack. Calls share it,
    // so two threads must not search at the same time.
    static std::uint8_t chunk[kChunk * kRecordBytes];
    for (std::uint32_t at = 0; at < total; at += kChunk) {
      // The last chunk may be short: 1000 records are read as 512 and then 488.
      const std::uint32_t n = total - at < kChunk ? total - at : kChunk;
      if (!readChecked(records + static_cast<std::uintptr_t>(at) * kRecordBytes, chunk, n * kRecordBytes)) break;
      for (std::uint32_t k = 0; k < n; ++k) {
        std::uint64_t hash;
        std::memcpy(&hash, chunk + k * kRecordBytes + 0x10, 8);
        // The index counts from the range's start: first 1000, second chunk (at 512), record 5
        // gives 1517.
        if (hash == commandHash) return first + at + k;
      }
    }
  }
  return 0;
}

std::uint32_t resolveOwnSpawnFunction(std::uint64_t commandHash) {
  return commandIndexIn(currentContext(), commandHash);
}

std::uintptr_t taskObjectIn(std::uintptr_t localStorage, std::uint32_t handle) {
  const std::uintptr_t pool = localStorage ? readPointer(localStorage + kTaskPool) : 0;
  if (!pool) return 0;
  const std::uintptr_t base = readPointer(pool + kPoolBase);
  std::uint32_t stride = 0;
  if (!base || !readValue(pool + kPoolStride, stride)) return 0;
  // The low four bits of the handle are dropped and the next 24 are the entry number: handle
  // 0x12345 selects entry 0x1234, at base plus stride times 0x1234.
  const std::uintptr_t entry = base + static_cast<std::uintptr_t>(stride) * ((handle >> 4) & 0xffffffu);
  // The top byte of the stored word is not part of the address and is masked off; an unreadable
  // entry comes out as 0.
  return readPointer(entry) & 0x00ffffffffffffffull;
}

std::uintptr_t findScriptProgram(std::uint32_t handle) { return taskObjectIn(currentBlock(), handle); }

bool holdGameTask(std::uint32_t* handle, std::uintptr_t task) {
  const std::uintptr_t image = supportedGameImage();
  if (!image) return false;
  // The offset is valid for the stamped image alone, which is why supportedGameImage must have
  // answered first.
  return world::callGameNoResult(image + kHoldTask, handle, task);
}

void releaseGameTask(std::uint32_t* handle) {
  if (const std::uintptr_t image = supportedGameImage()) world::callGameNoResult(image + kReleaseTask, handle, 0);
}

}  // namespace corvane::plugin::game
