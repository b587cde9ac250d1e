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
      {"  bridge  ", 4, "bri\u2026"},        // trimmed first, then cut to n code points
      {"cat", 3, "cat"},                     // exactly n: unchanged
      {"caf\u00e9s", 4, "caf\u2026"},        // a non-ASCII letter counts as one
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

}  // namespace
}  // namespace corvane
