// The game's process on Windows: the loader's own environment block, VirtualQuery for the pages and the
// system's slim reader-writer lock.
#include <windows.h>
#include <intrin.h>

#include "platform/process_memory.h"

namespace corvane::platform {
namespace {

constexpr DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                            PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;  // the mask 0xEE
static_assert(kReadable == 0xEE);

}  // namespace

std::uintptr_t processEnvironmentBlock() { return static_cast<std::uintptr_t>(__readgsqword(0x60)); }

std::uintptr_t readableEnd(std::uintptr_t address, std::uintptr_t end) {
  std::uintptr_t page = address & ~(kPageSize - 1);
  // One query answers a whole run of pages with the same state and protection.
  while (page < end) {
    MEMORY_BASIC_INFORMATION info;
    if (VirtualQuery(reinterpret_cast<const void*>(page), &info, sizeof info) != sizeof info) return page;
    if (info.State != MEM_COMMIT || (info.Protect & (PAGE_NOACCESS | PAGE_GUARD)) || !(info.Protect & kReadable))
      return page;
    std::uintptr_t next = reinterpret_cast<std::uintptr_t>(info.BaseAddress) + info.RegionSize;
    if (next <= page) return end;  // the last region of the address space
    page = next;
  }
  return end;
}

bool tryLockShared(void* lock) { return TryAcquireSRWLockShared(static_cast<PSRWLOCK>(lock)) != 0; }
void unlockShared(void* lock) { ReleaseSRWLockShared(static_cast<PSRWLOCK>(lock)); }
bool tryLockExclusive(void* lock) { return TryAcquireSRWLockExclusive(static_cast<PSRWLOCK>(lock)) != 0; }
void unlockExclusive(void* lock) { ReleaseSRWLockExclusive(static_cast<PSRWLOCK>(lock)); }

const ProcessSimulation* processSimulation() { return nullptr; }

}  // namespace corvane::platform
