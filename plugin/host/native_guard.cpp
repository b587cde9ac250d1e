#include "plugin/host/native_guard.h"

#include <cstring>
#include <iterator>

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

NativeCallBlock& block = native_detail::block;
std::uint64_t& pendingHash = native_detail::pendingHash;
const std::uint8_t* const zeros = native_detail::kZeros;

// Entries are taken from the front and never removed or moved, so a pointer to one stays good.
StateEntry states[kNativeStateEntries];
int used = 0;

constexpr std::uint64_t kRefused[] = {
    0xdd4463ddb0170ba1ull, 0xdfbb49c9bcc22001ull, 0xa8ddb87144f9d4d4ull, 0xab0564c417f0a05full,
    0xd37efd1ff61fc00aull, 0x0b475debacf6bb09ull, 0x7d37d33c55eca06bull,
};

// The index over the state table and the refused hashes: open addressing with linear probing, at most
// 207 of 512 slots used, so a look-up is a multiply and a probe or two instead of a search of the table.
// A slot is taken when its hash first gets an entry (or at build, for the refused ones) and never freed.
struct IndexSlot {
  std::uint64_t hash;  // 0: free (hash 0 is never called)
  std::int16_t entry;  // index into states, -1 while the table holds none
  bool refused;
};
constexpr int kIndexBits = 9;
constexpr int kIndexSlots = 1 << kIndexBits;
static_assert(kIndexSlots >= 2 * (kNativeStateEntries + static_cast<int>(std::size(kRefused))));

constexpr std::size_t home(std::uint64_t hash) {
  return static_cast<std::size_t>((hash * 0x9e3779b97f4a7c15ull) >> (64 - kIndexBits));
}

struct Index {
  IndexSlot slots[kIndexSlots];
};

// Built at compile time with the refused hashes in it.
constexpr Index initialIndex() {
  Index index{};
  for (auto& slot : index.slots) slot = IndexSlot{0, -1, false};
  for (std::uint64_t hash : kRefused) {
    std::size_t i = home(hash);
    while (index.slots[i].hash != 0) i = (i + 1) & (kIndexSlots - 1);
    index.slots[i] = IndexSlot{hash, -1, true};
  }
  return index;
}
constinit Index nativeIndex = initialIndex();

// The slot of hash, or the free slot where it would go.
IndexSlot& probe(std::uint64_t hash) {
  std::size_t i = home(hash);
  while (nativeIndex.slots[i].hash != hash && nativeIndex.slots[i].hash != 0) i = (i + 1) & (kIndexSlots - 1);
  return nativeIndex.slots[i];
}

// The last hash found: a gated caller asks usable() and then makes its Native with the same hash.
IndexSlot* lastFound = nullptr;

enum class Unknown { Stays, AddedUsable };

NativeLookup lookup(std::uint64_t hash, Unknown unknown) {
  IndexSlot* slot = lastFound && lastFound->hash == hash ? lastFound : &probe(hash);
  if (unknown == Unknown::AddedUsable && slot->entry < 0 && hash != 0 && used < kNativeStateEntries) {
    states[used] = StateEntry{hash, static_cast<std::int32_t>(NativeState::Usable)};
    slot->hash = hash;
    slot->entry = static_cast<std::int16_t>(used++);
    ++native_detail::tableGeneration;  // every site's look-up may be out of date now
  }
  if (slot->hash == 0) return NativeLookup{hash, nullptr, false};
  lastFound = slot;
  return NativeLookup{hash, slot->entry < 0 ? nullptr : &states[slot->entry].state, slot->refused};
}

void switchOff(NativeLookup& found) {
  if (!found.state) found = lookup(found.hash, Unknown::AddedUsable);  // a full table records nothing
  if (found.state) *found.state = static_cast<std::int32_t>(NativeState::SwitchedOff);
}

std::uint64_t faultQueue[kFaultQueueSize];
int faultCount = 0;

platform::MappedFile lastNativeFile;
std::uint64_t fallbackSlots[kLastNativeSlots];
std::uint64_t* slots = fallbackSlots;  // the mapped view once there is one

void queueFault(std::uint64_t hash) {
  if (faultCount < kFaultQueueSize) faultQueue[faultCount++] = hash;
}

// One guarded call of the pending native: the host table the caller checked, and the host's status.
struct HostCall {
  const HostTable* host;
  std::int32_t status;
};

void callHost(void* context) {
  auto* call = static_cast<HostCall*>(context);
  call->status = call->host->nativeCall(call->host->context, pendingHash, &block);
}

void logFault(const char* before, std::uint64_t hash, const char* after) {
  TextBuffer<160> text;
  text.add(before).addHex16(hash).add(after);
  hostLog(text.data, text.length);
}

}  // namespace

std::uint32_t native_detail::tableGeneration = 1;
NativeCallBlock native_detail::block;
std::uint64_t native_detail::pendingHash = 0;

void native_detail::lookAgain(NativeSite& site) {
  site.found = lookup(site.hash, Unknown::Stays);
  site.generation = tableGeneration;
}

NativeLookup findNative(std::uint64_t hash) { return lookup(hash, Unknown::Stays); }

bool isNativeSwitchedOff(std::uint64_t hash) { return lookup(hash, Unknown::Stays).switchedOff(); }

bool nativeStateLookup(std::uint64_t hash) { return !lookup(hash, Unknown::AddedUsable).switchedOff(); }

void switchNativeOff(std::uint64_t hash) {
  if (hash == 0) return;  // 0 marks the end of the table's used part
  NativeLookup found = lookup(hash, Unknown::AddedUsable);
  switchOff(found);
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

const std::uint8_t* runNativeCall() { return runNativeCall(lookup(pendingHash, Unknown::Stays)); }

const std::uint8_t* runNativeCall(const NativeLookup& caller) {
  const HostTable* host = hostTable();
  if (!host || !host->nativeCall || pendingHash == 0) return zeros;
  NativeLookup found = caller.hash == pendingHash ? caller : lookup(pendingHash, Unknown::Stays);
  if (found.refused || found.switchedOff()) return zeros;

  std::uint64_t hash = pendingHash;
  slots[0] = hash;
  HostCall call{host, kNativeFaulted};
  bool faulted = platform::runGuarded(callHost, &call) == platform::GuardOutcome::Faulted;
  slots[0] = 0;
  std::int32_t status = call.status;
  if (faulted) {
    status = kNativeFaulted;
    logFault("Corvane: native 0x", hash, " faulted; switched off for good");
  }

  switch (status) {
    case kNativeOk: return block.result;
    case kNativeUnavailable:
    case kNativeRefused: switchOff(found); return zeros;
    case kNativeFaulted:
      switchOff(found);
      queueFault(hash);
      rememberSwitchedOffNative(hash);
      return zeros;
    default: return zeros;
  }
}

std::int32_t runHostCall(std::uint64_t tag, NativeCallBlock& hostBlock) {
  const HostTable* host = hostTable();
  if (!host || !host->nativeCall) return kNativeUnavailable;
  struct Call {
    const HostTable* host;
    std::uint64_t tag;
    NativeCallBlock* block;
    std::int32_t status;
  } call{host, tag, &hostBlock, kNativeFaulted};
  auto run = [](void* context) {
    auto* c = static_cast<Call*>(context);
    c->status = c->host->nativeCall(c->host->context, c->tag, c->block);
  };
  if (platform::runGuarded(run, &call) == platform::GuardOutcome::Faulted) return kNativeFaulted;
  return call.status;
}

void natoffCommand(const char* hashText) {
  if (hashText[0] == '0' && (hashText[1] == 'x' || hashText[1] == 'X')) hashText += 2;
  switchNativeOff(link::parseHexArg(hashText, 16));
}

int nativeStateCount() { return used; }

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
