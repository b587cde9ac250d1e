/*
 * Tidies and removes text between stars, using one pattern for a roleplay run and one notion of
 * white space throughout. normalizeRP puts the stars in order first; spokenPart and capRoleplay
 * build on its result, while roleplayOnly judges the text as it is given. foldSpace finishes the
 * work, closing the gaps that removed runs leave. The functions keep no state beyond patterns that
 * are built once on first use.
 */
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
  // Joins the payload bits of a three-byte character: E2 80 89 gives 0x2009, a thin space.
  unsigned code = ((c & 0x0Fu) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu);
  bool space = code == 0x1680 || (code >= 0x2000 && code <= 0x200A) || code == 0x2028 || code == 0x2029 ||
               code == 0x202F || code == 0x205F || code == 0x3000;
  return space ? 3 : 0;
}

const Regex& roleplayRun() {
  static const Regex run("\\*[^*]{1,240}\\*");
  return run;
}

bool hasStar(std::string_view text) { return text.find('*') != std::string_view::npos; }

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
    // The blank is written only when a further character follows, so white space at both ends
    // vanishes: "  a \t b " becomes "a b".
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
  // Runs shrink first, so "**hi**" becomes "*hi*" and the count below sees pairs.
  for (char c : text)
    if (c != '*' || s.empty() || s.back() != '*') s += c;
  s = emptyPair.replaceAll(s, " ");
  std::size_t stars = 0;
  for (char c : s) stars += c == '*';
  // Must come before the padding step, which pairs stars from the left: "*nods* hi*" loses its
  // last star and keeps the real pair.
  if (stars % 2 == 1) s.erase(s.rfind('*'), 1);
  s = paddedPair.replaceAll(s, "*$1*");
  return foldSpace(s);
}

std::string spokenPart(std::string_view text) {
  // A blank replaces the run so its neighbours do not join: "Hi*waves*there" gives "Hi there".
  std::string s = roleplayRun().replaceAll(normalizeRP(text), " ");
  // Stars are left when a run is over 240 characters; its words are then spoken.
  std::erase(s, '*');
  return foldSpace(s);
}

bool roleplayOnly(std::string_view text) {
  if (!hasStar(text)) return false;
  std::string rest = roleplayRun().replaceAll(text, "");
  std::string_view left = rest;
  auto mark = [](char c) { return c == ' ' || c == '.' || c == ',' || c == '!' || c == '?' || c == '-'; };
  while (!left.empty() && mark(left.front())) left.remove_prefix(1);
  while (!left.empty() && mark(left.back())) left.remove_suffix(1);
  return foldSpace(left).empty();
}

std::string capRoleplay(std::string_view text, const npcs::NPC& npc) {
  std::string line = normalizeRP(text);
  // A line of roleplay alone is kept, as removing it would leave nothing.
  if (!hasStar(line) || roleplayOnly(line)) return line;
  int starred = 0;
  // Goes back from the newest entry, skipping other speakers. The speaker's first line without a
  // star settles it, and so does a history with fewer than two own lines: the roleplay stays.
  for (auto it = npc.History.rbegin(); it != npc.History.rend() && starred < 2; ++it) {
    if (it->Speaker != npc.Name) continue;
    if (!hasStar(it->Text)) return line;
    ++starred;
  }
  if (starred < 2) return line;
  return foldSpace(roleplayRun().replaceAll(line, " "));
}

}  // namespace corvane::speech
