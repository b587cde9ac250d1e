// Regular expressions without RE2: the standard library's backtracking engine, given only patterns
// whose running time stays bounded. Refused: back-references, look-arounds, named groups and any
// repetition of a group that itself repeats or holds an alternative (the shapes that backtrack
// exponentially). A leading "(?i)" becomes the case-insensitive flag.
#include <regex>
#include <string>
#include <vector>

#include "platform/regex.h"

namespace corvane::platform {
namespace {

bool isQuantifier(char c) { return c == '*' || c == '+' || c == '?' || c == '{'; }

Result<std::regex> compile(std::string_view pattern) {
  auto flags = std::regex::ECMAScript;
  if (pattern.starts_with("(?i)")) {
    flags |= std::regex::icase;
    pattern.remove_prefix(4);
  }
  struct Group {
    bool repeats = false;
  };
  std::vector<Group> open;
  bool inClass = false;
  for (std::size_t k = 0; k < pattern.size(); ++k) {
    const char c = pattern[k];
    if (c == '\\') {
      if (k + 1 < pattern.size() && pattern[k + 1] >= '1' && pattern[k + 1] <= '9')
        return fail("back-references are not supported here");
      ++k;
      continue;
    }
    if (inClass) {
      if (c == ']') inClass = false;
      continue;
    }
    if (c == '[') {
      inClass = true;
    } else if (c == '(') {
      if (k + 1 < pattern.size() && pattern[k + 1] == '?' && !(k + 2 < pattern.size() && pattern[k + 2] == ':'))
        return fail("only (?:...) groups are supported here");
      open.push_back({});
      if (k + 1 < pattern.size() && pattern[k + 1] == '?') k += 2;  // "?:" is no repetition
    } else if (c == '|') {
      if (!open.empty()) open.back().repeats = true;
    } else if (c == ')') {
      if (open.empty()) return fail("missing (");
      const bool inner = open.back().repeats;
      open.pop_back();
      const bool quantified = k + 1 < pattern.size() && isQuantifier(pattern[k + 1]);
      if (quantified && inner) return fail("nested repetition could take too long here");
      if (!open.empty() && (inner || quantified)) open.back().repeats = true;
    } else if (isQuantifier(c) && !open.empty()) {
      open.back().repeats = true;
    }
  }
  try {
    return std::regex(pattern.begin(), pattern.end(), flags);
  } catch (const std::regex_error& e) {
    return fail(e.what());
  }
}

}  // namespace

Result<void> checkRegex(std::string_view pattern) {
  TRY(compile(pattern));
  return {};
}

Result<bool> regexFind(std::string_view pattern, std::string_view text) {
  std::regex re = TRY(compile(pattern));
  try {
    return std::regex_search(text.begin(), text.end(), re);
  } catch (const std::regex_error&) {
    return false;
  }
}

}  // namespace corvane::platform
