// The head anchors of the draw list's people in a running simulated game: the anchor block of the apps
// mailbox and the "anch" message, as Python reads it.
#include <gtest/gtest.h>

#include "tests/plugin/scripts/ui_session.h"

namespace corvane::test {
namespace {

struct AnchorSession : UiSession {
  AnchorSession() {
    auto& w = host->world();
    w.camera.position = {100.0f, 195.0f, 32.0f};
    w.camera.rotation = {};  // looking north
    w.player.position = {100.0f, 195.0f, 31.0f};
    waitReady();
  }
  // Puts person i d metres north of the player, across by lateral metres; the head (1 m up) is at the
  // camera's height.
  void place(std::size_t i, float d, float lateral = 0.0f) {
    host->world().people[i].position = {100.0f + lateral, 195.0f + d, 31.0f};
  }
  void drawList(const std::vector<std::size_t>& people) {
    send("FRAME");
    for (std::size_t i : people)
      send("A\t" + idText(host->world().people[i].id) + "\t1.0\t-0.02\t0.02\tFFFFFFFF\tname");
    send("END");
  }
  std::size_t anchLines() { return server.linesOfType("anch").size(); }
};

TEST(HeadAnchors, AlphaFallsFromTheNearToTheFarDistanceAndOffScreenHeadsKeepTheirPlace) {
  AnchorSession s;
  s.host->world().addPerson({});
  s.place(0, 3.0f);         // at the near distance
  s.place(1, 18.0f);        // at the far distance
  s.place(2, 10.5f);        // halfway
  s.place(3, 10.0f, 9.8f);  // projected at x = 0.99
  s.drawList({0, 1, 2, 3});
  ASSERT_TRUE(s.until([&] { return s.anchLines() > 0; }));
  EXPECT_EQ(s.python("anch").back(),
            R"({"t": "anch", "a": [[1, 0.5, 0.5, 1.0], [1, 0.5, 0.5, 0.2], [1, 0.5, 0.5, 0.6], [0, 0.0, 0.0, 0.0]]})");
  const auto& box = s.apps();
  ASSERT_EQ(box.anchorCount, 4u);
  EXPECT_FLOAT_EQ(box.anchors[0].alpha, 1.0f);
  EXPECT_NEAR(box.anchors[1].alpha, 0.2f, 1e-5);
  EXPECT_NEAR(box.anchors[2].alpha, 0.6f, 1e-5);
  EXPECT_EQ(box.anchors[3].visible, 0.0f);
  EXPECT_EQ(box.anchors[2].visible, 1.0f);
  EXPECT_FLOAT_EQ(box.anchors[2].y, 0.5f);
}

TEST(HeadAnchors, AnAlphaChangeAloneUpdatesTheMailboxWithoutAMessage) {
  AnchorSession s;
  s.place(0, 10.5f);
  s.drawList({0});
  ASSERT_TRUE(s.until([&] { return s.anchLines() == 1; }));
  s.runFor(500);
  ASSERT_EQ(s.anchLines(), 1u) << "a scene that stands still sends nothing";
  std::uint32_t word = s.apps().anchorSequence;
  s.host->world().player.position = {100.0f, 198.0f, 31.0f};  // 3 m closer: the screen stays the same
  s.runFor(500);
  EXPECT_EQ(s.anchLines(), 1u);
  EXPECT_GT(s.apps().anchorSequence, word + 10) << "raised every frame";
  EXPECT_NEAR(s.apps().anchors[0].alpha, 1.0f - 0.8f * (7.5f - 3.0f) / 15.0f, 1e-5);
}

TEST(HeadAnchors, NoMessageWhileTheAppsScriptDrawsTheHud) {
  AnchorSession s;
  s.writeStorage("corvane_apps", s.sessionTag("corvane_apps.luau") + "|5|1|0|1a|");
  ASSERT_TRUE(s.until([&] { return !s.server.linesOfType("app_bridge").empty(); }));
  s.place(0, 5.0f);
  s.drawList({0});
  ASSERT_TRUE(s.until([&] { return s.apps().anchorCount == 1; }));
  s.runFor(500);
  EXPECT_EQ(s.anchLines(), 0u);
  EXPECT_EQ(s.apps().anchors[0].visible, 1.0f);
}

TEST(HeadAnchors, TheEmptyListIsSentOnce) {
  AnchorSession s;
  s.place(0, 5.0f);
  s.drawList({0});
  ASSERT_TRUE(s.until([&] { return s.anchLines() == 1; }));
  s.drawList({});
  ASSERT_TRUE(s.until([&] { return s.anchLines() == 2; }));
  s.runFor(500);
  EXPECT_EQ(s.python("anch"),
            (std::vector<std::string>{R"({"t": "anch", "a": [[1, 0.5, 0.5, 0.8933]]})", R"({"t": "anch", "a": []})"}));
  EXPECT_EQ(s.apps().anchorCount, 0u);
}

}  // namespace
}  // namespace corvane::test
