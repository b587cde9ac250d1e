// FRAME ... END: the draw list the apps script reads from the apps mailbox, and the anchors the head
// sampling reads from the published list.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "plugin/host/hud_draw_list.h"
#include "plugin/host/mailboxes.h"
#include "tests/plugin/support/static_plugin.h"

namespace corvane::test {
namespace {

using plugin::appsMailbox;

std::string person(int n) {
  char id[33];
  std::snprintf(id, sizeof id, "%032x", n + 1);
  return id;
}

class HudDrawList : public ::testing::Test {
 protected:
  // Sends FRAME, the lines, END; answers the published text.
  std::string publish(const std::vector<std::string>& lines) {
    plugin.command("FRAME");
    for (const auto& line : lines) plugin.command(line);
    plugin.command("END");
    const auto& box = appsMailbox();
    return std::string(box.hudText, box.hudLength);
  }
  StaticPlugin plugin;
};

TEST_F(HudDrawList, EachElementPublishesItsLine) {
  struct Case {
    std::string line;
    std::string published;
  };
  const std::string p = person(1);
  const Case cases[] = {
      {"R\t0.1\t0.2\t0.3\t0.4\tFF00FF80", "R\t0.1000\t0.2000\t0.3000\t0.4000\tFF00FF80\n"},
      {"R", "R\t0.0000\t0.0000\t0.0000\t0.0000\t00000000\n"},  // missing arguments read as 0
      {"T\t0.5\t0.25\t0.02\tffffffff\t-1\tHello\tthere", "T\t0.5000\t0.2500\t0.0200\tFFFFFFFF\t255\tHello\tthere\n"},
      {"T\t0\t0\t1\t0\t300\tx", "T\t0.0000\t0.0000\t1.0000\t00000000\t44\tx\n"},  // the alignment's low byte
      {"I\t0.1\t0.1\t0.2\t0.2\tc8\tportrait.png", "I\t0.1000\t0.1000\t0.2000\t0.2000\tC8\t-\n"},
      {"A\t" + p + "\t1.8\t-0.05\t0.03\t00ff00ff\tAna", "A\t0\t-0.0500\t0.0300\t00FF00FF\tAna\n"},
  };
  for (const Case& c : cases) {
    std::uint32_t before = appsMailbox().hudSequence;
    EXPECT_EQ(publish({c.line}), c.published) << c.line;
    EXPECT_EQ(appsMailbox().hudSequence, before + 1) << c.line;
  }
  // The A line's height stays in the record, for the head anchors.
  const auto& list = plugin::publishedDrawList();
  ASSERT_EQ(list.recordCount, 1);
  EXPECT_FLOAT_EQ(list.records[0].p1, 1.8f);
  EXPECT_EQ(list.anchors[0], link::parseEntityId(p.c_str()));
}

TEST_F(HudDrawList, OutOfOrderLinesAreIgnored) {
  EXPECT_EQ(publish({}), "");
  std::uint32_t sequence = appsMailbox().hudSequence;
  plugin.command("END");  // no frame open
  plugin.command("R\t1\t1\t1\t1\tffffffff");
  EXPECT_EQ(appsMailbox().hudSequence, sequence);
  // A second FRAME starts the list again.
  plugin.command("FRAME");
  plugin.command("R\t1\t1\t1\t1\tffffffff");
  EXPECT_EQ(publish({"R\t0.5\t0.5\t0.5\t0.5\t000000ff"}), "R\t0.5000\t0.5000\t0.5000\t0.5000\t000000FF\n");
}

TEST_F(HudDrawList, AnchorsAreOnePerPersonUpToThirtyTwo) {
  std::vector<std::string> lines;
  for (int i = 0; i < 3; ++i) lines.push_back("A\t" + person(0) + "\t1\t0\t0.03\tffffffff\tfirst");
  lines.push_back("A\t" + person(1) + "\t1\t0\t0.03\tffffffff\tsecond");
  for (int i = 2; i < 33; ++i) lines.push_back("A\t" + person(i) + "\t1\t0\t0.03\tffffffff\tp" + std::to_string(i));
  lines.push_back("A\t" + person(5) + "\t1\t0\t0.03\tffffffff\tagain");
  std::string text = publish(lines);
  const auto& list = plugin::publishedDrawList();
  EXPECT_EQ(list.anchorCount, 32);
  EXPECT_EQ(list.recordCount, 35);  // the 33rd person's line is dropped, a known person's still taken
  EXPECT_NE(text.find("A\t0\t0.0000\t0.0300\tFFFFFFFF\tfirst\n"), std::string::npos);
  EXPECT_NE(text.find("A\t1\t0.0000\t0.0300\tFFFFFFFF\tsecond\n"), std::string::npos);
  EXPECT_EQ(text.find("p32"), std::string::npos);
  EXPECT_NE(text.find("A\t5\t0.0000\t0.0300\tFFFFFFFF\tagain\n"), std::string::npos);
}

TEST_F(HudDrawList, ImageNamesUpTo199BytesAndAtMost600Elements) {
  std::string name199(199, 'n');
  std::string text =
      publish({"I\t0\t0\t1\t1\tff\t" + name199, "I\t0\t0\t1\t1\tff\t" + name199 + "n", "I\t0\t0\t1\t1\tff\t"});
  EXPECT_EQ(plugin::publishedDrawList().recordCount, 1);
  EXPECT_EQ(text, "I\t0.0000\t0.0000\t1.0000\t1.0000\tFF\t-\n");

  std::vector<std::string> lines(601, "R\t0\t0\t0\t0\t0");
  publish(lines);
  EXPECT_EQ(plugin::publishedDrawList().recordCount, 600);
}

TEST_F(HudDrawList, TextsThatNoLongerFitAreDroppedAndShorterOnesStillTaken) {
  std::string big(20'000, 'x');
  std::vector<std::string> lines = {"T\t0\t0\t1\t0\t0\t" + big, "T\t0\t0\t1\t0\t0\t" + big,
                                    "T\t0\t0\t1\t0\t0\t" + big,  // 60,003 bytes would not fit: dropped
                                    "T\t0\t0\t1\t0\t0\tshort"};
  std::string text = publish(lines);
  EXPECT_EQ(plugin::publishedDrawList().recordCount, 3);
  EXPECT_EQ(plugin::publishedDrawList().textLength, 2 * 20'001 + 6);
  EXPECT_NE(text.find("\tshort\n"), std::string::npos);
}

// A list whose text exceeds what the mailbox holds is cut at a record boundary, or in the last line at the
// buffer's end: the text always ends within its 49,152 bytes and its zero.
TEST_F(HudDrawList, PublishedTextIsCutAtTheLimit) {
  std::string text =
      publish({"T\t0\t0\t1\t0\t0\t" + std::string(48'000, 'y'), "T\t0\t0\t1\t0\t0\t" + std::string(1'100, 'y'), "R"});
  EXPECT_EQ(plugin::publishedDrawList().recordCount, 3);
  EXPECT_EQ(text.size(), 49'151u);                 // the second line reaches the end and is cut
  EXPECT_EQ(text.find("R\t"), std::string::npos);  // the record after it is left out
  EXPECT_EQ(appsMailbox().hudText[49'151], '\0');

  std::vector<std::string> many(600, "T\t0.1234\t0.5678\t0.0250\tffffffff\t0\t" + std::string(80, 's'));
  text = publish(many);
  EXPECT_EQ(plugin::publishedDrawList().recordCount, 600);
  EXPECT_GE(text.size(), 48'553u);
  EXPECT_LT(text.size(), 49'151u);
  EXPECT_EQ(text.back(), '\n');  // cut at a record boundary
}

}  // namespace
}  // namespace corvane::test
