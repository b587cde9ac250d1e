// Companions' map icons, the on-the-way icons of VBLIP, the presence step of kept people and the stays
// inside, through the real plug-in in the simulated game. Without the game's blip memory the names go
// through the borrowed interaction labels, which the game's world shows.
#include <gtest/gtest.h>

#include "common/joaat.h"
#include "tests/plugin/game/companion_game.h"
#include "tests/plugin/support/python_json.h"

namespace corvane::test {
namespace {

using namespace companions;

constexpr std::uint64_t kPresence = 0x37B27ED0E86B4B03ull;

const simhost::Blip* blipAt(simhost::World& w, const Position& at) {
  for (const auto& b : w.blips)
    if (std::fabs(b.at.x - at.x) < 0.01f && std::fabs(b.at.y - at.y) < 0.01f) return &b;
  return nullptr;
}

std::string label(simhost::World& w, const char* name) {
  auto it = w.textLabels.find(joaat(name));
  return it == w.textLabels.end() ? std::string() : it->second;
}

TEST(CompanionIcons, IconsAreMadeWithinTwoSecondsNamedByTwoLabelsRemadeByCompBlipAndFreedOnDismiss) {
  Game g;
  ASSERT_TRUE(g.ready);
  simhost::World& w = g.world();
  EntityId ana = g.add({104, 200, 30}, true), ben = g.add({96, 200, 30}, true);
  g.act("follow", ana);
  g.act("follow", ben);
  std::uint64_t from = SimHost::now();
  ASSERT_TRUE(g.until([&] { return w.blips.size() == 2; }));
  EXPECT_LE(SimHost::now() - from, 2016u);
  const simhost::Blip* anaIcon = blipAt(w, {104, 200, 30});
  ASSERT_NE(anaIcon, nullptr);
  EXPECT_EQ(anaIcon->sprite, 0xE4229E31u);
  EXPECT_EQ(anaIcon->colour, 0xFAAB68A9u);

  g.send({cmd::compName(idText(ana), "Ana Reyes"), cmd::compName(idText(ben), "Ben")});
  ASSERT_TRUE(g.until([&] { return label(w, "INTERACT_KISS") == "Ben"; }));
  EXPECT_EQ(label(w, "INTERACT_HUG"), "Ana Reyes");
  EXPECT_EQ(blipAt(w, {104, 200, 30})->label, joaat("INTERACT_HUG"));
  EXPECT_EQ(blipAt(w, {96, 200, 30})->label, joaat("INTERACT_KISS"));
  // The same name again renames nothing; a new one is written at the next pass, in the same label.
  std::size_t sets = g.host->callCount(0x5e7a1c0f00000001ull);
  g.send({cmd::compName(idText(ana), "Ana Reyes")});
  g.runFor(2100);
  EXPECT_EQ(g.host->callCount(0x5e7a1c0f00000001ull), sets);
  g.send({cmd::compName(idText(ana), "Ana")});
  ASSERT_TRUE(g.until([&] { return label(w, "INTERACT_HUG") == "Ana"; }));

  // A new look: the icons come back with it within 2 s, still named.
  g.send({cmd::compBlip(0x12345678u, 0)});
  from = SimHost::now();
  ASSERT_TRUE(g.until([&] { return w.blips.size() == 2 && w.blips[0].sprite == 0x12345678u; }));
  EXPECT_LE(SimHost::now() - from, 2016u);
  EXPECT_EQ(w.blips[0].colour, 0u) << "colour 0 leaves the game's";
  ASSERT_TRUE(g.until([&] { return label(w, "INTERACT_HUG") == "Ana" && label(w, "INTERACT_KISS") == "Ben"; }));

  // Dismissed, the icons go; the labels keep the names (their texts are never written back) but are
  // free again: the next companion takes the first one.
  std::uint64_t clears = g.host->callCount(0x5e7a1c0f00000002ull);
  g.act("dismiss", ana);
  g.act("dismiss", ben);
  ASSERT_TRUE(g.until([&] { return w.blips.empty(); }));
  EXPECT_EQ(g.host->callCount(0x5e7a1c0f00000002ull), clears);
  EXPECT_EQ(label(w, "INTERACT_HUG"), "Ana");
  EXPECT_EQ(label(w, "INTERACT_KISS"), "Ben");
  EntityId cara = g.add({100, 204, 30}, true);
  g.act("follow", cara);
  g.send({cmd::compName(idText(cara), "Cara")});
  ASSERT_TRUE(g.until([&] { return label(w, "INTERACT_HUG") == "Cara"; }));
  EXPECT_EQ(label(w, "INTERACT_KISS"), "Ben");
}

TEST(CompanionIcons, AVisitorWhoBecomesACompanionLosesItsOnTheWayIconAndGetsItBack) {
  Game g;
  ASSERT_TRUE(g.ready);
  simhost::World& w = g.world();
  EntityId cara = g.add({100, 260, 30}, true);
  g.send({cmd::vblip(0, idText(cara), "Cara")});
  g.runFor(300);
  ASSERT_EQ(w.blips.size(), 1u);
  std::int32_t onTheWay = w.blips[0].handle;
  g.act("follow", cara);
  g.runFor(300);
  for (const auto& b : w.blips) EXPECT_NE(b.handle, onTheWay) << "the companion icon shows the person";
  ASSERT_TRUE(g.until([&] { return w.blips.size() == 1; }));  // the companion icon
  std::int32_t companionIcon = w.blips[0].handle;
  g.act("dismiss", cara);
  ASSERT_TRUE(g.until([&] { return w.blips.size() == 1 && w.blips[0].handle != companionIcon; }));
  EXPECT_NEAR(w.blips[0].at.y, 260.0f, 0.01f);
  // A visitor who walks more than 12 m away gets its icon made again where it is.
  g.person(cara).position.y = 273;
  ASSERT_TRUE(g.until([&] { return w.blips.size() == 1 && std::fabs(w.blips[0].at.y - 273) < 0.01f; }));
}

TEST(KeptPeople, AKeptPersonGetsThePresenceStepUnder60MetresAndNotAt60) {
  Game g;
  ASSERT_TRUE(g.ready);
  EntityId near = g.add({100, 259.9f, 30}, true), at60 = g.add({100, 260, 30}, true);
  g.act("keep", near);
  g.act("keep", at60);
  std::size_t from = g.host->totalCalls();
  g.runFor(6100);
  auto nearSteps = g.callsFor(kPresence, near, from);
  ASSERT_GE(nearSteps.size(), 2u) << "every 3 s";
  EXPECT_LE(nearSteps.size(), 3u);
  EXPECT_EQ(nearSteps[0].arguments[2], 1u);
  EXPECT_TRUE(g.callsFor(kPresence, at60, from).empty());
  // Inside, it gets none until it comes out.
  g.act("go_inside", near, "5000");
  from = g.host->totalCalls();
  g.runFor(3100);
  EXPECT_TRUE(g.callsFor(kPresence, near, from).empty());
}

TEST(StaysInside, ACompanionComesOutOnceThePlayerIsPast60MetresAStrangerAtItsTime) {
  Game g;
  ASSERT_TRUE(g.ready);
  simhost::World& w = g.world();
  EntityId ana = g.add({100, 205, 30}, true), ben = g.add({95, 200, 30}, true);
  g.act("follow", ana);
  g.act("go_inside", ana, "600000");
  g.act("go_inside", ben, "8000");
  std::uint64_t sent = SimHost::now();
  EXPECT_TRUE(g.person(ana).hidden);
  w.player.position = {100, 264.9f, 30};  // 59.9 m from Ana
  g.runFor(1000);
  EXPECT_TRUE(g.server.linesOfType("came_out").empty());
  w.player.position = {100, 265.1f, 30};  // past 60 m
  ASSERT_TRUE(g.until([&] { return g.server.linesOfType("came_out").size() == 1; }));
  EXPECT_FALSE(g.person(ana).hidden);
  EXPECT_TRUE(g.person(ben).hidden) << "a stranger stays inside however far the player goes";
  ASSERT_TRUE(g.until([&] { return g.server.linesOfType("came_out").size() == 2; }));
  EXPECT_GE(SimHost::now() - sent, 8000u);
  EXPECT_LT(SimHost::now() - sent, 8200u);
  auto lines = readByPython(g.server.linesOfType("came_out"));
  EXPECT_EQ(lines[0], R"({"t": "came_out", "id": ")" + idText(ana) + R"("})");
  EXPECT_EQ(lines[1], R"({"t": "came_out", "id": ")" + idText(ben) + R"("})");
}

}  // namespace
}  // namespace corvane::test
