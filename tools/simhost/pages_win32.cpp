/*
 * Reserves address space and commits pages in it on demand, so a page that nobody has set stays
 * uncommitted. A guard or no-access page takes two steps, commit first and protection second.
 * Decommitting gives up the contents but leaves the region reserved.
 */
#include <windows.h>

#include "tools/simhost/pages.h"

namespace corvane::simhost {
namespace {

bool protect(void* start, std::size_t length, DWORD protection) {
  DWORD old = 0;
  return VirtualProtect(start, length, protection, &old) != 0;
}

// Committed with the protection: a reserved page is committed, a committed or a module's page changed.
bool commit(void* start, std::size_t length, DWORD protection) {
  // VirtualAlloc can't commit the pages of a loaded module's image, so for those the protection
  // change alone decides the result.
  return VirtualAlloc(start, length, MEM_COMMIT, protection) != nullptr || protect(start, length, protection);
}

}  // namespace

std::uintptr_t reservePages(std::uintptr_t address, std::size_t size) {
  void* at = VirtualAlloc(reinterpret_cast<void*>(address), size, MEM_RESERVE, PAGE_NOACCESS);
  if (!at) return 0;
  if (address && reinterpret_cast<std::uintptr_t>(at) != address) {
    VirtualFree(at, 0, MEM_RELEASE);
    return 0;
  }
  return reinterpret_cast<std::uintptr_t>(at);
}

void releasePages(std::uintptr_t base, std::size_t) {
  // MEM_RELEASE gives back the whole reservation and demands size 0 and the base address that the
  // reservation returned.
  if (base) VirtualFree(reinterpret_cast<void*>(base), 0, MEM_RELEASE);
}

bool setPages(std::uintptr_t address, std::size_t length, PageKind kind) {
  auto* start = reinterpret_cast<void*>(address & ~(kPage - 1));
  std::size_t span = ((address + length + kPage - 1) & ~(kPage - 1)) - reinterpret_cast<std::uintptr_t>(start);
  switch (kind) {
    case PageKind::Readable: return commit(start, span, PAGE_EXECUTE_READWRITE);
    case PageKind::Guard:
      return commit(start, span, PAGE_READWRITE) && protect(start, span, PAGE_READWRITE | PAGE_GUARD);
    case PageKind::NoAccess: return commit(start, span, PAGE_READWRITE) && protect(start, span, PAGE_NOACCESS);
    case PageKind::Uncommitted: return VirtualFree(start, span, MEM_DECOMMIT) != 0;
  }
  return false;
}

}  // namespace corvane::simhost
