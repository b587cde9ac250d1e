#pragma once
// The digests the local engines use: SHA-256 of downloads against their published digests, SHA-1 of
// the reference clips' names; bytes as lower-case hexadecimal.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/digest.h"

namespace corvane::speech {

using Sha256 = platform::Sha256;
using Sha1 = platform::Sha1;

template <std::size_t N>
std::string hexOf(const std::array<std::uint8_t, N>& bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * N);
  for (auto b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::string sha256Hex(std::string_view bytes);
std::string sha1Hex(std::string_view bytes);

}  // namespace corvane::speech
