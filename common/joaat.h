#pragma once
// The game's name hash (Jenkins one-at-a-time over the lower-cased UTF-8 bytes). Shared by the program
// and the plug-in: no allocation, no exceptions, usable in constant expressions.
#include <cstdint>
#include <string_view>

#include "common/unicode_lower.h"

namespace corvane {

constexpr std::uint32_t joaat(std::string_view text) {
  std::uint32_t h = 0;
  forEachLowerByte(text, [&h](unsigned char c) {
    h += c;
    h += h << 10;
    h ^= h >> 6;
  });
  h += h << 3;
  h ^= h >> 11;
  h += h << 15;
  return h;
}

}  // namespace corvane
