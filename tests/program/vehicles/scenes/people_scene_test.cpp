// Bringing people into the game through the real plug-in: persistent companions brought back into a
// fresh game once play has gone on, after the player was wasted far away, and after the game dropped
// one (once in three minutes).
#include "program/companions/restoring/restoring.h"

#include "tests/program/vehicles/scenes/scene_fixture.h"

namespace corvane::vehicles::scenes {
namespace {

class PeopleScene : public SceneTest {
 protected:
  // Whether the person of the game goes with the player: following it, or in the player's group or a
  // bodyguards' group the plug-in made.
  bool withPlayer(const simhost::Person& p) {
    const auto& groups = world().groups;
    return !p.dead && ((p.task == simhost::Person::Task::Follow && p.taskTarget == world().player.id) ||
                       p.gameGroup == world().playerGroup ||
                       (!p.gameGroup.isZero() && std::find(groups.begin(), groups.end(), p.gameGroup) != groups.end()));
  }
  // The people of the game near the player who go with it.
  int companionsNear(double reach = 40) {
    int n = 0;
    for (const auto& p : world().people) n += withPlayer(p) && fromPlayer(p.position) <= reach;
    return n;
  }
  // The game drops the first companion near the player.
  void dropCompanion() {
    for (std::size_t i = 0; i < world().people.size(); ++i)
      if (withPlayer(world().people[i]) && fromPlayer(world().people[i].position) <= 40) {
        scenario(fmt::format("drop {}\n", i + 1));
        return;
      }
    ADD_FAILURE() << "no companion to drop";
  }
  std::string peopleText() {
    std::string out;
    for (const auto& p : world().people)
      out += fmt::format("\n{} at {:.0f},{:.0f} task {} target {} group {} dead {}", idText(p.id), p.position.x,
                         p.position.y, static_cast<int>(p.task), idText(p.taskTarget), idText(p.gameGroup), p.dead);
    return out;
  }
  std::vector<std::string> keys;
};

TEST_F(PeopleScene, ThreeCompanionsComeBackInAFreshGame) {
  const std::vector<std::string> names = {"Ana", "Bo", "Cy"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    keys.push_back(persistentPerson(104 + 2 * static_cast<int>(i), 203, names[i]));
    npcs::setFollowing(npcs::npcSnapshot(keys.back()).ID, true);
  }
  settle();
  const std::string back = "Picked up where you left off: Ana, Bo and Cy are with you again";
  const int backBefore = fedCount(back);
  std::vector<std::size_t> remembered;
  for (const auto& key : keys) remembered.push_back(npcs::npcSnapshot(key).Memories.size());
  // The game quits and starts again: nobody is in it but the player.
  host.reset();
  start("Corvane2.so");
  ASSERT_TRUE(playUntil([&] { return companionsNear() == 3; }, 120s))
      << companionsNear() << " of the three came back" << peopleText();
  ASSERT_TRUE(playUntil([&] { return fedCount(back) == backBefore + 1; }));
  for (std::size_t i = 0; i < keys.size(); ++i) {
    auto memories = npcs::npcSnapshot(keys[i]).Memories;
    ASSERT_EQ(memories.size(), remembered[i] + 1) << keys[i];
    EXPECT_TRUE(memories.back().ends_with(": You're with Jason again, picking up where you left off."))
        << memories.back();
  }
}

TEST_F(PeopleScene, AfterAFarRespawnAndADropTheCompanionIsBackOnceInThreeMinutes) {
  keys.push_back(persistentPerson(106, 203, "Ana"));
  ASSERT_TRUE(companions::makeCompanion(npcs::npcSnapshot(keys[0]).ID, "a test"));
  ASSERT_TRUE(playUntil([&] { return companionsNear() == 1; }));

  // Wasted here, back on foot 2 km away: the companion is brought over.
  world().player.dead = true;
  ASSERT_TRUE(playUntil([] { return currentWorld()->PlayerState.PDead; }));
  world().player.dead = false;
  scenario("player-walk 2100 200 30\n");
  ASSERT_TRUE(playUntil([&] { return companionsNear() == 1; }, 120s)) << "nobody caught up";
  ASSERT_TRUE(playUntil([] { return fed("Ana caught up with you after you were wasted"); }));

  // The game drops the companion: back once; dropped again within three minutes, gone.
  dropCompanion();
  ASSERT_TRUE(playUntil([] { return fed("Ana was dropped by the game and is back with you"); }, 120s));
  ASSERT_TRUE(playUntil([&] { return companionsNear() == 1; }));
  play(20s);
  dropCompanion();
  ASSERT_TRUE(playUntil([] { return fed("Ana is gone (dead or despawned)"); }, 120s));
  play(10s);
  EXPECT_EQ(companionsNear(), 0);
  EXPECT_EQ(fedCount("Ana was dropped by the game and is back with you"), 1);
}

}  // namespace
}  // namespace corvane::vehicles::scenes
