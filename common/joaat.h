#pragma once
// The game's name hash (Jenkins one-at-a-time over the lower-cased bytes). Shared by the program and the
// plug-in: no allocation, no exceptions, usable in constant expressions.
#include <cstdint>
#include <string_view>

namespace corvane {

constexpr std::uint32_t joaat(std::string_view text) {
  std::uint32_t h = 0;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
    h += c;
    h += h << 10;
    h ^= h >> 6;
  }
  h += h << 3;
  h ^= h >> 11;
  h += h << 15;
  return h;
}

}  // namespace corvane
