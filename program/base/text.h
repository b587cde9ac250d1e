#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace corvane {

// The length of the well-formed UTF-8 sequence at p (lead byte 0x80 or above), or 0.
inline std::size_t utf8Length(const unsigned char* p, const unsigned char* end) {
  auto in = [&](std::size_t i, unsigned char lo, unsigned char hi) { return p + i < end && p[i] >= lo && p[i] <= hi; };
  unsigned char c = p[0];
  if (c >= 0xC2 && c <= 0xDF) return in(1, 0x80, 0xBF) ? 2 : 0;
  if (c == 0xE0) return in(1, 0xA0, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
  if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
  if (c == 0xED) return in(1, 0x80, 0x9F) && in(2, 0x80, 0xBF) ? 3 : 0;
  if (c == 0xF0) return in(1, 0x90, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
  if (c >= 0xF1 && c <= 0xF3) return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
  if (c == 0xF4) return in(1, 0x80, 0x8F) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
  return 0;
}

// Trims white space; when more than n code points remain, keeps n-1 of them and adds "…" (n >= 1).
std::string truncate(std::string_view text, std::size_t n);

// The first bytes of text, at most maxBytes of them, never ending inside a UTF-8 sequence.
std::string cutAtCharacter(std::string_view text, std::size_t maxBytes);

// The text in double quotes with Go-style escapes (the "%q" of log formats): control characters and
// bytes that are not valid UTF-8 become \xNN, so a quoted text is always valid UTF-8.
std::string quote(std::string_view text);

// Text from outside (a mod's name, a version) for one log line: at most maxCodePoints code points (then
// "…"), control characters and bytes that are not UTF-8 as \xNN, and the invisible characters that
// reorder or hide text (bidirectional marks and overrides, zero-width characters, C1 controls) as
// \u{XXXX}. Ordinary text comes out unchanged.
std::string logSafe(std::string_view text, std::size_t maxCodePoints = 80);

// Number of Unicode code points in UTF-8 text (bytes that are not continuation bytes).
std::size_t codePoints(std::string_view text);

// Leading and trailing white space removed.
std::string_view trimSpace(std::string_view text);

// ASCII letters in lower case; every other byte (UTF-8 included) stays.
std::string lowerAscii(std::string_view text);
std::string upperAscii(std::string_view text);

// The first character in upper case: ASCII, and the Latin-1 letters of UTF-8 ("é" to "É").
std::string upperFirst(std::string text);

}  // namespace corvane
