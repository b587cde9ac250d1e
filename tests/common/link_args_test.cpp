// The readers of command argument words, shared by the program and the plug-in.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/link_args.h"

namespace corvane::link {
namespace {

// Each row pairs a word with the value it must read as, and the word is streamed into the failure
// message so that a broken row names itself.
TEST(LinkArgs, Fractions) {
  struct Case {
    const char* text;
    float expected;
  };
  // Reading ends at the first character that is no part of a plain decimal, so "1e5" gives 1 and
  // not 100000, and "7x" gives 7. A leading plus or space leaves nothing read, which gives 0.
  const Case cases[] = {{"1.5", 1.5f}, {"-12.25", -12.25f}, {".5", 0.5f},    {"5.", 5.0f},
                        {"1e5", 1.0f}, {"+3", 0.0f},        {" 3", 0.0f},    {"", 0.0f},
                        {"7x", 7.0f},  {"0.125", 0.125f},   {"-0.5", -0.5f}, {"3.14159", 3.14159f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(parseFloatArg(c.text), c.expected) << c.text;
  float minusZero = parseFloatArg("-");
  // Negative zero equals 0.0f, so this check passes for either sign; the signbit check after it is
  // the one that holds a lone minus to a negative zero.
  EXPECT_EQ(minusZero, 0.0f);
  EXPECT_TRUE(std::signbit(minusZero));
}

TEST(LinkArgs, Hexadecimal) {
  struct Case {
    const char* text;
    int digits;
    std::uint64_t expected;
  };
  // A letter that is no hex digit counts as a zero digit instead of ending the word: "1g2" is
  // 0x102. The limit keeps the leading digits, so nine digits under a limit of 8 lose the last
  // one, and a limit of zero or less gives 0.
  const Case cases[] = {{"ff00ff80", 8, 0xff00ff80u},
                        {"FF00FF80", 8, 0xff00ff80u},
                        {"zz", 8, 0},
                        {"1g2", 8, 0x102},
                        {"123456789", 8, 0x12345678},
                        {"abc", 0, 0},
                        {"ff", -1, 0},
                        {"", 16, 0},
                        {"ffffffffffffffff", 16, 0xffffffffffffffffull}};
  for (const auto& c : cases) EXPECT_EQ(parseHexArg(c.text, c.digits), c.expected) << c.text;
}

TEST(LinkArgs, Integers) {
  struct Case {
    const char* text;
    std::int64_t expected;
  };
  // The last row is 2^64 + 1: a number too large wraps around to 1 and is neither clamped nor
  // refused.
  const Case cases[] = {{"42", 42},
                        {"-42", -42},
                        {"0x1A", 26},
                        {"-0x10", -16},
                        {"0x", 0},
                        {"12abc", 12},
                        {"abc", 0},
                        {"0X1f", 31},
                        {"", 0},
                        {"-", 0},
                        {"18446744073709551617", 1}};
  for (const auto& c : cases) EXPECT_EQ(parseIntArg(c.text), c.expected) << c.text;
}

TEST(LinkArgs, EntityIds) {
  EXPECT_TRUE(parseEntityId("0000000000000001000000000000000").isZero());  // 31 digits
  EntityId id = parseEntityId("000000000000000100000000000000ff");
  EXPECT_EQ(id.first, 1u);
  EXPECT_EQ(id.second, 255u);
  // Digits after the 32nd are ignored, whereas one digit too few, as above, gives the zero id.
  id = parseEntityId("ABCDEF0000000000000000000000000Fffffffff");
  EXPECT_EQ(id.first, 0xabcdef0000000000ull);
  EXPECT_EQ(id.second, 0xfu);
}

TEST(LinkArgs, Points) {
  struct Case {
    const char* text;
    float x, y, z;
  };
  // A part that is missing or empty is 0, and what follows a part's number is skipped up to the
  // comma, so "1x,2" still finds its 2.
  const Case cases[] = {{"1,2,3", 1, 2, 3},
                        {"1.5", 1.5f, 0, 0},
                        {"1x,2", 1, 2, 0},
                        {"1,2,3,4", 1, 2, 3},
                        {"", 0, 0, 0},
                        {",,5", 0, 0, 5},
                        {"-1.5,-2,0.25", -1.5f, -2, 0.25f}};
  for (const auto& c : cases) {
    Vector4 v = parseFloatList(c.text);
    EXPECT_FLOAT_EQ(v.x, c.x) << c.text;
    EXPECT_FLOAT_EQ(v.y, c.y) << c.text;
    EXPECT_FLOAT_EQ(v.z, c.z) << c.text;
    // The fourth number of "1,2,3,4" must not end up in w.
    EXPECT_EQ(v.w, 0.0f) << c.text;
  }
}

// Items are cut in place: the separator after each becomes a zero byte.
TEST(LinkArgs, ListItems) {
  struct Case {
    const char* text;
    char separator;
    std::vector<std::string> items;
  };
  // An empty item counts at the start and in the middle, but a separator at the very end adds
  // none: "a," is one item.
  const Case cases[] = {
      {"", ',', {}},
      {"a", ',', {"a"}},
      {"a,b", ',', {"a", "b"}},
      {"a,,b", ',', {"a", "", "b"}},
      {",a", ',', {"", "a"}},
      {"a,", ',', {"a"}},
      {"-", ',', {"-"}},
      {"one\x1ftwo\tthree", '\x1f', {"one", "two\tthree"}},
  };
  for (const auto& c : cases) {
    // The cutting writes into the text, so it works on a copy and not on the literal.
    std::string text = c.text;
    char* cursor = text.data();
    std::vector<std::string> items;
    while (char* item = nextItem(cursor, c.separator)) items.emplace_back(item);
    EXPECT_EQ(items, c.items) << c.text;
  }
  EXPECT_TRUE(startsWith("clearall", "clear"));
  EXPECT_TRUE(startsWith("x", ""));
  EXPECT_FALSE(startsWith("cle", "clear"));
  EXPECT_FALSE(startsWith("Clear", "clear"));
}

}  // namespace
}  // namespace corvane::link
