// Leaving in one's own car on the injected clock, started by the LeaveInOwnCar action on the installed
// program, and the plug-in's report of a lost companion through the pipe. The vehicles and companions
// are not installed here: their points are filled with recorders (family_fixture.h).
#include "program/actions/own_car.h"
#include "program/base/port.h"
#include "program/events/ui_port.h"
#include "tests/program/actions/family_fixture.h"
#include "tools/plugin-standin/standin.h"

#include <functional>
#include <sstream>
#include <thread>

namespace corvane::actions {
namespace {

using namespace std::chrono_literals;
using test::entity;
using test::testClock;

class OwnCarTrip : public test::FamilyTest {
 protected:
  void SetUp() override {
    FamilyTest::SetUp();
    snapshot(people, {.z = 7});
    name(1, "Ana Lopez");
    name(2, "Bo Diaz");
    name(3, "Cy Moss");
    key = npcs::npcSnapshot(me).Key;
    std::lock_guard lock(mutex);
    car = {carID, "their red Sultan"};
  }
  void start() {
    (void)sent();
    (void)told();
    run("LeaveInOwnCar", {{"place", "Pier Diner"}, {"with", "bo, cy"}});
    ASSERT_TRUE(noted("notice: Ana Lopez heads to their car with Bo Diaz, Cy Moss to go to Pier Diner"));
  }
  // Moves the trip's boarding wait on by n looks.
  void looks(int n) { playSettled(std::chrono::seconds(n)); }
  // Plays on (a snapshot every 250 ms) until the condition holds, for at most two minutes of the clock.
  // The trip may lag behind the clock on a busy machine, never run ahead of it.
  // Plays on in steps until the condition holds: at most 30 minutes of game time, and as long as a slow
  // machine needs in real time (a task may wait for the game in real time while the clock stands).
  bool until(const std::function<bool()>& condition) {
    auto played = 0ms;
    return corvane::test::waitUntil(
        [&] {
          if (condition()) return true;
          if (played < 30min) {
            playSettled(250ms);
            played += 250ms;
          }
          return condition();
        },
        std::chrono::seconds(90));
  }
  bool ended() {
    return until([&] { return !onTheWay(key); });
  }
  // The ACT lines that came so far, gathered over calls.
  std::vector<std::string> gathered() {
    for (auto& l : acts()) lines.push_back(l);
    return lines;
  }
  std::vector<std::string> gotoLines() {
    std::vector<std::string> out;
    for (const auto& l : acts())
      if (l.starts_with("ACT\tgoto")) out.push_back(l);
    return out;
  }
  const std::string me = entity(1), bo = entity(2), cy = entity(3), carID = entity(8);
  const std::string dest = "300.0,400.0,7.0";
  std::vector<test::Someone> people{{.id = entity(1)}, {.id = entity(2), .x = 4}, {.id = entity(3), .x = 6}};
  std::string key;
  std::vector<std::string> lines;
};

TEST_F(OwnCarTrip, WithoutACarEveryoneWalks) {
  {
    std::lock_guard lock(mutex);
    car = {"", "no car on record"};
  }
  start();
  playSettled(1500ms);  // the second ask
  ASSERT_TRUE(ended());
  EXPECT_EQ(gotoLines(),
            (std::vector<std::string>{act("goto", me, test::kPlayer, dest), act("goto", bo, test::kPlayer, dest),
                                      act("goto", cy, test::kPlayer, dest)}));
  auto got = takeNotes();
  EXPECT_EQ(std::count(got.begin(), got.end(), "own car asked"), 2);
  EXPECT_EQ(told(),
            std::vector<std::string>{
                "action|Ana Lopez|Ana Lopez couldn't get their car (no car on record) and walks to Pier Diner"});
}

TEST_F(OwnCarTrip, NobodyInTheCarAfter35SecondsWalks) {
  start();
  std::vector<std::string> said;
  ASSERT_TRUE(corvane::test::waitUntil([&] {
    for (auto& l : told()) said.push_back(l);
    return !said.empty();
  }));
  EXPECT_EQ(said, std::vector<std::string>{
                      "action|Ana Lopez|Ana Lopez goes to their car (their red Sultan) to leave for Pier Diner"});
  EXPECT_EQ(acts(), (std::vector<std::string>{act("take_car", me, carID), act("ride_in", bo, carID),
                                              act("ride_in", cy, carID)}));
  auto got = takeNotes();
  std::erase_if(got, [](const std::string& line) { return line.starts_with("notice: "); });
  EXPECT_EQ(got,
            (std::vector<std::string>{"own car asked", "released #1 120s", "released #2 120s", "released #3 120s"}));
  looks(34);
  EXPECT_TRUE(gotoLines().empty()) << "still waiting at 34 s";
  looks(1);
  ASSERT_TRUE(ended());
  EXPECT_EQ(gotoLines(),
            (std::vector<std::string>{act("goto", me, test::kPlayer, dest), act("goto", bo, test::kPlayer, dest),
                                      act("goto", cy, test::kPlayer, dest)}));
}

TEST_F(OwnCarTrip, RidersGetFifteenSecondsAndThoseInTheCarWalkOnAfterTheDrive) {
  start();
  looks(2);
  // Ana and Bo get in; Cy never does.
  people[0].veh = true;
  people[1].veh = true;
  snapshot(people, {.z = 7});
  looks(1);
  looks(14);
  EXPECT_FALSE(noted("drive Ana Lopez to Pier Diner and walk in " + dest)) << "Cy is waited for 15 s";
  ASSERT_TRUE(until([&] { return noted("drive Ana Lopez to Pier Diner and walk in " + dest); }));
  (void)sent();
  play(10s);
  EXPECT_TRUE(acts().empty()) << "still driving";
  // Arrived: Ana is out, Bo still sits in the car.
  people[0].veh = false;
  snapshot(people, {.z = 7});
  ASSERT_TRUE(ended());
  EXPECT_EQ(gathered(), (std::vector<std::string>{act("leave_vehicle", bo), act("goto", bo, test::kPlayer, dest)}))
      << "only Bo rode along";
}

TEST_F(OwnCarTrip, ADriverWhoNeverStopsLeavesTheRidersInTheCarAfterTwelveMinutes) {
  start();
  people[0].veh = true;
  people[1].veh = true;
  people[2].veh = true;
  snapshot(people, {.z = 7});
  ASSERT_TRUE(until([&] { return noted("drive Ana Lopez to Pier Diner and walk in " + dest); }));
  (void)sent();
  play(11min);
  EXPECT_TRUE(onTheWay(key)) << "still driving after 11 minutes";
  ASSERT_TRUE(ended());
  play(30s);
  EXPECT_TRUE(acts().empty()) << "nobody is told to get out";
}

TEST_F(OwnCarTrip, AFightOnTheWayToTheCarEndsTheTripSilently) {
  start();
  looks(2);
  people[0].combat = true;
  snapshot(people, {.z = 7});
  looks(1);
  ASSERT_TRUE(ended());
  play(60s);
  EXPECT_TRUE(gotoLines().empty()) << "nobody walks off";
  auto got = takeNotes();
  EXPECT_TRUE(std::none_of(got.begin(), got.end(), [](auto& s) { return s.starts_with("drive "); }));
}

TEST_F(OwnCarTrip, ALostCompanionIsToldOfUnlessTheCompanionsBringItBack) {
  struct Case {
    std::string id;
    bool bringsBack;
    std::vector<std::string> notes;
    std::vector<std::string> feed;
    bool stillFollowing;
  };
  const Case cases[] = {
      {me,
       false,
       {"dropped? Ana Lopez", "toast for 5s: Ana Lopez is no longer with you"},
       {"action|Ana Lopez|Ana Lopez is gone (dead or despawned)"},
       false},
      {me, true, {"dropped? Ana Lopez"}, {}, true},
      {entity(9), false, {"dropped? someone"}, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id + (c.bringsBack ? " brought back" : ""));
    npcs::setFollowing(me, true);
    {
      std::lock_guard lock(mutex);
      bringsBack = c.bringsBack;
    }
    (void)takeNotes();
    (void)told();
    // A lost line for nobody known after it: once that one is handled, so is the first.
    ASSERT_TRUE(client.send(R"({"t":"lost","id":")" + c.id + "\"}\n" +
                            R"({"t":"lost","id":"nobody"})"
                            "\n"));
    const auto markers = c.id == entity(9) ? 2 : 1;
    ASSERT_TRUE(corvane::test::waitUntil([&] {
      std::lock_guard lock(mutex);
      return std::count(notes.begin(), notes.end(), "dropped? someone") == markers;
    }));
    auto got = takeNotes();
    got.pop_back();
    EXPECT_EQ(got, c.notes);
    EXPECT_EQ(told(), c.feed);
    EXPECT_EQ(npcs::npcSnapshot(me).Following, c.stillFollowing);
  }
}

}  // namespace
}  // namespace corvane::actions

namespace corvane::actions {
namespace {

// The "lost" line as the plug-in stand-in sends it, through the pipe to the installed program.
class LostThroughTheStandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    setClock(&testClock());
    setProgramFolder(folder.path());
    loadConfig(folder.path());
    (void)updateConfig([](Config& c) { c.PlayerName = "Jason"; });
    loadChain();
    actions::install(Program::current());
    // The in-game UI is above the actions: the toasts are kept instead.
    struct Toasts : events::UiPort {
      explicit Toasts(LostThroughTheStandIn* test) : test(test) {}
      void gameUI(const events::GameNotice& n) override {
        std::lock_guard lock(test->mutex);
        test->toasts.push_back(n.Kind + ": " + n.Text);
      }
      LostThroughTheStandIn* test;
    };
    portOf<events::UiPort>().replace(std::make_shared<Toasts>(this));
    player = std::make_unique<standin::Player>(link.pipe(), trace);
  }
  void TearDown() override {
    player.reset();
    Program::current().stop();
  }
  void step(std::string_view line) {
    auto done = player->step(line);
    ASSERT_TRUE(done) << line << ": " << done.error().message << "\n" << trace.str();
  }
  corvane::test::LinkHarness link;
  corvane::test::TempFolder folder{"lost"};
  std::ostringstream trace;
  std::unique_ptr<standin::Player> player;
  std::mutex mutex;  // guards toasts
  std::vector<std::string> toasts;
};

TEST_F(LostThroughTheStandIn, AKnownCompanionIsToldOfAndNoLongerFollows) {
  step("connect 20");
  step("hello pid=0");
  step("snapshots 4 every 50 peds=2");
  SnapshotPtr world;
  ASSERT_TRUE(corvane::test::waitUntil([&] {
    world = currentWorld();
    return world && world->Peds.size() == 2;
  }));
  const std::string id = world->Peds[0].ID;
  ASSERT_TRUE(npcs::getNPC(id));
  npcs::withNPC(id, [](npcs::NPC& r) { r.Name = "Ana Lopez"; });
  npcs::setFollowing(id, true);
  std::int64_t before = feedSnapshot().empty() ? 0 : feedSnapshot().back().ID;
  step(R"(send {"t":"lost","id":")" + id + R"("})");
  step(R"(send {"t":"lost","id":"0123456789abcdef0123456789abcdef"})");
  ASSERT_TRUE(corvane::test::waitUntil([&] { return !npcs::npcSnapshot(id).Following; }));
  std::vector<std::string> lines;
  auto collect = [&] {
    lines.clear();
    for (const auto& item : feedSnapshot())
      if (item.ID > before && item.Kind == "action") lines.push_back(item.Who + "|" + item.Text);
    return !lines.empty();
  };
  ASSERT_TRUE(corvane::test::waitUntil(collect));
  step("wait 200");
  collect();
  EXPECT_EQ(lines, std::vector<std::string>{"Ana Lopez|Ana Lopez is gone (dead or despawned)"});
  std::lock_guard lock(mutex);
  EXPECT_EQ(toasts, std::vector<std::string>{"toast: Ana Lopez is no longer with you"}) << "nobody known: no toast";
}

}  // namespace
}  // namespace corvane::actions
