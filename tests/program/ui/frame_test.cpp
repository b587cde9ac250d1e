// The draw list's wire format, byte for byte, and the layout helpers every panel uses.
#include "program/ui/frame.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace corvane::ui {
namespace {

// Pins down what the Frame drawing calls write and how the text helpers measure and break lines.
// Each LineCase pairs one drawing call with the exact bytes it must produce, and one parameterised
// test runs them all on a fresh Frame. The later tests cover text width, wrapping and the
// balancing of asterisk runs, which wrap also applies to the lines it cuts.
struct LineCase {
  const char* name;
  std::function<void(Frame&)> draw;
  const char* expected;
};

// GoogleTest finds this by argument lookup and prints the case's name on a failure instead of the
// struct's raw bytes.
void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class LineFormat : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineFormat, WritesTheLineByteForByte) {
  Frame frame;
  GetParam().draw(frame);
  EXPECT_EQ(frame.value(), GetParam().expected);
}

// Positions and sizes get four decimals, except an anchor's first number, which gets three.
// Rectangle and text colours are padded to eight hex digits, so 0xA8 becomes 000000A8, while an
// image writes 0xFF as FF. Panel is three rectangles: a border 0.001 wider on each side (0.1 to
// 0.0990, 0.3 to 0.3020), the body, and a top band of 0.45 of the height (0.4 to 0.1800). Bold is
// a shadow, the text, and the text again 0.0006 further right.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineFormat,
    ::testing::Values(
        LineCase{"Rect", [](Frame& f) { f.rect(0.17, 0.873, 0.66, 0.03, 0x0E1117B0); },
                 "R\t0.1700\t0.8730\t0.6600\t0.0300\t0E1117B0\n"},
        LineCase{"NegativeAndRounded", [](Frame& f) { f.rect(-0.0016, 0.00005, 1.23456, 2, 0xA8); },
                 "R\t-0.0016\t0.0001\t1.2346\t2.0000\t000000A8\n"},
        LineCase{"TextWhite", [](Frame& f) { f.text(0xFFFFFFFF, 1, "hi", 0.5, 0.9, 0.022); },
                 "T\t0.5000\t0.9000\t0.0220\tFFFFFFFF\t1\thi\n"},
        LineCase{"TextTabsAndBreaks", [](Frame& f) { f.text(0x11223344, 0, "a\tb\nc\rd", 0, 0, 0.016); },
                 "T\t0.0000\t0.0000\t0.0160\t11223344\t0\ta b c d\n"},
        LineCase{"EmptyText", [](Frame& f) { f.text(0xECEEF2FF, 2, "", 0.82, 0.1, 0.016); },
                 "T\t0.8200\t0.1000\t0.0160\tECEEF2FF\t2\t\n"},
        LineCase{"Shadowed", [](Frame& f) { f.textS(0xF2F2F2FF, 1, "x", 0.5, 0.8, 0.022); },
                 "T\t0.5011\t0.8016\t0.0220\t000000A8\t1\tx\nT\t0.5000\t0.8000\t0.0220\tF2F2F2FF\t1\tx\n"},
        LineCase{"Bold", [](Frame& f) { f.textB(0x5DE0C9FF, 0, "Bob:", 0.4, 0.8, 0.022); },
                 "T\t0.4012\t0.8016\t0.0220\t000000A8\t0\tBob:\nT\t0.4000\t0.8000\t0.0220\t5DE0C9FF\t0\tBob:\n"
                 "T\t0.4006\t0.8000\t0.0220\t5DE0C9FF\t0\tBob:\n"},
        LineCase{"Panel", [](Frame& f) { f.panel(0.1, 0.2, 0.3, 0.4); },
                 "R\t0.0990\t0.1982\t0.3020\t0.4036\t454B58C8\nR\t0.1000\t0.2000\t0.3000\t0.4000\t12151CEC\n"
                 "R\t0.1000\t0.2000\t0.3000\t0.1800\t1C2029B0\n"},
        LineCase{
            "Anchor",
            [](Frame& f) { f.anchor("0000000000000000000000000000ABCD", 0xF2F2F2FF, "a\tb", 1.15, -0.0546, 0.021); },
            "A\t0000000000000000000000000000ABCD\t1.150\t-0.0546\t0.0210\tF2F2F2FF\ta b\n"},
        LineCase{"Image", [](Frame& f) { f.image(0.01, 0.02, 0.1, 0, 0xFF, "C:\\ui\\card 1.png"); },
                 "I\t0.0100\t0.0200\t0.1000\t0.0000\tFF\tC:\\ui\\card 1.png\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Width is code points times size times 0.3. The accented letter and the ellipsis take five bytes
// in UTF-8 but count as two.
TEST(TextWidth, CountsCodePoints) {
  EXPECT_DOUBLE_EQ(textW("Say: ", 0.019), 5 * 0.019 * 0.3);
  EXPECT_DOUBLE_EQ(textW("\u00e9\u2026", 0.02), 2 * 0.02 * 0.3);
  EXPECT_DOUBLE_EQ(textW("", 0.02), 0);
}

struct WrapCase {
  const char* text;
  int width;
  std::vector<std::string> lines;
};

// A line may fill the width exactly: "one two" is 7 characters at width 7. A word longer than the
// width stays whole on its own line, and the accented case fits 7 because characters are counted,
// not its 13 bytes.
TEST(Wrap, CutsAtWhiteSpaceAndBalancesRoleplay) {
  const std::string forty(40, 'x');
  const std::string between = "a " + forty + " b";
  const WrapCase cases[] = {
      {"", 10, {}},
      {"  \t \n ", 10, {}},
      {"one two three", 7, {"one two", "three"}},
      {"  lead   and trail  ", 20, {"lead and trail"}},
      {forty.c_str(), 38, {forty}},
      {between.c_str(), 38, {"a", forty, "b"}},
      {"*waves and smiles* hi", 11, {"*waves and*", "*smiles* hi"}},
      {"\u00e9\u00e9\u00e9 \u00e9\u00e9\u00e9", 7, {"\u00e9\u00e9\u00e9 \u00e9\u00e9\u00e9"}},
  };
  for (const auto& c : cases) EXPECT_EQ(wrap(c.text, c.width), c.lines) << c.text << " at " << c.width;
}

TEST(BalanceRoleplay, ClosesAndReopensRunsAcrossLines) {
  struct Case {
    std::vector<std::string> in, out;
  };
  // An open run carries over to the next line, so "b" between "*a" and "c*" gains an asterisk at
  // both ends. A run closed on its own line, as in "*a* b", leaves the next one alone.
  const Case cases[] = {
      {{"*waves and", "smiles* hi"}, {"*waves and*", "*smiles* hi"}},
      {{"one *star"}, {"one *star*"}},
      {{"*a", "b", "c*"}, {"*a*", "*b*", "*c*"}},
      {{"*a* b", "c"}, {"*a* b", "c"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    // balanceRP edits the lines in place, so it works on a copy.
    auto lines = c.in;
    balanceRP(lines);
    EXPECT_EQ(lines, c.out);
  }
}

}  // namespace
}  // namespace corvane::ui
