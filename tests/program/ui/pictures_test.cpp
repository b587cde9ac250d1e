// The painted pictures as another reader sees them: every icon, badge, card and silhouette the HUD and
// the game UI use is made on first use and checked with Pillow, and a person's avatar is cut from their
// portrait and painted again when the portrait is newer.
#include <cstdlib>
#include <filesystem>

#include "program/chains/chains.h"
#include "program/ui/frame.h"
#include "program/ui/notices.h"
#include "tests/program/ui/game_ui_fixture.h"
#include "tests/support/build_paths.h"

namespace corvane::ui::test {
namespace {

namespace fs = std::filesystem;

void portrait(const fs::path& file, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Picture p = blankPicture(200, 300);
  for (std::size_t i = 0; i < p.RGBA.size(); i += 4) {
    p.RGBA[i] = r;
    p.RGBA[i + 1] = g;
    p.RGBA[i + 2] = b;
    p.RGBA[i + 3] = 255;
  }
  fs::create_directories(file.parent_path());
  ASSERT_TRUE(platform::writePngFile(file, p).has_value());
}

bool pillloads(double w, double h, const std::string& card) {
  Frame frame;
  pill(frame, 0.1, 0.1, w, h);
  return frame.value().find(card) != std::string::npos;
}

TEST_F(GameUiTest, ThePaintedPicturesReadBackRightWithPillow) {
  for (const char* name : {"info", "pin", "heart", "alert", "people", "car", "clock", "money"})
    EXPECT_FALSE(uiIcon(name).empty()) << name;
  EXPECT_EQ(uiIcon("rocket"), "");
  feedNoticeOverlay("nobody", "x", "y", "sms");  // the sms badge

  EXPECT_TRUE(pillloads(0.675 * 1.0, 1.0, "card2.png")) << "w / h x 16 / 9 of 1.2";
  EXPECT_TRUE(pillloads(16.875, 1.0, "card12.png")) << "w / h x 16 / 9 of 30";
  EXPECT_FALSE(pillloads(1.0, 0, ".png")) << "no height: no card";

  std::string woman = entity(1);
  scene({{.id = woman, .y = 3}});
  npcs::getNPC(woman);
  npcs::withNPC(woman, [](npcs::NPC& n) { n.Male = false; });
  EXPECT_TRUE(avatarFor(npcs::npcSnapshot(woman).Key).ends_with("avatar_f.png")) << "no portrait: her silhouette";
  EXPECT_TRUE(avatarFor("no such key").ends_with("avatar_m.png"));

  fs::path file = chainDir() / "portraits" / "woman.png";
  portrait(file, 200, 40, 40);
  // A name with folders is cut to its base: only the chain's portraits folder is read.
  npcs::withNPC(woman, [](npcs::NPC& n) { n.Appearance.Portrait = "../../elsewhere/woman.png"; });
  std::string key = npcs::npcSnapshot(woman).Key;
  std::string avatar = avatarFor(key);
  ASSERT_TRUE(avatar.find("avatars") != std::string::npos) << avatar;
  std::string command = "/usr/bin/python3 '" + corvane::test::testsRoot().string() +
                        "/program/ui/pictures_check.py' '" + uiDir().string() + "' '" + avatar + "' 200,40,40";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;

  portrait(file, 30, 60, 220);
  fs::last_write_time(file, fs::last_write_time(avatar) + std::chrono::seconds(5));
  avatar = avatarFor(key);
  command = "/usr/bin/python3 '" + corvane::test::testsRoot().string() + "/program/ui/pictures_check.py' '" +
            uiDir().string() + "' '" + avatar + "' 30,60,220";
  EXPECT_EQ(std::system(command.c_str()), 0) << "a newer portrait paints the avatar again";
}

}  // namespace
}  // namespace corvane::ui::test
