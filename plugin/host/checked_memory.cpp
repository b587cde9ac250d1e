/*
 * Tests a range against the address space and the readable pages, and copies it only when the
 * whole range passes.
 */
#include "plugin/host/checked_memory.h"

#include "platform/process_memory.h"

namespace corvane::plugin {

bool isReadableRange(std::uintptr_t address, std::size_t length) {
  if (address <= 0xFFFF) return false;
  std::uintptr_t end = address + length;
  if (end < address) return false;
  // An empty range above 0xFFFF passes without a page query.
  if (length == 0) return true;
  return platform::readableEnd(address, end) >= end;
}

bool readChecked(std::uintptr_t address, void* out, std::size_t length) {
  if (!isReadableRange(address, length)) return false;
  std::memcpy(out, reinterpret_cast<const void*>(address), length);
  return true;
}

}  // namespace corvane::plugin
