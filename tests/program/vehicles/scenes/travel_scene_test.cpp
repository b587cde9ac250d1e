// Sending a person somewhere through the real plug-in: a short way on foot; from 250 m on in their own
// car, brought to the road beside them, driven to the point, parked there, and the last steps walked.
#include "program/vehicles/travel.h"

#include "program/vehicles/cars.h"
#include "tests/program/vehicles/scenes/scene_fixture.h"

namespace corvane::vehicles::scenes {
namespace {

class TravelScene : public SceneTest {};

TEST_F(TravelScene, OnFootUnderTwoHundredFiftyMetresInTheirOwnCarFromThere) {
  // Each way is measured from a person of its own who stands still: one who has set off on foot is
  // already nearer the next point.
  struct Case {
    int x;
    double y;  // the point, straight north of the person, who stands at y 200
    std::string answer;
    std::string key = {};
  } cases[] = {{100, 449, "walking"}, {96, 450, "getting their car"}};
  for (auto& c : cases) c.key = persistentPerson(c.x, 200, c.answer == "walking" ? "Ana" : "Bo");
  settle();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    const std::string& key = c.key;
    const std::string id = npcs::npcSnapshot(key).ID;
    EXPECT_EQ(travel(false, c.x, c.y, 30, npcs::npcSnapshot(key)), c.answer);
    if (c.answer == "walking") {
      ASSERT_TRUE(playUntil([&] {
        simhost::Person* p = gamePerson(id);
        return p && p->vehicle.isZero() && p->task == simhost::Person::Task::GoTo && std::abs(p->taskPoint.y - c.y) < 1;
      })) << "no walk to the point";
      continue;
    }
    simhost::Person* at = nullptr;
    ASSERT_TRUE(playUntil([&] { return (at = gamePerson(id)) && !at->vehicle.isZero() && at->seat == -1; }, 120s))
        << "never at the wheel";
    const simhost::Vehicle* car = world().findVehicle(at->vehicle);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(fmt::format("{:016X}", car->model), carMK(carOf(npcs::npcSnapshot(key)))) << "not their own car";
    // Driven there, parked, and the rest on foot.
    ASSERT_TRUE(playUntil(
        [&] {
          simhost::Person* p = gamePerson(id);
          return p && p->vehicle.isZero() && std::hypot(p->position.x - c.x, p->position.y - c.y) < 40;
        },
        120s))
        << "never got out by the point";
  }
}

}  // namespace
}  // namespace corvane::vehicles::scenes
