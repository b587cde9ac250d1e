// Travel and the own car through the real game link, the test playing the plug-in: who walks, who gets
// their car, which car is theirs, and what happens when the game answers a car spawn late or not at all.
#include "program/vehicles/travel.h"

#include <gtest/gtest.h>

#include "program/actions/on_the_way.h"
#include "program/vehicles/carown.h"
#include "program/vehicles/cars.h"
#include "program/vehicles/roadtrail.h"
#include "tests/program/vehicles/drive_fixture.h"

namespace corvane::vehicles {
namespace {

using namespace std::chrono_literals;
using test::entity;
using test::testClock;

class TravelTest : public test::DriveTest {
 protected:
  void SetUp() override {
    DriveTest::SetUp();
    clearRoadTrail();
    scene.px = -40;
    scene.peds = {{.id = entity(1)}};
    key = person(entity(1), "Tamika");
    ensureCarAny(key);
    mk = carMK(carOf(npcs::npcSnapshot(key)));
    rule = [this](const std::vector<std::string>& f) -> std::pair<std::string, std::string> {
      if (f[0] == "NODE") return {"node", R"("ok":false)"};
      if (f[0] == "EXISTS") return {"exists", R"("exists":false)"};
      if (f[0] == "SPAWNVEH") {
        ++spawns[f.size() > 2 ? f[2] : ""];
        if (!spawnWhy.empty() && (spawnWhyFor.empty() || f[2] == spawnWhyFor))
          return {"spawnedveh", R"("ok":false,"why":")" + spawnWhy + "\""};
        if (!spawnAnswers) return {};
        return {"spawnedveh", R"("ok":true,"id":")" + entity(70) + "\""};
      }
      return {};
    };
    showScene();
  }
  // Runs the own-car lookup on a task of its own while the scene plays on.
  actions::OwnCar lookUp() {
    actions::OwnCar out;
    corvane::test::WatchedThread task([&] { out = ownCarNear(npcs::npcSnapshot(key)); });
    EXPECT_TRUE(stepUntil([&] { return task.done(); }, 120s, {task}));
    task.join();
    return out;
  }

  std::string key, mk;
  std::string spawnWhy, spawnWhyFor;
  bool spawnAnswers = true;
  std::map<std::string, int> spawns;
};

TEST_F(TravelTest, UnderTwoHundredFiftyMetresWalksAtThatDistanceGetsTheCar) {
  const npcs::NPC npc = npcs::npcSnapshot(key);
  EXPECT_EQ(travel(true, 249, 0, 0, npc), "walking");
  ASSERT_EQ(acts("goto", entity(1)).size(), 0u);  // read below, once sent
  drain(20ms);
  ASSERT_EQ(acts("goto", entity(1)).size(), 1u);
  EXPECT_EQ(acts("goto", entity(1))[0][4], "249.0,0.0,0.0,run");
  EXPECT_EQ(travel(false, 250, 0, 0, npc), "getting their car");
  EXPECT_EQ(travel(false, 250, 0, 0, npc), "getting their car");
  // One fetch for both calls: one car comes, one take_car goes out.
  ASSERT_TRUE(stepUntil([&] { return !acts("take_car", entity(1)).empty(); }, 60s));
  stepFor(3s);
  EXPECT_EQ(acts("take_car", entity(1)).size(), 1u);
  int total = 0;
  for (const auto& [model, n] : spawns) total += n;
  EXPECT_EQ(total, 1);
  // The person never gets in: after 35 s they walk, and the mark is off.
  ASSERT_TRUE(stepUntil([&] { return acts("goto", entity(1)).size() == 2; }, 60s));
  EXPECT_EQ(acts("goto", entity(1))[1][4], "250.0,0.0,0.0");
  EXPECT_TRUE(stepUntil([&] { return !actions::onTheWay(key); }, 5s));
}

TEST_F(TravelTest, ACompanionStaysUnlessDrivingThePlayersCar) {
  npcs::withNPC(key, [](npcs::NPC& n) { n.Following = true; });
  EXPECT_EQ(travel(false, 900, 0, 0, npcs::npcSnapshot(key)), "");
  EXPECT_TRUE(logged("travel", "Tamika is your companion: stays with you instead of going off somewhere"));
  scene.peds[0].veh = scene.peds[0].drv = scene.peds[0].inpv = true;
  scene.pveh = true;
  showScene();
  EXPECT_EQ(travel(false, 900, 0, 0, npcs::npcSnapshot(key)), "driving");
  EXPECT_TRUE(stepUntil([&] { return !acts("drive_car", entity(1)).empty(); }, 60s));
}

TEST_F(TravelTest, AnEmptyCarOfTheirModelBesideThemIsTheirsOneWithAPassengerIsNot) {
  scene.vehs = {{.id = entity(80), .mk = mk, .x = 11, .pax = 1}, {.id = entity(81), .mk = mk, .x = 0, .y = 11}};
  showScene();
  auto car = lookUp();
  EXPECT_EQ(car.ID, entity(81));
  EXPECT_EQ(car.Note, "right here");
  EXPECT_EQ(ownCarEnt(npcs::npcSnapshot(key)), entity(81));
}

TEST_F(TravelTest, WithoutARoadTheCarComesALittleWayOffOrNotAtAllIndoors) {
  auto car = lookUp();
  EXPECT_EQ(car.ID, entity(70));
  const auto c = *carOf(npcs::npcSnapshot(key));
  EXPECT_EQ(car.Note, "their " + c.Color + " " + c.Name);
  EXPECT_TRUE(logged("spawn",
                     "Tamika: no road node answered near them; their car goes on a driven-on spot or a little way "
                     "off them"));
  // The first spot lies 12 m from them on the side away from the player.
  const auto spawn = std::ranges::find_if(lines, [](const std::string& l) { return l.starts_with("SPAWNVEH"); });
  ASSERT_NE(spawn, lines.end());
  EXPECT_NE(spawn->find("12.00,0.00"), std::string::npos) << *spawn;

  forgetOwnCar(key);
  npcs::withNPC(key, [](npcs::NPC& n) { n.CarEnt.clear(); });
  scene.peds[0].interior = 7;
  showScene();
  car = lookUp();
  EXPECT_EQ(car.ID, "");
  EXPECT_EQ(car.Note, "indoors");
}

TEST_F(TravelTest, TooManyAtOnceTriesTheBasicModelAtEverySpot) {
  spawnWhy = "spawn: too many at once";
  spawnWhyFor = mk;
  auto car = lookUp();
  const std::string basic = basicCarMK();
  ASSERT_FALSE(basic.empty());
  ASSERT_NE(basic, mk);
  EXPECT_EQ(spawns[mk], 3);  // the three spots a little way off
  EXPECT_EQ(spawns[basic], 1);
  EXPECT_EQ(car.ID, entity(70));
}

TEST_F(TravelTest, ALateCarIsAdoptedWithinSixMetresOfItsSpot) {
  spawnAnswers = false;
  auto car = lookUp();
  EXPECT_EQ(car.ID, "");
  EXPECT_EQ(car.Note, "spawn unclear: the game didn't answer (is it running?)");
  EXPECT_TRUE(carSpawnPending(key));
  // While it is watched for, a lookup spawns nothing.
  const int before = spawns[mk];
  EXPECT_EQ(lookUp().Note, "spawn unclear: their car may still be on its way");
  EXPECT_EQ(spawns[mk], before);
  // The car turns up 5 m from the spot (12 m off them, away from the player).
  scene.vehs = {{.id = entity(90), .mk = mk, .x = 17, .y = 0}};
  ASSERT_TRUE(stepUntil([&] { return !carSpawnPending(key); }, 60s));
  EXPECT_EQ(ownCarEnt(npcs::npcSnapshot(key)), entity(90));
  EXPECT_TRUE(logged("spawn", "Tamika: their car turned up late; it's theirs"));
}

// A car seen in the game keeps its parts: the car spawned for the person, and one that turns up late,
// have them fitted again.
TEST_F(TravelTest, ASpawnedOrLateCarOfASeenCarIsFittedWithItsParts) {
  npcs::withNPC(key, [](npcs::NPC& n) {
    Car car = *carOf(n);
    car.Seen = true;
    car.Parts = "9233ba5e:1";
    setCar(n, car);
  });
  auto fits = [&](const std::string& vehicle) {
    return std::ranges::count_if(
        lines, [&](const std::string& l) { return l.starts_with("VFIT\t" + vehicle + "\t9233ba5e:1"); });
  };
  EXPECT_EQ(lookUp().ID, entity(70));
  EXPECT_TRUE(stepUntil([&] { return fits(entity(70)) == 1; }, 10s));

  forgetOwnCar(key);
  npcs::withNPC(key, [](npcs::NPC& n) { n.CarEnt.clear(); });
  spawnAnswers = false;
  EXPECT_EQ(lookUp().ID, "");
  scene.vehs = {{.id = entity(90), .mk = mk, .x = 17, .y = 0}};
  ASSERT_TRUE(stepUntil([&] { return !carSpawnPending(key); }, 60s));
  EXPECT_EQ(ownCarEnt(npcs::npcSnapshot(key)), entity(90));
  EXPECT_TRUE(stepUntil([&] { return fits(entity(90)) == 1; }, 10s));
}

TEST_F(TravelTest, LeavingByCarNeedsSomewhereToGo) {
  EXPECT_FALSE(leaveByCar(npcs::npcSnapshot(key)));
  npcs::withNPC(key, [](npcs::NPC& n) {
    n.Quick.emplace();
    n.Quick->Home = Json{{"text", ""}, {"x", 0}, {"y", 0}};
  });
  EXPECT_FALSE(leaveByCar(npcs::npcSnapshot(key)));
  npcs::withNPC(key, [](npcs::NPC& n) { n.Quick->Home = Json{{"text", "12 Elm St"}, {"x", 800}, {"y", 10}}; });
  EXPECT_TRUE(leaveByCar(npcs::npcSnapshot(key)));
  EXPECT_TRUE(logged("travel", "Tamika leaves by car for 12 Elm St"));
}

}  // namespace
}  // namespace corvane::vehicles
