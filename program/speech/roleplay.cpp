#include "program/speech/roleplay.h"

#include "program/base/regex.h"
#include "program/base/text.h"

namespace corvane::speech {
namespace {

// The length of the white-space character at text[i], 0 when there is none there: ASCII white space,
// the next line and no-break spaces and the Unicode space separators.
std::size_t spaceAt(std::string_view text, std::size_t i) {
  auto c = static_cast<unsigned char>(text[i]);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  if (c < 0x80) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = utf8Length(p + i, p + text.size());
  if (n == 2 && c == 0xC2 && (p[i + 1] == 0x85 || p[i + 1] == 0xA0)) return 2;
  if (n != 3) return 0;
  unsigned code = ((c & 0x0Fu) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu);
  bool space = code == 0x1680 || (code >= 0x2000 && code <= 0x200A) || code == 0x2028 || code == 0x2029 ||
               code == 0x202F || code == 0x205F || code == 0x3000;
  return space ? 3 : 0;
}

}  // namespace

std::string foldSpace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool gap = false;
  for (std::size_t i = 0; i < text.size();) {
    if (std::size_t n = spaceAt(text, i)) {
      gap = true;
      i += n;
      continue;
    }
    if (gap && !out.empty()) out += ' ';
    gap = false;
    out += text[i++];
  }
  return out;
}

std::string normalizeRP(std::string_view text) {
  if (text.find('*') == std::string_view::npos) return std::string(text);
  static const Regex emptyPair("\\*\\s*\\*");
  static const Regex paddedPair("\\*\\s*([^*]*?)\\s*\\*");
  std::string s;
  s.reserve(text.size());
  for (char c : text)
    if (c != '*' || s.empty() || s.back() != '*') s += c;
  s = emptyPair.replaceAll(s, " ");
  std::size_t stars = 0;
  for (char c : s) stars += c == '*';
  if (stars % 2 == 1) s.erase(s.rfind('*'), 1);
  s = paddedPair.replaceAll(s, "*$1*");
  return foldSpace(s);
}

}  // namespace corvane::speech
