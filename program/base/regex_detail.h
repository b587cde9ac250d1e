#pragma once
// The inside of the regular-expression engine (program/base/regex.h): the syntax tree the parser makes,
// the program the compiler makes of it and the character classes both share. Only the engine's own
// files include this.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"

namespace corvane::regex_detail {

// The unit a pattern matches: one code point of UTF-8; a byte that is not part of a well-formed
// sequence counts as one unit, U+FFFD.
inline constexpr char32_t kReplacement = 0xFFFD;
inline constexpr char32_t kMaxRune = 0x10FFFF;

// Reads the unit at text[at] (at < text.size()): its code point and its length in bytes.
std::pair<char32_t, std::size_t> decodeAt(std::string_view text, std::size_t at);

// A set of code points as sorted, disjoint, non-adjacent ranges. With fold the ranges are closed under
// simple lower case, and a unit is tested by its lower case, so that any case of a letter in the set
// matches; negated is applied after that test.
struct CharClass {
  std::vector<std::pair<char32_t, char32_t>> ranges;
  bool negated = false;
  bool fold = false;
  std::array<std::uint64_t, 2> ascii{};  // the answer for the first 128 code points, precomputed

  void add(char32_t lo, char32_t hi);
  void addClass(const CharClass& other);  // other must not be negated
  void normalize();                       // sorts and merges; adds the lower cases under fold
  void negate();                          // complements the ranges themselves
  bool contains(char32_t c) const;        // the ranges alone, before fold and negation
  bool matches(char32_t c) const {
    if (c < 128) return (ascii[c >> 6] >> (c & 63)) & 1;
    return matchesBeyondAscii(c);
  }
  bool matchesBeyondAscii(char32_t c) const;
  void finish();  // fills ascii; call once the class is complete
};

enum class Assertion : std::uint8_t { BeginText, EndText, BeginLine, EndLine, WordBoundary, NotWordBoundary };

// The syntax tree. Nodes live in one vector and name their children by index.
enum class Kind : std::uint8_t {
  Empty,
  Rune,
  Class,
  AnyChar,
  AnyNotNewline,
  Assert,
  Capture,
  Concat,
  Alternate,
  Repeat
};

struct Node {
  Kind kind = Kind::Empty;
  bool fold = false;      // Rune: match any case
  bool greedy = true;     // Repeat
  Assertion assertion{};  // Assert
  char32_t rune = 0;      // Rune (lower-cased under fold)
  int index = 0;          // Class: class number; Capture: group number
  int min = 0, max = 0;   // Repeat: max -1 for no upper bound
  std::vector<int> children{};
};

struct Tree {
  std::vector<Node> nodes;
  std::vector<CharClass> classes;
  int root = 0;
  int groups = 0;                  // capturing groups, not counting the whole match
  std::vector<std::string> names;  // per group number (index 0 unused), "" when unnamed
};

// The limits of what compiles: a pattern beyond them is refused, never run slowly.
inline constexpr int kMaxNesting = 100;            // groups and repetitions inside one another
inline constexpr int kMaxRepeat = 1000;            // a count in {n,m}, also multiplied through nesting
inline constexpr std::size_t kMaxProgram = 20000;  // instructions
inline constexpr std::size_t kMaxSlots = 1 << 20;  // instructions times capture slots (memory of a search)

Result<Tree> parse(std::string_view pattern);

// The compiled program. Every instruction but Split and Jump goes on to the next one.
enum class Op : std::uint8_t { Rune, Class, Any, AnyNotNewline, Split, Jump, Save, Assert, Match };

struct Inst {
  Op op = Op::Match;
  bool fold = false;      // Rune
  Assertion assertion{};  // Assert
  std::uint32_t x = 0;    // Rune: code point; Class: class; Split: preferred branch; Jump: target; Save: slot
  std::uint32_t y = 0;    // Split: the other branch
};

struct Program {
  std::vector<Inst> insts;
  std::vector<CharClass> classes;
  int groups = 0;
  std::vector<std::string> names;
  bool anchoredStart = false;          // every match begins at the start of the text
  bool firstBytesUseful = false;       // a match can only begin at a byte of firstBytes
  std::array<bool, 256> firstBytes{};  // first bytes a match may begin with
};

Result<Program> compile(const Tree& tree);

}  // namespace corvane::regex_detail
