// The line writer's exact text forms, and that its lines parse in an independent JSON parser.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "plugin/host/line_writer.h"
#include "tests/support/temp_folder.h"

namespace corvane::plugin {
namespace {

// Copies the writer's shared line by length, so a text kept in a variable stays unchanged when the
// next case resets the line.
std::string line() { return std::string(lineData(), lineLength()); }

// Gives the text of one append on its own. Without the reset first, the line would still hold the
// previous case and comma decisions would depend on it.
template <class F>
std::string written(F&& append) {
  lineReset();
  append();
  return line();
}

// Expected texts of one value: two decimals from lineAppendFloat, four from lineAppendFloat4.
struct FloatCase {
  float value;
  const char* two;
  const char* four;
};

TEST(LineWriter, FractionsFollowSinglePrecisionSteps) {
  const float inf = std::numeric_limits<float>::infinity();
  // 1.005f is slightly below 1.005, but times 100 in single precision it rounds to 100.5; adding
  // 0.5 gives 101, hence 1.01. The odd 999999979.52 is 1e9 in hundredths: floats near 1e11 lie
  // 8192 apart, and the nearest is 99999997952. The four-decimal limit, 1e6 times 10000, is exact.
  // The minus sign follows the value and not the digits: -0.001f gives -0.00, while -0.0f, which
  // is not below zero, has no sign.
  const FloatCase cases[] = {
      {0.0f, "0.00", "0.0000"},
      {-0.0f, "0.00", "0.0000"},
      {-2.5f, "-2.50", "-2.5000"},
      {-0.001f, "-0.00", "-0.0010"},
      {1.005f, "1.01", "1.0050"},
      {123.456f, "123.46", "123.4560"},
      {1.23456f, "1.23", "1.2346"},
      {0.5f, "0.50", "0.5000"},
      {std::nanf(""), "0", "0"},
      {inf, "999999979.52", "1000000.0000"},
      {-inf, "-999999979.52", "-1000000.0000"},
      {2'000'000.0f, "2000000.00", "1000000.0000"},
      {1e12f, "999999979.52", "1000000.0000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(written([&] { lineAppendFloat(c.value); }), c.two) << c.value;
    EXPECT_EQ(written([&] { lineAppendFloat4(c.value); }), c.four) << c.value;
  }
}

TEST(LineWriter, IntegersAndIds) {
  // The magnitude of this minimum, 2^63, does not fit a signed 64-bit integer, so plain negation
  // before writing the digits would overflow.
  EXPECT_EQ(written([] { lineAppendInt(std::numeric_limits<std::int64_t>::min()); }), "-9223372036854775808");
  EXPECT_EQ(written([] { lineAppendInt(0); }), "0");
  EXPECT_EQ(written([] { lineAppendInt(-42); }), "-42");
  EXPECT_EQ(written([] { lineAppendUint(18446744073709551615ull); }), "18446744073709551615");
  EXPECT_EQ(written([] { lineAppendId({}); }), "\"" + std::string(32, '0') + "\"");
  // An id is two 64-bit halves, first half first, each padded to 16 lower-case hex digits.
  // Differing halves show a swap that the all-zero id cannot.
  EXPECT_EQ(written([] {
              lineAppendId({0x0123456789abcdefull, 0xfedcba9876543210ull});
            }),
            "\"0123456789abcdeffedcba9876543210\"");
}

// Every count of digits, against the standard library's text of the same number.
TEST(LineWriter, UnsignedNumbersOfEveryLength) {
  std::uint64_t power = 1;
  for (int digits = 1; digits <= 20; ++digits) {
    // The largest number with this many digits. 10^20 does not fit 64 bits, so for 20 digits the
    // largest 64-bit value takes its place.
    const std::uint64_t last = digits < 20 ? power * 10 - 1 : ~std::uint64_t{0};
    // Both ends of the digit count and a value between. At 20 digits power * 5 wraps round, which
    // is defined for unsigned numbers, and the result, 13106511852580896767, still has 20 digits.
    for (std::uint64_t value : {power, power + 1, power * 5 - 1, last}) {
      EXPECT_EQ(written([&] { lineAppendUint(value); }), std::to_string(value)) << value;
      // Halving keeps the value inside the signed range: the largest one becomes
      // 9223372036854775807. For value 1 the half is 0, which must come out without a minus sign.
      EXPECT_EQ(written([&] { lineAppendInt(-static_cast<std::int64_t>(value / 2)); }),
                std::to_string(-static_cast<std::int64_t>(value / 2)));
    }
    // Skipped after the last round, where 10^20 would overflow.
    if (digits < 20) power *= 10;
  }
  EXPECT_EQ(written([] { lineAppendHex16(0x00000001b779a091ull); }), "\"00000001b779a091\"");
}

// The two-decimal form is the value in hundredths, counted in single precision: whole.hh.
TEST(LineWriter, FractionsOfManyValuesReadAsTheirHundredths) {
  // A fixed seed gives the same 20000 values on each run, so a failure can be repeated.
  std::uint32_t seed = 12345;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // The shift runs from 2 to 28. The largest magnitude is therefore 2^31 / 4 = 536870912, below
    // the 1e9 where the two-decimal form is clamped.
    const float scale = static_cast<float>(1 << (2 + seed % 27));  // keeps it under the clamp
    float value = static_cast<float>(static_cast<std::int32_t>(seed)) / scale;
    // volatile makes the compiler store each step as a float. Otherwise it could keep extra
    // precision or fuse the multiplication with the addition, and some values would round to
    // another hundredth.
    volatile float magnitude = value < 0.0f ? -value : value;
    volatile float hundredths = magnitude * 100.0f;
    hundredths = hundredths + 0.5f;
    // Needs 64 bits: 536870912 is about 5.4e10 hundredths.
    auto units = static_cast<std::uint64_t>(hundredths);
    char want[48];
    // The sign is printed apart from the digits, because a small negative value has 0 hundredths
    // and must still read -0.00.
    std::snprintf(want, sizeof want, "%s%llu.%02llu", value < 0.0f ? "-" : "",
                  static_cast<unsigned long long>(units / 100), static_cast<unsigned long long>(units % 100));
    ASSERT_EQ(written([&] { lineAppendFloat(value); }), want) << value;
  }
}

// A key made ready before is cut at the end of a full line where the general key writer cuts it.
TEST(LineWriter, ReadyKeysAreCutLikeOtherKeys) {
  // The ready form carries its leading comma: comma, quoted name and colon make the 9 characters
  // passed below.
  char quoted[kQuotedKeySize] = ",\"speed\":";
  // room is the number of bytes left in the line. The key with its comma takes 9 and false takes
  // 5, so 0 to 13 cut somewhere inside them and from 14 on everything fits.
  for (std::size_t room = 0; room < 40; ++room) {
    // Fills in large steps, then byte by byte, to stop exactly room bytes before the longest
    // length a line can have.
    auto fill = [&] {
      lineReset();
      std::string chunk(1000, 'y');
      while (lineLength() + 1000 < kLineLimit - 1 - room) lineAppendRaw(chunk.c_str());
      while (lineLength() < kLineLimit - 1 - room) lineAppendChar('y');
    };
    fill();
    lineAppendKey("speed");
    lineAppendBool(false);
    std::string general = line();
    fill();
    lineAppendQuotedKey(quoted, 9);
    lineAppendBool(false);
    EXPECT_EQ(line(), general) << room;
  }
  // At the start of a line the stored comma must be left out, as with the general key writer.
  EXPECT_EQ(written([&] { lineAppendQuotedKey(quoted, 9); }), "\"speed\":");
}

TEST(LineWriter, StringsEscapeOnlyQuoteBackslashAndControlBytes) {
  // 200 is negative where char is signed, so a signed comparison with 32 would wrongly escape it.
  // It and 127 must pass as raw bytes.
  const char text[] = {'a', '"', 'b', '\\', 'c', 10, static_cast<char>(200), 127, 0};
  std::string expected = "\"a\\\"b\\\\c\\u000a";
  expected += static_cast<char>(200);
  expected += static_cast<char>(127);
  expected += "\"";
  EXPECT_EQ(written([&] { lineAppendString(text); }), expected);
  EXPECT_EQ(written([] { lineAppendString("\t\x1f"); }), "\"\\u0009\\u001f\"");
}

TEST(LineWriter, CommaRule) {
  EXPECT_EQ(written([] { lineAppendKey("a"); }), "\"a\":");
  // A comma goes before a key unless the line is empty or the last character opens an object or
  // list. So b follows its brace directly, while f gets a comma after the closing bracket.
  EXPECT_EQ(written([] {
              lineBegin(link::MessageType::Ui);
              lineAppendIntField("n", 1);
              lineAppendKey("list");
              lineAppendChar('[');
              lineAppendChar('{');
              lineAppendBoolField("b", true);
              lineAppendChar('}');
              lineAppendChar(']');
              lineAppendFloatField("f", 1.5f);
              lineAppendChar('}');
            }),
            "{\"t\":\"ui\",\"n\":1,\"list\":[{\"b\":true}],\"f\":1.50}");
}

TEST(LineWriter, BoundedStrings) {
  std::string field(100, 'x');
  // At most 63 characters are kept, even when the given size allows more.
  EXPECT_EQ(written([&] { lineAppendBoundedString(field.data(), 100); }), "\"" + std::string(63, 'x') + "\"");
  const char zeroFirst[8] = {0, 'a', 'b'};
  EXPECT_EQ(written([&] { lineAppendBoundedString(zeroFirst, 8); }), "\"\"");
  EXPECT_EQ(written([&] { lineAppendBoundedString("abc", 0); }), "\"\"");
  // Here quotes, backslashes and control bytes become question marks instead of escapes, so one
  // byte in stays one byte out.
  EXPECT_EQ(written([&] { lineAppendBoundedString("a\"b\\c\nd", 10); }), "\"a?b?c?d\"");
  EXPECT_EQ(written([&] { lineAppendBoundedString("abcdef", 3); }), "\"abc\"");
}

std::vector<std::uint8_t> tagged(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Tag 1, then eight bytes, lowest first. The cast to unsigned makes the shifts of negative values
// plain bit moves.
std::vector<std::uint8_t> intArg(std::int64_t v) {
  std::vector<std::uint8_t> b{1};
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i)));
  return b;
}
std::vector<std::uint8_t> doubleArg(double d) {
  std::vector<std::uint8_t> b{2};
  std::uint8_t raw[8];
  std::memcpy(raw, &d, 8);
  b.insert(b.end(), raw, raw + 8);
  return b;
}
// Tag 4, a two-byte length with the low byte first (300 is 0x2c, 0x01), then the text. The
// declared length is separate from the real one so that a case can promise more bytes than follow.
std::vector<std::uint8_t> stringArg(const std::string& s, std::uint16_t declared) {
  std::vector<std::uint8_t> b;
  b.reserve(3 + s.size());
  b.push_back(4);
  b.push_back(static_cast<std::uint8_t>(declared & 0xff));
  b.push_back(static_cast<std::uint8_t>(declared >> 8));
  for (char c : s) b.push_back(static_cast<std::uint8_t>(c));
  return b;
}
// Tag 5, then three floats as twelve raw bytes, written out as a nested list.
std::vector<std::uint8_t> vectorArg(float x, float y, float z) {
  std::vector<std::uint8_t> b{5};
  float v[3] = {x, y, z};
  std::uint8_t raw[12];
  std::memcpy(raw, v, 12);
  b.insert(b.end(), raw, raw + 12);
  return b;
}

TEST(LineWriter, BusArguments) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string expected;
  };
  std::vector<std::uint8_t> twentyBools;
  // Tag 3 and one value byte. Twenty are given, but the list stops after sixteen.
  for (int i = 0; i < 20; ++i) twentyBools.insert(twentyBools.end(), {3, static_cast<std::uint8_t>(i % 2)});
  std::string sixteen = "[";
  for (int i = 0; i < 16; ++i) sixteen += std::string(i ? "," : "") + (i % 2 ? "true" : "false");
  sixteen += "]";
  // An unknown tag has no known length, so tag 9 yields one null and its bytes 1 and 2 are not
  // read as arguments. An argument cut short, such as text declaring 10 bytes with 3 present, also
  // ends as null, after the good ones before it. Control bytes in text become spaces here.
  const Case cases[] = {
      {{}, "[]"},
      {twentyBools, sixteen},
      {tagged({intArg(-5), doubleArg(2.5), {9, 1, 2}}), "[-5,2.50,null]"},
      {tagged({stringArg("hi there\x01", 9)}), "[\"hi there \"]"},
      {tagged({intArg(1), stringArg("abc", 10)}), "[1,null]"},
      {tagged({stringArg("", 0), vectorArg(1, 2, 3)}), "[\"\",[1.00,2.00,3.00]]"},
      {{1, 0, 0}, "[null]"},
      // Doubles beyond the float range take the largest float of their sign, then the writer's clamp.
      {tagged({doubleArg(1e300), doubleArg(-1e300), doubleArg(3.5e38)}), "[999999979.52,-999999979.52,999999979.52]"},
      {tagged(
           {doubleArg(std::numeric_limits<double>::infinity()), doubleArg(-std::numeric_limits<double>::infinity())}),
       "[999999979.52,-999999979.52]"},
      {tagged({doubleArg(std::nan("")), doubleArg(1e-300), doubleArg(-123.456)}), "[0,0.00,-123.46]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(written([&] { lineAppendBusArgs(c.bytes.data(), static_cast<int>(c.bytes.size())); }), c.expected);
  }
  EXPECT_EQ(written([] { lineAppendBusArgs(nullptr, -1); }), "[]");
  std::string longText(300, 'q');
  auto longArg = stringArg(longText, 300);
  // Bus text has its own limit: 199 of the 300 characters remain, and the quote and bracket still
  // close.
  EXPECT_EQ(written([&] { lineAppendBusArgs(longArg.data(), static_cast<int>(longArg.size())); }),
            "[\"" + std::string(199, 'q') + "\"]");
}

TEST(LineWriter, LongLineIsCutButKeepsRoomForItsEnd) {
  lineReset();
  std::string chunk(1000, 'y');
  for (int i = 0; i < 300; ++i) lineAppendRaw(chunk.c_str());
  EXPECT_EQ(lineLength(), kLineLimit - 1);
}

TEST(LineWriter, HudFractions) {
  // A zero in the first byte empties the text. The two appends then join with no separator, as the
  // writer adds none.
  hudText()[0] = '\0';
  hudAppendFloat4(0.25f);
  hudAppendFloat4(-1.5f);
  EXPECT_STREQ(hudText(), "0.2500-1.5000");
}

// Values no screen fraction has: the four-decimal writer's fallback and clamp, never an undefined cast.
TEST(LineWriter, HudFractionsOfNanInfinityAndHugeValues) {
  const float inf = std::numeric_limits<float>::infinity();
  // Converting a float outside the integer's range is undefined in C++, and 3e19 is already above
  // 2^64, so the clamp has to come before the cast. 12345.5 lies below the clamp and keeps its
  // digits.
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {std::nanf(""), "0"},    {-std::nanf(""), "0"},     {inf, "1000000.0000"},    {-inf, "-1000000.0000"},
      {1e30f, "1000000.0000"}, {-3e19f, "-1000000.0000"}, {12345.5f, "12345.5000"},
  };
  for (const auto& c : cases) {
    hudText()[0] = '\0';
    hudAppendFloat4(c.value);
    EXPECT_STREQ(hudText(), c.text) << c.value;
  }
}

// Every line the writer builds for a table of awkward values must parse in Python's json module and give
// back the values that went in.
TEST(LineWriter, OutputParsesInPython) {
  struct Case {
    std::string text;
    float number;
  };
  std::string controls;
  // Starts at 1 because a zero byte would end the C string given to the writer.
  for (int c = 1; c < 32; ++c) controls += static_cast<char>(c);
  const Case cases[] = {
      {"plain", 0.0f},
      {"quote \" and backslash \\ and slash /", -2.5f},
      {controls, 123.456f},
      {"caf\xc3\xa9 \xe2\x82\xac", 1e12f},
      {"tab\tnewline\ncr\r", -0.001f},
      {"", std::nanf("")},
  };
  test::TempFolder folder;
  auto file = folder / "lines.jsonl";
  {
    // The inner block closes the file, which flushes it before Python opens it.
    std::ofstream out(file, std::ios::binary);
    for (const auto& c : cases) {
      // Nothing else in this loop resets the line, so a row depends on lineBegin to start afresh.
      lineBegin(link::MessageType::Vev);
      lineAppendKey("s");
      lineAppendString(c.text.c_str());
      lineAppendFloatField("f", c.number);
      lineAppendKey("f4");
      lineAppendFloat4(c.number);
      lineAppendIntField("i", std::numeric_limits<std::int64_t>::min());
      lineAppendKey("id");
      lineAppendId({1, 255});
      lineAppendChar('}');
      out << line() << '\n';
    }
  }
  auto script = folder / "check.py";
  // Checks that the type is the first key, then prints the values again as Python understood them,
  // one list for each line.
  test::writeFile(script, "import json, sys\n"
                          "for raw in open(sys.argv[1], encoding='utf-8'):\n"
                          "    o = json.loads(raw)\n"
                          "    assert list(o)[0] == 't'\n"
                          "    print(json.dumps([o['s'], o['f'], o['f4'], o['i'], o['id']]))\n");
  std::string command = "python3 " + script.string() + " " + file.string();
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  // A parse error or failed assertion gives Python a nonzero exit status, so this fails before any
  // values are compared.
  ASSERT_EQ(::pclose(pipe), 0) << output;

  std::vector<std::string> lines;
  for (std::size_t start = 0, nl; (nl = output.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(output.substr(start, nl - start));
  ASSERT_EQ(lines.size(), std::size(cases));
  std::string id = "\"000000000000000100000000000000ff\"";
  EXPECT_EQ(lines[0], "[\"plain\", 0.0, 0.0, -9223372036854775808, " + id + "]");
  EXPECT_EQ(lines[1], "[\"quote \\\" and backslash \\\\ and slash /\", -2.5, -2.5, -9223372036854775808, " + id + "]");
  EXPECT_NE(lines[2].find("\\u0001\\u0002"), std::string::npos);
  EXPECT_NE(lines[2].find("\\n\\u000b\\f\\r"), std::string::npos);
  EXPECT_NE(lines[2].find("123.46, 123.456"), std::string::npos);
  EXPECT_EQ(lines[3], "[\"caf\\u00e9 \\u20ac\", 999999979.52, 1000000.0, -9223372036854775808, " + id + "]");
  EXPECT_EQ(lines[4], "[\"tab\\tnewline\\ncr\\r\", -0.0, -0.001, -9223372036854775808, " + id + "]");
  // NaN is written as a bare 0, which Python reads as an integer and prints without a fraction,
  // unlike the 0.0 of the first line.
  EXPECT_EQ(lines[5], "[\"\", 0, 0, -9223372036854775808, " + id + "]");
}

}  // namespace
}  // namespace corvane::plugin
