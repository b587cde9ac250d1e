// The NPC store's calls into the vehicles, made the way the store makes them: a person made persistent
// through the real store, read back from the record the store keeps.
#include "program/vehicles/for_npcs.h"

#include <gtest/gtest.h>

#include "program/npcs/npcstore.h"
#include "program/npcs/persistent.h"
#include "program/vehicles/cars.h"
#include "tests/program/vehicles/vehicles_fixture.h"
#include "tests/support/wait.h"

namespace corvane::vehicles::test {
namespace {

// Made persistent, a person whose model is known gets a car of their own from the vehicles; one whose
// model is not known gets none, and a car the record already has is kept.
TEST_F(VehiclesTest, APersonMadePersistentGetsACarOfTheirOwn) {
  const Json kept = {{"model", "Kept"}, {"mk", "0000beef"}, {"why", "theirs already"}};
  struct Case {
    const char* name;
    std::string model;
    Json car;    // what the record has before
    bool given;  // a new car from the vehicles
  } cases[] = {
      {"a known model", "a_m_m_business_01", Json(), true},
      {"no model", "", Json(), false},
      {"a car already", "a_m_m_business_01", kept, false},
  };
  int n = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = entity(++n);
    show(World{.peds = {{.id = id, .x = 5, .veh = false, .drv = false}}});
    npcs::getNPC(id);
    npcs::withNPC(id, [&](npcs::NPC& npc) {
      npc.ModelName = c.model;
      npc.Car = c.car;
    });
    ASSERT_TRUE(npcs::persistNPC(id, "a test"));
    // The enrichment after the persisting runs in the background; it ends with a biography.
    ASSERT_TRUE(corvane::test::waitUntil([&] { return npcs::npcSnapshot(npcs::npcKeyFor(id)).Bio.has_value(); }));
    const npcs::NPC record = npcs::npcSnapshot(npcs::npcKeyFor(id));
    if (!c.given) {
      EXPECT_EQ(record.Car, c.car);
      continue;
    }
    const auto car = carOf(record);
    ASSERT_TRUE(car) << record.Car.dump();
    EXPECT_FALSE(car->Model.empty()) << record.Car.dump();
    EXPECT_FALSE(car->Plate.empty()) << record.Car.dump();
    EXPECT_FALSE(car->Why.empty()) << record.Car.dump();
  }
}

}  // namespace
}  // namespace corvane::vehicles::test
