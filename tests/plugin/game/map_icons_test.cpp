// Icons on the simulated game's map: BLIP places, VBLIP visitors, COMPBLIP's look for companions.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/fault_guard.h"
#include "platform/process_memory.h"
#include "plugin/game/companions.h"
#include "plugin/game/game.h"
#include "plugin/world/game_memory.h"
#include "plugin/world/world.h"
#include "tests/plugin/support/static_plugin.h"
#include "tools/simhost/game_process.h"

namespace corvane::test {
namespace {

using plugin::game::kDefaultBlipSprite;

std::string named;

class MapIcons : public ::testing::Test {
 protected:
  void TearDown() override {
    plugin::world::setGameFunctions({});
    for (int slot = 0; slot < plugin::game::kMapBlipSlots; ++slot)
      plugin.command("BLIP\t" + std::to_string(slot) + "\toff");
  }
  // Matches the handle kept in the plug-in's slot against the icons the simulated game holds, so
  // both sides must agree. Returns null when no icon has that handle. The pointer goes into the
  // world's own list, so look it up again after each command that may add or remove icons.
  const simhost::Blip* blipOf(int slot) {
    for (const auto& b : plugin.world().blips)
      if (b.handle == plugin::game::mapBlipSlots()[slot]) return &b;
    return nullptr;
  }
  StaticPlugin plugin;
};

TEST_F(MapIcons, BlipPlacesAnIconWithItsSpriteAndColour) {
  plugin::world::GameFunctions functions;
  functions.blipName = [](std::uint32_t, const char* text) {
    named = text;
    return true;
  };
  plugin::world::setGameFunctions(functions);
  // Makes the simulated game refuse this one sprite, which the last case needs to reach the
  // fallback to the default sprite.
  plugin.world().refusedSprites = {0xdeadbeefu};
  struct Case {
    std::string place;
    std::uint32_t sprite, colour;
  };
  // Sprite and colour are hex words after the three coordinates, so 0000abcd is expected as
  // 0xabcd. Leaving the sprite out gives the default sprite, and leaving the colour out gives 0.
  const Case cases[] = {
      {"10.5,-20,3", kDefaultBlipSprite, 0},
      {"10.5,-20,3,0000abcd,00ff00ff", 0xabcd, 0x00ff00ff},
      {"10.5,-20,3,0000abcd", 0xabcd, 0},
      {"10.5,-20,3,", 0, 0},                                             // a comma that ends the place: sprite 0
      {"10.5,-20,3,deadbeef,ff0000ff", kDefaultBlipSprite, 0xff0000ff},  // refused: the default sprite
  };
  for (const Case& c : cases) {
    // Each case goes to slot 3 with no "off" between them, so from the second case on the command
    // has to replace an icon that is still there.
    plugin.command("BLIP\t3\t" + c.place + "\tMeet here");
    const simhost::Blip* blip = blipOf(3);
    ASSERT_NE(blip, nullptr) << c.place;
    EXPECT_EQ(blip->sprite, c.sprite) << c.place;
    EXPECT_EQ(blip->colour, c.colour) << c.place;
    EXPECT_FLOAT_EQ(blip->at.x, 10.5f);
    EXPECT_FLOAT_EQ(blip->at.y, -20.0f);
    EXPECT_EQ(named, "Meet here");
    EXPECT_EQ(plugin.world().blips.size(), 1u) << "the slot's old icon is removed first";
  }
  plugin.command("BLIP\t3\toff");
  EXPECT_TRUE(plugin.world().blips.empty());
  EXPECT_EQ(plugin::game::mapBlipSlots()[3], 0);
  // Slots 16 and -1 are out of range and slot 2 gets an empty place. The map was just emptied, so
  // an icon made by one of these lines would show.
  for (const char* line : {"BLIP\t16\t1,2,3", "BLIP\t-1\t1,2,3", "BLIP\t2\t"}) plugin.command(line);
  EXPECT_TRUE(plugin.world().blips.empty());
}

TEST_F(MapIcons, VisitIconsKeepTheirPersonAndNameUntilEitherChanges) {
  auto* visits = plugin::game::visitBlipSlots();
  // Both letters are hex digits, so 32 of them make a complete id in text form.
  const std::string ana(32, 'a'), ben(32, 'b');
  plugin.command("VBLIP\t1\t" + ana + "\tAna");
  EXPECT_STREQ(visits[1].name, "Ana");
  visits[1].blip = 42;  // made and named by the per-frame icon work
  visits[1].named = 1;
  plugin.command("VBLIP\t1\t" + ana + "\tAna");
  EXPECT_EQ(visits[1].blip, 42);
  EXPECT_EQ(visits[1].named, 1) << "the same person and name change nothing";
  plugin.command("VBLIP\t1\t" + ana + "\tAna Lopez");
  EXPECT_EQ(visits[1].blip, 42);
  EXPECT_EQ(visits[1].named, 0) << "a new name keeps the icon and names it again";
  plugin.command("VBLIP\t1\t" + ben + "\t" + std::string(80, 'n'));
  EXPECT_EQ(visits[1].blip, 0) << "a new person's icon is made anew";
  // Of the 80 letters sent, 63 are kept. The repeat below must therefore be compared in its
  // shortened form: 80 letters against the stored 63 would look like a new name each time and set
  // named back to 0.
  EXPECT_EQ(std::string(visits[1].name), std::string(63, 'n'));
  visits[1].named = 1;
  plugin.command("VBLIP\t1\t" + ben + "\t" + std::string(80, 'n'));
  EXPECT_EQ(visits[1].named, 1) << "a long name sent again is the same name";
  plugin.command("VBLIP\t1\toff");
  EXPECT_TRUE(visits[1].person.isZero());
  EXPECT_STREQ(visits[1].name, "");
  plugin.command("VBLIP\t4\t" + ana + "\tAna");  // only slots 0 to 3
  // Slot 1 was emptied just above, so Ana turning up in a slot here could come only from the
  // refused line.
  for (int i = 0; i < plugin::game::kVisitBlipSlots; ++i)
    EXPECT_FALSE(visits[i].person == link::parseEntityId(ana.c_str()));
}

// With the game's blip memory a visitor's icon carries the name in the game; a new name for the same
// person renames the icon it has, at the next pass.
TEST(VisitIconNames, ANewNameRenamesTheVisitorsIconInTheGame) {
  platform::installFaultGuard();
  simhost::GameProcess process;
  // Points the simulated process at this game's image, then has the plug-in forget what it found
  // before, so that its next lookup goes to this image. The end of the test undoes both while
  // process still exists.
  platform::processSimulation()->setEnvironmentBlock(process.environmentBlock());
  plugin::world::forgetGameMemory();
  {
    StaticPlugin plugin;
    plugin.samplePeople();
    plugin::game::resetCompanionIcons();
    const link::EntityId ana = plugin.world().people[0].id;
    char id[33];
    std::snprintf(id, sizeof id, "%016llx%016llx", static_cast<unsigned long long>(ana.first),
                  static_cast<unsigned long long>(ana.second));
    // Fixes the first handle at 5, which is why the checks below look at handle 5 and at
    // blipNames[5].
    plugin.world().nextBlip = 5;  // the game keeps a record for every handle it makes
    // The third step goes back to the shorter name: 16 characters replace 22, so a tail left over
    // from "Ana Lopez (on the way)" would fail the comparison.
    struct Step {
      std::string name, shown;
    } steps[] = {{"Ana", "Ana (on the way)"}, {"Ana Lopez", "Ana Lopez (on the way)"}, {"Ana", "Ana (on the way)"}};
    for (const Step& step : steps) {
      plugin.command(std::string("VBLIP\t1\t") + id + "\t" + step.name);
      // The command just stores the name; this pass makes the icon on the first step and renames
      // it on the next two.
      plugin::game::iconMovePass();
      ASSERT_EQ(plugin.world().blips.size(), 1u) << step.name;
      EXPECT_EQ(plugin.world().blips[0].handle, 5) << "the same icon, renamed";
      EXPECT_EQ(process.image().blipNames[5], step.shown);
    }
    plugin.command("VBLIP\t1\toff");
    plugin::game::resetCompanionIcons();
  }
  platform::processSimulation()->setEnvironmentBlock(0);
  plugin::world::forgetGameMemory();
  platform::removeFaultGuard();
}

TEST_F(MapIcons, CompanionLookRemovesEveryCompanionIconToBeMadeAgain) {
  auto& look = plugin::game::companionIconLook();
  auto& world = plugin.world();
  // Icons 7 and 8 are entered below as companions' icons, at places 0 and 5 so that the search has
  // to cross empty entries. Icon 9 belongs to no companion and must survive.
  world.blips = {{7, kDefaultBlipSprite, {}, 0}, {8, kDefaultBlipSprite, {}, 0}, {9, 1, {}, 0}};
  look.icons[0] = {7, link::EntityId{1, 1}};
  look.icons[5] = {8, link::EntityId{2, 2}};
  // A sprite word of zero asks for the default sprite, while the colour is taken as sent. The
  // non-zero sprite further down is used as it is.
  plugin.command("COMPBLIP\t00000000\t00ff00ff");
  EXPECT_EQ(look.sprite, kDefaultBlipSprite);
  EXPECT_EQ(look.colour, 0x00ff00ffu);
  ASSERT_EQ(world.blips.size(), 1u);
  EXPECT_EQ(world.blips[0].handle, 9);
  for (const auto& icon : look.icons) {
    EXPECT_EQ(icon.blip, 0);
    EXPECT_TRUE(icon.companion.isZero());
  }
  plugin.command("COMPBLIP\t1234abcd\t0");
  EXPECT_EQ(look.sprite, 0x1234abcdu);
}

}  // namespace
}  // namespace corvane::test
