// Cars' looks: the colour names, the parts that can be named, a car record made from the game's look of
// a car, drivers met lately keeping the car they drive (through the looks task's point, with the test
// playing the plug-in), and an own car given its look back (VFIT, the paint, the late look).
#include "program/vehicles/carlooks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "program/actions/vehicles_port.h"
#include "program/base/port.h"
#include "program/base/text.h"
#include "program/gamedata/runtimedata.h"
#include "program/npcs/npcstore.h"
#include "program/vehicles/carown.h"
#include "tests/program/vehicles/vehicles_fixture.h"
#include "tests/support/build_paths.h"
#include "tests/support/wait.h"

namespace corvane::vehicles {
namespace {

using namespace std::chrono_literals;
using test::entity;
using test::testClock;

// Gives the model names and labels that the expected texts below are made of, so that they do not
// depend on the data of an installed game.
void loadFixtureTable() { loadRuntimeDataFrom(corvane::test::testsRoot() / "program/vehicles/fixtures/runtime"); }

// A colour needs its three channels; with fewer there is no name for it. The distance is weighted
// by channel, which is why some of the expected names differ from what plain distance would give.
TEST(CarColours, NearestNameByWeightedDistance) {
  struct Case {
    std::vector<std::int64_t> rgb;
    std::string name;
  } cases[] = {
      {{}, "unknown colour"},      {{200, 10}, "unknown colour"},
      {{12, 12, 12}, "black"},     {{110, 110, 115}, "gray"},  // grey and gray are one paint: the name that sorts first
      {{15, 25, 70}, "dark blue"},                             // and navy
      {{0, 0, 160}, "dark blue"},                              // blue by plain distance; blue counts least
      {{0, 200, 0}, "lime"},                                   // green by plain distance; green counts most
      {{170, 25, 18}, "red"},
  };
  for (const auto& c : cases) EXPECT_EQ(nearestColorName(c.rgb), c.name) << c.rgb.size();
}

// Each entry is a slot and a value joined by a colon. A slot with a name to show goes into named,
// and one that is hidden or unknown adds to other: of the three in the first case one is named and
// two are counted.
TEST(LiveParts, NamedPartsAndCountedOnes) {
  struct Case {
    std::string parts;
    std::vector<std::string> named;
    std::int64_t other;
  } cases[] = {
      // aerial mounts, the engine (hidden), a slot the table does not know
      {"9233ba5e:00000001,1324c9da:00000002,deadbeef:00000003", {"aerial mounts"}, 2},
      {"170C3D78:00000004", {"wing mirrors"}, 0},  // upper-case hexadecimal reads the same
      {"", {}, 0},
      {"9233ba5e,junk,:", {}, 1},  // entries without a value are no parts; ":" is an unknown slot
  };
  for (const auto& c : cases) {
    LivePartsSeen seen = livePartsOf(c.parts);
    EXPECT_EQ(seen.named, c.named) << c.parts;
    EXPECT_EQ(seen.other, c.other) << c.parts;
  }
}

// The model says more than the class: four cars of class 9 come out as truck, motorhome, quad bike
// and off-roader. Health may be a fraction or per cent, so 0.3 and 39 are both badly damaged, 55
// and 74 dented, 0.8 and 100 clean, and a missing value counts as clean. A model without a label
// goes by its model name, and an unknown key goes by the key itself in upper case.
TEST(CarFromLook, KindNameColourAndCondition) {
  loadFixtureTable();
  struct Case {
    std::string mk;
    std::optional<std::int64_t> cls;
    std::optional<double> hp;
    bool officer;
    std::string model, name, kind, colour, condition;
    bool police;
  } cases[] = {
      {"00000000000000a1", 12, 55, false, "burrito", "Declasse Burrito", "van", "red", "dented", false},
      {"a2", 8, 0.3, false, "sanchez", "Maibatsu Sanchez", "motorbike", "red", "badly damaged", false},
      {"a3", 2, std::nullopt, false, "bison", "Bravado Bison", "pickup", "red", "clean", false},
      {"a4", 8, 0.8, false, "faggio", "Pegassi Faggio", "scooter", "red", "clean", false},
      {"a5", 9, 100, false, "mule", "Maibatsu Mule", "truck", "red", "clean", false},
      {"a6", 9, 74, false, "journey", "Zirconium Journey", "motorhome", "red", "dented", false},
      {"a7", 9, 39, false, "blazer", "Nagasaki Blazer", "quad bike", "red", "badly damaged", false},
      {"a8", 9, 1.0, false, "mesa", "Canis Mesa", "off-roader", "red", "clean", false},
      {"a9", 1, 1.0, false, "sultan", "Karin Sultan", "car", "red", "clean", false},
      {"aa", 18, 1.0, true, "police", "Vapid Police Cruiser", "police car", "police livery", "clean", true},
      {"ab", 1, 1.0, false, "nolabel", "nolabel", "car", "red", "clean", false},
      {"0000beef", 1, 1.0, false, "0000BEEF", "0000BEEF", "car", "red", "clean", false},
  };
  for (const auto& c : cases) {
    // Apart from the key the look is the same in each case, so differences in name, kind and
    // colour come from the model, the class and the officer flag. The police car is called "police
    // livery" although its paint is this same red, and the paint is still kept.
    VLookReply look{.OK = true, .MK = c.mk, .Parts = "9233ba5e:1", .RGB = {170, 25, 18}, .Var = 3, .Tint = {1, 2, 3}};
    Car car = carFromLook(look, "ana", c.cls, c.hp, c.officer);
    EXPECT_EQ(car.Model, c.model) << c.mk;
    EXPECT_EQ(car.Name, c.name) << c.mk;
    EXPECT_EQ(car.Kind, c.kind) << c.mk;
    EXPECT_EQ(car.Color, c.colour) << c.mk;
    EXPECT_EQ(car.Condition, c.condition) << c.mk;
    EXPECT_EQ(car.Police, c.police) << c.mk;
    EXPECT_EQ(car.MK, upperAscii(c.mk));
    // The plate is made from the owner's key and not taken from the look.
    EXPECT_EQ(car.Plate, plateFor("ana"));
    EXPECT_TRUE(car.Seen);
    EXPECT_EQ(car.Parts, "9233ba5e:1");
    EXPECT_EQ(car.Tint, (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(car.Paint, (std::vector<std::int64_t>{170, 25, 18}));
    EXPECT_EQ(car.Why, "the car they were driving when you met them");
  }
}

// Shows drivers in their cars, sets when they were met, and runs the step that may adopt those
// cars while the test answers its VLOOK requests.
class CarLooksTest : public test::VehiclesTest {
 protected:
  struct Seen {
    std::string driver, car, mk = "00000000000000A9";
    // Without a value the class is left out of the snapshot altogether, which is different from
    // class 0.
    std::optional<int> cls = 1;
    double x = 20;
  };

  // One snapshot with the drivers at the wheel of their cars.
  void showCars(const std::vector<Seen>& seen) {
    corvane::test::SnapshotLine line;
    // The timer goes up with every snapshot, so each one is newer than the last.
    line.gameTimer(++gameTimer)
        .focused()
        .player(corvane::test::SnapPlayer().at(0, 0, 0).heading(0))
        .people()
        .vehicles();
    for (const Seen& s : seen) {
      line.person(corvane::test::SnapPerson(s.driver)
                      .at(s.x, 0, 0)
                      .human()
                      .model(1885233650)
                      .hp(200)
                      .set("mk", "0000abcd")
                      .inVehicle()
                      .driving()
                      .set("vs", 5)
                      .set("vmk", s.mk));
      corvane::test::SnapVehicle car(s.car);
      car.set("mk", s.mk).at(s.x, 0, 0).driver(s.driver).hp(55);
      if (s.cls) car.set("cls", *s.cls);
      line.vehicle(car);
    }
    handleGameLine(line.line());
  }

  // A driver's record, met that long ago.
  void meet(const std::string& id, const std::string& name, Duration ago, bool police = false, bool following = false) {
    // Makes the record if there is none yet, so withNPC has something to change. The driver has to
    // be in the snapshot by then, which is why showCars comes before meet.
    npcs::getNPC(id);
    npcs::withNPC(id, [&](npcs::NPC& n) {
      n.Name = name;
      n.FirstSeen = Time(clock().now() - ago);
      n.Police = police;
      n.Following = following;
    });
  }

  // One pass of the looks task's car step, answering each VLOOK by its vehicle; the VLOOK lines sent.
  std::vector<std::string> pass(const std::function<std::string(const std::string& car)>& answerFor) {
    // Held here for the whole pass, because the other thread works on this snapshot by reference.
    SnapshotPtr world = currentWorld();
    std::atomic<bool> done = false;
    // A thread of its own, because the step blocks until its request is answered below. It is
    // declared after world and done, so its destructor joins before either of them goes.
    std::jthread runner([&] {
      portOf<actions::VehiclesPort>()->adoptSeenCars(*world, {});
      done = true;
    });
    std::vector<std::string> asked;
    EXPECT_TRUE(corvane::test::waitUntil([&] {
      while (auto line = client.nextLine(1ms)) {
        if (!line->starts_with("VLOOK\t")) continue;
        asked.push_back(*line);
        // The vehicle is the last field of the line, after the request's number.
        std::string car = line->substr(line->rfind('\t') + 1);
        if (std::string a = answerFor(car); !a.empty()) {
          answer("vlook", requestOf(*line), a);
        } else {
          // Unanswered: once the request waits on the clock, its wait runs out.
          EXPECT_TRUE(corvane::test::waitUntil([&] { return testClock().parked(runner.get_id()); }));
          // Moves the clock past the time the request waits for. Done before the thread is parked
          // on the clock, the jump would come too early to end that wait.
          testClock().advance(4s);
        }
      }
      return done.load();
    }));
    return asked;
  }

  // Two parts, one with a name and one hidden. An adopted car therefore shows one live part, one
  // other, and "2 parts kept" in the log.
  static std::string look(std::string_view mk, std::string_view rgb = "[170,25,18]") {
    return fmt::format(R"("ok":true,"mk":"{}","parts":"9233ba5e:00000001,1324c9da:00000002","rgb":{},"tint":[4,5,6])",
                       mk, rgb);
  }
};

// To be adopted, the car must be driven by somebody met less than four minutes ago who is no
// companion, be close by, have a class that fits the driver, and be the same model in the look as
// in the snapshot. Each failing case breaks one of these or spoils the answer. Class 18 is
// accepted for an officer and refused for a civilian.
TEST_F(CarLooksTest, DriversMetLatelyKeepTheCarTheyDrive) {
  loadFixtureTable();
  struct Case {
    const char* what;
    Seen seen;
    Duration ago;
    bool police, following;
    std::string answer;        // "" leaves the VLOOK unanswered; "-" means none is expected
    std::string kind, colour;  // "" when the car is not adopted
  } cases[] = {
      {"a civilian met now",
       {.driver = entity(11), .car = entity(51)},
       10s,
       false,
       false,
       look("00000000000000A9"),
       "car",
       "red"},
      {"an officer in class 18",
       {.driver = entity(12), .car = entity(52), .mk = "00000000000000AA", .cls = 18},
       10s,
       true,
       false,
       look("00000000000000aa"),
       "police car",
       "police livery"},
      {"a civilian in class 18", {.driver = entity(13), .car = entity(53), .cls = 18}, 10s, false, false, "-", "", ""},
      {"met four minutes ago", {.driver = entity(14), .car = entity(54)}, 4min, false, false, "-", "", ""},
      {"a companion", {.driver = entity(15), .car = entity(55)}, 10s, false, true, "-", "", ""},
      {"no class", {.driver = entity(16), .car = entity(56), .cls = std::nullopt}, 10s, false, false, "-", "", ""},
      {"a boat (class 14)", {.driver = entity(17), .car = entity(57), .cls = 14}, 10s, false, false, "-", "", ""},
      {"61 m off", {.driver = entity(18), .car = entity(58), .x = 61}, 10s, false, false, "-", "", ""},
      {"refused", {.driver = entity(19), .car = entity(59)}, 10s, false, false, R"("ok":false)", "", ""},
      {"another model", {.driver = entity(20), .car = entity(60)}, 10s, false, false, look("00000000000000A1"), "", ""},
      {"unanswered", {.driver = entity(21), .car = entity(61)}, 10s, false, false, "", "", ""},
  };
  for (const auto& c : cases) {
    showCars({c.seen});
    // The case's text is used as the driver's name, so it comes back at the start of the log line
    // checked below.
    meet(c.seen.driver, c.what, c.ago, c.police, c.following);
    const bool expectAsk = c.answer != "-";
    // If a request comes where none is expected, it goes unanswered and times out, and the count
    // below reports it.
    auto asked = pass([&](const std::string&) { return expectAsk ? c.answer : std::string(); });
    ASSERT_EQ(asked.size(), expectAsk ? 1u : 0u) << c.what;
    if (expectAsk) {
      EXPECT_EQ(asked[0], "VLOOK\t" + requestOf(asked[0]) + "\t" + c.seen.car) << c.what;
    }
    npcs::NPC driver = npcs::npcSnapshot(c.seen.driver);
    auto car = carOf(driver);
    if (c.kind.empty()) {
      // The driver may have a car on record all the same; what matters is that it is not one taken
      // from the game.
      EXPECT_FALSE(car && car->Seen) << c.what;
      // Each pair of driver and car is asked for once a run.
      EXPECT_TRUE(pass([&](const std::string&) { return c.answer; }).empty()) << c.what;
      continue;
    }
    ASSERT_TRUE(car && car->Seen) << c.what;
    EXPECT_EQ(car->Kind, c.kind) << c.what;
    EXPECT_EQ(car->Color, c.colour) << c.what;
    EXPECT_EQ(car->Condition, "dented") << c.what;  // health 55 is per cent
    EXPECT_EQ(car->Police, c.police) << c.what;
    EXPECT_EQ(car->LiveParts, std::vector<std::string>{"aerial mounts"}) << c.what;
    EXPECT_EQ(car->LiveOther, 1) << c.what;
    EXPECT_EQ(car->LiveColor, "red") << c.what;
    // Besides the description, the record keeps the entity of the car, so it is known which one in
    // the game is theirs.
    EXPECT_EQ(driver.CarEnt, c.seen.car) << c.what;
    EXPECT_EQ(ownCarEnt(driver), c.seen.car) << c.what;
    auto lines = log("looks");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), std::string(c.what) + ": their own car is the one they were driving: " + carText(car) +
                                " (2 parts kept)");
    // Adopted once: the record's car came from the game.
    EXPECT_TRUE(pass([&](const std::string&) { return c.answer; }).empty()) << c.what;
  }
}

// Four drivers qualify at once and are served over two passes. The third pass has nothing left to
// ask, because a pair is asked for once.
TEST_F(CarLooksTest, AtMostTwoLooksAPass) {
  std::vector<Seen> seen;
  for (int i = 0; i < 4; ++i) seen.push_back({.driver = entity(30 + i), .car = entity(80 + i), .x = 10.0 + i});
  showCars(seen);
  for (int i = 0; i < 4; ++i) meet(seen[i].driver, "driver " + std::to_string(i), 5s);
  auto answerAll = [](const std::string&) { return look("00000000000000A9"); };
  EXPECT_EQ(pass(answerAll).size(), 2u);
  EXPECT_EQ(pass(answerAll).size(), 2u);
  EXPECT_EQ(pass(answerAll).size(), 0u);
  for (const Seen& s : seen) EXPECT_TRUE(carOf(npcs::npcSnapshot(s.driver))->Seen) << s.driver;
}

// Gives a person a car on record, lets the program fit a vehicle to it, and then answers the look
// that is taken some time later. Time moves only when play() is called, so a test decides whether
// that late look comes.
class FitOwnCarTest : public test::VehiclesTest {
 protected:
  // A car that was not seen in the game: the colour is known by name alone, without parts or tint,
  // until a test adds them.
  static Car sultan(std::string colour) {
    Car car;
    car.Model = "sultan";
    car.MK = "00000000000000A9";
    car.Name = "Karin Sultan";
    car.Color = std::move(colour);
    return car;
  }
  // What the setup itself made the program send is thrown away at the end, so the lines a test
  // reads are its own.
  void SetUp() override {
    VehiclesTest::SetUp();
    snapshot({{.id = person, .x = 3}});
    npcs::getNPC(person);
    npcs::withNPC(person, [](npcs::NPC& n) { n.Name = "Ana"; });
    (void)sent();
  }
  void giveCar(const Car& car) {
    npcs::withNPC(person, [&](npcs::NPC& n) { setCar(n, car); });
  }
  // Runs fitOwnCar as the spawn does (a task of its own), playing on until it is done; the lines sent.
  std::vector<std::string> fit(std::string_view vehicle) {
    // A copy taken before the thread starts, so the fitting works on the record as it was when the
    // car was spawned.
    npcs::NPC npc = npcs::npcSnapshot(person);
    std::atomic<bool> done = false;
    std::jthread runner([&] {
      fitOwnCar(vehicle, npc);
      done = true;
    });
    std::vector<std::string> lines;
    EXPECT_TRUE(corvane::test::waitUntil([&] {
      while (auto line = client.nextLine(1ms)) lines.push_back(*line);
      // The fitting waits on the test's clock, so time has to be played on for it to end. It moves
      // in small steps and stops once done, which keeps the late look from falling into this call.
      if (!done) play(250ms);
      return done.load();
    }));
    // Picks up lines that came in between the last read and the end of the task.
    for (auto& line : sent()) lines.push_back(line);
    return lines;
  }
  // Plays on to the late look and answers it; the VLOOK line.
  std::string lateLook(std::string_view answerFields) {
    std::string asked;
    EXPECT_TRUE(corvane::test::waitUntil([&] {
      while (auto line = client.nextLine(1ms))
        if (line->starts_with("VLOOK\t")) {
          asked = *line;
          answer("vlook", requestOf(*line), answerFields);
        }
      // Time stops moving as soon as the request is there, so the answer reaches it before its
      // wait can run out.
      if (asked.empty()) play(500ms);
      return !asked.empty();
    }));
    return asked;
  }
  std::string person = entity(5);
  std::string vehicle = entity(90);
};

TEST_F(FitOwnCarTest, NothingWithoutACarOrAVehicle) {
  npcs::withNPC(person, [](npcs::NPC& n) { n.Car = nullptr; });
  EXPECT_TRUE(fit(vehicle).empty());
  Car seen = sultan("red");
  seen.Seen = true;
  giveCar(seen);
  // The car has been seen in the game and would be fitted, so it is the empty vehicle that stops
  // it.
  EXPECT_TRUE(fit("").empty());
  // Longer than the 14 s after which the late look is taken.
  play(20s);
  EXPECT_TRUE(sent().empty()) << "no late look either";
}

// One case for each way a car gets its look. A police car has its preset and police parts fitted,
// a car seen in the game gets back the parts and tint kept from it, and any other car is painted
// by the name of its colour, here white as 235,235,235.
TEST_F(FitOwnCarTest, PoliceBuildPartsOrPaint) {
  Car police = sultan("police livery");
  police.Model = "police";
  police.MK = "00000000000000AA";
  police.Name = "Vapid Police Cruiser";
  police.Police = true;
  police.Preset = "0a0b0c0d";
  police.PoliceParts = "9233ba5e:1";
  // An empty parts list has to be sent as "-", so that the line keeps its number of fields.
  Car policeNoParts = police;
  policeNoParts.PoliceParts.clear();
  Car seen = sultan("red");
  seen.Seen = true;
  // The unknown slot is sent back with the others and counted, giving 3. Fitting needs no name for
  // a part.
  seen.Parts = "9233ba5e:1,1324c9da:2,deadbeef:3";
  seen.Tint = {4, 5, 6};
  Car seenBare = seen;
  seenBare.Parts.clear();
  // A tint needs three numbers, so these two are not sent and the field becomes "-".
  seenBare.Tint = {4, 5};
  Car painted = sultan("white");
  struct Case {
    const char* what;
    Car car;
    std::string line, logged;
  } cases[] = {
      {"police", police, "VFIT\t" + vehicle + "\t-\t-\t0a0b0c0d\t9233ba5e:1",
       "Ana: police build on their Vapid Police Cruiser"},
      {"police without parts", policeNoParts, "VFIT\t" + vehicle + "\t-\t-\t0a0b0c0d\t-",
       "Ana: police build on their Vapid Police Cruiser"},
      {"seen", seen, "VFIT\t" + vehicle + "\t9233ba5e:1,1324c9da:2,deadbeef:3\t4,5,6\t0\t-",
       "Ana: their car's parts fitted again (3)"},
      {"seen bare", seenBare, "VFIT\t" + vehicle + "\t-\t-\t0\t-", "Ana: their car's parts fitted again (0)"},
      {"painted", painted, "ACT\ttint\t" + std::string(kZeroId) + "\t" + vehicle + "\t235,235,235", ""},
  };
  for (const auto& c : cases) {
    giveCar(c.car);
    {
      // Cleared for each case so that the exact comparison below sees this case's lines alone. The
      // lock is needed because the program's threads write to the same log.
      std::lock_guard lock(logMutex);
      logged.clear();
    }
    auto lines = fit(vehicle);
    ASSERT_EQ(std::ranges::count(lines, c.line), 1) << c.what << ": " << fmt::format("{}", fmt::join(lines, " | "));
    // The painted car must get by without any VFIT, and the others must send exactly one.
    EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& l) { return l.starts_with("VFIT\t"); }),
              c.line.starts_with("VFIT") ? 1 : 0)
        << c.what;
    // Kept for its size as well: the late look is recognised further down by one more line than
    // this.
    auto looks = log("looks");
    EXPECT_EQ(looks, c.logged.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.logged}) << c.what;
    // 14 s later the game's look of the car is noted.
    std::string asked =
        lateLook(R"("ok":true,"mk":"00000000000000A9","parts":"170c3d78:1","rgb":[0,200,0],"tint":[7,8,9])");
    EXPECT_EQ(asked, "VLOOK\t" + requestOf(asked) + "\t" + vehicle) << c.what;
    // The answer is worked on in the background, so the record may be read only once the log line
    // is there.
    ASSERT_TRUE(corvane::test::waitUntil([&] { return log("looks").size() == looks.size() + 1; })) << c.what;
    EXPECT_EQ(log("looks").back(), "Ana: their car in the game: lime") << c.what;
    auto live = carOf(npcs::npcSnapshot(person));
    ASSERT_TRUE(live) << c.what;
    EXPECT_EQ(live->LiveColor, "lime") << c.what;
    EXPECT_EQ(live->LiveParts, std::vector<std::string>{"wing mirrors"}) << c.what;
    EXPECT_EQ(live->LiveTint, (std::vector<std::int64_t>{7, 8, 9})) << c.what;
    // The look answered here has the sultan's key even for the police cars. It fills the live
    // fields, but must not turn the car on record into another model.
    EXPECT_EQ(live->Model, c.car.Model) << c.what << ": the record's car stays";
  }
}

}  // namespace
}  // namespace corvane::vehicles
