// Bringing a person in at the wheel of their own car, through the real game link with the test playing
// the plug-in: every request is answered by a rule of the scene, and every line is kept.
#include "program/vehicles/carown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <thread>

#include "program/config/config.h"
#include "program/vehicles/cars.h"
#include "program/vehicles/roadtrail.h"
#include "tests/program/vehicles/vehicles_fixture.h"

namespace corvane::vehicles {
namespace {

using namespace std::chrono_literals;
using test::entity;
using test::testClock;

// Splits a line of the link at its tabs and keeps empty fields: two tabs between a and b give
// three fields, the middle one empty. A line without a tab, even an empty one, comes back as a
// single field, so f[0] in respond is there for whatever line comes.
std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> out;
  for (std::size_t start = 0;;) {
    std::size_t tab = line.find('\t', start);
    out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return out;
    start = tab + 1;
  }
}

// How the game answers one scene.
struct Game {
  std::function<std::string(const std::string& entity)> exists = [](const std::string&) { return std::string(); };
  std::string takecar = R"("cars":[])";
  std::function<std::string(double x, double y)> node = [](double, double) { return std::string(R"("ok":false)"); };
  // An empty reason stands for success: respond then sends the id. With a reason set it sends
  // "ok":false and the text, and the id stays unused. pedWhy works the same way.
  std::string carID = entity(70), carWhy;  // SPAWNVEH: the new car, or the reason
  std::string pedID = entity(71), pedWhy;  // SPAWN: the new person, or the reason
  // When false, SPAWN is still answered with ok and an id, but the person never joins lastPeds, so
  // the caller has an id for somebody it can't see.
  bool pedShows = true;                    // the new person comes into the snapshots
};

class InCarTest : public test::VehiclesTest {
 protected:
  void SetUp() override {
    VehiclesTest::SetUp();
    clearRoadTrail();
    snapshot({{.id = entity(1), .x = 3}});
    npcs::getNPC(entity(1));
    npcs::withNPC(entity(1), [](npcs::NPC& npc) {
      npc.Name = "Tamika";
      npc.ModelKey = "0000abcd";
    });
    key = npcs::npcSnapshot(entity(1)).Key;
    ensureCarAny(key);
    // The optional is dereferenced at once, so this relies on ensureCarAny having put a car on the
    // record just before.
    car = *carOf(npcs::npcSnapshot(entity(1)));
    play(1s);
    (void)sent();
  }

  // Runs spawnInCarMin while playing the game by the rules; keeps every line.
  Result<InCar> run(const Game& game, bool far, double minimum) {
    // spawnInCarMin waits for answers that this same function gives, so it runs on a thread of its
    // own while this one plays the game. Only done is shared while both run; result is a plain
    // variable and is read after the join.
    std::atomic<bool> done = false;
    Result<InCar> result = fail("not run");
    npcs::NPC npc = npcs::npcSnapshot(entity(1));
    auto world = currentWorld();
    std::jthread runner([&] {
      result = spawnInCarMin(*world, far, minimum, npc);
      done = true;
    });
    // Clearing after the thread has started loses nothing, since lines is filled by this thread
    // alone, in the loops below. Each run therefore leaves just its own lines for with().
    lines.clear();
    // At most 2000 rounds of 250 ms, 500 s of play in all. The inner loop empties the waiting
    // lines first, so the answers are out before the next step of play.
    for (int i = 0; i < 2000 && !done; ++i) {
      while (auto line = client.nextLine(1ms)) {
        lines.push_back(*line);
        respond(game, *line);
      }
      play(250ms);
    }
    runner.join();
    // The tasks it started (FWDSPEED, the paint) have their time, however late they begin.
    for (int i = 0; i < 12; ++i) {
      // Lines that come in these 12 rounds, 3 s of play, are kept but not answered.
      play(250ms);
      while (auto line = client.nextLine(20ms)) lines.push_back(*line);
    }
    return result;
  }

  // Plays the plug-in for one line: the first field picks the rule, and the second is handed back
  // with the answer. Lines of other kinds, such as INTOVEH or ACT, get no answer and are just kept
  // by run.
  void respond(const Game& game, const std::string& line) {
    auto f = fieldsOf(line);
    if (f[0] == "EXISTS") answer("exists", f[1], game.exists(f[2]));
    else if (f[0] == "TAKECAR") answer("takecar", f[1], game.takecar);
    else if (f[0] == "NODE") {
      // The position is one field with commas in it. stod stops at the first comma, so
      // "0.00,-120.00,0.50" gives x = 0, and the substring after that comma gives y = -120.
      double x = std::stod(f[2]), y = std::stod(f[2].substr(f[2].find(',') + 1));
      // An empty string from the rule means silence: no answer is sent at all, which differs from
      // the default "ok":false.
      if (auto fields = game.node(x, y); !fields.empty()) answer("node", f[1], fields);
    } else if (f[0] == "SPAWNVEH") {
      answer("spawnedveh", f[1],
             game.carWhy.empty() ? R"("ok":true,"id":")" + game.carID + "\""
                                 : R"("ok":false,"why":")" + game.carWhy + "\"");
    } else if (f[0] == "SPAWN") {
      if (!game.pedWhy.empty()) return answer("spawned", f[1], R"("ok":false,"why":")" + game.pedWhy + "\"");
      // The person joins lastPeds before the answer goes out, so a snapshot made from that list
      // after the answer already has them.
      if (game.pedShows) lastPeds.push_back({.id = game.pedID, .x = 50});
      answer("spawned", f[1], R"("ok":true,"id":")" + game.pedID + "\"");
    }
  }

  // Compares whole log lines, not parts of them. The local lines hides the member of the same
  // name, which holds the game's lines instead.
  bool logged(const std::string& line) {
    auto lines = log("spawn");
    return std::ranges::find(lines, line) != lines.end();
  }

  // Matches by prefix, not by field: "SPAWN" alone would also pick up SPAWNVEH, which is why the
  // tests ask for "SPAWN\t".
  std::vector<std::string> with(std::string_view word) const {
    std::vector<std::string> out;
    for (const auto& line : lines)
      if (line.starts_with(word)) out.push_back(line);
    return out;
  }

  std::string key;
  Car car;
  std::vector<std::string> lines;
};

TEST_F(InCarTest, TheirParkedCarIsReusedFrom35To320Metres) {
  std::string parked = entity(60);
  noteOwnCar(key, parked);
  struct Case {
    double distance;
    bool reused;
  } cases[] = {{30, false}, {35, true}, {320, true}, {321, false}};
  // Both ends of the range count as reusable: 35 and 320 pass, 30 and 321 don't.
  for (const auto& c : cases) {
    Game game;
    game.exists = [&](const std::string& id) {
      // An empty drv goes with the parked car, and the distance lies all on x. Other ids are
      // reported as existing vehicles.
      if (id == parked)
        return fmt::format(R"("exists":true,"x":{},"y":0,"z":1,"mk":"{}","drv":"")", c.distance, car.MK);
      return std::string(R"("exists":true,"veh":true)");
    };
    // The run before added its new driver to lastPeds, so the list starts again with the person
    // alone.
    lastPeds = {{.id = entity(1), .x = 3}};
    auto r = run(game, false, 0);
    ASSERT_TRUE(r) << c.distance << ": " << r.error().message;
    EXPECT_EQ(r->manner, "drives up in their own " + car.Name);
    if (c.reused) {
      ASSERT_EQ(with("SPAWN\t").size(), 1u) << c.distance;
      // The driver appears 2 m off the car on x and y and half a metre above it: a car at 35,0,1
      // gives "37.00,2.00,1.50".
      EXPECT_EQ(fieldsOf(with("SPAWN\t")[0])[3], fmt::format("{:.2f},2.00,1.50", c.distance + 2));
      EXPECT_TRUE(with("SPAWNVEH").empty());
      EXPECT_TRUE(with("TAKECAR").empty());
      EXPECT_EQ(with("INTOVEH"), std::vector<std::string>{"INTOVEH\t" + entity(71) + "\t" + parked + "\t-1"});
    } else {
      EXPECT_EQ(with("TAKECAR").size(), 1u) << c.distance;
      EXPECT_EQ(with("SPAWNVEH").size(), 1u) << c.distance << ": a new car after all";
      // The fallback made the newly spawned car theirs, so the parked one has to be noted again
      // for the next distance.
      noteOwnCar(key, parked);
    }
  }
}

TEST_F(InCarTest, ATrafficCarIsTakenOverAndKeepsItsSpeed) {
  struct Case {
    double speed;
    bool forward;
  } cases[] = {{5, true}, {2, false}};
  for (const auto& c : cases) {
    Game game;
    // The doubled braces are fmt's escape for single ones. The car is at y = 150, straight along
    // one axis, which makes the distance in the log line exactly 150 m.
    game.takecar = fmt::format(R"("cars":[{{"x":0,"y":150,"z":10,"h":180,"sp":{},"mk":"00AB"}}])", c.speed);
    lastPeds = {{.id = entity(1), .x = 3}};
    auto r = run(game, false, 0);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->manner, "drives up in their own " + car.Name + " out of the traffic");
    EXPECT_EQ(fieldsOf(with("TAKECAR")[0]).size(), 5u);
    EXPECT_EQ(fieldsOf(with("TAKECAR")[0])[2], "70");
    EXPECT_EQ(fieldsOf(with("TAKECAR")[0])[3], "200");
    ASSERT_EQ(with("SPAWNVEH").size(), 1u);
    // The new car takes the traffic car's place 0.3 higher, 10 becoming 10.30, and the driver goes
    // 2 m aside and 0.5 up as with a parked car.
    EXPECT_EQ(fieldsOf(with("SPAWNVEH")[0])[3], "0.00,150.00,10.30");
    EXPECT_EQ(fieldsOf(with("SPAWN\t")[0])[3], "2.00,152.00,10.50");
    // At speed 5 one FWDSPEED carries the speed over; at 2 none is sent.
    EXPECT_EQ(with("FWDSPEED").size(), c.forward ? 1u : 0u) << c.speed;
    if (c.forward) {
      EXPECT_EQ(with("FWDSPEED")[0], "FWDSPEED\t" + entity(70) + "\t5.0");
    }
    EXPECT_EQ(ownCarEnt(npcs::npcSnapshot(entity(1))), entity(70)) << "the new car is theirs";
    EXPECT_EQ(log("spawn").back(), "Tamika took the place of a traffic car 150 m away");
  }
  ASSERT_TRUE(updateConfig([](Config& c) { c.TakeoverCars = false; }));
  Game game;
  game.takecar = R"("cars":[{"x":0,"y":150,"z":10,"h":180,"sp":5,"mk":"00AB"}])";
  lastPeds = {{.id = entity(1), .x = 3}};
  ASSERT_TRUE(run(game, false, 0));
  EXPECT_TRUE(with("TAKECAR").empty()) << "takeover_cars off";
  // The setting is put back on for whatever runs after this.
  ASSERT_TRUE(updateConfig([](Config& c) { c.TakeoverCars = true; }));
}

TEST_F(InCarTest, WithAMinimumOf100TheRoadNodesThenTheTrailThenBehind) {
  Game game;
  std::vector<std::pair<double, double>> asked;
  // The rule gives the same near node whatever point is asked for, so every answer is refused and
  // the search goes through all its points.
  game.node = [&](double x, double y) {
    asked.emplace_back(x, y);
    // A node 90 m from the player is too close for a minimum of 100.
    return std::string(R"("ok":true,"x":0,"y":-90,"z":0,"h":0)");
  };
  auto r = run(game, false, 100);
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(asked.size(), 9u);
  const double distances[] = {120, 150, 190};
  // Nine requests in three rings of three: i / 3 maps 0 to 2 onto 120 m, 3 to 5 onto 150 m and 6
  // to 8 onto 190 m. The first goes straight behind the player.
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(std::hypot(asked[i].first, asked[i].second), distances[i / 3], 0.01) << i;
  EXPECT_NEAR(asked[0].second, -120, 0.01);
  EXPECT_EQ(fieldsOf(with("SPAWNVEH")[0])[3], "0.00,-110.00,0.50") << "110 m behind the player";
  EXPECT_TRUE(logged("Tamika: no road node answered and no driven road known; car starts behind you"));

  // A driven road 130 m away (from 100 to 260 m, nearest to 120) comes before the fallback.
  show({.px = 0, .py = 0, .peds = {{.id = entity(80), .x = 130, .y = 0}, {.id = entity(81), .x = 300, .y = 0}}});
  lastPeds = {{.id = entity(1), .x = 3}};
  // This snapshot no longer has the two drivers, yet the trail still holds their points, and that
  // of entity 80 is used. Entity 81, 300 m away, is past the 260 m limit.
  snapshot(lastPeds);
  asked.clear();
  r = run(game, false, 100);
  ASSERT_TRUE(r);
  EXPECT_EQ(fieldsOf(with("SPAWNVEH")[0])[3], "130.00,0.00,0.50");
  EXPECT_TRUE(logged("Tamika: no road node answered; car starts on a road you've driven"));
}

TEST_F(InCarTest, FailuresOfTheLastSpawn) {
  struct Case {
    const char* name;
    std::string carWhy, pedWhy;
    bool pedShows;
    std::string error;
    // The car and the driver fail separately. A failed car still leaves a spawned driver who must
    // be released; a failed driver leaves the car on record and nobody to release; a driver who
    // never shows is released while the car stays theirs.
    bool carKept, released;
  } cases[] = {
      {"the car failed", "spawn: too many at once", "", true, "spawn: too many at once", false, true},
      {"the driver failed", "", "the model didn't load", true, "the model didn't load", true, false},
      {"the driver never shows", "", "", false, "the spawned driver didn't show up in the game", true, true},
  };
  for (const auto& c : cases) {
    // The car is held both as a note and in the record's CarEnt. Both are cleared, or entity 70
    // from the case before would still count as theirs.
    forgetOwnCar(key);
    npcs::withNPC(key, [](npcs::NPC& npc) { npc.CarEnt.clear(); });
    Game game;
    game.carWhy = c.carWhy;
    game.pedWhy = c.pedWhy;
    game.pedShows = c.pedShows;
    game.exists = [](const std::string&) { return std::string(R"("exists":false)"); };
    lastPeds = {{.id = entity(1), .x = 3}};
    auto r = run(game, false, 0);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message, c.error) << c.name;
    EXPECT_EQ(ownCarEnt(npcs::npcSnapshot(entity(1))), c.carKept ? entity(70) : "") << c.name;
    bool released = false;
    for (const auto& line : with("ACT\trelease")) released |= line.find(entity(71)) != std::string::npos;
    EXPECT_EQ(released, c.released) << c.name;
  }
}

TEST_F(InCarTest, ACarSpawnedWithItsDriverGetsItsLookBack) {
  struct Case {
    const char* what;
    bool seen;
  } cases[] = {{"a car from the catalogue is painted", false}, {"a car taken from the game is fitted", true}};
  for (const auto& c : cases) {
    forgetOwnCar(key);
    npcs::withNPC(key, [&](npcs::NPC& npc) {
      npc.CarEnt.clear();
      // Both cases carry the colour red and the tint 1,2,3. With Seen false the paint line is made
      // from the colour name, red giving 165,20,20; with Seen true VFIT carries the parts and the
      // tint.
      Car mine = car;
      mine.Color = "red";
      mine.Seen = c.seen;
      mine.Parts = c.seen ? "9233ba5e:00000001" : "";
      mine.Tint = {1, 2, 3};
      setCar(npc, mine);
    });
    lastPeds = {{.id = entity(1), .x = 3}};
    auto r = run(Game{}, false, 0);
    ASSERT_TRUE(r) << c.what << ": " << r.error().message;
    const std::string paint = "ACT\ttint\t" + std::string(kZeroId) + "\t" + entity(70) + "\t165,20,20";
    const std::string fit = "VFIT\t" + entity(70) + "\t9233ba5e:00000001\t1,2,3\t0\t-";
    EXPECT_EQ(with("ACT\ttint"), c.seen ? std::vector<std::string>{} : std::vector<std::string>{paint}) << c.what;
    EXPECT_EQ(with("VFIT"), c.seen ? std::vector<std::string>{fit} : std::vector<std::string>{}) << c.what;
  }
}

TEST_F(InCarTest, NoCarOnRecord) {
  npcs::NPC stranger;
  stranger.Key = "nobody-stored";
  // Nobody plays the game here, so the call has to fail from the record alone, without waiting for
  // an answer.
  auto r = spawnInCarMin(*currentWorld(), false, 0, stranger);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "no car on record");
}

TEST_F(InCarTest, TheTrailKeepsMovingDriversOnly) {
  clearRoadTrail();
  // Four of the drivers each miss one condition: on a bike, too slow at 3, not at the wheel, or
  // dead. The player counts too, being in a car at speed 10.
  show({.px = -0.1,
        .inCar = true,
        .speed = 10,
        .peds = {{.id = entity(90), .x = 50},
                 {.id = entity(91), .x = 80, .bike = true},
                 {.id = entity(92), .x = 110, .vs = 3},
                 {.id = entity(93), .x = 140, .drv = false},
                 {.id = entity(94), .x = 170, .dead = true}}});
  EXPECT_EQ(roadTrailSize(), 2u) << "the player and the one moving driver";
  show({.px = 0.1, .inCar = true, .speed = 10});
  EXPECT_EQ(roadTrailSize(), 3u) << "x = -0.1 lies in cell -1, x = 0.1 in cell 0";
  show({.px = 5.9, .inCar = true, .speed = 10});
  EXPECT_EQ(roadTrailSize(), 3u) << "a newer point in the same cell replaces the older";
  // The arguments are the centre, the nearest and farthest distance allowed and the wanted one. Of
  // the points kept, just the driver at 50 m lies between 40 and 100.
  auto spot = trailSpot(0, 0, 40, 100, 60);
  ASSERT_TRUE(spot);
  EXPECT_EQ(spot->X, 50);
  // With 60 as the nearest, 50 m is too close. The bike at 80 m would have fitted, so the empty
  // result also shows that it was not kept.
  EXPECT_FALSE(trailSpot(0, 0, 60, 100, 80));
  clearRoadTrail();
  EXPECT_FALSE(trailSpot(0, 0, 0, 1000, 10));
}

TEST_F(InCarTest, ThePruneDropsOldCellsAboveTwentyThousand) {
  clearRoadTrail();
  // Gives each i a cell of its own: 1000 to a row, 6 m apart and 1 m inside the edge, so 15000
  // lands at x = 1, y = 91. It calls noteRoadTrail directly, without the game link.
  auto fill = [](int from, int count) {
    Snapshot world;
    for (int i = from; i < from + count; ++i) {
      Ped ped;
      ped.ID = entity(i);
      ped.X = (i % 1000) * 6.0 + 1;
      ped.Y = (i / 1000) * 6.0 + 1;
      ped.Veh = ped.Drv = true;
      ped.VS = 10;
      world.Peds.push_back(ped);
    }
    noteRoadTrail(world);
  };
  fill(0, 15000);
  // The first 15000 are under the limit and stay. The next 6000 make 21000, which starts the
  // prune, and by then the first ones are 31 minutes old.
  testClock().advance(31min);
  fill(15000, 6000);
  EXPECT_EQ(roadTrailSize(), 6000u) << "the cells older than 30 minutes went";
  // The clock has not moved since the last fill, so 6000 + 15000 cells are over the limit with
  // none old enough to drop.
  fill(21000, 15000);
  EXPECT_EQ(roadTrailSize(), 21000u) << "young cells stay above the limit";
  clearRoadTrail();
}

}  // namespace
}  // namespace corvane::vehicles
