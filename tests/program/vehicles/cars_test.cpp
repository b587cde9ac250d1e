// People's own cars: the tier rules, the plate, the stable choice, the prompt texts and the notes on
// the car a person sits in, through the installed vehicles and the real snapshot path.
#include "program/vehicles/cars.h"

#include <gtest/gtest.h>

#include <functional>

#include "program/gamedata/runtimedata.h"
#include "program/npcs/npcfile.h"
#include "program/vehicles/carown.h"
#include "tests/program/vehicles/vehicles_fixture.h"

namespace corvane::vehicles {
namespace {

using test::entity;
using test::VehiclesTest;

// The first key "k0", "k1", ... whose seed for the salt passes the test.
std::string keyWhere(std::string_view salt, const std::function<bool(std::uint32_t)>& wanted) {
  // Counts up until a key fits and has no upper bound, so the wanted test must be one that some
  // seed can pass. The salt has to be the one used by the code under test, or the seed found here
  // says nothing about its choice.
  for (int i = 0;; ++i) {
    std::string key = "k" + std::to_string(i);
    if (wanted(npcs::seeded(key, salt))) return key;
  }
}

// Fills just the fields the car rules read in these tests; the rest keep their defaults, so Police
// is set by hand where it is needed.
npcs::NPC person(std::string key, std::string model, std::string occupation = "", std::string group = "") {
  npcs::NPC npc;
  npc.Key = std::move(key);
  npc.ModelName = std::move(model);
  npc.Occupation = std::move(occupation);
  npc.Group = std::move(group);
  return npc;
}

// Where a rule chooses by the remainder of the seed, the key is searched for, so each branch is
// reached on purpose and not by luck. Look and wealth come from the model name, with "tourist",
// "_high_" or "_low_" in it, and the trade from the occupation or group.
TEST(CarTier, RulesByLookOccupationAndWealth) {
  struct Case {
    const char* name;
    npcs::NPC npc;
    const char* tier;
    bool rental;
    const char* why;
  } cases[] = {
      {"rich tourist, seed divisible by 3",
       person(keyWhere("cartier", [](std::uint32_t s) { return s % 3 == 0; }), "a_f_y_tourist_high_01"), "high", false,
       "a rich tourist: a nice rental"},
      {"rich tourist, other seed",
       person(keyWhere("cartier", [](std::uint32_t s) { return s % 3 != 0; }), "a_f_y_tourist_high_01"), "rental", true,
       "a tourist: a rental car"},
      {"farm, high wealth, odd seed",
       person(keyWhere("cartier", [](std::uint32_t s) { return s % 2 == 1; }), "a_m_m_business_high_01", "farm owner"),
       "high", false, "well off: a luxury car"},
      {"farm, high wealth, even seed",
       person(keyWhere("cartier", [](std::uint32_t s) { return s % 2 == 0; }), "a_m_m_business_high_01", "farm owner"),
       "truck", false, "country type: a pickup"},
      {"hood inside neighbourhood, odd seed",
       person(keyWhere("cartier", [](std::uint32_t s) { return s % 2 == 1; }), "a_m_m_business_01",
              "neighbourhood watch"),
       "muscle", false, "street style: a muscle car"},
      {"hood inside neighbourhood, even seed",
       person(keyWhere("cartier", [](std::uint32_t s) { return s % 2 == 0; }), "a_m_m_business_01",
              "neighbourhood watch"),
       "lowrider", false, "street style: a lowrider"},
      {"biker group", person("b", "a_m_m_business_01", "", "biker gang"), "bike", false, "a biker"},
      {"low wealth", person("l", "a_m_m_business_low_01"), "beater", false, "low income: an old car"},
      {"rich, seed divisible by 6",
       person(keyWhere("cartier", [](std::uint32_t s) { return s % 6 == 0; }), "a_m_m_business_high_01"), "super",
       false, "rich: a supercar"},
  };
  // The flag and the text are checked apart because they can differ: the rich tourist's reason
  // speaks of a nice rental while rental is false. The "neighbourhood watch" cases hold the
  // matching to parts of words, since "hood" is found inside it.
  for (const auto& c : cases) {
    CarTier tier = carTierFor(c.npc);
    EXPECT_EQ(tier.tier, c.tier) << c.name;
    EXPECT_EQ(tier.rental, c.rental) << c.name;
    EXPECT_EQ(tier.why, c.why) << c.name;
  }
}

TEST(Plates, KnownPlatesAndNoAmbiguousLetters) {
  // Worked out with a Python FNV-1a of key + "plate".
  struct Case {
    const char* key;
    const char* plate;
  } cases[] = {{"abc", "KDK 6035"},
               {"cv:cv-0001", "ANH 8423"},
               {"tamika", "YVW 9340"},
               {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA1", "KEF 1398"}};
  // These fixed pairs tie the plate to the hash and to the "plate" added after the key. A change
  // to either gives people other plates than before, even though the format would still pass the
  // loop below.
  for (const auto& c : cases) EXPECT_EQ(plateFor(c.key), c.plate) << c.key;
  // A sweep over many keys, since a letter that must not appear could be missed by a few samples.
  // Eight characters are three letters, a space and four digits, as in "KDK 6035".
  for (int i = 0; i < 20000; ++i) {
    std::string plate = plateFor("key" + std::to_string(i));
    ASSERT_EQ(plate.size(), 8u);
    ASSERT_EQ(plate.find_first_of("IOQ"), std::string::npos) << plate;
  }
}

TEST(AssignCar, TheSameRecordAlwaysGetsTheSameCar) {
  for (const char* key : {"a", "cv:cv-0007", "tamika", "k42"}) {
    npcs::NPC npc = person(key, "a_f_y_tourist_01", "teacher");
    // Two calls on an unchanged record must agree in everything toJson writes, trunk and condition
    // included, so the choice may depend on the record but not on a running random state.
    Car first = assignCar(npc), again = assignCar(npc);
    EXPECT_EQ(toJson(first), toJson(again)) << key;
    EXPECT_EQ(first.Plate, plateFor(key));
    EXPECT_FALSE(first.MK.empty());
    ASSERT_FALSE(first.Trunk.empty());
    // The trunk is never empty, and when it holds two things they must differ, so the second pick
    // has to avoid the first.
    if (first.Trunk.size() == 2) {
      EXPECT_NE(first.Trunk[0], first.Trunk[1]);
    }
    // A rental has one fixed condition text; for other cars the condition is left open here.
    if (first.Rental) {
      EXPECT_EQ(first.Condition, "rental, clean, a barcode sticker on the window");
    }
  }
}

TEST(CarTextTable, RentalPartsAndPatrolCar) {
  Car rental;
  rental.Model = "sultan";
  rental.Name = "Karin Sultan";
  rental.Kind = "sedan";
  rental.Color = "white";
  rental.Plate = "KDK 6035";
  rental.Condition = "rental, clean, a barcode sticker on the window";
  rental.Rental = true;
  rental.Trunk = {"a cooler"};
  // Copied from the rental to show which field wins: LiveColor red replaces the recorded white,
  // and five of the seven live parts are named. The condition still begins with "rental", but with
  // Rental false the sentence "it's a rental" is left out, and an empty trunk adds nothing.
  Car seen = rental;
  seen.Rental = false;
  seen.Trunk.clear();
  seen.Seen = true;
  seen.LiveColor = "red";
  seen.LiveParts = {"p1", "p2", "p3", "p4", "p5", "p6", "p7"};
  npcs::NPC officer = person("cop", "s_m_y_cop_01");
  // Set before policeCarFor and assignCar are called with this person; the s_m_y_cop_01 model name
  // alone is not what the test relies on.
  officer.Police = true;
  struct Case {
    const char* name;
    std::optional<Car> car;
    std::string text;
  } cases[] = {
      {"no car", std::nullopt, ""},
      {"rental", rental,
       "a white Karin Sultan (sedan), rental, clean, a barcode sticker on the window, plate KDK 6035; it's a rental; in "
       "the trunk: a cooler"},
      {"seen with 7 live parts", seen,
       "a red Karin Sultan (sedan), rental, clean, a barcode sticker on the window, plate KDK 6035; parts on it: p1, p2, "
       "p3, p4, p5"},
      {"patrol car", policeCarFor(officer),
       "their patrol car: a " + policeCarFor(officer)->Name + " in police livery, plate " + plateFor("cop")},
  };
  for (const auto& c : cases) EXPECT_EQ(carText(c.car), c.text) << c.name;
  // For police, assignCar gives a patrol car in place of a private one. Its plate still comes from
  // the person's key, as the text for "cop" above shows.
  Car patrol = assignCar(officer);
  EXPECT_TRUE(patrol.Police);
  EXPECT_EQ(patrol.Color, "police livery");
  EXPECT_EQ(patrol.Preset.size(), 8u);
}

TEST(CarRecord, RoundTripsThroughThePersonsRecord) {
  npcs::NPC npc = person("k1", "a_m_m_business_01");
  Car car = assignCar(npc);
  setCar(npc, car);
  // Because a false flag is not written, reading the record back must take a missing one as false;
  // the comparison below would fail otherwise.
  EXPECT_FALSE(npc.Car.contains("rental")) << "false flags are left out";
  auto back = carOf(npc);
  ASSERT_TRUE(back);
  EXPECT_EQ(toJson(*back), toJson(car));
  EXPECT_EQ(carMK(back), car.MK) << "an empty vehicle table takes the computed key";
  // The kind is looked up from the model key alone and has to agree with the kind stored when the
  // car was assigned.
  EXPECT_EQ(carKindOf(car.MK)->first, car.Kind);
}

TEST_F(VehiclesTest, DoorAndTyreNotesForAPersonInThePlayersCar) {
  std::string rider = entity(3);
  struct Case {
    const char* name;
    // doors is a bit mask. 0b1100 sets bits 2 and 3, the two back doors, which share one phrase;
    // 0b100000 sets bit 5, the trunk; 0b10001 sets bits 0 and 4, the driver's door and the hood.
    int flat, doors;
    double speed;
    std::vector<std::string> notes;
  } cases[] = {
      {"back doors named once", 0, 0b1100, 5, {"The car: a back door is open while you're moving."}},
      {"standing still", 0, 0b1100, 2, {}},
      {"one flat and the trunk",
       1,
       0b100000,
       9,
       {"The car: the car has a flat tyre (you can feel it); the trunk is open while you're moving."}},
      {"three flats, driver's door and hood",
       3,
       0b10001,
       9,
       {"The car: the car has 3 flat tyres, it's riding on the rims; the driver's door and the hood is open while "
        "you're moving."}},
  };
  // Flat tyres and open doors are joined by a semicolon into one note, not given as two. An open
  // door counts at speed 5 but not at 2.
  for (const auto& c : cases) {
    show({.inCar = true,
          .speed = c.speed,
          .flat = c.flat,
          .doors = c.doors,
          .peds = {{.id = rider, .drv = false, .inpv = true}}});
    EXPECT_EQ(carConditionNote(rider), c.notes) << c.name;
  }
  // The tyres are flat and the rider is still marked as in the player's car, so the missing note
  // is down to inCar being false.
  show({.inCar = false, .speed = 9, .flat = 2, .peds = {{.id = rider, .drv = false, .inpv = true}}});
  EXPECT_TRUE(carConditionNote(rider).empty()) << "the player on foot";
}

TEST_F(VehiclesTest, WhoseCarAPersonSitsIn) {
  std::string driver = entity(4), parked = entity(40);
  snapshot({{.id = driver}});
  npcs::getNPC(driver);
  npcs::NPC npc = npcs::npcSnapshot(driver);
  // ensureCarAny is used because this person is neither persistent nor written, and ensureCar
  // would leave them without a car.
  ensureCarAny(npc.Key);
  ASSERT_TRUE(carOf(npcs::npcSnapshot(driver)));
  std::string mk = carOf(npcs::npcSnapshot(driver))->MK;
  // Their own car entity, a car of their model that is not theirs, and a stranger's.
  noteOwnCar(npc.Key, parked);
  // The model is the same in this step and the next, so what separates "your own car" from "NOT
  // your car" is the entity: the noted one here, entity 41 there. The car is placed 1 m from the
  // driver in both.
  show({.peds = {{.id = driver, .vmk = mk}}, .cars = {{.id = parked, .mk = mk, .x = 1}}});
  EXPECT_EQ(carOwnNote(driver), std::vector<std::string>{"You're in this vehicle: your own car."});
  show({.peds = {{.id = driver, .vmk = mk}}, .cars = {{.id = entity(41), .mk = mk, .x = 1}}});
  // Colour and name are read from the record, since the car was chosen by seed and the test can't
  // spell them out.
  auto car = carOf(npcs::npcSnapshot(driver));
  ASSERT_TRUE(car);
  EXPECT_EQ(carOwnNote(driver), std::vector<std::string>{fmt::format(
                                    "You're in this vehicle: NOT your car (yours is a {} {}, the same model, but a "
                                    "different one).",
                                    car->Color, car->Name)});
  show({.peds = {{.id = driver, .inpv = true, .vmk = "0000feed"}}});
  // rfind from position 0 is a test for the beginning of the text. What follows depends on the
  // player's car and is left open.
  EXPECT_EQ(carOwnNote(driver)[0].rfind("You're in this vehicle: the car ", 0), 0u);
  show({.peds = {{.id = driver, .veh = false}}});
  EXPECT_TRUE(carOwnNote(driver).empty());
}

TEST_F(VehiclesTest, OwnCarEntityFromTheRecordLastsTwelveHours) {
  npcs::NPC npc = person("k9", "a_m_m_business_01");
  npc.CarEnt = entity(50);
  npc.CarEntAt = Time(clock().now() - std::chrono::hours(11));
  EXPECT_EQ(ownCarEnt(npc), entity(50));
  // Exactly twelve hours is already too old, so the age must be under twelve. The entity comes
  // from the record alone here, as nothing was noted for this person.
  npc.CarEntAt = Time(clock().now() - std::chrono::hours(12));
  EXPECT_EQ(ownCarEnt(npc), "");
}

TEST_F(VehiclesTest, EnsureCarOnlyForPersistentOrWrittenPeople) {
  std::string met = entity(5);
  snapshot({{.id = met}});
  npcs::getNPC(met);
  // Car is set to null so that the check after ensureCar can tell "left alone" from "had one
  // already".
  npcs::withNPC(met, [](npcs::NPC& npc) {
    npc.ModelName = "a_m_m_business_01";
    npc.Car = Json();
  });
  std::string key = npcs::npcSnapshot(met).Key;
  ensureCar(key);
  EXPECT_TRUE(npcs::npcSnapshot(met).Car.is_null()) << "neither persistent nor written";
  // Without a model name there is nothing to derive a tier from, which leads ensureCarAny to the
  // basic car and its own reason text.
  npcs::withNPC(met, [](npcs::NPC& npc) { npc.ModelName.clear(); });
  ensureCarAny(key);
  auto car = carOf(npcs::npcSnapshot(met));
  ASSERT_TRUE(car);
  EXPECT_EQ(car->Why, "a basic car (they were met before cars were assigned)");
}

// The start's repair: a car whose stored model key is not the one its model gives is mended and the
// people saved; a car already right, and a person without a car, are left alone; a second pass finds
// nothing, also after the store is read back from its file.
TEST_F(VehiclesTest, RepairCarsMendsOnlyStaleModelKeys) {
  struct Person {
    int entity;
    const char* storedKey;  // nullptr: no car
    bool mended;
  } people[] = {{1, "deadbeef", true}, {2, "", true}, {3, nullptr, false}, {4, "keep", false}};
  // Filled in the order of people, so the same index finds a person's case and their key in the
  // checks below.
  std::vector<std::string> keys;
  snapshot({{.id = entity(1)}, {.id = entity(2)}, {.id = entity(3)}, {.id = entity(4)}});
  for (const auto& p : people) {
    npcs::getNPC(entity(p.entity));
    npcs::withNPC(entity(p.entity), [](npcs::NPC& npc) { npc.ModelName = "a_m_m_business_01"; });
    std::string key = npcs::npcSnapshot(entity(p.entity)).Key;
    keys.push_back(key);
    if (!p.storedKey) {
      npcs::withNPC(key, [](npcs::NPC& npc) { npc.Car = Json(); });
      continue;
    }
    ensureCarAny(key);
    // "keep" is a marker, not a key: it takes the model key the car already has. The string_view
    // makes this a comparison of text, where two bare char pointers would be compared by address.
    std::string stored = p.storedKey == std::string_view("keep") ? carMK(carOf(npcs::npcSnapshot(key))) : p.storedKey;
    // The car is read, changed and written back with setCar; changing the copy from carOf would
    // not touch the record.
    npcs::withNPC(key, [&](npcs::NPC& npc) {
      auto car = carOf(npc);
      car->MK = stored;
      setCar(npc, *car);
    });
  }
  // The result counts the mended cars, here the wrong key of entity 1 and the empty one of entity
  // 2.
  EXPECT_EQ(repairCars(), 2);
  for (std::size_t i = 0; i < std::size(people); ++i) {
    auto car = carOf(npcs::npcSnapshot(keys[i]));
    if (!people[i].storedKey) {
      EXPECT_FALSE(car) << keys[i];
      continue;
    }
    ASSERT_TRUE(car) << keys[i];
    EXPECT_EQ(car->MK, modelKeyOf(car->Model)) << keys[i];
  }
  EXPECT_EQ(repairCars(), 0);
  npcs::loadNPCStore();
  EXPECT_EQ(repairCars(), 0) << "the mended keys were saved";
  // A store that came back empty would also give 0 repairs, so this makes sure that the first
  // person is there again, car and right key included.
  EXPECT_EQ(carOf(npcs::npcSnapshot(keys[0]))->MK, modelKeyOf(carOf(npcs::npcSnapshot(keys[0]))->Model));
}

}  // namespace
}  // namespace corvane::vehicles
