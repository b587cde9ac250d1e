#pragma once
// Regular expressions in RE2's syntax, matched without backtracking: the pattern becomes a program that
// a Pike machine runs over the text one code point at a time, all alternatives at once, so a search
// takes time linear in the text and memory bounded by the pattern, whatever either holds. Nothing
// recurses while matching. Semantics as RE2's: leftmost-first, the same captures, UTF-8 code points as
// the units (a byte that is not UTF-8 counts as one unit, U+FFFD), \d \s \w \b ASCII, (?i) folding
// simple case over Unicode.
//
// Compiling refuses what cannot be bounded (groups nested over 100 deep, repetition counts over 1000,
// also multiplied through nesting, a program over 20,000 instructions) and what the syntax lacks
// (look-around, back-references, \p classes), each with a sentence saying so.
//
// A compiled Regex is immutable: any thread may search with it; copies share the program.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace corvane {

namespace regex_detail {
struct Program;
}

// One match: the byte offsets of the whole match (group 0) and of each group in the searched text,
// which the match refers to and must outlive it.
class RegexMatch {
 public:
  static constexpr std::size_t npos = std::string_view::npos;

  // Group 0 and the pattern's groups.
  std::size_t size() const { return spans_.size() / 2; }
  // Whether the group took part in the match.
  bool matched(std::size_t group = 0) const { return group < size() && spans_[2 * group] != npos; }
  // Where the group begins (npos when it took no part).
  std::size_t position(std::size_t group = 0) const { return matched(group) ? spans_[2 * group] : npos; }
  std::size_t end(std::size_t group = 0) const { return matched(group) ? spans_[2 * group + 1] : npos; }
  std::size_t length(std::size_t group = 0) const { return matched(group) ? end(group) - position(group) : 0; }
  // The group's text; empty when it took no part.
  std::string_view view(std::size_t group = 0) const {
    return matched(group) ? text_.substr(position(group), length(group)) : std::string_view{};
  }
  std::string str(std::size_t group = 0) const { return std::string(view(group)); }
  std::string_view operator[](std::size_t group) const { return view(group); }

 private:
  friend class Regex;
  std::string_view text_;
  std::vector<std::size_t> spans_;
};

class Regex {
 public:
  enum class Anchor { None, Start, Both };  // where a match must begin and end

  // The compiled pattern, or why it cannot be compiled.
  static Result<Regex> compile(std::string_view pattern);
  // A pattern of the program's own: one that does not compile is a fault of the program, which stops
  // with the message (its tests meet every built-in pattern).
  explicit Regex(std::string_view builtinPattern);

  // Whether it matches somewhere in text (the cheapest question: no groups are tracked).
  bool find(std::string_view text) const;
  // The leftmost-first match that begins at or after from (a byte offset); anchors and \b see the
  // whole text, so "^" matches at from only when from is 0.
  std::optional<RegexMatch> search(std::string_view text, std::size_t from = 0, Anchor anchor = Anchor::None) const;
  // The match of the whole text.
  std::optional<RegexMatch> fullMatch(std::string_view text) const { return search(text, 0, Anchor::Both); }
  // The match that begins at the start of text.
  std::optional<RegexMatch> prefixMatch(std::string_view text) const { return search(text, 0, Anchor::Start); }

  // The match after previous (a match in the same text), as RE2 walks them: no empty match right where
  // the last one ended (the search goes on one unit later). Walking every match costs a search each:
  // linear for each, but a pattern whose matches end long after they begin can make the walk longer.
  std::optional<RegexMatch> next(std::string_view text, const RegexMatch& previous) const;
  // Every match in turn, as next walks them.
  void forEachMatch(std::string_view text, const std::function<void(const RegexMatch&)>& each) const;
  std::vector<RegexMatch> matches(std::string_view text) const;

  // Every match replaced by rewrite, in which $0 to $99 and ${n} stand for a group's text, ${name} for
  // a named group's, and $$ for "$"; a group that took no part gives "".
  std::string replaceAll(std::string_view text, std::string_view rewrite) const;
  // Every match replaced by what the function makes of it.
  std::string replaceAll(std::string_view text, const std::function<std::string(const RegexMatch&)>& with) const;

  // The number of capturing groups, and the number of a named one (-1 when there is none).
  int groups() const;
  int groupNumber(std::string_view name) const;

 private:
  explicit Regex(std::shared_ptr<const regex_detail::Program> program) : program_(std::move(program)) {}
  std::shared_ptr<const regex_detail::Program> program_;
};

}  // namespace corvane
