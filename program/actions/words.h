#pragma once
// Plain scans for fixed word lists: a phrase found as whole words, as a regular expression's \b marks
// them (a boundary between an ASCII letter, digit or "_" and anything else). The texts searched are
// lower-cased first; the phrases are given in lower case. Pure functions, any task.
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace corvane::actions {

// A phrase of the list, with whether it may run on into a longer word ("conspirac" finds
// "conspiracies"); otherwise the phrase must end at a word boundary too.
struct WordPhrase {
  std::string_view text{};
  bool prefix = false;
};

// Whether any phrase of the list stands in text as whole words.
bool hasWordPhrase(std::string_view text, std::span<const WordPhrase> phrases);

// The words of a text split on white space (views into text).
std::vector<std::string_view> spaceWords(std::string_view text);

}  // namespace corvane::actions
