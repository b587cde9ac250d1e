// The "snap" line of the plug-in in the simulated game, read through the real pipe: key order and
// presence per scenario, Python's json and the program's own reader; readiness and the three rates.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "common/joaat.h"
#include "program/base/jsonfields.h"
#include "plugin/host/host.h"
#include "plugin/host/line_writer.h"
#include "plugin/world/world.h"
#include "program/link/snapshot.h"
#include "tests/plugin/support/game_folder.h"
#include "tests/plugin/support/link_server.h"
#include "tests/support/wait.h"
#include "tools/simhost/scenario.h"

namespace corvane::test {
namespace {

using Keys = std::vector<std::string>;

struct Session {
  PrivateRuntimeFolder runtime;
  LinkServer server;
  GameFolder folder;
  std::unique_ptr<simhost::SimHost> host = startPlugin(folder);

  void run(const std::string& scenario) {
    auto result = simhost::runScenario(*host, scenario);
    ASSERT_TRUE(result.ok) << (result.errors.empty() ? "" : result.errors[0]);
  }
  std::vector<std::string> snaps() const { return server.linesOfType("snap"); }
  // Runs frames until count more snapshots arrived; answers the last one.
  std::string nextSnapshots(std::size_t count) {
    std::size_t want = snaps().size() + count;
    EXPECT_TRUE(runFramesUntil(*host, [&] { return snaps().size() >= want; }));
    auto all = snaps();
    return all.empty() ? std::string() : all.back();
  }
};

Keys keysOf(const Json& object) {
  Keys keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

// Every key the line carries reads back through the program's reader with the same value.
void expectSameValues(const Json& written, const Json& read, const std::string& where) {
  for (auto it = written.begin(); it != written.end(); ++it) {
    std::string path = where + "." + it.key();
    ASSERT_TRUE(read.contains(it.key())) << path;
    const Json& w = it.value();
    const Json& r = read.at(it.key());
    if (w.is_object()) {
      expectSameValues(w, r, path);
    } else if (w.is_array()) {
      ASSERT_EQ(w.size(), r.size()) << path;
      for (std::size_t i = 0; i < w.size(); ++i) expectSameValues(w[i], r[i], path + "[" + std::to_string(i) + "]");
    } else if (w.is_number()) {
      EXPECT_DOUBLE_EQ(w.get<double>(), r.get<double>()) << path;
    } else {
      EXPECT_EQ(w, r) << path;
    }
  }
}

const Keys kTopLevel = {"t", "ms", "player", "cam", "gt", "fg", "clock", "weather", "explosion", "peds", "vehs"};
const Keys kOnFoot = {"id",    "x",      "y",        "z",      "h",        "hp",       "maxhp", "wanted", "veh",
                      "speed", "armed",  "shooting", "combat", "interior", "male",     "model", "aim",    "grp",
                      "pc",    "outfit", "street",   "cross",  "mk",       "vehmodel", "jkd",   "arr",    "pdead",
                      "srel",  "phone",  "stealth",  "conv",   "anysp",    "mv"};
const Keys kInCar = {"id",       "x",        "y",     "z",     "h",     "hp",    "maxhp",  "wanted",   "veh",
                     "speed",    "vcol",     "vbo",   "vroll", "vfire", "veng",  "armed",  "shooting", "combat",
                     "interior", "male",     "model", "aim",   "grp",   "pc",    "outfit", "street",   "cross",
                     "mk",       "vehmodel", "vmk",   "drv",   "jkd",   "arr",   "pdead",  "srel",     "phone",
                     "stealth",  "conv",     "radio", "anysp", "vinfo", "vcare", "vstl"};
const Keys kNearPerson = {"id",   "x",     "y",        "z",     "h",     "model", "male", "human",   "hp",
                          "dead", "veh",   "combat",   "flee",  "shoot", "armed", "mv",   "ragdoll", "dmg",
                          "rel",  "voice", "grp",      "pc",    "prot",  "int",   "los",  "scen",    "conv",
                          "scnt", "ph",    "follower", "guard", "mk",    "pop"};
const Keys kMidPerson = {"id",     "x",    "y",     "z",     "h",  "model",    "male",  "human", "hp",    "dead", "veh",
                         "combat", "flee", "shoot", "armed", "mv", "ragdoll",  "dmg",   "rel",   "voice", "grp",  "pc",
                         "prot",   "int",  "scen",  "scnt",  "ph", "follower", "guard", "mk",    "pop"};
const Keys kNearDriver = {"id",      "x",    "y",    "z",     "h",   "model",    "male",  "human", "hp",
                          "dead",    "veh",  "vs",   "vmk",   "drv", "combat",   "flee",  "shoot", "armed",
                          "ragdoll", "dmg",  "rel",  "voice", "grp", "pc",       "prot",  "int",   "los",
                          "open",    "scen", "conv", "scnt",  "ph",  "follower", "guard", "mk",    "pop"};
const Keys kDrivenCar = {"id", "mk", "x", "y", "z", "sp", "drv", "cls", "pax", "eng", "hp", "lock"};
const Keys kNearVehicle = {"id", "mk", "x", "y", "z", "sp", "cls", "pax", "eng", "hp", "lock"};
const Keys kMyCar = {"id", "mk", "x", "y", "z", "sp", "drv", "mine", "cls", "pax", "eng", "hp", "lock"};
const Keys kFarVehicle = {"id", "mk", "x", "y", "z", "sp"};

struct Case {
  const char* name;
  const char* scenario;
  Keys top;
  Keys player;
  std::vector<Keys> peds;
  std::vector<Keys> vehs;
};

Keys withoutLast(Keys keys) {
  keys.pop_back();
  return keys;
}

Keys withLook(Keys keys) {
  keys.push_back("look");
  return keys;
}

const std::vector<Case> kCases = {
    {"on foot, alone", "no-people\n", kTopLevel, kOnFoot, {}, {}},
    {"in a car", "no-people\nvehicle 110 200 30\nenter 1\n", kTopLevel, kInCar, {}, {kMyCar}},
    // People at 10, 30 and 44 m are listed; 46 m is beyond the 45 m radius.
    {"people at each tier",
     "no-people\nperson 110 200 30\nperson 130 200 30\nperson 144 200 30\nperson 146 200 30\n",
     kTopLevel,
     kOnFoot,
     {kNearPerson, kMidPerson, kMidPerson},
     {}},
    // Vehicles at 10, 50 and 61 m: the summary only below 40 m, nothing beyond 60 m.
    {"vehicles around",
     "no-people\nvehicle 110 200 30\nvehicle 150 200 30\nvehicle 161 200 30\n",
     kTopLevel,
     kOnFoot,
     {},
     {kNearVehicle, kFarVehicle}},
    // A driver 10 m away: the vehicle block, no movement word (not a boat), heard through the window.
    {"a driver nearby",
     "no-people\nperson 110 200 30\nvehicle 110 200 30\ndrive 1 1\n",
     kTopLevel,
     kOnFoot,
     {kNearDriver},
     {kDrivenCar}},
    // The probe starts in one pass and is read in the next; the look closes the player object.
    {"looking at a person", "no-people\nperson 110 200 30\nlook 1\n", kTopLevel, withLook(kOnFoot), {kNearPerson}, {}},
    {"vehicle list switched off", "no-people\nstatus 0x05def27d30079634 3\n", withoutLast(kTopLevel), kOnFoot, {}, {}},
};

class SnapshotScenario : public ::testing::TestWithParam<Case> {};

TEST_P(SnapshotScenario, KeysAppearInOrderAndReadBackInTheProgram) {
  const Case& c = GetParam();
  Session session;
  session.run(c.scenario);
  std::string line = session.nextSnapshots(2);
  ASSERT_FALSE(line.empty());
  Json j = Json::parse(line);
  EXPECT_EQ(keysOf(j), c.top);
  EXPECT_EQ(keysOf(j["player"]), c.player);
  if (j["player"].contains("look")) {
    EXPECT_EQ(keysOf(j["player"]["look"]), (Keys{"t", "id", "mk", "x", "y", "z", "d"}));
    EXPECT_EQ(j["player"]["look"]["t"], 1);
    EXPECT_EQ(j["player"]["look"]["d"], 10.0);
  }
  ASSERT_EQ(j["peds"].size(), c.peds.size());
  for (std::size_t i = 0; i < c.peds.size(); ++i) EXPECT_EQ(keysOf(j["peds"][i]), c.peds[i]) << "person " << i;
  if (j.contains("vehs")) {
    ASSERT_EQ(j["vehs"].size(), c.vehs.size());
    for (std::size_t i = 0; i < c.vehs.size(); ++i) EXPECT_EQ(keysOf(j["vehs"][i]), c.vehs[i]) << "vehicle " << i;
  }

  auto decoded = parseSnapshot(line);
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
  Json read = toJson(*decoded);
  Json written = j;
  written.erase("t");
  // The reader keeps the look and the vehicle summary under its own names.
  expectSameValues(written, read, "snap");

  // Python's json reads every line the plug-in sent.
  TempFolder temp{"corvane-snap"};
  auto file = temp / "lines.txt";
  {
    std::ofstream out(file);
    for (const auto& l : session.server.lines()) out << l << "\n";
  }
  std::string command = "python3 -c 'import json,sys\nfor l in open(sys.argv[1]): json.loads(l)' " + file.string();
  EXPECT_EQ(std::system(command.c_str()), 0);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, SnapshotScenario, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string name;
  for (char ch : std::string(info.param.name)) name += std::isalnum(ch) ? ch : '_';
  return name;
});

TEST(SnapshotCadence, ReadyAfterEightSecondsThenFourPerSecondSlowerWithThePhoneAndWhenPaused) {
  Session session;
  // The frame that opens the link also starts the readiness hold; the clock moved one frame since.
  ASSERT_TRUE(runFramesUntil(*session.host, [&] { return session.host->logCount("Corvane: connected") > 0; }));
  std::uint64_t linkedAt = simhost::SimHost::now() - 16;
  auto first = Json::parse(session.nextSnapshots(1));
  std::int64_t firstMs = first["ms"].get<std::int64_t>();
  EXPECT_GE(firstMs - static_cast<std::int64_t>(linkedAt), 8000);
  EXPECT_LT(firstMs - static_cast<std::int64_t>(linkedAt), 8000 + 100);

  auto gapOf = [&](std::size_t count) {
    session.nextSnapshots(1);  // the first one after a change may still follow the old deadline
    auto a = Json::parse(session.nextSnapshots(1))["ms"].get<std::int64_t>();
    auto b = Json::parse(session.nextSnapshots(count))["ms"].get<std::int64_t>();
    return (b - a) / static_cast<std::int64_t>(count);
  };
  auto near = [](std::int64_t gap, std::int64_t want) { return gap >= want && gap < want + 17; };
  std::int64_t normal = gapOf(4);
  EXPECT_TRUE(near(normal, 250)) << normal;
  session.run("phone 1\n");
  std::int64_t slow = gapOf(3);
  EXPECT_TRUE(near(slow, 500)) << slow;
  session.run("phone 0\nfreeze 1\n");
  std::int64_t paused = gapOf(2);
  EXPECT_TRUE(near(paused, 2500)) << paused;
}

// Natives switched off by the guard give the fallbacks, never a missing required key.
// After a break the game is ready again 1.5 s after the tests pass, not 8 s; no snapshot meanwhile.
TEST(SnapshotCadence, ReadyAgainOneAndAHalfSecondsAfterABreak) {
  Session session;
  session.nextSnapshots(1);
  session.run("control 0\nframes 200\n");
  std::uint64_t back = simhost::SimHost::now();
  session.run("control 1\n");
  // Any snapshot of the break would come before this one and fail the lower bound.
  auto ms = Json::parse(session.nextSnapshots(1))["ms"].get<std::int64_t>();
  EXPECT_GE(ms - static_cast<std::int64_t>(back), 1500);
  EXPECT_LT(ms - static_cast<std::int64_t>(back), 1500 + 17);
}

TEST(SnapshotFallbacks, SwitchedOffNativesWriteTheirFixedValues) {
  Session session;
  session.run("no-people\nperson 110 200 30\n"
              "status 0x582c0998b0981713 3\n"    // game timer
              "status 0xf1508ede145a52c5 3\n"    // relationship to the player
              "status 0xa89b909e4be89767 3\n"    // interior
              "status 0x6def2c9a2589560c 3\n"    // model
              "status 0x91d0aaf83dcf226a 3\n"    // heading
              "status 0x27d3446f29d227b9 3\n");  // explosion
  // The first calls switch the natives off; the later snapshots carry the fallbacks.
  Json j = Json::parse(session.nextSnapshots(3));
  EXPECT_EQ(j["gt"], -1);
  EXPECT_EQ(j["explosion"], false);
  EXPECT_EQ(j["player"]["h"], 0.0);
  EXPECT_EQ(j["player"]["interior"], 0);  // plain: the zero answer
  EXPECT_EQ(j["player"]["model"], 0);
  EXPECT_EQ(j["player"]["mk"], "0000000000000000");
  ASSERT_EQ(j["peds"].size(), 1u);
  EXPECT_EQ(j["peds"][0]["rel"], 255);
  EXPECT_EQ(j["peds"][0]["int"], -1);  // gated: its fallback
  EXPECT_EQ(j["peds"][0]["mk"], "0000000000000000");
  EXPECT_FALSE(j["peds"][0].contains("vmk"));
}

// RADIUS from the program narrows the people taken from the game's list; out-of-range values are ignored.
TEST(SnapshotSettings, RadiusCommandChangesWhoIsListed) {
  Session session;
  session.run("no-people\nperson 105 200 30\nperson 120 200 30\nperson 140 200 30\n");
  EXPECT_EQ(Json::parse(session.nextSnapshots(1))["peds"].size(), 3u);
  struct Step {
    const char* command;
    std::size_t listed;
  };
  for (Step step : {Step{"RADIUS\t20\n", 2}, Step{"RADIUS\t4.9\n", 2}, Step{"RADIUS\t151\n", 2}, Step{"RADIUS\t5\n", 1},
                    Step{"RADIUS\t150\n", 3}}) {
    session.server.send(step.command);
    session.nextSnapshots(2);  // the command is read within the next frames
    EXPECT_EQ(Json::parse(session.nextSnapshots(1))["peds"].size(), step.listed) << step.command;
  }
}

// The game's nearby lists are good only until the next native: in a game that reuses their memory at
// once, every person and vehicle of the lists is still in the snapshot.
TEST(SnapshotLists, PeopleAndVehiclesAreTakenFromTheListsBeforeAnyOtherNative) {
  Session session;
  session.run("no-people\nperson 105 200 30\nperson 110 200 30\nperson 115 200 30\nvehicle 120 200 30\n"
              "vehicle 125 200 30\n");
  session.host->world().listsLastOneCall = true;
  Json j = Json::parse(session.nextSnapshots(2));
  EXPECT_EQ(j["peds"].size(), 3u);
  EXPECT_EQ(j["vehs"].size(), 2u);
}

std::string idText(const link::EntityId& id) {
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(id.first),
                static_cast<unsigned long long>(id.second));
  return text;
}

// The fullest list: 32 people from the game's list and 48 the plug-in manages, every one armed, fighting
// the player, on the phone and running, half of them at the wheel. The managed people are the plug-in's
// own table, which only its game area fills, so the plug-in's static twin builds this line in-process,
// against the simulated world, with the table filled as that area fills it.
// A driver behind a whole window sits in a closed car; with that window rolled down the car is open
// (someone there can take a phone call the player hears).
TEST(SnapshotOpenCar, TheWindowAtThePersonsSeatDecides) {
  Session session;
  session.run("no-people\nperson 110 200 30\nvehicle 110 200 30\ndrive 1 1\nwindow 1 1 1\n");
  Json j = Json::parse(session.nextSnapshots(2));
  ASSERT_EQ(j["peds"].size(), 1u);
  EXPECT_EQ(j["peds"][0]["open"], false) << "another window is down";
  session.run("window 1 0 1\n");
  j = Json::parse(session.nextSnapshots(2));
  EXPECT_EQ(j["peds"][0]["open"], true);
}

// A person's sex and being human come with the model, so a pass keeps them from the pass before for the
// same handle with the same model. Whoever the game puts on a handle next is read afresh: another model
// at once, anyone after a pass that did not list the handle, anyone on a slot whose generation moved on.
TEST(SnapshotLastingFacts, ANewcomerOnAHandleIsReadAfresh) {
  struct Newcomer {
    const char* what;
    const char* leave;  // the scenario that takes the first person away
    bool passWithoutAnyone;
    const char* come;  // the scenario that brings the newcomer
    bool female;
    bool sameHandle;  // else only the slot, the first word, is the same
    bool human;
    std::uint32_t model;
  };
  const Newcomer kNewcomers[] = {
      {"a dog on the handle at once", "no-people\n", false, "animal 110 200 30\n", false, true, false,
       joaat("a_c_shepherd")},
      {"a woman on the handle after a pass without anyone", "no-people\n", true, "person 110 200 30\n", true, true,
       true, 0x14d7b4e0u},
      {"a woman on the slot of a dropped man", "drop 1\n", false, "person 110 200 30\n", true, false, true,
       0x14d7b4e0u},
  };
  for (const Newcomer& c : kNewcomers) {
    SCOPED_TRACE(c.what);
    Session session;
    session.run("no-people\nperson 110 200 30\n");
    Json j = Json::parse(session.nextSnapshots(2));
    ASSERT_EQ(j["peds"].size(), 1u);
    const std::string first = j["peds"][0]["id"];
    EXPECT_EQ(j["peds"][0]["male"], true);
    EXPECT_EQ(j["peds"][0]["human"], true);

    session.run(c.leave);
    if (c.passWithoutAnyone) {
      EXPECT_EQ(Json::parse(session.nextSnapshots(1))["peds"].size(), 0u);
    }
    session.run(c.come);
    if (c.female) session.host->world().people.back().male = false;
    j = Json::parse(session.nextSnapshots(1));
    ASSERT_EQ(j["peds"].size(), 1u);
    const std::string now = j["peds"][0]["id"];
    EXPECT_EQ(now == first, c.sameHandle) << now;
    EXPECT_EQ(now.substr(0, 16), first.substr(0, 16));
    EXPECT_EQ(j["peds"][0]["model"], c.model);
    EXPECT_EQ(j["peds"][0]["male"], !c.female);
    EXPECT_EQ(j["peds"][0]["human"], c.human);
    // Kept, not lost, while the newcomer stays.
    j = Json::parse(session.nextSnapshots(1));
    EXPECT_EQ(j["peds"][0]["male"], !c.female);
    EXPECT_EQ(j["peds"][0]["human"], c.human);
  }
}

TEST(SnapshotSize, EightyPeopleStayUnderTheLineLimit) {
  simhost::SimHost host;
  simhost::World& w = host.world();
  w.people.clear();
  w.vehicles.clear();
  for (int i = 0; i < 80; ++i) {
    simhost::Position at{100.0f + static_cast<float>(i % 9), 200.0f + static_cast<float>(i / 9), 30.0f};
    link::EntityId id = w.addPerson(at);
    simhost::Person& person = w.people.back();
    person.armed = true;
    person.weapon = 0x1b06d571u;
    person.inCombat = true;
    person.phoneOut = true;
    person.speed = 4.0f;
    person.group = 0x2b26f456u;
    if (i % 2 == 0) w.seat(id, w.addVehicle(at), -1);
  }
  static link::EntityId managed[plugin::world::kManagedPeopleSlots];
  for (int i = 32; i < 80; ++i) managed[i - 32] = w.people[i].id;
  plugin::world::WorldHooks hooks;
  hooks.managedPeople = [] { return static_cast<const link::EntityId*>(managed); };
  plugin::world::setWorldHooks(hooks);
  plugin::setHostTable(&host.table());
  plugin::world::buildSnapshot();
  std::string line(plugin::lineData(), plugin::lineLength());
  plugin::setHostTable(nullptr);
  plugin::world::setWorldHooks({});

  EXPECT_EQ(plugin::world::peopleList().count, 80);
  EXPECT_LT(line.size() + 1, plugin::kLineLimit) << line.size();  // the line and its newline fit whole
  Json j = Json::parse(line);                                     // a line cut at the limit would not parse
  ASSERT_EQ(j["peds"].size(), 80u);
  for (std::size_t i = 0; i < 80; ++i) {
    EXPECT_EQ(j["peds"][i]["id"], idText(w.people[i].id)) << i;  // the game's order, then the table's
    EXPECT_EQ(j["peds"][i].contains("vs"), i % 2 == 0) << i;
  }
  EXPECT_EQ(j["vehs"].size(), 12u);
  auto decoded = parseSnapshot(line);
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
  EXPECT_EQ(decoded->Peds.size(), 80u);
}

}  // namespace
}  // namespace corvane::test
