// The settings commands that only store values: their ranges, fallbacks and list rules.
#include <gtest/gtest.h>

#include <string>

#include "plugin/host/settings.h"
#include "tests/plugin/support/static_plugin.h"

namespace corvane::test {
namespace {

using plugin::pluginSettings;

// Feeds settings commands to the plug-in as raw text lines and reads the results back through
// pluginSettings(). The lines of one test work on the same settings object, so a later line meets
// what an earlier one stored. The long lists come from ids, which numbers its 32-digit hex ids
// from 1, so the low half of an id tells its place: the 64th has second == 64.
std::string ids(int count, const std::string& prefix = "") {
  std::string list = prefix;
  for (int i = 0; i < count; ++i) {
    if (!list.empty()) list += ',';
    char id[33];
    std::snprintf(id, sizeof id, "%032x", i + 1);
    list += id;
  }
  return list;
}

TEST(Settings, FormationFieldsAreCheckedEachOnItsOwn) {
  StaticPlugin plugin;
  struct Case {
    const char* line;
    std::uint32_t kind;
    float spacing;
    std::uint32_t pace;
    bool fight, keepSeat;
    float catchUp;
    bool drawGuns;
  };
  // Spacing is sent in tenths: 25 is stored as 2.5. The words 5 and 100 are still taken, while 4
  // and 101 give the fallback 2. A catch-up distance of 10 becomes 30, yet 0 stays 0. The flag
  // word x reads as false, 1x as true.
  const Case cases[] = {
      {"FORM\t4\t100\t3\t0\t0\t120\t0", 4, 10.0f, 3, false, false, 120.0f, false},
      {"FORM\t5\t4\t4\t1\t1\t10\t1", 0, 2.0f, 0, true, true, 30.0f, true},  // out of range: the fallbacks
      {"FORM\t-1\t101\t-1\tx\t0\t0\t1x", 0, 2.0f, 0, false, false, 0.0f, true},
      {"FORM\t2\t5\t1\t\t\t\t", 2, 0.5f, 1, false, false, 0.0f, true},  // empty flag words change nothing
      {"FORM\t1\t25", 1, 2.5f, 0, false, false, 0.0f, true},
  };
  // The order of the rows matters, as they share one plug-in: the last row names no pace and must
  // get 0, not the 1 stored just before.
  for (const Case& c : cases) {
    plugin.command(c.line);
    const auto& f = pluginSettings().formation;
    EXPECT_EQ(f.kind, c.kind) << c.line;
    EXPECT_FLOAT_EQ(f.spacing, c.spacing) << c.line;
    EXPECT_EQ(f.pace, c.pace) << c.line;
    EXPECT_EQ(f.companionsFight, c.fight) << c.line;
    EXPECT_EQ(f.keepPassengerSeat, c.keepSeat) << c.line;
    EXPECT_FLOAT_EQ(f.catchUpDistance, c.catchUp) << c.line;
    EXPECT_EQ(f.companionsDrawGuns, c.drawGuns) << c.line;
  }
}

TEST(Settings, ListsStopAtTheirTableOrAtADash) {
  StaticPlugin plugin;
  auto& s = pluginSettings();
  plugin.command("MUTEIDS\t" + ids(70));
  EXPECT_EQ(s.mutedCount, 64);
  EXPECT_EQ(s.mutedIds[63].second, 64u);
  plugin.command("MUTEIDS\t-");
  EXPECT_EQ(s.mutedCount, 0);
  plugin.command("MUTEIDS\t" + ids(2) + ",abc,-," + ids(1));  // a short id is the zero id; '-' ends the list
  ASSERT_EQ(s.mutedCount, 3);
  EXPECT_TRUE(s.mutedIds[2].isZero());
  plugin.command("MUTEIDS");
  EXPECT_EQ(s.mutedCount, 0);

  plugin.command("NEEDPEDS\t" + ids(40));
  EXPECT_EQ(s.neededPeopleCount, 32);
  plugin.command("NEEDVOICE\t7,-3,0x10,x,12,-,5");  // "-3" begins with '-' too
  ASSERT_EQ(s.neededVoicesCount, 1);
  EXPECT_EQ(s.neededVoices[0], 7);
  // A word that is no number still takes a place, as 0, so four words give four entries.
  plugin.command("NEEDVOICE\t7,0x10,x,2147483648");
  ASSERT_EQ(s.neededVoicesCount, 4);
  EXPECT_EQ(s.neededVoices[1], 16);
  EXPECT_EQ(s.neededVoices[2], 0);
  EXPECT_EQ(s.neededVoices[3], -2147483647 - 1);  // kept as a signed 32-bit value
}

TEST(Settings, FlagsAndOverheadDistances) {
  StaticPlugin plugin;
  auto& s = pluginSettings();
  struct Case {
    const char* line;
    bool* flag;
    bool value;
  };
  const Case cases[] = {
      {"CALMNEAR\t0", &s.calmNear, false}, {"CALMNEAR\t2", &s.calmNear, true},   {"CALMNEAR", &s.calmNear, false},
      {"HEADLOOK\t0", &s.headLook, false}, {"HEADLOOK\t0x1", &s.headLook, true}, {"LIPSYNC", &s.lipSync, false},
      {"LIPSYNC\t2", &s.lipSync, true},
  };
  // Each flag starts at the opposite value, so a command that does nothing fails its row.
  for (const Case& c : cases) {
    *c.flag = !c.value;
    plugin.command(c.line);
    EXPECT_EQ(*c.flag, c.value) << c.line;
  }
  plugin.command("OVERHEAD\t-3\t0\t1.5");  // taken as they come
  EXPECT_FLOAT_EQ(s.overheadNear, -3.0f);
  EXPECT_FLOAT_EQ(s.overheadFar, 0.0f);
  EXPECT_FLOAT_EQ(s.overheadMinAlpha, 1.5f);
}

}  // namespace
}  // namespace corvane::test
