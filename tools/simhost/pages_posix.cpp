/*
 * Backs the simulated pages with private anonymous mappings: a region starts out without access,
 * and whole pages in it then change kind. Readable, guard and no-access pages are protection
 * changes, while giving pages back maps fresh inaccessible ones over them, which drops their
 * contents.
 */
#include <sys/mman.h>

#include "tools/simhost/pages.h"

namespace corvane::simhost {
namespace {

std::uintptr_t pageStart(std::uintptr_t address) { return address & ~(kPage - 1); }
std::size_t pageSpan(std::uintptr_t address, std::size_t length) {
  // Counts from the page start, so every touched page is covered: address 0x1ffc with length 8
  // gives 0x1004 + 0xfff = 0x2003, rounded down to 0x2000, two pages.
  return (address + length - pageStart(address) + kPage - 1) & ~(kPage - 1);
}

}  // namespace

std::uintptr_t reservePages(std::uintptr_t address, std::size_t size) {
  int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | (address ? MAP_FIXED_NOREPLACE : 0);
  void* at = ::mmap(reinterpret_cast<void*>(address), size, PROT_NONE, flags, -1, 0);
  if (at == MAP_FAILED) return 0;
  if (address && reinterpret_cast<std::uintptr_t>(at) != address) {  // a kernel without the flag's meaning
    ::munmap(at, size);
    return 0;
  }
  return reinterpret_cast<std::uintptr_t>(at);
}

void releasePages(std::uintptr_t base, std::size_t size) {
  if (base) ::munmap(reinterpret_cast<void*>(base), size);
}

bool setPages(std::uintptr_t address, std::size_t length, PageKind kind) {
  void* start = reinterpret_cast<void*>(pageStart(address));
  std::size_t span = pageSpan(address, length);
  switch (kind) {
    case PageKind::Readable: return ::mprotect(start, span, PROT_READ | PROT_WRITE | PROT_EXEC) == 0;
    case PageKind::Guard:
    case PageKind::NoAccess: return ::mprotect(start, span, PROT_NONE) == 0;
    case PageKind::Uncommitted:
      return ::mmap(start, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0) == start;
  }
  return false;
}

}  // namespace corvane::simhost
