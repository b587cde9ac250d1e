// Both regular-expression backends on the same table: RE2 where it is there, and the bounded engine of
// the systems without it (built here from its own source, which uses only the standard library), which
// must refuse the shapes that backtrack exponentially rather than run them.
#include <gtest/gtest.h>

#include <string>

#include "platform/regex.h"

namespace corvane::platform {
namespace {

struct FindCase {
  const char* pattern;
  const char* text;
  bool found;
};

const FindCase kFinds[] = {
    {"^pl.y", "player", true},     {"(?i)^PLAY", "player", true}, {"^PLAY", "player", false},
    {"a|b", "xbx", true},          {"[0-9]+ stars", "5 stars", true}, {"(?:ab)+c", "ababc", true},
    {"^$", "", true},              {"x{2}", "axxb", true},        {"\\d", "abc", false},
};

TEST(Regex, FindsAsRE2Does) {
  for (const auto& c : kFinds) {
    auto found = regexFind(c.pattern, c.text);
    ASSERT_TRUE(found.has_value()) << c.pattern << ": " << found.error().message;
    EXPECT_EQ(*found, c.found) << c.pattern << " in " << c.text;
  }
}

TEST(Regex, APatternThatDoesNotCompileIsAnErrorWithTheCompilersMessage) {
  for (const char* bad : {"(", "[a", "a)"}) {
    auto checked = checkRegex(bad);
    ASSERT_FALSE(checked.has_value()) << bad;
    EXPECT_FALSE(checked.error().message.empty());
    EXPECT_FALSE(regexFind(bad, "a").has_value());
  }
}

#ifdef CORVANE_BOUNDED_REGEX
// Only the bounded engine: these run in linear time on RE2 but would backtrack without it.
TEST(Regex, TheBoundedEngineRefusesNestedRepetitionAndBackReferences) {
  for (const char* risky : {"(a+)+$", "(a|aa)*b", "(?:x*)*y", "(a)\\1", "(?=a)", "((a+)b)+"}) {
    EXPECT_FALSE(checkRegex(risky).has_value()) << risky;
    EXPECT_FALSE(regexFind(risky, std::string(40, 'a') + "!").has_value()) << risky;
  }
}
#endif

}  // namespace
}  // namespace corvane::platform
