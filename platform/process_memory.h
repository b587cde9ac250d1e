#pragma once
// The game's process as the plug-in reads it: where the system loader keeps its list of loaded modules,
// whether pages of memory can be read, and the slim reader-writer lock of a region that other mods share.
// Nothing here reads memory before it is known to be readable; nothing allocates or throws. Any thread.
#include <cstdint>

namespace corvane::platform {

inline constexpr std::uintptr_t kPageSize = 4096;

// The process environment block, in the Windows loader's layout: its word at 0x18 points to the loader
// data, whose list of the loaded modules in load order starts at 0x10. Windows: the block of this process
// (the word at 0x60 of the thread environment block). POSIX, where no game runs: the block the simulated
// game built (processSimulation), 0 without one.
std::uintptr_t processEnvironmentBlock();

// How far from address on memory can be read, looked at page by page no further than end: end (or beyond)
// when every page of [address, end) is committed and readable; otherwise the start of the first page that
// is not (reserved, free, no-access or a guard page), which is at most address when its own page is not.
// Windows asks VirtualQuery; POSIX asks the kernel about the process's own mappings (a page without read
// access, as the simulated game's guard and no-access pages are, or without a mapping fails).
std::uintptr_t readableEnd(std::uintptr_t address, std::uintptr_t end);

// The slim reader-writer lock of a shared region: 8 bytes, 8-aligned, zero while free. Never waits.
// Windows: the system's lock; POSIX: a word of our own that the simulated game's writers share.
bool tryLockShared(void* lock);
void unlockShared(void* lock);
bool tryLockExclusive(void* lock);
void unlockExclusive(void* lock);

// The simulated process of a system without the game (POSIX); processSimulation() answers nullptr on
// Windows, where the loader's own block is used.
struct ProcessSimulation {
  // The block processEnvironmentBlock answers from now on (0: none).
  void (*setEnvironmentBlock)(std::uintptr_t block);
};
const ProcessSimulation* processSimulation();

}  // namespace corvane::platform
