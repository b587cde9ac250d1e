#pragma once
// The outside mod bus: other mods in the game's process publish themselves and their events in a shared
// region marked "VIPRBUS1" at one of four fixed addresses, under a reader-writer lock of the process.
// The plug-in only reads it, at most once a second: "vmods" lists the mods on the bus, "vev" forwards each
// new event. Every page is tested before it is read; the lock is taken for reading without waiting. Game
// thread only.
#include <cstdint>

namespace corvane::plugin {

// The region's layout (byte offsets from its start).
namespace bus {
inline constexpr std::uintptr_t kCandidates[4] = {0x564950000000ull, 0x564960000000ull, 0x564970000000ull,
                                                  0x564980000000ull};
inline constexpr char kMagic[8] = {'V', 'I', 'P', 'R', 'B', 'U', 'S', '1'};
inline constexpr std::uint32_t kVersion = 1;
inline constexpr std::uint32_t kMinimumSize = 160'000;
inline constexpr std::size_t kVersionAt = 8, kSizeAt = 12, kLockAt = 16, kLiveAt = 24, kCounterAt = 32;
inline constexpr std::size_t kModsAt = 64, kModSize = 88, kMods = 64;
inline constexpr std::size_t kModName = 0, kModNameSize = 48, kModLive = 48, kModHeartbeat = 56, kModVersion = 72,
                             kModVersionSize = 16;
inline constexpr std::size_t kRingAt = 95'808, kSlotSize = 512, kSlots = 256;
inline constexpr std::size_t kRingEnd = kRingAt + kSlotSize * kSlots;  // 226,880
inline constexpr std::size_t kSlotNumber = 0, kSlotSender = 8, kSlotArgsLength = 10, kSlotName = 16, kSlotNameSize = 48,
                             kSlotArgs = 64, kSlotArgsMax = 448;
}  // namespace bus

// Section 11b of the frame (ready, the pipe open, every 1000 ms): searches the region until it is found,
// then reports the mods and the new events.
void modBusStep();

// What the reader keeps, for tests: the region (0 while not found), the failed searches, the next event
// number to report.
struct ModBusState {
  std::uintptr_t region;
  std::uint32_t failedSearches;
  std::uint64_t cursor;
  bool cursorSet;
};
ModBusState modBusState();

}  // namespace corvane::plugin
