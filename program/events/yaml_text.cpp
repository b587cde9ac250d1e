// Scalars of the YAML dialect: trimming, comments, double-quoted escapes and plain values.
#include "program/events/yaml_text.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "program/events/yaml.h"

namespace corvane::events {
namespace yamltext {
namespace {

// The code point at text[k] and its length in bytes; length 0 when no valid sequence starts there.
std::pair<char32_t, std::size_t> decodeAt(std::string_view text, std::size_t k) {
  // The index k must lie inside the text, because the first byte is read before any length check.
  // The cast keeps bytes from 0x80 up positive for the range tests.
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b = byte(k);
  if (b < 0x80) return {b, 1};
  std::size_t length = 0;
  char32_t code = 0;
  // The smallest code point that needs this many bytes; a result below it is an overlong form. C0
  // 80 decodes to 0, under 0x80, and is refused.
  char32_t least = 0;
  if ((b & 0xE0) == 0xC0) length = 2, code = b & 0x1F, least = 0x80;
  else if ((b & 0xF0) == 0xE0) length = 3, code = b & 0x0F, least = 0x800;
  else if ((b & 0xF8) == 0xF0) length = 4, code = b & 0x07, least = 0x10000;
  else return {0, 0};
  if (k + length > text.size()) return {0, 0};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(k + i) & 0xC0) != 0x80) return {0, 0};
    // Six more bits per continuation byte: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 = 0xE9.
    code = (code << 6) | (byte(k + i) & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {0, 0};
  return {code, length};
}

// U+200B and U+FEFF are not in the set, so they survive trimming; the writer escapes them instead.
bool isUnicodeSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Does not check its range: the caller rules out surrogates and values above 0x10FFFF first.
// U+20AC takes the three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The number parsers below use this too and read -1 as "not a digit".
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// n hex digits at text[k], or -1.
long long hexRun(std::string_view text, std::size_t k, std::size_t n) {
  // Covers a run that begins right at the end of the text as well. With the lengths used here (2,
  // 4 and 8) the value stays within 32 bits, so it cannot overflow.
  if (k + n > text.size()) return -1;
  long long v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    int d = hexDigit(text[k + i]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

}  // namespace

// Decodes whole code points from both ends and stops at the first one that is not white space or
// not valid UTF-8. The result is a view into the caller's text and must not outlive it.
std::string_view trimU(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto [c, n] = decodeAt(text, begin);
    if (n == 0 || !isUnicodeSpace(c)) break;
    begin += n;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // UTF-8 cannot be decoded backwards, so step back over at most three continuation bytes to a
    // possible lead byte. For C2 A0 at the end, start moves from A0 to C2 and both bytes go.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    auto [c, n] = decodeAt(text, start);
    // The sequence must finish exactly at end; otherwise the last byte is a stray one and has to
    // stay.
    if (n == 0 || start + n != end || !isUnicodeSpace(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

// One pass that remembers which quote it is in, so a "#" inside quotes is kept. A quote that never
// closes runs to the end of the text, and nothing after it counts as a comment.
std::string stripComment(std::string_view text) {
  char inQuote = 0;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    if (inQuote == '"') {
      if (c == '\\') ++k;
      else if (c == '"') inQuote = 0;
    } else if (inQuote == '\'') {
      // Inside single quotes a doubled quote stands for one quote character, so the pair is
      // skipped and the text stays quoted.
      if (c == '\'') {
        if (k + 1 < text.size() && text[k + 1] == '\'') ++k;
        else inQuote = 0;
      }
    } else {
      const char prev = k == 0 ? ' ' : text[k - 1];
      // A quote opens only where a value can begin. In "it's # note" the apostrophe follows a
      // letter, so it is plain text and the comment is still cut off, leaving "it's".
      const bool opens = k == 0 || isBlankByte(prev) || prev == ',' || prev == ':' || prev == '[' || prev == '{';
      if ((c == '"' || c == '\'') && opens) inQuote = c;
      else if (c == '#' && (k == 0 || isBlankByte(prev))) return std::string(trimU(text.substr(0, k)));
    }
  }
  return std::string(trimU(text));
}

// Collects raw bytes first and checks them as UTF-8 only at the closing quote, because several \x
// or octal escapes can together form one character.
std::optional<std::string> unquoteDouble(std::string_view t) {
  if (t.size() < 2 || t[0] != '"') return std::nullopt;
  std::string raw;
  for (std::size_t k = 1; k < t.size(); ++k) {
    const char c = t[k];
    if (c == '"') {
      // The closing quote must be the last character: anything after it means the text is not one
      // quoted scalar.
      if (k != t.size() - 1) return std::nullopt;
      return validUtf8(raw);
    }
    if (c != '\\') {
      raw += c;
      continue;
    }
    // Step to the character after the backslash; a backslash at the very end has nothing to
    // escape.
    if (++k >= t.size()) return std::nullopt;
    switch (const char e = t[k]) {
      case 'a': raw += '\a'; break;
      case 'b': raw += '\b'; break;
      case 'f': raw += '\f'; break;
      case 'n': raw += '\n'; break;
      case 'r': raw += '\r'; break;
      case 't': raw += '\t'; break;
      case 'v': raw += '\v'; break;
      case '\\':
      case '"': raw += e; break;
      case 'x': {
        // This is a byte, not a code point: \xC3\xA9 gives one character, while \xE9 alone ends up
        // as U+FFFD.
        long long v = hexRun(t, k + 1, 2);
        if (v < 0) return std::nullopt;
        raw += static_cast<char>(v);
        k += 2;
        break;
      }
      case 'u':
      case 'U': {
        const std::size_t n = e == 'u' ? 4 : 8;
        long long v = hexRun(t, k + 1, n);
        if (v < 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return std::nullopt;
        appendUtf8(raw, static_cast<char32_t>(v));
        k += n;
        break;
      }
      default: {
        // What remains is an octal escape of exactly three digits: \101 is 1 * 64 + 0 * 8 + 1 =
        // 65, "A". Any other letter makes the whole text invalid.
        if (e < '0' || e > '7' || k + 2 >= t.size()) return std::nullopt;
        int v = 0;
        for (std::size_t i = 0; i < 3; ++i) {
          const char o = t[k + i];
          if (o < '0' || o > '7') return std::nullopt;
          v = v * 8 + (o - '0');
        }
        // Three octal digits reach 511, but only values up to \377 fit one byte.
        if (v > 255) return std::nullopt;
        raw += static_cast<char>(v);
        k += 2;
      }
    }
  }
  return std::nullopt;
}

// Moves on by one byte after a bad one, so a cut sequence such as E2 82 becomes two replacement
// characters and the text after it is still decoded. The output can be up to three times as long
// as the input.
std::string validUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t k = 0; k < text.size();) {
    auto [c, n] = decodeAt(text, k);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++k;
    } else {
      out.append(text.substr(k, n));
      k += n;
    }
  }
  return out;
}

}  // namespace yamltext

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Folds ASCII letters only, which is enough for the fixed words it is compared with.
bool equalsFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (lowerAscii(a[k]) != lowerAscii(b[k])) return false;
  return true;
}

// A signed integer in base 10 or 16 (optional sign, at least one digit, nothing else) that fits 64 bits.
std::optional<std::int64_t> parseInteger(std::string_view s, int base) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) negative = s[0] == '-', s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  // The value is checked after each digit, so it never goes far past 2^63 and the 128-bit type
  // cannot overflow however long the text is.
  unsigned __int128 v = 0;
  for (char c : s) {
    int d = base == 16 ? yamltext::hexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (d < 0 || d >= base) return std::nullopt;
    v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    if (v > (static_cast<unsigned __int128>(1) << 63)) return std::nullopt;
  }
  // 2^63 itself is allowed only with a minus sign, as the lowest 64-bit value. The negation below
  // is done in 128 bits because that value has no positive 64-bit counterpart.
  if (!negative && v == (static_cast<unsigned __int128>(1) << 63)) return std::nullopt;
  return negative ? static_cast<std::int64_t>(-static_cast<__int128>(v)) : static_cast<std::int64_t>(v);
}

// Underscores only between digits (or right after a base prefix).
bool underscoresOK(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  // The kind of the last character: '0' a digit or base prefix, '_' an underscore, '!' anything
  // else, '^' nothing yet. An underscore needs '0' before it and a digit after it, so "1_000" and
  // "0x_1" pass while "1__0" and "1_.5" fail.
  char saw = '^';
  std::size_t k = 0;
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' && (lowerAscii(s[1]) == 'b' || lowerAscii(s[1]) == 'o' || lowerAscii(s[1]) == 'x')) {
    k = 2;
    saw = '0';
    hex = lowerAscii(s[1]) == 'x';
  }
  for (; k < s.size(); ++k) {
    const char c = s[k];
    if ((c >= '0' && c <= '9') || (hex && lowerAscii(c) >= 'a' && lowerAscii(c) <= 'f')) {
      saw = '0';
      continue;
    }
    if (c == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

// A floating-point literal: decimal with optional fraction and exponent, or hexadecimal with a binary
// exponent; underscores between digits. Out of range is not a number.
std::optional<double> parseFloat(std::string_view s) {
  std::size_t k = 0;
  // Reads past the end as NUL, so the look-ahead for sign, prefix and exponent needs no length
  // checks.
  auto at = [&](std::size_t i) { return i < s.size() ? s[i] : '\0'; };
  if (at(k) == '+' || at(k) == '-') ++k;
  bool hex = false;
  if (at(k) == '0' && lowerAscii(at(k + 1)) == 'x') hex = true, k += 2;
  bool digits = false, dot = false, underscores = false;
  for (; k < s.size(); ++k) {
    const char c = s[k];
    if (c == '_') underscores = true;
    else if (c == '.' && !dot) dot = true;
    else if ((c >= '0' && c <= '9') || (hex && yamltext::hexDigit(c) >= 0)) digits = true;
    else break;
  }
  // Without this, a lone sign or dot would go on as a number. It also keeps words such as "inf"
  // and "nan" away from strtod, which would accept them.
  if (!digits) return std::nullopt;
  const char e = lowerAscii(at(k));
  if ((hex && e == 'p') || (!hex && e == 'e')) {
    ++k;
    if (at(k) == '+' || at(k) == '-') ++k;
    bool expDigits = false;
    for (; k < s.size() && ((s[k] >= '0' && s[k] <= '9') || s[k] == '_'); ++k) {
      if (s[k] == '_') underscores = true;
      else expDigits = true;
    }
    if (!expDigits) return std::nullopt;
  } else if (hex) {
    // Hexadecimal needs its binary exponent: "0x1p4" is 16, but "0x1.8" is no number here.
    return std::nullopt;
  }
  if (k != s.size()) return std::nullopt;
  if (underscores && !underscoresOK(s)) return std::nullopt;
  // strtod does not know underscores, so they are removed once their places have been checked.
  std::string clean;
  for (char c : s)
    if (c != '_') clean += c;
  errno = 0;
  char* end = nullptr;
  double d = std::strtod(clean.c_str(), &end);
  // Overflow gives infinity and is refused; underflow is not, so a tiny literal may become 0.
  if (end != clean.c_str() + clean.size() || std::isinf(d)) return std::nullopt;
  return d;
}

}  // namespace

// The order decides the type. Integers come before floats, so "10" stays an integer; "1_000" fails
// as an integer and becomes the float 1000, as does a whole number too large for 64 bits. What no
// step accepts, the empty text included, is a string. The writer calls this too, to find out which
// strings need quotes.
Json plainScalar(std::string_view text) {
  if (text == "~" || equalsFolded(text, "null")) return nullptr;
  if (equalsFolded(text, "true") || equalsFolded(text, "yes") || equalsFolded(text, "on")) return true;
  if (equalsFolded(text, "false") || equalsFolded(text, "no") || equalsFolded(text, "off")) return false;
  if (auto i = parseInteger(text, 10)) return *i;
  if (text.starts_with("0x"))
    if (auto i = parseInteger(text.substr(2), 16)) return *i;
  if (auto d = parseFloat(text)) return *d;
  return std::string(text);
}

}  // namespace corvane::events
