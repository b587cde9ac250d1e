// The regular-expression engine against RE2 as the oracle (matches, capture positions, whole-text
// matches and replacing), on a table of patterns and on patterns made at random from a fixed seed;
// then what it refuses, and that long subjects need neither time nor stack beyond the linear.
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <random>
#include <string>
#include <vector>

#include "program/base/regex.h"
#include "program/base/text.h"
#include "tests/support/small_stack.h"

namespace corvane {
namespace {

// The spans of a match as offsets, -1 for a group that took no part; empty for no match.
using Spans = std::vector<long>;

// Lists start and end for the whole match first, then for each group: "(a)|b" on "b" gives 0, 1,
// -1, -1. A match has at least two entries, so the empty list can only mean no match.
Spans ours(const Regex& re, std::string_view text, Regex::Anchor anchor) {
  auto m = re.search(text, 0, anchor);
  if (!m) return {};
  Spans out;
  for (std::size_t g = 0; g < m->size(); ++g) {
    out.push_back(m->matched(g) ? static_cast<long>(m->position(g)) : -1);
    out.push_back(m->matched(g) ? static_cast<long>(m->end(g)) : -1);
  }
  return out;
}

Spans theirs(const RE2& re, std::string_view text, RE2::Anchor anchor) {
  // RE2 does not count the whole match among the capturing groups, hence the one more.
  const int n = re.NumberOfCapturingGroups() + 1;
  std::vector<re2::StringPiece> groups(static_cast<std::size_t>(n));
  re2::StringPiece subject(text.data(), text.size());
  if (!re.Match(subject, 0, subject.size(), anchor, groups.data(), n)) return {};
  Spans out;
  for (const auto& g : groups) {
    // RE2 gives a group that took no part a null pointer, while a group that matched nothing
    // points into the subject. Testing the size instead would confuse the two. The offsets are
    // pointer differences, so the subject must view the same bytes as text.
    out.push_back(g.data() ? static_cast<long>(g.data() - text.data()) : -1);
    out.push_back(g.data() ? static_cast<long>(g.data() - text.data() + static_cast<long>(g.size())) : -1);
  }
  return out;
}

// RE2 works on bytes: an empty match may fall between the bytes of one character, where ours (whose
// units are code points) never stands. Such results are left out of the comparison.
bool splitsCharacter(std::string_view text, const Spans& spans) {
  // Offset 0 and the end of the text cannot split anything, and the first test also keeps -1 from
  // the cast. Inside, a byte whose top two bits are 10 continues a UTF-8 character: in
  // "caf\xC3\xA9" offset 4 holds A9, and A9 & C0 is 80, so a span ending there is a split.
  for (long at : spans)
    if (at > 0 && static_cast<std::size_t>(at) < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
      return true;
  return false;
}

bool validUtf8(std::string_view text) {
  auto p = reinterpret_cast<const unsigned char*>(text.data());
  auto end = p + text.size();
  while (p < end) {
    // ASCII is settled here and utf8Length is asked only about the other bytes. Its 0 means an
    // ill-formed sequence and must end the walk, or p would stay where it is for ever.
    std::size_t n = *p < 0x80 ? 1 : utf8Length(p, end);
    if (n == 0) return false;
    p += n;
  }
  return true;
}

// Keeps RE2 from logging each pattern it refuses, since compare reports disagreements itself.
RE2::Options quiet() {
  RE2::Options options;
  options.set_log_errors(false);
  return options;
}

// Compares every way of matching one pattern on one subject; returns how many comparisons failed.
int compare(const std::string& pattern, const std::string& subject) {
  RE2 oracle(pattern, quiet());
  auto re = Regex::compile(pattern);
  // If either engine refuses the pattern there is nothing to match with, so only the verdicts are
  // compared: refused by both counts 0, refused by one counts 1. The two messages may differ.
  if (!oracle.ok() || !re) {
    EXPECT_EQ(oracle.ok(), re.has_value()) << "pattern " << pattern << ": RE2 says \"" << oracle.error()
                                           << "\", ours \"" << (re ? "" : re.error().message) << "\"";
    return oracle.ok() != re.has_value();
  }
  int failures = 0;
  const std::pair<Regex::Anchor, RE2::Anchor> anchors[] = {{Regex::Anchor::None, RE2::UNANCHORED},
                                                           {Regex::Anchor::Start, RE2::ANCHOR_START},
                                                           {Regex::Anchor::Both, RE2::ANCHOR_BOTH}};
  for (auto [mine, other] : anchors) {
    Spans a = ours(*re, subject, mine), b = theirs(oracle, subject, other);
    // Only RE2's spans are tested for a split, as ours move by whole characters.
    if (a != b && !splitsCharacter(subject, b)) {
      ++failures;
      ADD_FAILURE() << "pattern " << pattern << " on \"" << subject << "\" (anchor " << static_cast<int>(mine)
                    << "): ours " << ::testing::PrintToString(a) << ", RE2 " << ::testing::PrintToString(b);
    }
  }
  EXPECT_EQ(re->find(subject), RE2::PartialMatch(subject, oracle)) << pattern << " on " << subject;
  // GlobalReplace edits its argument in place, so it gets a copy. The whole match is \0 in RE2's
  // rewrite text and $0 in ours.
  std::string replaced = subject;
  RE2::GlobalReplace(&replaced, oracle, "<\\0>");
  // A difference is excused only when RE2 turned a valid subject into invalid text, as inserting
  // "<>" between the bytes C3 and A9 would. If the subject was invalid to begin with, each
  // difference counts.
  if (re->replaceAll(subject, "<$0>") != replaced && (validUtf8(replaced) || !validUtf8(subject))) {
    ++failures;
    ADD_FAILURE() << "pattern " << pattern << " replacing in \"" << subject << "\": ours \""
                  << re->replaceAll(subject, "<$0>") << "\", RE2 \"" << replaced << "\"";
  }
  return failures;
}

// Each pattern here meets each subject below, so one new entry adds a comparison for the whole
// other table. A pattern that both engines refuse would pass without testing any matching.
const char* const kPatterns[] = {
    // Literals, escapes, any character.
    // clang-format off
    "abc", "a.c", "a\\.c", "\\x41\\x{42}\\103", "\\t\\n", "\\Qa.b*\\E+", "caf\xC3\xA9", ".", "(?s).", "\\\\", "\\[\\]",
    // Classes.
    "[abc]+", "[^abc]+", "[a-c]x", "[]a]", "[^]a]", "[a-]+", "[-a]+", "[\\d\\s]+", "[^\\w]+", "[\\W\\d]+",
    "\\d+", "\\D+", "\\s+", "\\S+", "\\w+", "\\W+", "[[:alpha:]]+", "[[:^alpha:]]+", "[[:digit:][:space:]]+",
    "[[:punct:]]", "[[:upper:]][[:lower:]]*", "[[:word:]]+", "[\xC3\xA0-\xC3\xBF]+", "[^\xC3\xA9]",
    // Anchors and boundaries.
    "^a", "a$", "^$", "(?m)^a", "(?m)a$", "(?m)^$", "\\Aa", "a\\z", "\\bab", "ab\\b", "\\Bb", "\\b", "\\B",
    "^", "$", "(?m)^", "(?m)$", "x\\b.", "\\b\\w+\\b",
    // Groups, names, alternation.
    "(a)(b)?(c)", "(a|ab)(c|bcd)(d*)", "(?:a|b)+", "(?P<first>a+)(?P<second>b+)", "(?P<x>a)|(?P<y>b)", "a|b|",
    "|a", "(|a)+", "()", "(a|b|c|d|e)", "x(a|b)y|x(c)y", "(a)|b", "(a)|(b)|(c)",
    // Flags.
    "(?i)abc", "(?i)[a-c]+", "(?i)[^a]", "a(?i)b", "(?i:a)b", "(?i)a(?-i)b", "(?s:.)a", "(?U)a+", "(?U)a+?",
    "(?i)\\w+", "(?i)caf\xC3\x89", "(?ims)^a.b$",
    // Repetition, greedy and lazy.
    "a*", "a+", "a?", "a*?", "a+?", "a??", "a{2}", "a{2,}", "a{2,3}", "a{0}", "a{0,1}", "a{2,3}?", "a{,3}",
    "a{", "x{2}{", "(a*)*", "(a*)+", "(a?)*", "(a*|b)*", "(a|b)*c", "(a+)(a+)", "(a*)(a*)", "(a*?)(a*)",
    "(ab|a)(bc|c)?", "(a+|b+)*", "(?:a*)*b", "(?:(a)|b)*", "((a)|b)+", "(a{2})*", "((ab){2}c)+", ".*", ".*?",
    "a.*b", "a.*?b", "x*x*x*x*x*y", "(x+x+)+y", "(?:a|aa)*b", "(a|aa)*$", "([ab]*)([bc]*)", "\\s*,\\s*",
    // Shapes from the program's own patterns.
    "^\\s*\\**tone\\**\\s*[:=]\\s*\\[?([a-z ]{2,30})\\]?\\s*$", "(?i)\\b(i'?m|i am|my name'?s)\\s+[a-z]",
    "(?:\\(\\b|\\b)\\d{3}\\)?[-. ]?\\d{3}[-. ]?\\d{4}\\b", "(,\\s*)?\\bbro\\b(\\s*,)?", "\\s{2,}", "\\s+([,.!?])",
    "([.!?]|\xE2\x80\xA6)\\s+([A-Za-z]+)\\.?\\s*$", "^\\s*([A-Za-z]+)\\s*(?::|\xE2\x80\x94|\xE2\x80\x93|-\\s|\\*)",
};

// The subject "a{,3}" answers the pattern of the same spelling: a count needs a lower bound, so
// those braces are plain text there and the pattern matches them literally.
const char* const kSubjects[] = {
    "", "a", "b", "ab", "abc", "aab", "abcd", "aaa", "bbb", "xxxxy", "a.c", "abc\nabc", "\nab\n", "A", "AbC",
    "a b", "ab ab", "x a", "xaby", "xcy", "  , ,x", "caf\xC3\xA9", "CAF\xC3\x89", "\xC3\xA0\xC3\xA9z", "12 ab",
    "\t\n", "[]", "a]", "-a-", "{a}", "a{,3}", "aaaa", "ababcabc", "I'm Sam", "my names Tom", "(305) 555-1234 ok",
    "hey, bro, hi", "Okay.  Fine", "Fine . Done !", "Nice work. angry", "Angry: leave", "TONE: happy",
    "  **tone** = [sad] ", "a\\b", "a\\.c", "x{2}{",
};

TEST(Regex, MatchesAsRE2OnATable) {
  int failures = 0;
  for (const char* pattern : kPatterns)
    for (const char* subject : kSubjects) failures += compare(pattern, subject);
  EXPECT_EQ(failures, 0);
}

// A small random pattern: atoms, classes, anchors, groups, flags and repetitions, within RE2's syntax.
std::string randomPattern(std::mt19937& random, int depth) {
  // Gives 0 to n - 1. The standard fixes the numbers mt19937 produces but not those of its
  // distributions, so a plain remainder makes the same patterns from a seed whatever the standard
  // library.
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  static const char* const atoms[] = {"a", "b", "c", "A", ".", "[ab]", "[^a]", "\\d", "\\w", "\\s", "\\W", "[a-c]",
                                      "^", "$", "\\b", "\\B", "\\A", "\\z", " ", "\xC3\xA9", "[[:upper:]]", "\\n"};
  static const char* const repeats[] = {"*", "+", "?", "*?", "+?", "??", "{2}", "{1,2}", "{0,2}", "{2,}", "{1,3}?", "{0}"};
  // clang-format on
  std::string out;
  const int items = 1 + pick(4);
  for (int k = 0; k < items; ++k) {
    std::string item;
    // Kinds 0 to 5 are atoms and 6 to 9 open a group. Past depth 2 the draw stops at 5, so groups
    // nest at most three deep.
    const int kind = depth > 2 ? pick(6) : pick(10);
    if (kind < 6) {
      item = atoms[pick(static_cast<int>(std::size(atoms)))];
    } else {
      static const char* const opens[] = {"(", "(?:", "(?i:", "(?m:", "(?s:", "(?U:"};
      item = opens[pick(static_cast<int>(std::size(opens)))];
      item += randomPattern(random, depth + 1);
      if (pick(3) == 0) item += "|" + randomPattern(random, depth + 1);
      item += ")";
    }
    // Only something that can be repeated gets an operator (RE2 refuses "^*"-like stacking alike).
    if (pick(3) == 0) item += repeats[pick(static_cast<int>(std::size(repeats)))];
    out += item;
  }
  // This branch has no depth limit, but past depth 2 it is the only recursion left and is taken
  // one time in five, so the chain soon ends.
  if (pick(5) == 0) out += "|" + randomPattern(random, depth + 1);
  // Added only at the outermost level and in front of everything, so the flag covers all the
  // alternatives.
  if (depth == 0 && pick(6) == 0) out = "(?i)" + out;
  return out;
}

std::string randomSubject(std::mt19937& random) {
  static const char* const units[] = {"a", "b", "c", "A", "B", " ", "1", "\n", "\xC3\xA9", "\xC3\x89", "_", "-"};
  std::string out;
  // 0 to 8 units, so empty subjects occur too. The units are whole characters, which keeps each
  // subject valid UTF-8.
  const int n = static_cast<int>(random() % 9);
  for (int k = 0; k < n; ++k) out += units[random() % std::size(units)];
  return out;
}

TEST(Regex, MatchesAsRE2OnRandomPatterns) {
  // A fixed seed makes a failing pattern come back on the next run. Changing the draws in either
  // generator changes all the patterns after that point.
  std::mt19937 random(20240611);
  int failures = 0;
  // Up to 4000 patterns with 6 subjects each. The limit on failures is looked at between patterns,
  // so a broken engine stops soon after 20 reports instead of flooding the output.
  for (int k = 0; k < 4000 && failures < 20; ++k) {
    std::string pattern = randomPattern(random, 0);
    for (int s = 0; s < 6; ++s) failures += compare(pattern, randomSubject(random));
  }
  EXPECT_EQ(failures, 0);
}

TEST(Regex, RefusesWhatItCannotBoundOrDoesNotSupportWithAReason) {
  std::string deep;
  // 101 nested groups, one past the limit. The check near the end cuts one character from each
  // end, which leaves 100 levels, and expects that to compile.
  for (int k = 0; k < 101; ++k) deep += "(";
  deep += "a";
  for (int k = 0; k < 101; ++k) deep += ")";
  std::string wide;
  // Each count of 1000 is allowed alone, so what gets refused is the sum: 30 alternatives of 1000
  // copies make 30,000 copies of the class.
  for (int k = 0; k < 30; ++k) wide += "[a-z]{1000}|";
  wide += "x";
  struct Case {
    std::string pattern, says;
  } cases[] = {
      {"(?=a)", "look-around is not supported"},
      {"a(?!b)", "look-around is not supported"},
      {"(?<=a)b", "look-around is not supported"},
      {"(?<!a)b", "look-around is not supported"},
      {"(a)\\1", "back-references are not supported"},
      {"(?P<n>a)(?P=n)", "back-references are not supported"},
      {deep, "nesting too deep"},
      {"a{1001}", "bad repetition operator"},
      {"(a{100}){100}", "multiply to more than 1000"},
      {"((a{10}){10}){11}", "multiply to more than 1000"},
      {wide, "pattern too large"},
      {"\\pL", "Unicode classes are not supported"},
      {"(", "missing closing )"},
      {"a)", "unexpected )"},
      {"[a", "missing closing ]"},
      {"[z-a]", "invalid character class range"},
      {"[[:nope:]]", "invalid character class range"},
      {"*a", "missing argument to repetition operator"},
      {"a**", "bad repetition operator"},
      {"a{3,2}", "bad repetition operator"},
      {"\\", "trailing \\"},
      {"\\q", "invalid escape sequence"},
      {"(?z)", "invalid or unsupported Perl syntax"},
      {"(?P<a>x)(?P<a>y)", "duplicate capture group name"},
      {"\xFF", "invalid UTF-8"},
  };
  // The expected text may stand anywhere in the message, so the words around it can change freely.
  // The assertion ends the test at the first pattern accepted, because the next line reads an
  // error that would not exist.
  for (const auto& c : cases) {
    auto re = Regex::compile(c.pattern);
    ASSERT_FALSE(re.has_value()) << c.pattern;
    EXPECT_NE(re.error().message.find(c.says), std::string::npos) << c.pattern << ": " << re.error().message;
  }
  // Within the limits: 100 levels, a count of 1000, a product of 1000.
  EXPECT_TRUE(Regex::compile(deep.substr(1, deep.size() - 2)).has_value());
  EXPECT_TRUE(Regex::compile("a{1000}").has_value());
  // 10 * 100 is exactly 1000. In the table above, 100 * 100 makes 10,000 and 10 * 10 * 11 makes
  // 1100, both over.
  EXPECT_TRUE(Regex::compile("(a{10}){100}").has_value());
}

TEST(Regex, MegabyteSubjectsOnASmallStack) {
  // The stack has 256 KiB and the subjects a million characters, so a matcher that recursed once
  // per character would run out of it.
  corvane::test::runOnStack(256 * 1024, [] {
    const std::string as(1 << 20, 'a');
    const std::string xs(1 << 20, 'x');
    // The b is the last of the 1,048,576 characters, so .* has to cross the whole subject to reach
    // it.
    std::string line = "a" + std::string((1 << 20) - 2, ' ') + "b";
    EXPECT_TRUE(Regex("a.*b").find(line));
    EXPECT_FALSE(Regex("a.*b").find(as));
    // Without a y in the subject there is no match, and a backtracking matcher would try the many
    // ways of sharing the x's among the stars before giving up. The next two patterns set the same
    // trap with nested and overlapping repeats.
    EXPECT_FALSE(Regex("x*x*x*x*x*y").find(xs));
    EXPECT_FALSE(Regex("(x+x+)+y").find(xs));
    EXPECT_FALSE(Regex("(?:a|aa)*b").find(as));
    // The inner star can match nothing, so the outer one must not repeat for ever on an empty
    // round, yet still has to take the whole subject.
    auto whole = Regex("(a*)*$").search(as);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->length(), as.size());
    // The lazy group stops after one letter because a* can take all the rest.
    auto lazy = Regex("^(a+?)a*$").search(as);
    ASSERT_TRUE(lazy.has_value());
    EXPECT_EQ(lazy->length(1), 1u);
    EXPECT_EQ(Regex("a").replaceAll(std::string(1000, 'a'), "bb").size(), 2000u);
    // The boundaries lie at 0, 65536, 65537 and 131073: the start and end of each of the two
    // words.
    EXPECT_EQ(Regex("\\b").matches(std::string(1 << 16, 'w') + " " + std::string(1 << 16, 'w')).size(), 4u);
  });
}

// A class is folded before it is negated, so (?i)[^...] with a small e acute also refuses the
// capital one. Folding does not widen \w, which stays ASCII, but a plain k does find the Kelvin
// sign, which folds to it.
TEST(Regex, CaseFoldingCoversLettersBeyondAscii) {
  struct Case {
    const char* pattern;
    const char* text;
    bool found;
  } cases[] = {
      {"(?i)caf\xC3\xA9", "CAF\xC3\x89", true},
      {"(?i)\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", true},
      {"(?i)[\xC3\xA0-\xC3\xBF]", "\xC3\x80", true},
      {"(?i)[^\xC3\xA9]", "\xC3\x89", false},
      {"(?i)\xCE\xA3", "\xCF\x83", true},
      {"\xCE\xA3", "\xCF\x83", false},
      {"(?i)k", "\xE2\x84\xAA", true},
      {"(?i)\\w", "\xC3\xA9", false},
      {"(?i)stra\xC3\x9F"
       "e",
       "STRA\xC3\x9F"
       "E",
       true},
  };
  for (const auto& c : cases) EXPECT_EQ(Regex(c.pattern).find(c.text), c.found) << c.pattern << " in " << c.text;
}

TEST(Regex, RewritesNameGroupsAndIterationFollowsTheMatches) {
  Regex re("(?P<key>\\w+)=(\\w*)");
  // $$ writes one dollar sign. In "b=" the second group took part but is empty, hence the empty
  // brackets.
  EXPECT_EQ(re.replaceAll("a=1 b= c=3", "${key}:[$2]$$"), "a:[1]$ b:[]$ c:[3]$");
  // A group number or name the pattern does not have writes nothing, and a dollar at the very end
  // stands for itself.
  EXPECT_EQ(re.replaceAll("a=1", "$9|${nope}|$"), "||$");
  EXPECT_EQ(re.groupNumber("key"), 1);
  EXPECT_EQ(re.groupNumber("nope"), -1);
  EXPECT_EQ(re.groups(), 2);
  std::vector<std::string> seen;
  // The match 1:aaa ends at 4, and no empty match is reported there right after it. The next one
  // is at 5, the end of the text.
  for (const auto& m : Regex("a*").matches("baaac")) seen.push_back(std::to_string(m.position()) + ":" + m.str());
  EXPECT_EQ(seen, (std::vector<std::string>{"0:", "1:aaa", "5:"}));
  EXPECT_EQ(Regex("x*").replaceAll("abc", "-"), "-a-b-c-");
  EXPECT_EQ(Regex("^").replaceAll("ab\nc", ">"), ">ab\nc");
  EXPECT_EQ(Regex("(?m)^").replaceAll("ab\nc", ">"), ">ab\n>c");
  // The search starts at offset 1 but still sees the text before it: the b at 1 follows an a, so
  // it is no word start, and the b at 3 is found. For the same reason ^ fails at offset 1 below.
  auto from = Regex("\\bb").search("ab b", 1);
  ASSERT_TRUE(from.has_value());
  EXPECT_EQ(from->position(), 3u);
  EXPECT_FALSE(Regex("^b").search("ab", 1).has_value());
}

TEST(Regex, BytesThatAreNotUtf8AreOneUnitEach) {
  const std::string text = "a\xFF\xC3z";
  // C3 opens a two-byte character, but z cannot continue it, so FF and C3 are separate units and
  // each takes one dot.
  auto m = Regex("a(..)z").search(text);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->str(1), "\xFF\xC3");
  // Such a byte matches as U+FFFD, though the capture above returns the original bytes.
  EXPECT_TRUE(Regex("\\x{FFFD}\\x{FFFD}").find(text));
  EXPECT_EQ(Regex("[^a-z]").replaceAll(text, "?"), "a??z");
}

}  // namespace
}  // namespace corvane
