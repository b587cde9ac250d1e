/*
 * Finds weapon names in free text without a regular expression engine. Names and searched text
 * pass through the same folding into char32_t, so they compare one code point at a time. The
 * constructor filters the names and indexes them by first character, and find tries just the names
 * that can begin at each word start. One shared instance is built from the weapon table on first
 * use.
 */
#include "program/actions/belongings/weaponnames.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <utility>

#include "common/unicode_lower.h"
#include "program/base/text.h"
#include "program/gamedata/runtimedata.h"

namespace corvane::actions {
namespace {

struct Span {
  char32_t first, last;
};
constexpr Span kLettersAndDigits[] = {
#include "program/actions/belongings/letter_ranges.inc"
};

// Lower cases that fold onto another letter with the same upper case (RE2's case orbits), so that the
// name matches as (?i) does.
char32_t foldOrbit(char32_t c) {
  switch (c) {
    case 0x017F: return U's';
    case 0x03C2: return 0x03C3;  // final sigma
    case 0x03D0: return 0x03B2;
    case 0x03D1: return 0x03B8;
    case 0x03D5: return 0x03C6;
    case 0x03D6: return 0x03C0;
    case 0x03F0: return 0x03BA;
    case 0x03F1: return 0x03C1;
    case 0x03F5: return 0x03B5;
    case 0x1E9B: return 0x1E61;
    default: return c;
  }
}

}  // namespace

bool isLetterOrDigit(char32_t c) {
  // Setting bit 0x20 turns an ASCII capital into its small letter: 'A' 0x41 becomes 0x61.
  if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
  // Needs the ranges sorted and not overlapping: upper_bound gives the first range that starts
  // after c, so the range before it is the sole candidate.
  auto it = std::upper_bound(std::begin(kLettersAndDigits), std::end(kLettersAndDigits), c,
                             [](char32_t v, const Span& s) { return v < s.first; });
  return it != std::begin(kLettersAndDigits) && c <= std::prev(it)->last;
}

std::u32string foldedCodePoints(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    char32_t c;
    if (*p < 0x80) {
      c = *p >= 'A' && *p <= 'Z' ? *p + 32 : *p;
      ++p;
    } else if (std::size_t n = utf8Length(p, end)) {
      // Joins the payload bits of the sequence: C3 A9 gives 0x03 << 6 | 0x29 = 0xE9.
      c = n == 2   ? (p[0] & 0x1F) << 6 | (p[1] & 0x3F)
          : n == 3 ? (p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F)
                   : (p[0] & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 | (p[3] & 0x3F);
      c = foldOrbit(lowerCodePoint(c));
      p += n;
    } else {
      c = 0xFFFD;
      // Skips a single byte, so decoding picks up again at the next valid sequence.
      ++p;
    }
    out.push_back(c);
  }
  return out;
}

WeaponNames::WeaponNames(const std::vector<std::string>& names) {
  std::set<std::u32string> seen;
  for (const auto& name : names) {
    std::u32string folded = foldedCodePoints(trimSpace(name));
    // The size counts code points, not bytes, so an accented letter counts once.
    if (folded.size() <= 3 || folded == U"unarmed" || folded == U"desarmado") continue;
    if (!seen.insert(folded).second) continue;
    // Must come before the push_back below: names_.size() is the index the name is about to get.
    byFirst_[folded.front()].push_back(names_.size());
    names_.push_back(std::move(folded));
  }
}

bool WeaponNames::find(std::string_view text) const {
  if (names_.empty()) return false;
  const std::u32string t = foldedCodePoints(text);
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (i > 0 && isLetterOrDigit(t[i - 1])) continue;
    auto it = byFirst_.find(t[i]);
    if (it == byFirst_.end()) continue;
    for (std::size_t n : it->second) {
      const std::u32string& name = names_[n];
      if (t.size() - i < name.size() || t.compare(i, name.size(), name) != 0) continue;
      const std::size_t end = i + name.size();
      // When a letter or digit follows, the loop goes on, as another name with the same first
      // character may still fit here.
      if (end == t.size() || !isLetterOrDigit(t[end])) return true;
    }
  }
  return false;
}

const WeaponNames* gameWeaponNameRe() {
  // A function-local static is initialised once even when several tasks arrive together. Later
  // changes to the table are not picked up.
  static const WeaponNames built = [] {
    std::vector<std::string> names;
    for (const auto& [hash, name] : weaponNames()) names.push_back(name);
    // The table is a hash map: sorted, so that the kept spelling of a repeated name never varies.
    std::sort(names.begin(), names.end());
    return WeaponNames(names);
  }();
  return built.empty() ? nullptr : &built;
}

}  // namespace corvane::actions
