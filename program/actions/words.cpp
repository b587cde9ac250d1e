/*
 * Finds listed phrases in a text at word boundaries, as a regular expression's \b would, and
 * splits text at white space. Both work on bytes and keep no state.
 */
#include "program/actions/words.h"

#include <cctype>

namespace corvane::actions {
namespace {

bool wordChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// Whether a \b stands between text[at - 1] and text[at].
bool boundary(std::string_view text, std::size_t at) {
  const bool before = at > 0 && wordChar(text[at - 1]);
  const bool after = at < text.size() && wordChar(text[at]);
  return before != after;
}

}  // namespace

// Letter case must match, so callers lower-case the text first. A prefix phrase needs a boundary
// only at its start: "microchip" then also finds "microchips".
bool hasWordPhrase(std::string_view text, std::span<const WordPhrase> phrases) {
  for (const WordPhrase& phrase : phrases) {
    if (phrase.text.empty()) continue;
    // Goes on after a failed hit: in "15g 5g" the first "5g" follows a digit, the second matches.
    for (std::size_t at = text.find(phrase.text); at != std::string_view::npos; at = text.find(phrase.text, at + 1)) {
      const std::size_t end = at + phrase.text.size();
      if (boundary(text, at) && (phrase.prefix || boundary(text, end))) return true;
    }
  }
  return false;
}

// The views point into text, which must outlive them.
std::vector<std::string_view> spaceWords(std::string_view text) {
  std::vector<std::string_view> out;
  auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  for (std::size_t i = 0; i < text.size();) {
    while (i < text.size() && blank(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !blank(text[i])) ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

}  // namespace corvane::actions
