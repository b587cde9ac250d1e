// The weapon hand-over over the real pipe in the simulated game: "givewpn" answers, with vise-menu's
// give export loaded (the fake stands in for it) and without it, where the own give task cannot run.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/plugin/support/linked_game.h"
#include "tests/plugin/support/python_json.h"
#include "tests/support/build_paths.h"

namespace corvane::test {
namespace {

constexpr std::uint32_t kPistol = 0x1b06d571u;

class GiveJobs : public ::testing::Test {
 protected:
  simhost::World& world() { return game.host->world(); }
  std::string give(int person, std::uint32_t weapon) {
    return "ACT\tgivewpn\t" + game.id(person) + "\t\t" + std::to_string(weapon);
  }
  std::vector<std::string> answers(std::size_t count) {
    EXPECT_TRUE(runFramesUntil(*game.host, [&] { return game.server.linesOfType("givewpn").size() >= count; }));
    return game.server.linesOfType("givewpn");
  }
  std::string expected(int person, std::uint32_t weapon, bool ok, const std::string& why) {
    return R"({"t":"givewpn","id":")" + game.id(person) + R"(","hash":)" + std::to_string(weapon) + R"(,"ok":)" +
           (ok ? "true" : "false") + R"(,"why":")" + why + R"("})";
  }
  LinkedGame game;
};

TEST_F(GiveJobs, ViseMenuTakesTheHandOverOrTheOwnTaskIsTriedInTheSameFrame) {
  void* mod = ::dlopen(corvane::test::builtFile("fake_vise_menu").c_str(), RTLD_NOW);  // the game loaded the mod
  ASSERT_NE(mod, nullptr);
  auto setAnswer = reinterpret_cast<void (*)(int)>(::dlsym(mod, "fakeViseMenuAnswer"));
  auto calls = reinterpret_cast<int (*)()>(::dlsym(mod, "fakeViseMenuCalls"));
  setAnswer(1);
  const std::uint32_t topBit = 0xF0000001u;
  game.send({give(0, kPistol), give(0, kPistol), give(1, topBit)});
  auto lines = answers(2);
  game.runFor(200);
  lines = game.server.linesOfType("givewpn");
  ASSERT_EQ(lines.size(), 2u) << "the repeated job is one job";
  EXPECT_EQ(lines[0], expected(0, kPistol, true, "queued in vise-menu"));
  EXPECT_EQ(lines[1], expected(1, topBit, true, "queued in vise-menu")) << "written unsigned";
  EXPECT_EQ(game.host->logCount("Corvane: giving weapons through vise-menu's vise_menu_local_give_item"), 1u);
  EXPECT_EQ(calls(), 2);

  setAnswer(0);  // refused there: the own task is tried at once, and cannot run without the game image
  game.send({give(0, 0x12345u)});
  lines = answers(3);
  EXPECT_EQ(lines[2], expected(0, 0x12345u, false, "the game image wasn't found"));
  EXPECT_EQ(calls(), 3);
  for (const std::string& read : readByPython(lines)) EXPECT_EQ(read.rfind("error", 0), std::string::npos) << read;
}

TEST_F(GiveJobs, RefusalsAndWhatTheJobFindsInItsFrame) {
  game.send({give(0, 1), give(0, 2), give(0, 3), give(0, 4), give(0, 5), give(1, 0)});
  auto lines = answers(2);
  EXPECT_EQ(lines[0], expected(0, 5, false, "four hand-overs already under way"));
  EXPECT_EQ(lines[1], expected(1, 0, false, "no weapon or no person"));
  answers(6);
  // Dead between the command and the job's frame.
  world().people[1].weapons = {kPistol};
  game.send({give(2, kPistol), give(1, kPistol)});
  world().people[2].dead = true;
  lines = answers(8);
  EXPECT_EQ(lines[6], expected(2, kPistol, false, "they're gone or dead"));
  EXPECT_EQ(lines[7], expected(1, kPistol, true, "already had it"));
  EXPECT_EQ(game.host->logCount("Corvane: giving weapons with Corvane's own give-item task (no vise-menu give export)"),
            1u);
}

}  // namespace
}  // namespace corvane::test
