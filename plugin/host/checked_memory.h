#pragma once
// Reads of memory that is not ours (the game's, another mod's, the loader's): every range is page-tested
// first, and a range that fails the test is not read. A read answers false and leaves its target as it
// was. Game thread only (the tests ask the system about the pages; the reads themselves are plain copies).
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace corvane::plugin {

// True when every page of [address, address + length) is committed and readable: false for an address at
// most 0xFFFF or a range that runs past the end of the address space.
bool isReadableRange(std::uintptr_t address, std::size_t length);

// Copies length bytes from address into out when the range is readable.
bool readChecked(std::uintptr_t address, void* out, std::size_t length);

template <class T>
bool readValue(std::uintptr_t address, T& out) {
  return readChecked(address, &out, sizeof out);
}

// A pointer-sized word read from address, 0 when the range is not readable.
inline std::uintptr_t readPointer(std::uintptr_t address) {
  std::uintptr_t value = 0;
  return readValue(address, value) ? value : 0;
}

}  // namespace corvane::plugin
