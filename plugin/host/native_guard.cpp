#include "plugin/host/native_guard.h"

#include <cstring>

#include "common/link_args.h"
#include "platform/embedded.h"
#include "platform/fault_guard.h"
#include "platform/mapped_file.h"
#include "plugin/host/exports.h"
#include "plugin/host/host.h"
#include "plugin/host/line_writer.h"
#include "plugin/host/link.h"

namespace corvane::plugin {
namespace {

struct StateEntry {
  std::uint64_t hash;
  std::int32_t state;
};
static_assert(sizeof(StateEntry) == 16);

NativeCallBlock block;
std::uint64_t pendingHash = 0;
// Handed back instead of the block's result when a call is refused or fails. The whole result width,
// so that outside code that reads all 32 bytes still reads zeros.
alignas(8) const std::uint8_t zeros[32] = {};

StateEntry states[kNativeStateEntries];

constexpr std::uint64_t kRefused[] = {
    0xdd4463ddb0170ba1ull, 0xdfbb49c9bcc22001ull, 0xa8ddb87144f9d4d4ull, 0xab0564c417f0a05full,
    0xd37efd1ff61fc00aull, 0x0b475debacf6bb09ull, 0x7d37d33c55eca06bull,
};

std::uint64_t faultQueue[kFaultQueueSize];
int faultCount = 0;

platform::MappedFile lastNativeFile;
std::uint64_t fallbackSlots[kLastNativeSlots];
std::uint64_t* slots = fallbackSlots;  // the mapped view once there is one

StateEntry* findEntry(std::uint64_t hash, bool add) {
  for (auto& entry : states) {
    if (entry.hash == hash) return &entry;
    if (entry.hash == 0) {
      if (!add) return nullptr;
      entry.hash = hash;
      entry.state = static_cast<std::int32_t>(NativeState::Usable);
      return &entry;
    }
  }
  return nullptr;
}

bool isRefused(std::uint64_t hash) {
  for (auto refused : kRefused)
    if (refused == hash) return true;
  return false;
}

void queueFault(std::uint64_t hash) {
  if (faultCount < kFaultQueueSize) faultQueue[faultCount++] = hash;
}

void callHost(void* context) {
  auto* status = static_cast<std::int32_t*>(context);
  const HostTable* host = hostTable();
  *status = host->nativeCall(host->context, pendingHash, &block);
}

void logFault(const char* before, std::uint64_t hash, const char* after) {
  TextBuffer<160> text;
  text.add(before).addHex16(hash).add(after);
  hostLog(text.data, text.length);
}

}  // namespace

bool isNativeSwitchedOff(std::uint64_t hash) {
  StateEntry* entry = findEntry(hash, false);
  return entry && entry->state == static_cast<std::int32_t>(NativeState::SwitchedOff);
}

bool nativeStateLookup(std::uint64_t hash) {
  StateEntry* entry = findEntry(hash, true);
  return !entry || entry->state != static_cast<std::int32_t>(NativeState::SwitchedOff);
}

void switchNativeOff(std::uint64_t hash) {
  if (hash == 0) return;  // 0 marks the end of the table's used part
  if (StateEntry* entry = findEntry(hash, true)) entry->state = static_cast<std::int32_t>(NativeState::SwitchedOff);
}

void rememberSwitchedOffNative(std::uint64_t hash) {
  for (int i = 1; i < kLastNativeSlots; ++i) {
    if (slots[i] == hash) return;
    if (slots[i] == 0) {
      slots[i] = hash;
      return;
    }
  }
}

void loadNativeGuard() {
  platform::installFaultGuard();
  if (slots != fallbackSlots) platform::closeMapped(lastNativeFile);  // a second init reloads the file
  slots = fallbackSlots;
  std::memset(fallbackSlots, 0, sizeof fallbackSlots);

  TextBuffer<600> path;
  path.add(pluginFolder()).add("Corvane").addChar(platform::kPathSeparator).add("lastnative.bin");
  if (!pluginFolder()[0] || !platform::openReadWrite(path.data, lastNativeFile)) return;

  std::uint64_t old[kLastNativeSlots] = {};
  std::size_t got = platform::readStart(lastNativeFile, old, sizeof old);
  std::size_t whole = got / sizeof(std::uint64_t);
  for (std::size_t i = 0; i < whole; ++i)
    if (old[i]) switchNativeOff(old[i]);
  if (whole > 0 && old[0]) {
    queueFault(old[0]);
    logFault("Corvane: the game closed while native 0x", old[0], " was running; switched off for good");
  }

  // The new content: nothing running, then the hash that was running and the old list, each once.
  std::uint64_t fresh[kLastNativeSlots] = {};
  int used = 1;
  for (std::size_t i = 0; i < whole && used < kLastNativeSlots; ++i) {
    if (!old[i]) continue;
    bool seen = false;
    for (int k = 1; k < used; ++k) seen = seen || fresh[k] == old[i];
    if (!seen) fresh[used++] = old[i];
  }
  std::memcpy(fallbackSlots, fresh, sizeof fresh);
  if (!platform::mapView(lastNativeFile, sizeof fresh)) return;  // the static block stays in use
  slots = static_cast<std::uint64_t*>(lastNativeFile.view);
  std::memcpy(slots, fresh, sizeof fresh);
}

void unloadNativeGuard() {
  platform::removeFaultGuard();
  if (slots != fallbackSlots) platform::closeMapped(lastNativeFile);
  slots = fallbackSlots;
  std::memset(fallbackSlots, 0, sizeof fallbackSlots);
}

void reportNativeFaults() {
  if (faultCount == 0 || !linkOpen()) return;
  for (int i = 0; i < faultCount; ++i) {
    TextBuffer<20> hex;
    hex.addHex16(faultQueue[i]);
    lineBegin(link::MessageType::NatFault);
    lineAppendKey("h");
    lineAppendString(hex.data);
    lineAppendChar('}');
    lineSend();
  }
  faultCount = 0;
}

NativeCallBlock& nativeBlock() { return block; }

void setPendingNative(std::uint64_t hash) {
  pendingHash = hash;
  block.size = sizeof(NativeCallBlock);
  block.count = 0;
  block.reserved = 0;
  std::memset(block.result, 0, sizeof block.result);
}

const std::uint8_t* zeroResult() { return zeros; }

const std::uint8_t* runNativeCall() {
  const HostTable* host = hostTable();
  if (!host || !host->nativeCall || pendingHash == 0) return zeros;
  if (isRefused(pendingHash)) return zeros;
  if (isNativeSwitchedOff(pendingHash)) return zeros;

  std::uint64_t hash = pendingHash;
  slots[0] = hash;
  std::int32_t status = kNativeFaulted;
  bool faulted = platform::runGuarded(callHost, &status) == platform::GuardOutcome::Faulted;
  slots[0] = 0;
  if (faulted) {
    status = kNativeFaulted;
    logFault("Corvane: native 0x", hash, " faulted; switched off for good");
  }

  switch (status) {
    case kNativeOk:
      return block.result;
    case kNativeUnavailable:
    case kNativeRefused:
      switchNativeOff(hash);
      return zeros;
    case kNativeFaulted:
      switchNativeOff(hash);
      queueFault(hash);
      rememberSwitchedOffNative(hash);
      return zeros;
    default:
      return zeros;
  }
}

void natoffCommand(const char* hashText) {
  if (hashText[0] == '0' && (hashText[1] == 'x' || hashText[1] == 'X')) hashText += 2;
  switchNativeOff(link::parseHexArg(hashText, 16));
}

int nativeStateCount() {
  int n = 0;
  while (n < kNativeStateEntries && states[n].hash) ++n;
  return n;
}

int pendingFaultCount() { return faultCount; }

// The exports for outside script code. They share the one block with the plug-in's own calls.
CORVANE_EXPORT void nativeInit(std::uint64_t hash) { setPendingNative(hash); }

CORVANE_EXPORT std::uint32_t nativePush64(std::uint64_t value) {
  if (block.count >= kMaxNativeArguments) return kMaxNativeArguments;
  std::uint32_t before = block.count;
  block.arguments[block.count++] = value;
  return before;
}

CORVANE_EXPORT const std::uint8_t* nativeCall() { return runNativeCall(); }
CORVANE_EXPORT std::int32_t nativeExists() { return 1; }
CORVANE_EXPORT void logLine(const char* text) { hostLog(text); }
CORVANE_EXPORT void showNotification(const char* text) { hostLog(text); }
CORVANE_EXPORT std::uint32_t getGameVersion() { return static_cast<std::uint32_t>(kGameBuild); }
CORVANE_EXPORT std::uint32_t getHookVersion() { return static_cast<std::uint32_t>(kHookVersion); }
CORVANE_EXPORT void blockGameInput(std::int32_t) {}

}  // namespace corvane::plugin
