// Taking a key out of a text in whatever form the text carries it: a service that quotes the request in
// its error may JSON-escape it ("\u0073\u006b-..."), escape it twice when the quote sits in a JSON string
// of its own, percent-encode it, upper-case it or space it out; each of those forms would reach the logs,
// the call log and the dashboard as readable as the key itself.
#include <array>
#include <cstdint>

#include "program/ai/llm.h"

namespace corvane::ai {
namespace {

// Keys shorter than this are taken out only as they are: in the looser forms they would match too much
// ordinary text.
constexpr std::size_t kLooseFormsFrom = 8;

std::string maskOf(std::string_view key) {
  std::string mask = "\u2022\u2022\u2022\u2022";
  return key.size() > 8 ? mask + std::string(key.substr(key.size() - 4)) : mask;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The number written by count hexadecimal digits at text[at], or -1.
long hexAt(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return -1;
  long value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    int d = hexDigit(text[at + i]);
    if (d < 0) return -1;
    value = value * 16 + d;
  }
  return value;
}

// One character of the text as it may stand for a character: the code point and how many bytes it took.
struct Unit {
  char32_t code = 0;
  std::size_t length = 0;  // 0: nothing could be read
};

Unit unitAt(std::string_view text, std::size_t at) {
  const std::size_t n = text.size();
  const unsigned char c = static_cast<unsigned char>(text[at]);
  if (c == '\\') {
    // JSON or C escapes, with any number of backslashes (escaped again by each JSON layer around them).
    std::size_t i = at;
    while (i < n && text[i] == '\\') ++i;
    if (i < n && text[i] == 'u')
      if (long v = hexAt(text, i + 1, 4); v >= 0) return {static_cast<char32_t>(v), i + 5 - at};
    if (i < n && text[i] == 'x')
      if (long v = hexAt(text, i + 1, 2); v >= 0) return {static_cast<char32_t>(v), i + 3 - at};
    if (i < n && (text[i] == 'n' || text[i] == 't' || text[i] == 'r')) return {U' ', i + 1 - at};
    return {U'\\', 1};
  }
  if (c == '%')
    if (long v = hexAt(text, at + 1, 2); v >= 0) return {static_cast<char32_t>(v), 3};
  if (c == '&' && at + 2 < n && text[at + 1] == '#') {
    bool hex = text[at + 2] == 'x' || text[at + 2] == 'X';
    std::size_t i = at + (hex ? 3 : 2), start = i;
    long v = 0;
    while (i < n && i - start < 7 && (hex ? hexDigit(text[i]) >= 0 : (text[i] >= '0' && text[i] <= '9')))
      v = v * (hex ? 16 : 10) + hexDigit(text[i++]);
    if (i > start && i < n && text[i] == ';') return {static_cast<char32_t>(v), i + 1 - at};
  }
  if (c < 0x80) return {c, 1};
  // UTF-8: only the separators below matter, so a bad sequence counts as one byte of itself.
  std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  if (length == 1 || at + length > n) return {c, 1};
  char32_t code = c & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    unsigned char next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return {c, 1};
    code = (code << 6) | (next & 0x3F);
  }
  return {code, length};
}

// What may stand between two characters of a spaced-out key: blanks and line breaks, the no-break and
// other wide spaces, and the characters of no width.
bool separator(char32_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == 0xA0 ||
         (c >= 0x2000 && c <= 0x200D) || c == 0x202F || c == 0x205F || c == 0x2060 || c == 0x3000 || c == 0xFEFF;
}

char32_t folded(char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// Where the key ends when it begins at `at` in one of its forms; npos when it does not begin there.
std::size_t keyEnd(std::string_view text, std::size_t at, std::string_view key) {
  std::size_t i = at;
  for (std::size_t k = 0; k < key.size(); ++k) {
    if (k > 0)
      for (;;) {
        if (i >= text.size()) return std::string_view::npos;
        Unit u = unitAt(text, i);
        if (!separator(u.code)) break;
        i += u.length;
      }
    if (i >= text.size()) return std::string_view::npos;
    Unit u = unitAt(text, i);
    if (folded(u.code) != folded(static_cast<unsigned char>(key[k]))) return std::string_view::npos;
    i += u.length;
  }
  return i;
}

}  // namespace

std::string withoutKey(std::string_view text, std::string_view key) {
  std::string out(text);
  if (key.size() < 4) return out;  // too short to tell apart from ordinary text
  const std::string mask = maskOf(key);
  if (key.size() < kLooseFormsFrom) {
    for (std::size_t at = 0; (at = out.find(key, at)) != std::string::npos; at += mask.size())
      out.replace(at, key.size(), mask);
    return out;
  }
  // Only where the key's first character can begin, in itself or as an escape, is the key looked for.
  const char first = static_cast<char>(folded(static_cast<unsigned char>(key[0])));
  const char upper = first >= 'a' && first <= 'z' ? static_cast<char>(first - 32) : first;
  std::string result;
  std::size_t copied = 0;
  for (std::size_t at = 0; at < out.size();) {
    const char c = out[at];
    if (c != first && c != upper && c != '\\' && c != '%' && c != '&') {
      ++at;
      continue;
    }
    std::size_t end = keyEnd(out, at, key);
    if (end == std::string_view::npos) {
      ++at;
      continue;
    }
    result.append(out, copied, at - copied);
    result += mask;
    copied = at = end;
  }
  if (copied == 0) return out;
  result.append(out, copied, std::string::npos);
  return result;
}

}  // namespace corvane::ai
