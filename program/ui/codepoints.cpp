/*
 * Converts between code points and UTF-8 in both directions. Encoding picks one to four bytes by
 * the size of the code point; decoding asks utf8Length how long each sequence is and replaces what
 * it rejects.
 */
#include "program/ui/codepoints.h"

#include "program/base/text.h"

namespace corvane::ui {

std::string utf8Of(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // U+20AC, for example, becomes E2 82 AC: its top 4 bits, then two groups of 6.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | ((c >> 18) & 0x07));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u32string codePointsOf(std::string_view text) {
  std::u32string out;
  // Read as unsigned, since a plain char may be signed and bytes from 0x80 up would then compare
  // as negative.
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    std::size_t n = *p < 0x80 ? 1 : utf8Length(p, end);
    if (n == 0) {  // a stray byte stands for itself as the replacement character
      out += U'\uFFFD';
      ++p;
      continue;
    }
    // Strips the length marker from the lead byte; the loop below then shifts in 6 bits per
    // continuation byte.
    char32_t c = n == 1 ? *p : n == 2 ? (*p & 0x1F) : n == 3 ? (*p & 0x0F) : (*p & 0x07);
    for (std::size_t i = 1; i < n; ++i) c = (c << 6) | (p[i] & 0x3F);
    out += c;
    p += n;
  }
  return out;
}

}  // namespace corvane::ui
