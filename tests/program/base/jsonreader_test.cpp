/*
 * Holds JsonReader to the behaviour of nlohmann's parser by running both over the same texts and
 * comparing verdict, dump and type. One test uses a fixed list of texts, another generates numbers
 * and places them in different surroundings. The rest cover the nesting limit, first in the reader
 * when it skips or builds a value, then in parseJsonText and parseJsonLine. A text counts as read
 * only if finish() succeeds after the value.
 */
#include "program/base/jsonreader.h"

#include <gtest/gtest.h>

#include "program/base/jsonfields.h"
#include "program/base/jsonstream.h"

namespace corvane {
namespace {

// The reader accepts exactly what the tree's parser accepts, and reads the same values: its tree of
// every text is the parser's tree.
TEST(JsonReader, AcceptsWhatTheTreeParserAccepts) {
  // These are std::string rather than char pointers so that the last text can carry a NUL byte,
  // which its explicit length of 4 keeps.
  const std::string texts[] = {
      "0",
      "-0",
      "-0.0",
      "1.5e3",
      "1E+2",
      "1e-400",
      "123456789012345678901234567890",
      "18446744073709551615",
      "18446744073709551616",
      "-9223372036854775808",
      "-9223372036854775809",
      "0.1",
      "3.141592653589793238",
      "1234567890.12345",
      "true",
      "false",
      "null",
      R"("")",
      R"("a\"b\\c\/d\b\f\n\r\t")",
      R"("\u0000\u001f\u00e9")",
      R"("\ud83d\ude00")",
      "\"Zo\xc3\xab \xe2\x98\x83 \xf0\x9f\x98\x80\"",
      "\"\x7f\"",
      "[]",
      "{}",
      " [ 1 , [ ] , { } ] ",
      R"({"a":1,"a":2,"b":{"c":[null]}})",
      "\xef\xbb\xbf{}",
      "\t\n\r {\"k\" : \"v\"} \n",
      // Refused:
      "",
      " ",
      "01",
      "-",
      "1.",
      ".5",
      "+1",
      "1e",
      "1e+",
      "--1",
      "0x10",
      "1e400",
      "-1e400",
      "NaN",
      "Infinity",
      "tru",
      "nul",
      "[1,]",
      "[,1]",
      "{,}",
      R"({"a":1,})",
      R"({"a" 1})",
      R"({a:1})",
      "{'a':1}",
      "[1 2]",
      R"("abc)",
      "\"a\tb\"",
      "\"a\nb\"",
      R"("\x")",
      R"("\u12")",
      R"("\ud800")",
      R"("\udc00")",
      R"("\ud800\u0041")",
      "\"\xff\"",
      "\"\xc0\x80\"",
      "\"\xed\xa0\x80\"",
      "\"\xf4\x90\x80\x80\"",
      "\"\xe2\x82\"",
      "[1] x",
      "{} {}",
      "\xef\xbb{}",
      "/* c */ 1",
      "[1]\x00",
      std::string("[1]\0", 4),
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    // With exceptions turned off, the parser returns a discarded tree for bad text, and that is
    // the expected verdict. The place of a text in the list above decides nothing.
    LineJson tree = LineJson::parse(text.begin(), text.end(), nullptr, false);
    JsonReader r(text);
    LineJson mine;
    // readTree takes one value and leaves the rest, so finish() is what refuses a text such as
    // "[1] x".
    bool read = readTree(r, mine) && r.finish();
    ASSERT_EQ(read, !tree.is_discarded()) << r.error();
    if (!read) continue;
    EXPECT_EQ(mine.dump(), tree.dump());
    // The dump alone would miss a number stored as signed on one side and unsigned on the other,
    // since both print the same digits.
    EXPECT_EQ(mine.type(), tree.type());
  }
}

// Numbers of every length up to past what 64 bits and the quick paths hold, with and without a
// fraction, exponent or sign, at the end of the text and before whatever may follow them.
TEST(JsonReader, ReadsNumbersOfEveryLengthAsTheTreeParserDoes) {
  // The whole part is cut from the end and the fraction from the start: 3 whole digits and a
  // fraction of 2 give 123.98, -123.98, 123.98e2 and the malformed 0123.98. From 20 whole digits
  // on, the value no longer fits 64 bits. Cuts of 4 and 14 digits begin with a zero and so are
  // malformed already.
  const std::string digits = "98765432109876543210123";
  std::vector<std::string> numbers;
  for (std::size_t whole = 1; whole <= digits.size(); ++whole) {
    for (int fraction : {-1, 0, 1, 2, 7, 8, 9, 15, 16, 17}) {
      std::string n = digits.substr(digits.size() - whole);
      if (fraction >= 0) n += "." + digits.substr(0, static_cast<std::size_t>(fraction));
      numbers.push_back(n);
      numbers.push_back("-" + n);
      numbers.push_back(n + "e2");
      numbers.push_back("0" + n);
    }
  }
  for (std::string n : {"0", "-0", "0.5", "0.", "00", "-", "1.2.3", "1e", "8.8e-3", "12345678.", "1234567.8e"})
    numbers.push_back(n);
  for (const auto& number : numbers) {
    // What follows a number varies because the reader must stop at the right byte: the end of the
    // text, a bracket, a comma, a brace or a space. The "x" must make the text fail.
    for (const std::string& text : {number, "[" + number + "]", "[" + number + ",1]", "{\"k\":" + number + "}",
                                    "[" + number + "x]", "[" + number + " ,\"" + std::string(12, 'a') + "\"]"}) {
      SCOPED_TRACE(text);
      LineJson tree = LineJson::parse(text.begin(), text.end(), nullptr, false);
      JsonReader r(text);
      LineJson mine;
      bool read = readTree(r, mine) && r.finish();
      ASSERT_EQ(read, !tree.is_discarded()) << r.error();
      if (!read) continue;
      EXPECT_EQ(mine.dump(), tree.dump());
      EXPECT_EQ(mine.type(), tree.type());
    }
  }
}

TEST(JsonReader, NestingStopsAtTheLimitWithoutRecursion) {
  for (std::string open : {"[", "{\"k\":"}) {
    SCOPED_TRACE(open);
    std::string deep;
    // The text opens 100000 levels and closes none, so the depth error has to come before the
    // reader reaches the missing end.
    for (int i = 0; i < 100000; ++i) deep += open;
    JsonReader skipping(deep);
    EXPECT_FALSE(skipping.skipValue());
    EXPECT_NE(skipping.error().find("nested deeper than 128 levels"), std::string::npos) << skipping.error();
    JsonReader building(deep);
    Json tree;
    EXPECT_FALSE(readTree(building, tree));
    EXPECT_NE(building.error().find("nested deeper than 128 levels"), std::string::npos);
  }
  auto nested = [](int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
  };
  // The limit itself is allowed; one level more is refused.
  const std::string fits = nested(kJsonDepthLimit), tooDeep = nested(kJsonDepthLimit + 1);
  JsonReader atLimit(fits);
  EXPECT_TRUE(atLimit.skipValue() && atLimit.finish());
  JsonReader beyond(tooDeep);
  EXPECT_FALSE(beyond.skipValue());
}

// Request bodies, pipe lines and store files parsed into trees stop at the same limit, with a clear
// error instead of a tree too deep to copy or destroy.
TEST(JsonReader, TreeParsersStopAtTheLimit) {
  // All brackets are closed here, so depth is the only reason to refuse this body.
  std::string body = R"({"name":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  auto parsed = parseJsonText(body);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().message, "JSON nested deeper than 128 levels");
  EXPECT_FALSE(parseJsonText(body, TextAfter::Ignored));
  EXPECT_TRUE(parseJsonLine(body).is_discarded());
  // The object counts as a level too: 1 plus 127 arrays makes 128, which still fits.
  std::string fine = R"({"name":)" + std::string(127, '[') + std::string(127, ']') + "}";
  EXPECT_TRUE(parseJsonText(fine));
  EXPECT_FALSE(parseJsonLine(fine).is_discarded());
  // The first value of a body, and nothing after it.
  auto first = parseJsonText(R"({"a":1} trailing)", TextAfter::Ignored);
  ASSERT_TRUE(first);
  EXPECT_EQ((*first)["a"], 1);
  EXPECT_FALSE(parseJsonText(R"({"a":1} trailing)"));
}

}  // namespace
}  // namespace corvane
