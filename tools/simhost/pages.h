#pragma once
// Pages of the simulated game's memory: reserved regions whose pages a test commits, makes guard or
// no-access pages, or gives back, so that the plug-in's page tests meet each kind as in the game. POSIX:
// mmap and mprotect (a guard page and a no-access page are both pages without access there); Windows:
// VirtualAlloc and VirtualProtect, with real guard pages.
#include <cstddef>
#include <cstdint>

namespace corvane::simhost {

inline constexpr std::size_t kPage = 4096;

enum class PageKind { Readable, Guard, NoAccess, Uncommitted };

// Reserves size bytes at address (0: anywhere), nothing committed; 0 when that place is taken.
std::uintptr_t reservePages(std::uintptr_t address, std::size_t size);
void releasePages(std::uintptr_t base, std::size_t size);
// Gives the whole pages of [address, address + length) that kind. Readable pages can also be written and
// run (the image's fakes are entered through its pages). A module's own pages (the wine host's image) can
// take every kind but Uncommitted. False when the system refused.
bool setPages(std::uintptr_t address, std::size_t length, PageKind kind);

}  // namespace corvane::simhost
