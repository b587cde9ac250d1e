#pragma once
// The one road to the game: every native call of the plug-in and of outside script code goes through
// one static call block and one guard. The guard refuses a fixed list of hashes, keeps a table of natives
// switched off until the game ends, survives a native that faults, and keeps the running hash in the
// mapped file lastnative.bin so that a native that took the whole game down is switched off for good at
// the next start and reported to Corvane.exe as "natfault". Game thread only.
#include <cstdint>
#include <cstring>

#include "plugin/host/host_table.h"

namespace corvane::plugin {

inline constexpr int kNativeStateEntries = 200;
inline constexpr int kFaultQueueSize = 8;
inline constexpr int kLastNativeSlots = 32;

enum class NativeState : std::int32_t { Unknown = 0, Usable = 1, SwitchedOff = 2 };

// What the guard knows of one hash, from one look-up of its index: whether it is refused, and its state
// in the table (nullptr while the table holds no entry for it). Good until the hash gets an entry.
struct NativeLookup {
  std::uint64_t hash;
  std::int32_t* state;
  bool refused;
  bool switchedOff() const { return state && *state == static_cast<std::int32_t>(NativeState::SwitchedOff); }
};
// Looks hash up without adding it.
NativeLookup findNative(std::uint64_t hash);

// One caller's look-up of one hash, kept from call to call. A look-up stays good until the table gains
// an entry (entries and index slots are only ever added, never moved or freed) and a switch-off shows
// through its state pointer, so the site looks again only when the table has grown since. Sites are
// static data of their callers (nativeSite<Hash>). Game thread only.
struct NativeSite {
  std::uint64_t hash;
  std::uint32_t generation = 0;  // the table's generation at the look-up; 0: none made yet
  NativeLookup found{};
};

namespace native_detail {
// Moves on (from 1) whenever the state table gains an entry.
extern std::uint32_t tableGeneration;
void lookAgain(NativeSite& site);
// The one call block and the hash it is filled for; in the header so that filling it costs no call.
extern NativeCallBlock block;
extern std::uint64_t pendingHash;
// Handed back instead of the block's result when a call is refused or fails. The whole result width,
// so that outside code that reads all 32 bytes still reads zeros.
alignas(8) inline constexpr std::uint8_t kZeros[32] = {};
}  // namespace native_detail

inline NativeLookup findNative(NativeSite& site) {
  if (site.generation != native_detail::tableGeneration) native_detail::lookAgain(site);
  return site.found;
}

// The one site of a hash for every caller in the plug-in.
template <std::uint64_t Hash>
inline NativeSite nativeSite{Hash};

// True when the table holds hash switched off.
bool isNativeSwitchedOff(std::uint64_t hash);
// True when hash is usable; an unknown hash is added as usable (a full table answers true).
bool nativeStateLookup(std::uint64_t hash);
// Switches hash off until the game ends (a full table records nothing).
void switchNativeOff(std::uint64_t hash);
// Adds hash to the switched-off list of lastnative.bin (once; nothing when the list is full).
void rememberSwitchedOffNative(std::uint64_t hash);

// Puts the fault guard in place and opens, reads, maps and rewrites lastnative.bin; run by
// vise_plugin_init before any native call.
void loadNativeGuard();
// Takes the fault guard away and closes lastnative.bin; run by vise_plugin_shutdown, after which no
// native is called (the host table is forgotten).
void unloadNativeGuard();
// Sends one "natfault" per queued hash and empties the queue; nothing while the pipe is closed.
void reportNativeFaults();

// The call block that every caller fills: hash, header, zeroed result, then the arguments.
inline NativeCallBlock& nativeBlock() { return native_detail::block; }
inline void setPendingNative(std::uint64_t hash) {
  NativeCallBlock& block = native_detail::block;
  native_detail::pendingHash = hash;
  block.size = sizeof(NativeCallBlock);
  block.count = 0;
  block.reserved = 0;
  std::memset(block.result, 0, sizeof block.result);
}
// Runs the pending call under the guard; answers the block's result or the zero result. The second form
// takes the pending hash's look-up made by the caller, so that a call costs one look-up.
const std::uint8_t* runNativeCall();
const std::uint8_t* runNativeCall(const NativeLookup& found);
inline const std::uint8_t* zeroResult() { return native_detail::kZeros; }

// Runs one of the host's own pseudo-natives (not a game native: no state-table entry) with its own call
// block under the fault guard; answers the host's status, kNativeFaulted after a fault, and
// kNativeUnavailable without a host table.
std::int32_t runHostCall(std::uint64_t tag, NativeCallBlock& block);

// The NATOFF command: switches off the hash in hexadecimal ("0x" optional); not remembered on disk.
void natoffCommand(const char* hashText);

// For tests and the simulated host: the state table's size in use and the fault queue's length.
int nativeStateCount();
int pendingFaultCount();

}  // namespace corvane::plugin
