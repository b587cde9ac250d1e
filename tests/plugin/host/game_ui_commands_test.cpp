// The game's list menu filled with Corvane.exe's entries, the player's phone scenario, and the vehicle
// commands, as the simulated game sees them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/host/extensions.h"
#include "plugin/host/host.h"
#include "tests/plugin/support/static_plugin.h"

namespace corvane::test {
namespace {

using simhost::SimHost;

// The order counts: item k of a menu is shown under label k. With twelve labels, a menu holds at
// most twelve items.
const std::vector<std::string> kLabels = {
    "INTERACT_DEFUSE", "INTERACT_THREATEN", "INTERACT_INTIMIDATE", "INTERACT_LOOT", "INTERACT_ROB", "INTERACT_INSPECT",
    "INTERACT_SEARCH", "INTERACT_SELL",     "INTERACT_GIVE",       "INTERACT_HELP", "INTERACT_BUY", "INTERACT_DRINK"};

std::string items(int count) {
  std::string text;
  // Items are separated by the byte 0x1f with none in front of the first, so items(2) is "Item 0",
  // 0x1f, "Item 1".
  for (int i = 0; i < count; ++i) text += (i ? "\x1f" : "") + std::string("Item ") + std::to_string(i);
  return text;
}

class GameUi : public ::testing::Test {
 protected:
  void SetUp() override { plugin::resolveTextLabelNatives(); }
  // Closes the menu while the plug-in member still exists, so no open menu or replaced label is
  // left for the next test.
  void TearDown() override { plugin.command("LMENU_CLOSE"); }
  std::string label(int k) {
    auto it = plugin.world().textLabels.find(plugin::nameHash(kLabels[k].c_str()));
    return it == plugin.world().textLabels.end() ? "<none>" : it->second;
  }
  StaticPlugin plugin;
};

TEST_F(GameUi, AListMenuShowsItsItemsUnderTheGamesLabelsAndMovesItsSelection) {
  auto& menu = plugin.world().menu;
  plugin.command("LMENU\t2\tTalk\x1fGive money\tnow\x1fLeave");
  EXPECT_TRUE(menu.shown);
  EXPECT_EQ(menu.selected, 2);
  ASSERT_EQ(menu.items.size(), 3u);
  EXPECT_EQ(menu.items[1], plugin::nameHash("INTERACT_THREATEN"));
  EXPECT_EQ(label(0), "Talk");
  EXPECT_EQ(label(1), "Give money\tnow");  // the items are the rest of the line

  // The same list (letter case aside) within 300 ms of the build keeps its selection; later it moves.
  plugin.command("LMENU\t1\tTALK\x1fGive Money\tnow\x1fleave");
  EXPECT_EQ(menu.selected, 2);
  // One millisecond past the 300 ms in which a repeated list leaves the selection alone.
  SimHost::advance(301);
  plugin.host.clearCalls();
  plugin.command("LMENU\t1\tTalk\x1fGive money\tnow\x1fLeave");
  EXPECT_EQ(menu.selected, 1);
  EXPECT_EQ(menu.items.size(), 3u) << "moved, not built again";
  EXPECT_EQ(plugin.host.callCount(0x868b9264ec2c9baaull), 0u);

  // Fourteen items are sent and the last two are dropped, which leaves "Item 11" as the last one
  // shown.
  plugin.command("LMENU\t0\t" + items(14));
  EXPECT_EQ(menu.items.size(), 12u);
  EXPECT_EQ(label(11), "Item 11");

  plugin.command("LMENU\t0\t");  // no items: the menu closes and the labels go back to the game
  EXPECT_FALSE(menu.shown);
  for (int k = 0; k < 12; ++k) EXPECT_EQ(label(k), "<none>") << k;
  plugin.host.clearCalls();
  plugin.command("LMENU_CLOSE");  // already closed: nothing is called
  EXPECT_EQ(plugin.host.totalCalls(), 0u);
}

TEST_F(GameUi, ThePhoneScenarioPlaysOnFootOnly) {
  auto& player = plugin.world().player;
  // An argument of 0 picks the built-in scenario; the call with 0x1234 further down shows that any
  // other value is used as given.
  plugin.command("PHONEANIM\t1\t0");
  EXPECT_EQ(player.scenario, 0xa98783f1u);
  plugin.command("PHONEANIM\t0");
  EXPECT_EQ(player.scenario, 0u);
  plugin.command("PHONEANIM\t1\t0x1234");
  EXPECT_EQ(player.scenario, 0x1234u);
  // Reset by hand, so that a 0 after the next command proves that nothing was played in the car.
  player.scenario = 0;
  plugin.world().seat(player.id, plugin.world().vehicles[0].id, -1);
  plugin.command("PHONEANIM\t1\t0");
  EXPECT_EQ(player.scenario, 0u);
}

TEST_F(GameUi, VehicleControlsWorkThePlayersCarOnly) {
  auto& world = plugin.world();
  auto& car = world.vehicles[0];
  plugin.command("VEHCTL\tlights_on");  // on foot: nothing
  EXPECT_EQ(car.lights, 0);
  world.seat(world.player.id, car.id, -1);
  struct Case {
    const char* line;
    int radio;
  };
  // The cases run in order and build on each other: 0, 65 and -1 are refused and leave the station
  // at 0, 3 sets it, and radio_next moves it to 4. The highest number accepted, 64, selects
  // station 68, so the number sent is not always the station's own.
  for (Case c : {Case{"VEHCTL\tradio_set\t0", 0}, Case{"VEHCTL\tradio_set\t65", 0}, Case{"VEHCTL\tradio_set\t-1", 0},
                 Case{"VEHCTL\tradio_set\t3", 3}, Case{"VEHCTL\tradio_next", 4}, Case{"VEHCTL\tradio_set\t64", 68}}) {
    plugin.command(c.line);
    EXPECT_EQ(world.radioStation, c.radio) << c.line;
  }
  plugin.command("VEHCTL\twindows_down");
  EXPECT_TRUE(car.windowDown[0] && car.windowDown[3]);
  plugin.command("VEHCTL\twindows_up");
  EXPECT_FALSE(car.windowDown[0] || car.windowDown[1] || car.windowDown[2] || car.windowDown[3]);
  plugin.command("VEHCTL\tlights_on");
  // On is 2 and off is 1; the 0 seen earlier means that the lights were never set.
  EXPECT_EQ(car.lights, 2);
  plugin.command("VEHCTL\tlights_off");
  EXPECT_EQ(car.lights, 1);
  plugin.command("VEHCTL\tengine_off");  // unknown words do nothing
  EXPECT_EQ(car.lights, 1);

  // The id of vehicles[1], written as two halves of 16 digits that the compiler joins into one
  // string.
  const std::string carId = "0000000300000002"
                            "00000000000000c2";
  // The player sits in vehicles[0], yet the other car gets the speed: this command goes by the id
  // it is given.
  plugin.command("FWDSPEED\t" + carId + "\t12.5");
  EXPECT_FLOAT_EQ(world.vehicles[1].speed, 12.5f);
  plugin.command("FWDSPEED\t" + std::string(32, '7') + "\t30");  // gone: nothing
  EXPECT_FLOAT_EQ(world.vehicles[1].speed, 12.5f);
}

}  // namespace
}  // namespace corvane::test
