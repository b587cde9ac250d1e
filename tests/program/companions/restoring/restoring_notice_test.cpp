// The notice of companions brought back after a game start, through the installed program with the
// in-game UI on top of the companions: what the game's UI bridge receives over the pipe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persistent.h"
#include "program/phone/install.h"
#include "program/ui/install.h"
#include "tests/program/companions/companions_fixture.h"

namespace corvane::companions::test {
namespace {

class RestoreNotice : public CompanionsTest {
 protected:
  void installProgram(Program& p) override {
    phone::install(p);
    ui::install(p);
  }
  const std::vector<std::string> ids = {entity(1), entity(2), entity(3)};
  const std::vector<std::string> names = {"Ana", "Bo", "Cy"};

  Scene around(double px, double py) {
    Scene scene{.px = px, .py = py};
    for (std::size_t i = 0; i < ids.size(); ++i)
      scene.people.push_back(
          {.id = ids[i], .x = px + 3.0 + static_cast<double>(i), .y = py, .follower = true, .guard = true});
    return scene;
  }
  // The UI lines the game received so far.
  std::vector<std::string> uiLines() {
    (void)lines();  // every command queued so far has arrived
    std::vector<std::string> out;
    for (const auto& line : player->commands())
      if (line.starts_with("UI\t")) out.push_back(line);
    return out;
  }
};

TEST_F(RestoreNotice, BackWithYouIsACardOfTheGamesUI) {
  step(R"(send {"t":"ui_bridge","ready":true,"hint":true,"status":"ready"})");
  show(around(0, 0));
  for (std::size_t i = 0; i < ids.size(); ++i) {
    npcs::setFollowing(ids[i], true);
    ASSERT_TRUE(npcs::persistNPC(ids[i], "test"));
  }
  settle();
  for (std::size_t i = 0; i < ids.size(); ++i) npcs::withNPC(ids[i], [&](npcs::NPC& npc) { npc.Name = names[i]; });
  // Far from where they were left: after 6 s of play the three are brought back, 2 s apart.
  std::vector<std::string> back;
  for (int i = 0; i < 20 && back.empty(); ++i) {
    show(around(40, 0));
    tick();
    for (const auto& line : uiLines())
      if (line.find("Back with you") != std::string::npos) back.push_back(line);
  }
  ASSERT_EQ(back.size(), 1u) << "no notice of the three";
  const std::vector<std::string> f = fields(back[0]);
  ASSERT_GE(f.size(), 7u) << back[0];
  EXPECT_EQ(f[1], "card") << back[0];
  EXPECT_EQ(f[2], "");
  EXPECT_EQ(f[3], "Back with you: Ana, Bo and Cy");
  EXPECT_EQ(f[4], "5");
  EXPECT_NE(f[6].find("info"), std::string::npos) << "the info icon: " << back[0];
}

}  // namespace
}  // namespace corvane::companions::test
