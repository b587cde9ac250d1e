#pragma once
// FNV-1a over bytes: the stable hash behind the program's seeded choices and its content tags. The same
// in every run and on every platform, which stored values and peers rely on; not for anything secret.
// A second call with the first's result as the start hashes the two texts as one.
#include <cstdint>
#include <string_view>

namespace corvane {

inline constexpr std::uint32_t kFnv32Offset = 2166136261u;
inline constexpr std::uint64_t kFnv64Offset = 14695981039346656037ull;

constexpr std::uint32_t fnv1a32(std::string_view bytes, std::uint32_t h = kFnv32Offset) {
  for (char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return h;
}

constexpr std::uint64_t fnv1a64(std::string_view bytes, std::uint64_t h = kFnv64Offset) {
  for (char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace corvane
