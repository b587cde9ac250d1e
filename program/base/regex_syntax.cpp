// The parser of the regular-expression engine: RE2's syntax to a syntax tree. It recurses once per
// group, so it refuses nesting deeper than the limit before the stack could matter.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <tuple>

#include "common/unicode_lower.h"
#include "program/base/regex_detail.h"
#include "program/base/text.h"

namespace corvane::regex_detail {

// Needs at < text.size(), since it reads the first byte unchecked. A malformed sequence gives
// kReplacement with length 1; a U+FFFD really written in the text is three bytes long, so
// literal() can tell the two apart by the length.
std::pair<char32_t, std::size_t> decodeAt(std::string_view text, std::size_t at) {
  auto p = reinterpret_cast<const unsigned char*>(text.data()) + at;
  if (*p < 0x80) return {*p, 1};
  auto end = reinterpret_cast<const unsigned char*>(text.data()) + text.size();
  std::size_t length = utf8Length(p, end);
  if (length == 0) return {kReplacement, 1};
  char32_t c = length == 2 ? (p[0] & 0x1F) : length == 3 ? (p[0] & 0x0F) : (p[0] & 0x07);
  for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (p[k] & 0x3F);
  return {c, length};
}

// ---- Character classes ------------------------------------------------------------------------------

void CharClass::add(char32_t lo, char32_t hi) { ranges.emplace_back(lo, hi); }

// Takes the ranges and ignores other's negated and fold flags, so a negated class must first be
// turned into plain ranges with negate().
void CharClass::addClass(const CharClass& other) {
  ranges.insert(ranges.end(), other.ranges.begin(), other.ranges.end());
}

namespace {

// Sorts the ranges and joins those that overlap or touch: a-c and d-f become a-f, because d is c +
// 1. The search in contains() and the gaps in negate() rely on this order.
void merge(std::vector<std::pair<char32_t, char32_t>>& ranges) {
  std::sort(ranges.begin(), ranges.end());
  std::vector<std::pair<char32_t, char32_t>> out;
  for (const auto& r : ranges) {
    if (!out.empty() && r.first <= out.back().second + 1) out.back().second = std::max(out.back().second, r.second);
    else out.push_back(r);
  }
  ranges = std::move(out);
}

// The lower cases of the code points in [lo, hi], as ranges.
void addLowerImages(char32_t lo, char32_t hi, std::vector<std::pair<char32_t, char32_t>>& out) {
  if (lo <= 'Z' && hi >= 'A') out.emplace_back(std::max(lo, char32_t('A')) + 32, std::min(hi, char32_t('Z')) + 32);
  for (const auto& run : unicode_detail::kLowerRuns) {
    if (run.last < lo || run.first > hi) continue;
    char32_t from = std::max(lo, run.first), to = std::min(hi, run.last);
    if (run.stride == 1) {
      out.emplace_back(static_cast<char32_t>(static_cast<std::int32_t>(from) + run.delta),
                       static_cast<char32_t>(static_cast<std::int32_t>(to) + run.delta));
      continue;
    }
    // With a larger stride, only the code points a whole number of strides from run.first have a
    // lower case in this run. Their images are not contiguous, so they go in one by one.
    for (char32_t c = from; c <= to; ++c)
      if ((c - run.first) % static_cast<char32_t>(run.stride) == 0) {
        auto l = static_cast<char32_t>(static_cast<std::int32_t>(c) + run.delta);
        out.emplace_back(l, l);
      }
  }
}

}  // namespace

// Under fold the lower cases join the ranges, because lookups lower the code point first: [A-C]
// also gets a-c, and B is then found as b. The images are gathered apart, since inserting into
// ranges while walking it would invalidate the loop.
void CharClass::normalize() {
  merge(ranges);
  if (!fold) return;
  std::vector<std::pair<char32_t, char32_t>> images;
  for (const auto& r : ranges) addLowerImages(r.first, r.second, images);
  ranges.insert(ranges.end(), images.begin(), images.end());
  merge(ranges);
}

// Inverts the ranges themselves and leaves the negated flag alone. After the merge, next is the
// first code point not yet covered: 0-9 yields 0 to '/' and ':' to kMaxRune. An empty class
// becomes the full range, and one that reaches kMaxRune gets no tail.
void CharClass::negate() {
  merge(ranges);
  std::vector<std::pair<char32_t, char32_t>> out;
  char32_t next = 0;
  for (const auto& r : ranges) {
    if (r.first > next) out.emplace_back(next, r.first - 1);
    next = r.second + 1;
  }
  if (next <= kMaxRune) out.emplace_back(next, kMaxRune);
  ranges = std::move(out);
}

// Needs sorted, disjoint ranges. The search finds the first range that starts after c, so the one
// before it is the sole candidate: for '_' in 0-9 and a-z that is 0-9, which ends too early. Fold
// and negation are left to the callers.
bool CharClass::contains(char32_t c) const {
  auto it = std::upper_bound(ranges.begin(), ranges.end(), c,
                             [](char32_t v, const std::pair<char32_t, char32_t>& r) { return v < r.first; });
  return it != ranges.begin() && std::prev(it)->second >= c;
}

bool CharClass::matchesBeyondAscii(char32_t c) const { return contains(fold ? lowerCodePoint(c) : c) != negated; }

// Works out the answers for the 128 ASCII code points in advance, fold and negation included, one
// bit each: 'a' is 97, so word 1, bit 33. Must follow normalize(), whose order contains() needs.
void CharClass::finish() {
  ascii = {};
  for (char32_t c = 0; c < 128; ++c)
    if (contains(fold ? lowerCodePoint(c) : c) != negated) ascii[c >> 6] |= std::uint64_t{1} << (c & 63);
}

namespace {

// ---- Named classes ----------------------------------------------------------------------------------

struct NamedRanges {
  std::string_view name;
  std::initializer_list<std::pair<char32_t, char32_t>> ranges;
};

// Looked up by exact name in charClass(), after a leading ^ is stripped. Here space runs from 9 to
// 13 and so includes the vertical tab, 11, which \s leaves out.
const NamedRanges kPosix[] = {
    {"alnum", {{'0', '9'}, {'A', 'Z'}, {'a', 'z'}}},
    {"alpha", {{'A', 'Z'}, {'a', 'z'}}},
    {"ascii", {{0, 0x7F}}},
    {"blank", {{'\t', '\t'}, {' ', ' '}}},
    {"cntrl", {{0, 0x1F}, {0x7F, 0x7F}}},
    {"digit", {{'0', '9'}}},
    {"graph", {{'!', '~'}}},
    {"lower", {{'a', 'z'}}},
    {"print", {{' ', '~'}}},
    {"punct", {{'!', '/'}, {':', '@'}, {'[', '`'}, {'{', '~'}}},
    {"space", {{'\t', '\r'}, {' ', ' '}}},
    {"upper", {{'A', 'Z'}}},
    {"word", {{'0', '9'}, {'A', 'Z'}, {'a', 'z'}, {'_', '_'}}},
    {"xdigit", {{'0', '9'}, {'A', 'F'}, {'a', 'f'}}},
};

// \d \s \w: ASCII only, as in RE2 (\s has no vertical tab).
const NamedRanges kPerl[] = {
    {"d", {{'0', '9'}}},
    {"s", {{'\t', '\n'}, {'\f', '\r'}, {' ', ' '}}},
    {"w", {{'0', '9'}, {'A', 'Z'}, {'a', 'z'}, {'_', '_'}}},
};

// Negation is worked into the ranges here, so that the result can go through addClass(), which
// drops flags. Without it the ranges keep the table's order and still need a merge: word lists '_'
// after a-z.
CharClass classOf(const NamedRanges& named, bool negated) {
  CharClass out;
  for (const auto& r : named.ranges) out.add(r.first, r.second);
  if (negated) out.negate();
  return out;
}

bool isWordByte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Passed by reference through one group's branches, so a (?i) lasts to the end of the group around
// it, while group() works on a copy. In a(b(?i)c)d the c folds and the d does not.
struct Flags {
  bool fold = false;        // i
  bool dotNewline = false;  // s
  bool multiLine = false;   // m
  bool ungreedy = false;    // U
};

// Whether some other code point lower-cases to r (r is then a letter with cases).
bool hasUpper(char32_t r) {
  if (r >= 'a' && r <= 'z') return true;
  if (r < 0x80) return false;
  for (const auto& run : unicode_detail::kLowerRuns) {
    auto lo = static_cast<char32_t>(static_cast<std::int32_t>(run.first) + run.delta);
    auto hi = static_cast<char32_t>(static_cast<std::int32_t>(run.last) + run.delta);
    if (r >= lo && r <= hi && (run.stride == 1 || (r - lo) % static_cast<char32_t>(run.stride) == 0)) return true;
  }
  return false;
}

// Recursive descent over one cursor, at_: run() calls alternation(), which calls concatenation(),
// which enters group(), and so alternation() again, at a parenthesis. Nodes name their children by
// index, which stays valid as tree_.nodes grows. The first error ends the parse. run() moves the
// tree out, so a parser serves once, and the pattern's text must outlive it.
class Parser {
 public:
  explicit Parser(std::string_view pattern) : pattern_(pattern) {}

  Result<Tree> run() {
    Flags flags;
    tree_.names.emplace_back();
    auto root = alternation(flags, 0);
    if (!root) return std::unexpected(root.error());
    // alternation() stops at the end or at a ')' that no open group claimed, so text left here
    // begins with ')'.
    if (at_ < pattern_.size()) return fail("unexpected ): " + std::string(pattern_));
    tree_.root = *root;
    for (auto& c : tree_.classes) c.finish();
    return std::move(tree_);
  }

 private:
  std::string_view pattern_;
  std::size_t at_ = 0;
  Tree tree_;

  bool atEnd() const { return at_ >= pattern_.size(); }
  // '\0' stands for the end, but a NUL byte in the pattern looks the same, so loops must ask
  // atEnd() as well.
  char peek(std::size_t ahead = 0) const { return at_ + ahead < pattern_.size() ? pattern_[at_ + ahead] : '\0'; }
  bool lookingAt(std::string_view s) const { return pattern_.substr(at_).starts_with(s); }
  std::string from(std::size_t start) const { return std::string(pattern_.substr(start, at_ - start)); }

  int add(Node node) {
    tree_.nodes.push_back(std::move(node));
    return static_cast<int>(tree_.nodes.size()) - 1;
  }
  int addClass(CharClass c) {
    c.normalize();
    tree_.classes.push_back(std::move(c));
    return add({.kind = Kind::Class, .index = static_cast<int>(tree_.classes.size()) - 1});
  }
  int addRune(char32_t r, const Flags& flags) {
    // Fold is kept for letters with cases alone, and the rune is then stored in lower case: under
    // (?i) both K and k become a folding k, while 7 stays a plain rune.
    const bool fold = flags.fold && (lowerCodePoint(r) != r || hasUpper(r));
    return add({.kind = Kind::Rune, .fold = fold, .rune = fold ? lowerCodePoint(r) : r});
  }

  Result<int> alternation(Flags& flags, int depth) {
    std::vector<int> branches;
    for (;;) {
      auto branch = concatenation(flags, depth);
      if (!branch) return branch;
      branches.push_back(*branch);
      if (atEnd() || peek() != '|') break;
      ++at_;
    }
    if (branches.size() == 1) return branches[0];
    return add({.kind = Kind::Alternate, .children = std::move(branches)});
  }

  // Reads items until '|', ')' or the end, none of which it consumes. A repetition operator
  // replaces the last item instead of adding one, so ab* becomes a followed by a repeated b.
  Result<int> concatenation(Flags& flags, int depth) {
    std::vector<int> items;
    std::size_t lastRepeat = std::string_view::npos;  // where the repetition operator just read began
    bool operand = false;                             // the last thing read can be repeated
    while (!atEnd() && peek() != '|' && peek() != ')') {
      const std::size_t start = at_;
      const char c = peek();
      if (c == '*' || c == '+' || c == '?' || c == '{') {
        int min = 0, max = -1;
        if (c == '{') {
          auto counts = repeatCounts();
          if (!counts) {
            // Not a repetition: a literal brace, as in RE2.
            ++at_;
            items.push_back(addRune('{', flags));
            operand = true;
            lastRepeat = std::string_view::npos;
            continue;
          }
          std::tie(min, max) = *counts;
        } else {
          ++at_;
          // A max of -1 means no upper limit: * is 0,-1, + is 1,-1 and ? is 0,1.
          min = c == '+' ? 1 : 0;
          max = c == '?' ? 1 : -1;
        }
        bool greedy = true;
        // This has to be taken before the stacking test below: a+? is one lazy operator, while a**
        // is two and fails with "**".
        if (!atEnd() && peek() == '?') {
          greedy = false;
          ++at_;
        }
        if (lastRepeat != std::string_view::npos)
          return fail("bad repetition operator: " + std::string(pattern_.substr(lastRepeat, at_ - lastRepeat)));
        if (!operand) return fail("missing argument to repetition operator: " + from(start));
        // An open {5,} passes with max -1; {2,1} and {1001} fail.
        if (c == '{' && (min > kMaxRepeat || max > kMaxRepeat || (max >= 0 && max < min)))
          return fail("bad repetition operator: " + from(start) + " (counts go up to 1000)");
        // The U flag swaps the two meanings: under it a* is lazy and a*? is greedy.
        items.back() = repeat(items.back(), min, max, greedy != flags.ungreedy);
        lastRepeat = start;
        continue;
      }
      lastRepeat = std::string_view::npos;
      if (c == '(') {
        auto group = this->group(flags, depth);
        if (!group) return std::unexpected(group.error());
        if (*group < 0) {
          operand = false;  // a flag group: nothing to repeat
          continue;
        }
        items.push_back(*group);
      } else if (c == '[') {
        auto cls = charClass(flags);
        if (!cls) return std::unexpected(cls.error());
        items.push_back(*cls);
      } else if (c == '.') {
        ++at_;
        items.push_back(add({.kind = flags.dotNewline ? Kind::AnyChar : Kind::AnyNotNewline}));
      } else if (c == '^' || c == '$') {
        ++at_;
        const Assertion a = c == '^' ? (flags.multiLine ? Assertion::BeginLine : Assertion::BeginText)
                                     : (flags.multiLine ? Assertion::EndLine : Assertion::EndText);
        items.push_back(add({.kind = Kind::Assert, .assertion = a}));
      } else if (c == '\\') {
        auto escaped = escape(flags, items);
        if (!escaped) return std::unexpected(escaped.error());
      } else {
        auto rune = literal();
        if (!rune) return std::unexpected(rune.error());
        items.push_back(addRune(*rune, flags));
      }
      operand = true;
    }
    // Gives an empty pattern, group or branch a node, so the caller has an index to store.
    if (items.empty()) return add({.kind = Kind::Empty});
    if (items.size() == 1) return items[0];
    return add({.kind = Kind::Concat, .children = std::move(items)});
  }

  // A repetition of node; the simple operators stacked through a group collapse as RE2 collapses them
  // ("(?:a+)?" is "a*").
  int repeat(int node, int min, int max, bool greedy) {
    auto simple = [](int lo, int hi) { return (lo == 0 && hi == -1) || (lo == 1 && hi == -1) || (lo == 0 && hi == 1); };
    // This reference points into tree_.nodes, which add() may reallocate, so it must not be used
    // after the add() below.
    Node& inner = tree_.nodes[node];
    // A capturing group puts a Capture node in between, so (a+)? is not collapsed; nor are counts
    // such as {2}, or operators of different greediness. Equal operators keep their counts, and
    // two different ones together allow any number, which is *.
    if (simple(min, max) && inner.kind == Kind::Repeat && simple(inner.min, inner.max) && inner.greedy == greedy) {
      if (inner.min != min || inner.max != max) inner.min = 0, inner.max = -1;
      return node;
    }
    return add({.kind = Kind::Repeat, .greedy = greedy, .min = min, .max = max, .children = {node}});
  }

  // {n}, {n,} or {n,m} at the brace: the counts (consumed); nothing when the brace starts no repetition.
  std::optional<std::pair<int, int>> repeatCounts() {
    // Looks ahead with k and moves at_ on success alone, so after a failure the caller still
    // stands at the brace. {,5} fails, as the first number is required.
    std::size_t k = at_ + 1;
    auto number = [&](int& out) {
      std::size_t begin = k;
      long long value = 0;
      while (k < pattern_.size() && pattern_[k] >= '0' && pattern_[k] <= '9') {
        // The cap stops a long run of digits from overflowing, yet stays far above the limit, so
        // concatenation() still refuses the count.
        value = std::min(value * 10 + (pattern_[k] - '0'), 100000LL);
        ++k;
      }
      out = static_cast<int>(value);
      return k > begin;
    };
    int min = 0, max = 0;
    if (!number(min)) return std::nullopt;
    if (k < pattern_.size() && pattern_[k] == ',') {
      ++k;
      if (k < pattern_.size() && pattern_[k] == '}') max = -1;
      else if (!number(max)) return std::nullopt;
    } else {
      max = min;
    }
    if (k >= pattern_.size() || pattern_[k] != '}') return std::nullopt;
    at_ = k + 1;
    return std::pair{min, max};
  }

  // A group at "(": its node, or -1 for a flag group such as "(?i)", which changes flags in place.
  Result<int> group(Flags& flags, int depth) {
    const std::size_t start = at_;
    ++at_;
    if (depth + 1 > kMaxNesting) return fail("nesting too deep: more than 100 groups inside one another");
    int number = -1;
    Flags inner = flags;
    if (!atEnd() && peek() == '?') {
      // Has to precede the name test, because ?<= and ?<! also begin with ?<.
      if (lookingAt("?=") || lookingAt("?!") || lookingAt("?<=") || lookingAt("?<!"))
        return fail("look-around is not supported: " + std::string(pattern_.substr(start, lookingAt("?<") ? 4 : 3)));
      if (lookingAt("?P=") || lookingAt("?P>"))
        return fail("back-references are not supported: " + std::string(pattern_.substr(start, 4)));
      if (lookingAt("?P<") || lookingAt("?<")) {
        at_ += peek(1) == 'P' ? 3 : 2;
        std::size_t nameStart = at_;
        while (!atEnd() && isWordByte(peek())) ++at_;
        std::string name(pattern_.substr(nameStart, at_ - nameStart));
        if (name.empty() || atEnd() || peek() != '>') return fail("invalid named capture group: " + from(start));
        ++at_;
        if (std::find(tree_.names.begin(), tree_.names.end(), name) != tree_.names.end())
          return fail("duplicate capture group name: " + name);
        number = ++tree_.groups;
        tree_.names.push_back(std::move(name));
      } else {
        ++at_;
        // any tells whether a letter came since the start or since the '-'. In (?i-s:x), i is set,
        // '-' resets any, s is cleared, and ':' leaves the loop with the changes in inner.
        bool negative = false, any = false;
        for (;;) {
          if (atEnd()) return fail("missing closing ): " + from(start));
          char c = peek();
          ++at_;
          if (c == '-') {
            if (negative) return fail("invalid or unsupported Perl syntax: " + from(start));
            negative = true;
            any = false;
            continue;
          }
          if (c == ':' || c == ')') {
            // "(?:" needs no flags; "(?)", "(?-)" and "(?i-:" are wrong.
            if (!any && (negative || c == ')')) return fail("invalid or unsupported Perl syntax: " + from(start));
            if (c == ')') {
              // Writing back to the caller's flags makes the change hold for the rest of the
              // enclosing group, later branches included.
              flags = inner;
              return -1;
            }
            break;
          }
          bool* flag = c == 'i'   ? &inner.fold
                       : c == 's' ? &inner.dotNewline
                       : c == 'm' ? &inner.multiLine
                       : c == 'U' ? &inner.ungreedy
                                  : nullptr;
          if (!flag) return fail("invalid or unsupported Perl syntax: " + from(start));
          *flag = !negative;
          any = true;
        }
      }
    } else {
      number = ++tree_.groups;
      tree_.names.emplace_back();
    }
    auto body = alternation(inner, depth + 1);
    if (!body) return body;
    if (atEnd() || peek() != ')') return fail("missing closing ): " + std::string(pattern_.substr(start)));
    ++at_;
    // A group without a number adds no node of its own, which is how repeat() can see an inner
    // repetition directly.
    if (number < 0) return *body;
    return add({.kind = Kind::Capture, .index = number, .children = {*body}});
  }

  Result<char32_t> literal() {
    auto [rune, length] = decodeAt(pattern_, at_);
    if (rune == kReplacement && length == 1 && static_cast<unsigned char>(peek()) >= 0x80)
      return fail("invalid UTF-8 in the pattern");
    at_ += length;
    return rune;
  }

  // An escape outside a class, appended to items.
  Result<void> escape(const Flags& flags, std::vector<int>& items) {
    const std::size_t start = at_;
    if (at_ + 1 >= pattern_.size()) return fail("trailing \\");
    const char c = peek(1);
    auto assertion = [&](Assertion a) {
      at_ += 2;
      items.push_back(add({.kind = Kind::Assert, .assertion = a}));
      return Result<void>{};
    };
    switch (c) {
      case 'A': return assertion(Assertion::BeginText);
      case 'z': return assertion(Assertion::EndText);
      case 'b': return assertion(Assertion::WordBoundary);
      case 'B': return assertion(Assertion::NotWordBoundary);
      case 'Q': {
        at_ += 2;
        // Without a \E the quoted text runs to the end of the pattern. literal() reads it, so
        // operators lose their meaning, but fold still applies.
        std::size_t end = pattern_.find("\\E", at_);
        std::size_t stop = end == std::string_view::npos ? pattern_.size() : end;
        std::vector<int> runes;
        while (at_ < stop) {
          auto rune = literal();
          if (!rune) return std::unexpected(rune.error());
          runes.push_back(addRune(*rune, flags));
        }
        at_ = end == std::string_view::npos ? stop : end + 2;
        if (runes.size() == 1) items.push_back(runes[0]);
        else if (!runes.empty()) items.push_back(add({.kind = Kind::Concat, .children = std::move(runes)}));
        return {};
      }
      default: break;
    }
    if (auto perl = perlClass(flags)) {
      items.push_back(addClass(std::move(*perl)));
      return {};
    }
    if (c == 'p' || c == 'P')
      return fail("Unicode classes are not supported: " + std::string(pattern_.substr(start, 3)));
    auto rune = runeEscape();
    if (!rune) return std::unexpected(rune.error());
    items.push_back(addRune(*rune, flags));
    return {};
  }

  // \d \D \s \S \w \W at the backslash, as a class (consumed); nothing otherwise.
  std::optional<CharClass> perlClass(const Flags& flags) {
    const char c = peek(1);
    for (const auto& named : kPerl) {
      if (c != named.name[0] && c != named.name[0] - 32) continue;
      at_ += 2;
      CharClass out = classOf(named, false);
      // The flag, not the ranges, carries the negation, so that folding works on the positive set;
      // inside brackets charClass() turns it into ranges.
      out.negated = c == named.name[0] - 32;
      out.fold = flags.fold;
      return out;
    }
    return std::nullopt;
  }

  // A backslash escape that stands for one code point (consumed).
  Result<char32_t> runeEscape() {
    const std::size_t start = at_;
    at_ += 1;
    if (atEnd()) return fail("trailing \\");
    const char c = peek();
    ++at_;
    auto bad = [&] { return fail("invalid escape sequence: " + from(start)); };
    switch (c) {
      case 'a': return 7;
      case 'f': return 12;
      case 't': return 9;
      case 'n': return 10;
      case 'r': return 13;
      case 'v': return 11;
      case 'x': {
        if (!atEnd() && peek() == '{') {
          ++at_;
          char32_t value = 0;
          int digits = 0;
          while (!atEnd() && hexValue(peek()) >= 0) {
            value = value * 16 + static_cast<char32_t>(hexValue(peek()));
            ++at_;
            // Testing after each digit keeps value small enough that the next multiplication
            // cannot overflow. Leading zeros count towards the eight digits.
            if (++digits > 8 || value > kMaxRune) return bad();
          }
          if (digits == 0 || atEnd() || peek() != '}') return bad();
          ++at_;
          return value;
        }
        if (at_ + 1 >= pattern_.size() || hexValue(peek(0)) < 0 || hexValue(peek(1)) < 0) return bad();
        auto value = static_cast<char32_t>(hexValue(peek(0)) * 16 + hexValue(peek(1)));
        at_ += 2;
        return value;
      }
      default: break;
    }
    // \1 to \9 alone would be back-references; \0 and two or three octal digits are a code point.
    const bool octalFollows = !atEnd() && peek() >= '0' && peek() <= '7';
    // \12 is octal 10, but \1 alone, \18 and \8 count as back-references.
    if (c >= '1' && c <= '9' && !(c <= '7' && octalFollows))
      return fail("back-references are not supported: " + from(start));
    if (c >= '0' && c <= '7') {
      auto value = static_cast<char32_t>(c - '0');
      // Takes at most two more digits: for \101 value goes 1, 8, 65.
      for (int k = 0; k < 2 && !atEnd() && peek() >= '0' && peek() <= '7'; ++k, ++at_)
        value = value * 8 + static_cast<char32_t>(peek() - '0');
      return value;
    }
    // Escaped ASCII punctuation stands for itself; letters with no meaning, '_' and bytes of 0x80
    // or more are refused.
    if (static_cast<unsigned char>(c) < 0x80 && !isWordByte(c)) return static_cast<char32_t>(c);
    return bad();
  }

  Result<int> charClass(const Flags& flags) {
    const std::size_t start = at_;
    ++at_;
    CharClass out;
    out.fold = flags.fold;
    if (!atEnd() && peek() == '^') {
      out.negated = true;
      ++at_;
    }
    // A ']' straight after [ or [^ is a member, not the end: []a] holds ']' and a.
    bool first = true;
    for (;;) {
      if (atEnd()) return fail("missing closing ]: " + std::string(pattern_.substr(start)));
      const char c = peek();
      if (c == ']' && !first) break;
      first = false;
      if (c == '[' && peek(1) == ':') {
        std::size_t close = pattern_.find(":]", at_ + 2);
        if (close != std::string_view::npos) {
          std::string_view name = pattern_.substr(at_ + 2, close - at_ - 2);
          const bool negated = name.starts_with('^');
          if (negated) name.remove_prefix(1);
          auto it =
              std::find_if(std::begin(kPosix), std::end(kPosix), [&](const NamedRanges& n) { return n.name == name; });
          if (it == std::end(kPosix))
            return fail("invalid character class range: " + std::string(pattern_.substr(at_, close + 2 - at_)));
          out.addClass(classOf(*it, negated));
          at_ = close + 2;
          continue;
        }
      }
      if (c == '\\') {
        if (auto perl = perlClass(flags)) {
          // The whole class has a single negated flag, so \D must become ranges before it joins:
          // [\D5] is the non-digits plus 5.
          if (perl->negated) perl->negate();
          out.addClass(*perl);
          continue;
        }
        if (peek(1) == 'p' || peek(1) == 'P')
          return fail("Unicode classes are not supported: " + std::string(pattern_.substr(at_, 3)));
      }
      const std::size_t rangeStart = at_;
      auto lo = classRune();
      if (!lo) return std::unexpected(lo.error());
      char32_t hi = *lo;
      // A '-' right before ']' is a member, so [a-] holds a and '-'. The upper end comes from
      // classRune() too, so [a-\d] is an error.
      if (at_ + 1 < pattern_.size() && peek() == '-' && peek(1) != ']') {
        ++at_;
        auto upper = classRune();
        if (!upper) return std::unexpected(upper.error());
        hi = *upper;
        if (hi < *lo) return fail("invalid character class range: " + from(rangeStart));
      }
      out.add(*lo, hi);
    }
    ++at_;
    return addClass(std::move(out));
  }

  // Assertions have no meaning in brackets, so \b ends in runeEscape() as an invalid escape. The
  // callers make sure a character is left, as literal() reads without checking.
  Result<char32_t> classRune() {
    if (peek() == '\\') return runeEscape();
    return literal();
  }
};

}  // namespace

Result<Tree> parse(std::string_view pattern) { return Parser(pattern).run(); }

}  // namespace corvane::regex_detail
