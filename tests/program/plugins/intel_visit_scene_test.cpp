// The Director's visit story in the simulated game with the real plug-in, when the visitor comes by car:
// brought in at the wheel of their own car on a road behind the player, driven to the host, parked by the
// road, out of the car and up to the host on foot, and then the two talk.
#include <cmath>
#include <optional>

#include "program/base/startup.h"
#include "program/memory/relations.h"
#include "program/plugins/install.h"
#include "program/plugins/plugin_intel.h"
#include "program/plugins/pluginhub.h"
#include "program/vehicles/cars.h"
#include "tests/program/vehicles/scenes/scene_fixture.h"

namespace corvane::plugins {
namespace {

using namespace std::chrono_literals;

class IntelVisitScene : public vehicles::scenes::SceneTest {
 protected:
  void installAreas() override { plugins::install(program); }
  void SetUp() override {
    SceneTest::SetUp();
    if (HasFatalFailure()) return;
    // The Director only when asked, and only the visit; no Game Master scenes of its own between them.
    updateConfig([](Config& c) {
      std::map<std::string, Json> settings = {{"director", true}, {"director_chance", 0}};
      for (const char* s : {"seek", "gossip", "npc", "ambush", "argument", "phone", "visit", "cameo", "errand",
                            "routine", "carjack", "grudge"})
        settings["story_" + std::string(s)] = std::string(s) == "visit";
      c.Plugins["intel"].Enabled = true;
      c.Plugins["intel"].Settings = settings;
      c.GameMaster = false;
    });
    for (const auto& task : startupSteps().tasks.named("runGameMaster")) program.startTask(task.name, task.run);
    server.setScript({{"rules", Json::array({{{"api", "chat"},
                                              {"match", "came by to see"},
                                              {"reply", "A: Hey, been way too long.\nB: Too long. Come here."}}})}});
    pluginPass();
  }
  bool directorSaid(std::string_view text) {
    for (const auto& line : inLogCopy())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  static link::EntityId entityOf(const std::string& id) {
    return {std::stoull(id.substr(0, 16), nullptr, 16), std::stoull(id.substr(16), nullptr, 16)};
  }
  double fromPerson(const simhost::Position& at, const std::string& id) {
    const simhost::Person* p = gamePerson(id);
    return p ? std::hypot(at.x - p->position.x, at.y - p->position.y) : -1;
  }
};

TEST_F(IntelVisitScene, AVisitorByCarDrivesInParksWalksUpToTheHostAndTheyTalk) {
  // The player is outdoors, so the visitor comes by car. The camera north of the player: the road points
  // 130 m and more north of the player lie behind.
  scenario("camera 100 205 32\n");
  ASSERT_EQ(currentWorld()->PlayerState.Interior, 0);
  // Marco stands 5 m from the player: the Game Master takes someone just brought near the player only within
  // 6 m of them. Tamika, whom he knows well, is on record but gone from the game.
  const std::string hostKey = persistentPerson(100, 195, "Marco");
  const std::string host = npcs::npcSnapshot(hostKey).ID;
  const std::string visitorKey = persistentPerson(112, 240, "Tamika");
  const std::string gone = npcs::npcSnapshot(visitorKey).ID;
  settle();
  scenario(fmt::format("drop {}\n", personIndex(gone)));
  ASSERT_TRUE(playUntil([&] { return currentWorld()->ped(gone) == nullptr; }));
  ASSERT_TRUE(memory::bumpRelation(hostKey, visitorKey, "old friends", 3, 0));

  PluginPtr intel = pluginByID("intel");
  ASSERT_TRUE(intel);
  auto answer = intel->Command(*intel, "director_now", {});
  ASSERT_TRUE(answer) << answer.error().message;
  ASSERT_TRUE(playUntil([&] { return directorSaid("Director: Tamika comes by to see Marco"); }, 60s))
      << "log: " << fmt::format("{}", fmt::join(inLogCopy(), " | "));

  // Brought in at the wheel of her own car, at least 100 m from the player.
  const std::string visitor = npcs::npcSnapshot(visitorKey).ID;
  ASSERT_FALSE(visitor.empty());
  ASSERT_NE(visitor, gone);
  simhost::Person* at = nullptr;
  ASSERT_TRUE(playUntil([&] {
    at = gamePerson(visitor);
    return at && !at->vehicle.isZero() && at->seat == -1;
  })) << "never at the wheel";
  const link::EntityId car = at->vehicle;
  const simhost::Vehicle* spawned = world().findVehicle(car);
  ASSERT_NE(spawned, nullptr);
  EXPECT_EQ(fmt::format("{:016X}", spawned->model), vehicles::carMK(vehicles::carOf(npcs::npcSnapshot(visitorKey))))
      << "not her own car";
  const double startedFromHost = fromPerson(spawned->position, host);
  EXPECT_GE(fromPlayer(spawned->position), 100);

  // From here on every step of the game is looked at: when she leaves the car, and how she is when the
  // walk aimed at the host first comes.
  std::optional<simhost::Position> parked;
  float parkedSpeed = -1;
  bool approached = false, inCarWhenSent = false;
  auto watch = [&] {
    simhost::Person* p = gamePerson(visitor);
    if (!p) return;
    if (!parked && p->vehicle.isZero()) {
      parked = world().findVehicle(car)->position;
      parkedSpeed = world().findVehicle(car)->speed;
    }
    if (!approached && p->task == simhost::Person::Task::GoTo && p->taskTarget == entityOf(host)) {
      approached = true;
      inCarWhenSent = !p->vehicle.isZero();
    }
  };
  // Driven to the host and parked by him.
  ASSERT_TRUE(playUntil(
      [&] {
        watch();
        return parked.has_value();
      },
      120s))
      << "never got out of the car";
  EXPECT_GE(drivesOf(visitor), 1) << "no drive order";
  EXPECT_GE(parksOf(visitor), 1) << "no park order";
  EXPECT_LT(fromPerson(*parked, host), 40) << "parked away from the host";
  EXPECT_LT(parkedSpeed, 0.8) << "got out of a moving car";
  EXPECT_LT(fromPerson(*parked, host), startedFromHost - 60) << "the car was not driven in";
  EXPECT_TRUE(sessionLogged("Tamika pulled over ")) << "no pulled-over line";
  EXPECT_TRUE(sessionLogged(" from Marco")) << "the run did not name the host";

  // Up to the host on foot: the walk aimed at him comes only once she is out of the car.
  ASSERT_TRUE(playUntil([&] {
    watch();
    return approached;
  })) << "never sent up to the host";
  EXPECT_FALSE(inCarWhenSent) << "sent up to the host from the car";
  ASSERT_TRUE(playUntil([&] {
    const simhost::Person* p = gamePerson(visitor);
    return p && fromPerson(p->position, host) < 4;
  })) << "never reached him";

  // Then the two talk: the model asked for their scene, and the feed shows it and their lines.
  const std::string topic = "Tamika came by to see Marco; they talk about something from their own lives";
  ASSERT_TRUE(playUntil([&] { return fed("Too long. Come here."); }, 60s))
      << "no talk came; Game Master asked " << asked(topic).size() << " times";
  const std::vector<std::string> prompts = asked(topic);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_NE(prompts[0].find("(not about anyone around them)"), std::string::npos);
  EXPECT_TRUE(fed(" — " + topic));
  // One line each, whichever of them the scene gave the first.
  std::string first, second;
  for (const auto& item : feedSnapshot()) {
    if (item.Kind != "speech") continue;
    if (item.Text == "Hey, been way too long.") first = item.Who;
    if (item.Text == "Too long. Come here.") second = item.Who;
  }
  EXPECT_TRUE((first == "Tamika" && second == "Marco") || (first == "Marco" && second == "Tamika"))
      << "said by " << first << " and " << second;
}

}  // namespace
}  // namespace corvane::plugins
