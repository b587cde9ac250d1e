/*
 * Measures, trims, recases, shortens and escapes byte strings meant to hold UTF-8. Counting and
 * cutting only ask whether a byte is a continuation byte (10xxxxxx), so they take malformed input
 * without decoding it. The two escaping functions, quote and logSafe, check each sequence with
 * utf8SequenceAt first and write bytes that fail as \xNN. Nothing here keeps state; results are
 * new strings, except that trimSpace returns a view into its argument's bytes, which must outlive
 * it.
 */
#include "program/base/text.h"

#include <cstdint>
#include <cstdio>

namespace corvane {

std::size_t codePoints(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

std::string_view trimSpace(std::string_view text) {
  auto space = [](unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  };
  while (!text.empty() && space(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && space(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  // Bytes of multi-byte characters lie outside 'A' to 'Z' whether char is signed or not, so they
  // pass through.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string upperFirst(std::string text) {
  if (text.empty()) return text;
  auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 >= 'a' && b0 <= 'z') {
    text[0] = static_cast<char>(b0 - 32);
  } else if (b0 == 0xC3 && text.size() > 1) {
    auto b1 = static_cast<unsigned char>(text[1]);
    // "é" is C3 A9 and "É" is C3 89, so only the second byte changes. B7 is the division sign,
    // which would turn into the multiplication sign; BF ("ÿ") has its capital under another lead
    // byte.
    if (b1 >= 0xA0 && b1 <= 0xBE && b1 != 0xB7) text[1] = static_cast<char>(b1 - 0x20);
  }
  return text;
}

std::string truncate(std::string_view text, std::size_t n) {
  text = trimSpace(text);
  if (codePoints(text) <= n) return std::string(text);
  // One code point is given up for the ellipsis; the test keeps n = 0 from wrapping round.
  std::size_t keep = n > 0 ? n - 1 : 0;
  std::size_t i = 0, seen = 0;
  for (; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // Stopping at the next lead byte, not after a count of bytes, takes the last kept character
      // whole. "abcde" with n = 3 keeps 2 and gives "ab…".
      if (seen == keep) break;
      ++seen;
    }
  }
  return std::string(text.substr(0, i)) + "\u2026";
}

std::string cutAtCharacter(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  // text[end] is the first byte left out; while it is a continuation byte, the cut would split a
  // character. "aé" is 3 bytes: at most 2 moves end back to 1 and gives "a".
  std::size_t end = maxBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

namespace {

// The length of the valid UTF-8 sequence at text[i], or 0 when the bytes there are not one.
std::size_t utf8SequenceAt(std::string_view text, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char c = byte(i);
  std::size_t n;
  // The least code that needs n bytes; a smaller one is an overlong form.
  std::uint32_t min;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) n = 2, min = 0x80;
  else if ((c & 0xF0) == 0xE0) n = 3, min = 0x800;
  else if ((c & 0xF8) == 0xF0) n = 4, min = 0x10000;
  else return 0;
  if (i + n > text.size()) return 0;
  // The shift leaves the lead byte's payload: 5 bits for n = 2, 4 for n = 3, 3 for n = 4.
  std::uint32_t code = c & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not valid.
  if (code < min || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  return n;
}

}  // namespace

std::string quote(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      if (std::size_t n = utf8SequenceAt(text, i)) {
        out.append(text.substr(i, n));
        // The loop's own ++i steps over the last byte of the sequence.
        i += n - 1;
      } else {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
        out += buffer;
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
          out += buffer;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

namespace {

// Needs a sequence that utf8SequenceAt accepted, with n of 2 or more: for n = 1 the mask would
// drop a bit of an ASCII byte.
std::uint32_t codeAt(std::string_view text, std::size_t i, std::size_t n) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  std::uint32_t code = byte(i) & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) code = (code << 6) | (byte(i + k) & 0x3F);
  return code;
}

// C1 controls and the invisible characters that reorder or hide the text around them.
bool hiddenCharacter(std::uint32_t code) {
  return (code >= 0x80 && code <= 0x9F) || code == 0x061C || (code >= 0x200B && code <= 0x200F) ||
         (code >= 0x2028 && code <= 0x202E) || (code >= 0x2060 && code <= 0x2069) || code == 0xFEFF ||
         (code >= 0xFFF9 && code <= 0xFFFB);
}

}  // namespace

std::string logSafe(std::string_view text, std::size_t maxCodePoints) {
  std::string out;
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) {
    // Tested only while input is left, so a text of exactly maxCodePoints gets no ellipsis. An
    // escape counts as one, however many characters it writes.
    if (count == maxCodePoints) {
      out += "\u2026";
      return out;
    }
    unsigned char c = static_cast<unsigned char>(text[i]);
    char buffer[16];
    std::size_t n = utf8SequenceAt(text, i);
    if (n == 0 || c < 0x20 || c == 0x7F) {
      std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
      out += buffer;
      ++i;
      continue;
    }
    if (n > 1 && hiddenCharacter(codeAt(text, i, n))) {
      std::snprintf(buffer, sizeof buffer, "\\u{%04X}", static_cast<unsigned>(codeAt(text, i, n)));
      out += buffer;
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  return out;
}

}  // namespace corvane
