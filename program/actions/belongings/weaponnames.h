#pragma once
// The game's weapon names found in text: a name of more than 3 characters standing between
// non-letters and non-digits of any script, in any case. Built once from a list of names; immutable
// after, so any task may search with it.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvane::actions {

class WeaponNames {
 public:
  // The names trimmed and lower-cased, 3 characters or fewer, "unarmed" and "desarmado" left out,
  // each once.
  explicit WeaponNames(const std::vector<std::string>& names);
  // Whether none was kept (then nothing ever matches).
  bool empty() const { return names_.empty(); }
  std::size_t size() const { return names_.size(); }
  // Whether one of the names stands in the text.
  bool find(std::string_view text) const;

 private:
  std::vector<std::u32string> names_;
  std::unordered_map<char32_t, std::vector<std::size_t>> byFirst_;  // first folded character -> names
};

// Whether the code point is a letter or a digit of any script.
bool isLetterOrDigit(char32_t c);
// The code points of UTF-8 text, each folded to its lower case (a byte that is not UTF-8 is U+FFFD).
std::u32string foldedCodePoints(std::string_view text);

// The pattern of the runtime data's weapon table, built on first use; null when the table has no name
// that counts.
const WeaponNames* gameWeaponNameRe();

}  // namespace corvane::actions
