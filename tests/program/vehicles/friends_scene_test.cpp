// Friends brought along through the installed program and the real game link: the test plays the
// plug-in, answers SPAWN in time, late or never, and moves people on the injected clock and random source.
#include "program/companions/friends/friends.h"

#include <gtest/gtest.h>

#include <array>

#include "program/base/random.h"
#include "program/companions/packages.h"
#include "program/events/bus.h"
#include "program/npcs/npclines.h"
#include "program/npcs/persistent.h"
#include "tests/program/vehicles/drive_fixture.h"

namespace corvane::vehicles {
namespace {

using namespace std::chrono_literals;
using test::entity;
using test::testClock;

// "x,y,z" of a command field.
std::array<double, 3> coords(const std::string& text) {
  std::array<double, 3> out{};
  std::size_t at = 0;
  for (double& v : out) {
    v = std::stod(text.substr(at));
    at = text.find(',', at);
    if (at == std::string::npos) break;
    ++at;
  }
  return out;
}

class FriendScene : public test::DriveTest {
 protected:
  void SetUp() override {
    DriveTest::SetUp();
    setRandom(&random);
    scene.peds = {{.id = entity(1), .x = 10}};
    host = person(entity(1), "Dee");
    rule = [this](const std::vector<std::string>& f) -> std::pair<std::string, std::string> {
      if (f[0] == "SPAWN") {
        spawn = f;
        if (!answerSpawns) return {};
        const auto at = coords(f[3]);
        scene.peds.push_back({.id = born, .x = at[0], .y = at[1], .mk = f[2]});
        answeredAt = testClock().steadyNow();
        return {"spawned", R"("ok":true,"id":")" + born + "\""};
      }
      if (f[0] == "NODE") return {"node", R"("ok":false)"};
      if (f[0] == "EXISTS") return {"exists", R"("exists":false)"};
      return {};
    };
    events.emplace(events::subscribeEvents());
  }
  void TearDown() override {
    events.reset();
    setRandom(nullptr);
    DriveTest::TearDown();
  }
  // Runs bringAlong on a task of its own while the game plays on, until it returns.
  Result<std::string> bring(const std::string& text, const std::string& vehicle = "") {
    std::optional<Result<std::string>> out;
    corvane::test::WatchedThread task(
        [&] { out = companions::bringAlong(entity(1), text, vehicle, npcs::npcSnapshot(host)); });
    EXPECT_TRUE(stepUntil([&] { return task.done(); }, 60s, {task}));
    task.join();
    return out ? *out : Result<std::string>(fail("did not return"));
  }
  bool arrivedEvent() {
    while (auto e = (*events)->tryPop()) types.push_back((*e)->Type);
    return std::ranges::find(types, "friend_arrived") != types.end();
  }

  SeededRandom random{3};
  std::string host;
  std::string born = entity(40);
  bool answerSpawns = true;
  std::vector<std::string> spawn;
  SteadyTime answeredAt{};
  std::optional<events::EventStream> events;
  std::vector<std::string> types;
};

TEST_F(FriendScene, ANewFriendIsNamedPersistedAndArrives) {
  auto friendId = bring("Jen");
  ASSERT_TRUE(friendId) << friendId.error().message;
  EXPECT_EQ(*friendId, born);
  const npcs::NPC made = npcs::npcSnapshot(born);
  EXPECT_EQ(made.First, "Jen");
  EXPECT_FALSE(made.CVID.empty()) << "made persistent";
  EXPECT_FALSE(made.ModelName.empty());
  EXPECT_TRUE(companions::hasPackage(born, "Corvane_FriendFollowPackage"));
  // The friend walks up to the host: the arrival is told once.
  test::Person* f = scene.ped(born);
  ASSERT_TRUE(f);
  f->x = 12, f->y = 1;
  ASSERT_TRUE(stepUntil([&] { return arrivedEvent(); }, 10s));
  bool remembered = false;
  for (const auto& m : npcs::npcSnapshot(host).Memories)
    remembered |= m.find(": Jen") != std::string::npos && m.ends_with(" got here and joined you.");
  EXPECT_TRUE(remembered);
}

TEST_F(FriendScene, ALateSpawnAnswerAdoptsOnlyANewcomer) {
  answerSpawns = false;
  // Someone of any look stands where the friend would appear before the spawn is asked for.
  scene.peds.push_back({.id = entity(30), .x = 0, .y = -27, .mk = ""});
  ASSERT_TRUE(stepUntil(
      [&] {
        SnapshotPtr world = currentWorld();
        return world && world->ped(entity(30));
      },
      10s))
      << "the bystander is in the game's picture before the friend is asked for";
  auto refused = bring("my cousin");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(npcs::npcSnapshot(entity(30)).CVID.empty()) << "a bystander is never made a friend";
  ASSERT_FALSE(spawn.empty());

  // The next time the spawn answers late, and a fresh person of that model shows up 6 m from the point.
  spawn.clear();
  std::optional<Result<std::string>> out;
  corvane::test::WatchedThread task(
      [&] { out = companions::bringAlong(entity(1), "my cousin", "", npcs::npcSnapshot(host)); });
  ASSERT_TRUE(stepUntil([&] { return !spawn.empty(); }, 10s, {task}));
  const auto at = coords(spawn[3]);
  scene.peds.push_back({.id = entity(31), .x = at[0] + 6, .y = at[1], .mk = spawn[2]});
  ASSERT_TRUE(stepUntil([&] { return task.done(); }, 60s, {task}));
  task.join();
  ASSERT_TRUE(out && *out) << (out ? out->error().message : "");
  EXPECT_EQ(**out, entity(31));
  EXPECT_FALSE(npcs::npcSnapshot(entity(31)).CVID.empty());
}

TEST_F(FriendScene, WithACarTheFriendGetsInThenFollowsAndIsNotWatched) {
  scene.vehs = {{.id = entity(60), .mk = "00001234", .x = 10}};
  auto friendId = bring("my cousin", entity(60));
  ASSERT_TRUE(friendId) << friendId.error().message;
  EXPECT_EQ(spawn[3], "12.20,1.40,0.00") << "beside the car";
  ASSERT_TRUE(stepUntil([&] { return count("INTOVEH") == 1; }, 5s));
  EXPECT_GE(testClock().steadyNow() - answeredAt, 700ms);
  const auto into = *std::ranges::find_if(lines, [](const std::string& l) { return l.starts_with("INTOVEH\t"); });
  EXPECT_EQ(test::fieldsOf(into), (std::vector<std::string>{"INTOVEH", born, entity(60), "1"}));
  ASSERT_TRUE(stepUntil([&] { return companions::hasPackage(born, "Corvane_FriendFollowPackage"); }, 5s));
  EXPECT_GE(testClock().steadyNow() - answeredAt, 1s);
  stepFor(5s);  // beside the host all the while: no arrival watch runs
  EXPECT_FALSE(arrivedEvent());
}

TEST_F(FriendScene, ABodyguardsFriendBecomesACompanionToo) {
  npcs::setFollowing(entity(1), true);
  npcs::withNPC(host, [](npcs::NPC& npc) { npc.Guard = true; });
  auto friendId = bring("Jen");
  ASSERT_TRUE(friendId) << friendId.error().message;
  EXPECT_TRUE(npcs::npcSnapshot(born).Following);
  EXPECT_FALSE(companions::hasPackage(born, "Corvane_FriendFollowPackage"));
}

}  // namespace
}  // namespace corvane::vehicles
