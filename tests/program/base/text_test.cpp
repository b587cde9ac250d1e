#include "program/base/text.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(Truncate, Table) {
  struct Case {
    const char* in;
    std::size_t n;
    const char* want;
  } cases[] = {
      {"  bridge  ", 4, "bri\u2026"},  // trimmed first, then cut to n code points
      {"cat", 3, "cat"},               // exactly n: unchanged
      {"caf\u00e9s", 4, "caf\u2026"},  // a non-ASCII letter counts as one
      {"\u00e9\u00e9\u00e9\u00e9", 4, "\u00e9\u00e9\u00e9\u00e9"},
      {"\u00e9\u00e9\u00e9\u00e9\u00e9", 3, "\u00e9\u00e9\u2026"},
      {"abc", 1, "\u2026"},
      {"", 5, ""},
      {"\t line \n", 10, "line"},
  };
  for (const auto& c : cases) EXPECT_EQ(truncate(c.in, c.n), c.want) << c.in << " / " << c.n;
}

TEST(Quote, EscapesLikeGo) {
  EXPECT_EQ(quote("a \"b\"\n\t\\"), "\"a \\\"b\\\"\\n\\t\\\\\"");
  EXPECT_EQ(quote(std::string("\x01", 1)), "\"\\x01\"");
}

// Bytes that are not UTF-8 never reach a log as they are: each is escaped, valid characters stay.
TEST(Quote, InvalidUtf8IsEscaped) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"caf\xc3\xa9 \xe2\x80\xa6 \xf0\x9f\x93\xb1", "\"caf\xc3\xa9 \xe2\x80\xa6 \xf0\x9f\x93\xb1\""},
      {"\xff\xfe", "\"\\xff\\xfe\""},
      {"a\xc3", "\"a\\xc3\""},                  // cut short
      {"\xc0\xaf", "\"\\xc0\\xaf\""},           // overlong "/"
      {"\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},  // a surrogate
      {"\xe2\x28\xa1", "\"\\xe2(\\xa1\""},      // a bad continuation
  };
  for (const auto& c : cases) EXPECT_EQ(quote(c.in), c.want) << c.in;
}

TEST(CutAtCharacter, NeverSplitsACharacter) {
  struct Case {
    std::string in;
    std::size_t max;
    std::string want;
  } cases[] = {
      {"abcdef", 4, "abcd"},        {"abc", 4, "abc"}, {"ab\xc3\xa9", 3, "ab"}, {"ab\xc3\xa9", 4, "ab\xc3\xa9"},
      {"\xf0\x9f\x93\xb1x", 3, ""}, {"", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(cutAtCharacter(c.in, c.max), c.want) << c.in << " / " << c.max;
}

}  // namespace
}  // namespace corvane
