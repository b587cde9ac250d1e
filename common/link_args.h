#pragma once
// The argument words of the link's commands and how both sides read them: entity ids as 32 hexadecimal
// digits, hashes and colours in hexadecimal, integers, fractions and "x,y,z" points. Shared by the
// program and the plug-in: no allocation, no exceptions, no locale, never fails (a word that does not
// have the expected form gives 0 or the part that could be read).
#include <cstdint>

namespace corvane::link {

// The game's 128-bit entity handle, first word first.
struct EntityId {
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  constexpr bool isZero() const { return first == 0 && second == 0; }
  friend constexpr bool operator==(const EntityId&, const EntityId&) = default;
};

struct Vector4 {
  float x = 0, y = 0, z = 0, w = 0;
};

namespace detail {
// Every byte's value as a hexadecimal digit; any other character counts as a digit 0. A table, since ids
// of 32 digits are read for every command that names a person.
struct HexValues {
  std::uint8_t value[256] = {};
  constexpr HexValues() {
    for (int c = '0'; c <= '9'; ++c) value[c] = static_cast<std::uint8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) value[c] = static_cast<std::uint8_t>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) value[c] = static_cast<std::uint8_t>(c - 'A' + 10);
  }
};
inline constexpr HexValues kHexValues;
}  // namespace detail

constexpr int hexDigitValue(char c) { return detail::kHexValues.value[static_cast<unsigned char>(c)]; }

namespace detail {
// Reads a fraction at *cursor (optional '-', digits, optional '.' and digits) in single precision and
// leaves the cursor on the first character it did not take.
constexpr float readFloat(const char*& p) {
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  }
  float value = 0.0f;
  while (*p >= '0' && *p <= '9') {
    value = value * 10.0f + static_cast<float>(*p - '0');
    ++p;
  }
  if (*p == '.' && p[1] >= '0' && p[1] <= '9') {
    ++p;
    float scale = 0.1f;
    while (*p >= '0' && *p <= '9') {
      value = value + static_cast<float>(*p - '0') * scale;
      scale = scale * 0.1f;
      ++p;
    }
  }
  return negative ? -value : value;
}
}  // namespace detail

// A decimal fraction: optional '-', digits, optional '.' and digits; no exponent, no '+'.
constexpr float parseFloatArg(const char* text) {
  const char* p = text;
  return detail::readFloat(p);
}

// At most maxDigits hexadecimal digits up to the zero byte; other characters count as 0; no prefix.
constexpr std::uint64_t parseHexArg(const char* text, int maxDigits) {
  std::uint64_t value = 0;
  for (int i = 0; i < maxDigits && text[i] != '\0'; ++i)
    value = (value << 4) + static_cast<std::uint64_t>(hexDigitValue(text[i]));
  return value;
}

// A decimal or "0x"-prefixed hexadecimal integer with an optional '-'; decimals wrap at 64 bits.
constexpr std::int64_t parseIntArg(const char* text) {
  const char* p = text;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  }
  std::uint64_t value = 0;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    value = parseHexArg(p + 2, 16);
  } else {
    while (*p >= '0' && *p <= '9') {
      value = value * 10u + static_cast<std::uint64_t>(*p - '0');
      ++p;
    }
  }
  if (negative) value = 0u - value;
  return static_cast<std::int64_t>(value);
}

// 32 hexadecimal digits, the first word first; a shorter text gives the zero id.
constexpr EntityId parseEntityId(const char* text) {
  std::uint64_t first = 0, second = 0;
  for (int i = 0; i < 16; ++i) {
    if (text[i] == '\0') return {};
    first = (first << 4) | static_cast<std::uint64_t>(hexDigitValue(text[i]));
  }
  for (int i = 16; i < 32; ++i) {
    if (text[i] == '\0') return {};
    second = (second << 4) | static_cast<std::uint64_t>(hexDigitValue(text[i]));
  }
  return EntityId{first, second};
}

// "x,y,z": up to three fractions, each followed by anything up to the next comma; w is always 0.
constexpr Vector4 parseFloatList(const char* text) {
  float values[3] = {0, 0, 0};
  const char* p = text;
  for (int i = 0; i < 3 && *p != '\0'; ++i) {
    values[i] = detail::readFloat(p);
    while (*p != '\0' && *p != ',') ++p;
    if (*p == ',') ++p;
  }
  return Vector4{values[0], values[1], values[2], 0.0f};
}

// Cuts the next item of a list in place: the separator after it becomes a zero byte and the cursor moves
// past it. Answers nullptr once the list is used up: an empty list has no items, two separators in a row
// give an empty item, and a separator at the end gives none after it.
inline char* nextItem(char*& cursor, char separator) {
  if (cursor == nullptr || *cursor == '\0') return nullptr;
  char* item = cursor;
  while (*cursor != '\0' && *cursor != separator) ++cursor;
  if (*cursor == separator) *cursor++ = '\0';
  return item;
}

// Whether text begins with prefix (case-sensitive); every text begins with the empty prefix.
constexpr bool startsWith(const char* text, const char* prefix) {
  while (*prefix != '\0') {
    if (*text != *prefix) return false;
    ++text;
    ++prefix;
  }
  return true;
}

}  // namespace corvane::link
