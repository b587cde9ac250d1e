// Behaviour packages: PKG sent with the program's sendCmd to the real plug-in in the simulated game and
// the upkeep that keeps each package going (follow, talk, hold, a busy person), then the start and clear
// rules on the static plug-in, where a companion can be made.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "plugin/game/packages.h"
#include "plugin/game/records.h"
#include "plugin/game/tasks.h"
#include "plugin/host/frame.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "program/link/game_state.h"
#include "tests/plugin/support/game_folder.h"
#include "tests/plugin/support/link_server.h"
#include "tests/plugin/support/program_side.h"
#include "tests/plugin/support/static_plugin.h"

namespace corvane::test {
namespace {

using link::EntityId;
using simhost::SimHost;
using Words = std::vector<std::uint64_t>;

// Pads each half to 16 hex digits, so the text has 32 digits even for small values: {1, 2} becomes
// fifteen zeros and a 1, then fifteen zeros and a 2. The buffer's 33rd place holds the terminator.
std::string idText(const EntityId& id) {
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(id.first),
                static_cast<unsigned long long>(id.second));
  return text;
}
// Gives a float as a native's argument word: its 32 bits in the low half and zeros above. For
// example, 1.0f becomes 0x3F800000.
std::uint64_t f(float x) { return std::bit_cast<std::uint32_t>(x); }
// Joins argument groups in the order given, so an expected call can be written as person, target,
// then plain numbers.
Words cat(std::initializer_list<Words> parts) {
  Words all;
  for (const Words& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
// An id takes up two argument words in a native call, first and then second.
Words w(const EntityId& id) { return {id.first, id.second}; }

constexpr std::uint64_t kStand = 0x126CE6A66E641EC1ull, kFace = 0xEEACAC53A52DC2BFull, kNear = 0x14F2E77D95F8EDBAull,
                        kFar = 0x42DF04CF8F2D2B40ull, kLook = 0x5e7a1c0f00000004ull, kStop = 0xE9500D321E10C3EDull,
                        kRoam = 0xD8B095E444631F88ull, kEndLook = 0x4e646976f07fb0e2ull;
// The filter for taskCalls. A native that is missing here does not appear in a compared list, so a
// new task native must be added before a test can notice it.
constexpr std::uint64_t kTaskNatives[] = {kStand, kFace, kNear, kFar, kLook, kStop, kRoam, kEndLook};

// Two calls are equal when the hash and every argument word agree, so a changed duration or
// distance fails a comparison just as a wrong native does.
struct Call {
  std::uint64_t hash;
  Words words;
  friend bool operator==(const Call&, const Call&) = default;
};
// Lets GoogleTest name a call by its hash in a failure message, then sets the stream back to
// decimal for whatever is printed next.
std::ostream& operator<<(std::ostream& out, const Call& c) { return out << std::hex << c.hash << std::dec; }

// Keeps the order in which the natives ran, which the tests rely on when they compare whole lists.
std::vector<Call> taskCalls(const std::vector<simhost::NativeRecord>& records) {
  std::vector<Call> out;
  for (const auto& r : records)
    for (std::uint64_t h : kTaskNatives)
      if (r.hash == h) out.push_back(Call{r.hash, r.arguments});
  return out;
}

class Packages : public ::testing::Test {
 protected:
  // Waits first for the program to see the game and then for the playing state, because commands
  // are sent from the first line of each test. A failed ASSERT here keeps the test body from
  // running.
  void SetUp() override {
    ASSERT_TRUE(program.waitForGame(*host));
    ASSERT_TRUE(runFramesUntil(*host, [] { return gameState() == kPlaying; }));
  }
  simhost::World& world() { return host->world(); }
  // Puts a person at an exact spot with no task and no speed, so that the distance a test chose
  // still holds when the upkeep measures it.
  void still(simhost::Person& p, simhost::Position at) {
    p.position = at;
    p.task = simhost::Person::Task::None;
    p.speed = 0;
  }
  // The task natives from the mark before the commands to the end of the frame that read the mark after
  // them: the upkeep of a package whose turn is due runs later in the frame that read its command.
  std::vector<Call> between(const std::vector<Command>& commands) {
    // Numbers each mark afresh, so that a log text occurs once in a test. That lets logCount(last)
    // == 1 mean "this batch was read" and callsAtLog(first) name a single point.
    std::string first = "mark " + std::to_string(++marks), last = "mark " + std::to_string(++marks);
    sendCmd({"LOG", first});
    for (const Command& c : commands) sendCmd(c);
    sendCmd({"LOG", last});
    EXPECT_TRUE(runFramesUntil(*host, [&] { return host->logCount(last) == 1; }));
    return taskCalls(host->calls(host->callsAtLog(first), host->totalCalls()));
  }
  // The task natives of the frames until the next one arrives.
  std::vector<Call> nextTurn(std::uint64_t within = 4000) {
    // Counts from the calls made so far, so earlier ones are not reported again. When the time
    // runs out the wait still ends as a success and the list comes back empty; it is the caller's
    // comparison that then fails.
    std::size_t from = host->totalCalls();
    std::uint64_t start = SimHost::now();
    std::vector<Call> calls;
    EXPECT_TRUE(runFramesUntil(*host, [&] {
      calls = taskCalls(host->calls(from, host->totalCalls()));
      return !calls.empty() || SimHost::now() - start > within;
    }));
    return calls;
  }
  // A zero target is sent as the zero id's text. The follow test shows the effect: started with no
  // target, the follower is measured against the player.
  Command pkg(const EntityId& person, const char* kind, const EntityId& target, cmd::Pace pace = cmd::Pace::Walk) {
    return cmd::pkg(idText(person), kind, target.isZero() ? std::string(kZeroId) : idText(target), pace);
  }

  // The order of these members matters. The plug-in is started from the folder, so host comes
  // after it, and since members are destroyed in reverse, the host goes down while the folders and
  // the program side still exist.
  PrivateRuntimeFolder runtime;
  GameFolder folder;
  ProgramSide program;
  std::unique_ptr<SimHost> host = startPlugin(folder);
  int marks = 0;
};

TEST_F(Packages, AFollowerStandsWithinTwoAndAHalfMetresAndIsSentCloserBeyond) {
  auto& ana = world().people[0];
  const EntityId player = world().player.id;
  const Words a = w(ana.id), p = w(player);
  still(ana, {102.0f, 200.0f, 30.0f});  // 2 m
  // The start turns the person once toward its target. Its time is read before it is sent: the frame
  // that runs it can come before the one that logs the closing mark.
  const std::uint64_t started = SimHost::now();
  EXPECT_EQ(between({pkg(ana.id, "follow", {})}),
            (std::vector<Call>{{kLook, cat({a, p, {3500, 0, 2}})}, {kFace, cat({a, p, {2500}})}}));
  auto first = nextTurn();
  EXPECT_GE(SimHost::now() - started, 2500u);
  // At 2 m the follower is near enough: it is told to stand for 1600 ms and to face the player for
  // 1500 ms. The stand outlasts the 1.5 s to the next turn, so one spell runs into the next.
  EXPECT_EQ(first, (std::vector<Call>{{kStand, cat({a, {1600}})}, {kFace, cat({a, p, {1500}})}}));
  std::uint64_t at = SimHost::now();
  EXPECT_EQ(nextTurn(), first) << "again 1.5 s later while it stays that close";
  EXPECT_GE(SimHost::now() - at, 1500u);

  struct Case {
    float distance;
    cmd::Pace pace;
    Call call;
  };
  // The cases sit on the limits. 2.5 m is already too far to stand, 6.0 m still gets the near task
  // and 6.01 m the far one. The 1.0 of a walk becomes 2.0 at a run, and also at 12.5 m when the
  // pace asked for is a walk.
  const Case cases[] = {
      {6.0f, cmd::Pace::Walk, {kNear, cat({a, p, {0xFFFFFFFFull, f(2.5f), f(1.0f)}})}},
      {6.01f, cmd::Pace::Walk, {kFar, cat({a, p, {f(1.0f), 0}})}},
      {2.5f, cmd::Pace::Walk, {kNear, cat({a, p, {0xFFFFFFFFull, f(2.5f), f(1.0f)}})}},
      {12.5f, cmd::Pace::Walk, {kFar, cat({a, p, {f(2.0f), 0}})}},
      {3.0f, cmd::Pace::Run, {kNear, cat({a, p, {0xFFFFFFFFull, f(2.5f), f(2.0f)}})}},
  };
  for (const Case& c : cases) {
    // A second start keeps the record and turns the person at the next step: in the same frame.
    still(ana, {100.0f + c.distance, 200.0f, 30.0f});
    EXPECT_EQ(between({pkg(ana.id, "follow", {}, c.pace)}), std::vector<Call>{c.call}) << c.distance;
  }
}

TEST_F(Packages, ATalkerStepsCloserOnlyInItsFirstSixSeconds) {
  auto& ana = world().people[0];
  auto& ben = world().people[1];
  still(ben, {120.0f, 200.0f, 30.0f});
  still(ana, {109.5f, 200.0f, 30.0f});  // 10.5 m
  const Words a = w(ana.id), b = w(ben.id);
  const Call look{kLook, cat({a, b, {3500, 0, 2}})};
  // The start's own look and turn are left out of the comparison; nextTurn then picks up the first
  // step of the upkeep.
  between({pkg(ana.id, "talk", ben.id)});
  auto closer = nextTurn();
  EXPECT_EQ(closer, (std::vector<Call>{look, {kNear, cat({a, b, {0xFFFFFFFFull, f(2.0f), f(1.0f)}})}}));
  still(ana, {110.0f, 200.0f, 30.0f});  // exactly 10 m: it turns to face the partner instead
  EXPECT_EQ(between({pkg(ana.id, "talk", ben.id)}), (std::vector<Call>{look, {kFace, cat({a, b, {2000}})}}));
  std::uint64_t at = SimHost::now();
  // The six seconds count from the first start, because starting again keeps the record and its
  // deadline. That start lies before this moment, so waiting more than 6000 ms from here is sure
  // to pass it.
  ASSERT_TRUE(runFramesUntil(*host, [&] { return SimHost::now() - at > 6000; }));
  // The same 10.5 m that made the person step closer at first, so time is the one thing that
  // differs.
  still(ana, {109.5f, 200.0f, 30.0f});
  EXPECT_EQ(between({pkg(ana.id, "talk", ben.id)}), std::vector<Call>{look}) << "after 6 s it only looks";
}

TEST_F(Packages, APersonInABusySpellOnlyLooksEveryOneAndAHalfSeconds) {
  auto& ana = world().people[0];
  still(ana, {103.0f, 200.0f, 30.0f});
  // Sent before the package so that the person is already busy when it starts. The 20 s
  // comfortably outlast three turns 1.5 s apart.
  sendCmd(cmd::act(ActVerb::Scenario, idText(ana.id), "", "77:20000"));  // busy for 20 s
  between({pkg(ana.id, "hold", world().people[1].id)});
  const Call look{kLook, cat({w(ana.id), w(world().people[1].id), {3500, 0, 2}})};
  for (int turn = 0; turn < 3; ++turn) {
    std::uint64_t at = SimHost::now();
    EXPECT_EQ(nextTurn(), std::vector<Call>{look});
    // The first turn may come at any point after the start, so a whole interval can be measured
    // from the second turn on.
    if (turn > 0) {
      EXPECT_GE(SimHost::now() - at, 1500u);
    }
  }
}

TEST_F(Packages, ASeventeenthPackageIsDropped) {
  std::vector<EntityId> people;
  // Seventeen people in a row half a metre apart, from x = 96 to x = 104.
  for (int i = 0; i < 17; ++i)
    people.push_back(world().addPerson({96.0f + static_cast<float>(i) * 0.5f, 205.0f, 30.0f}));
  std::vector<Command> first16;
  for (int i = 0; i < 16; ++i) first16.push_back(pkg(people[i], "hold", {}));
  // Sixteen new packages with two calls each, one look and one turn, make 32. It also proves that
  // all sixteen records are taken before the next one is tried.
  EXPECT_EQ(between(first16).size(), 32u) << "each new package looks and turns once";
  EXPECT_EQ(between({pkg(people[16], "hold", {})}), std::vector<Call>{});
  // Frees a record from the middle, so the next start has to find a gap and not just the end of
  // the table.
  between({cmd::pkgClear(idText(people[3]))});
  EXPECT_EQ(between({pkg(people[16], "hold", {})}).size(), 2u) << "a freed record takes the next one";
}

// The start and clear rules, on the static plug-in where a companion can be made.
class PackageRules : public ::testing::Test {
 protected:
  // Empties the records and task tables before each test, then samples the people so that the
  // plug-in knows them when a package is started directly.
  void SetUp() override {
    plugin::game::resetGameRecords();
    plugin::game::resetTaskTables();
    plugin.samplePeople();
  }
  // Drops the calls recorded so far, so the list holds what this step alone caused, setup left
  // out.
  std::vector<Call> during(const std::function<void()>& step) {
    plugin.host.clearCalls();
    step();
    return taskCalls(plugin.host.calls());
  }
  StaticPlugin plugin;
};

TEST_F(PackageRules, ClearLetsOnlyAWalkingStrangerWalkOn) {
  namespace game = plugin::game;
  auto& world = plugin.world();
  auto& ana = world.people[0];
  const EntityId id = ana.id;
  struct Case {
    const char* what;
    std::function<void()> before;
    bool walksOn;
  };
  // The first case meets every condition for walking on. Each of the others breaks a single one:
  // no speed at the start, a seat in a car, a turn under way, or being a companion.
  const Case cases[] = {
      {"walking at the start", [&] { ana.speed = 1.2f; }, true},
      {"standing at the start", [&] { ana.speed = 0.0f; }, false},
      {"in a car", [&] { ana.speed = 1.2f; }, false},
      {"turning", [&] { ana.speed = 1.2f; }, false},
      {"a companion", [&] { ana.speed = 1.2f; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A start on an existing record would keep it, so each case begins with empty tables and with
    // Ana out of the car.
    game::resetGameRecords();
    game::resetTaskTables();
    ana.vehicle = EntityId{};
    c.before();
    // The case's text also selects its extra setup below, so rewording one here without the
    // matching comparison would silently drop that setup.
    std::string what = c.what;
    if (what == "a companion") {
      ASSERT_TRUE(game::claimCompanionSlot(id, false));
    }
    game::startBehaviourPackage(id, "talk", EntityId{}, false);
    ASSERT_NE(game::packageSlotByPerson(id), nullptr);
    // Done after the start, so that the record has already noted a walking person and it is the
    // state at the clear that decides.
    if (what == "in a car") world.seat(id, world.vehicles[0].id, 0);
    if (what == "turning") game::packageSlotByPerson(id)->turning = 1;
    auto calls = during([&] { game::clearBehaviourPackage(id); });
    EXPECT_EQ(game::packageSlotByPerson(id), nullptr);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].hash, kEndLook) << "every clear ends the look";
    // Walking on takes exactly three calls in this order: end the look, stop the present task,
    // roam. In the other cases the ended look is the single call.
    bool walked = calls.size() == 3 && calls[1].hash == kStop && calls[2].hash == kRoam;
    EXPECT_EQ(walked, c.walksOn);
    if (!c.walksOn) {
      EXPECT_EQ(calls.size(), 1u);
    }
  }
  world.seat(id, EntityId{}, 0);
}

TEST_F(PackageRules, ASecondStartKeepsTheRecordAndTurnsAtTheNextStep) {
  namespace game = plugin::game;
  const EntityId ana = plugin.world().people[0].id;
  const EntityId ben = plugin.world().people[1].id;
  EXPECT_EQ(during([&] { game::startBehaviourPackage(ana, "talk", ben, false); }).size(), 2u);
  // A copy and not a reference: the second start changes the same record in place, and a reference
  // would show the new values on both sides.
  const game::PackageSlot before = *game::packageSlotByPerson(ana);
  EXPECT_EQ(before.startDeadline, SimHost::now() + 6000);
  // Moves the clock so that a deadline set anew by the second start would differ by 100 ms from
  // the kept one.
  SimHost::advance(100);
  EXPECT_EQ(during([&] { game::startBehaviourPackage(ana, "hold", EntityId{}, true); }), std::vector<Call>{});
  const game::PackageSlot& after = *game::packageSlotByPerson(ana);
  EXPECT_EQ(after.kind, 'h');
  EXPECT_EQ(after.run, 1);
  EXPECT_TRUE(after.target.isZero());
  // Zero makes the turn due at once. That is why the second start issues no calls itself: the next
  // step of the upkeep does the turning.
  EXPECT_EQ(after.turnDeadline, 0u);
  EXPECT_EQ(after.startDeadline, before.startDeadline);
  // Words that are not a kind start nothing; nor do nobody and a story character.
  plugin.world().people[2].storyCharacter = 0x77;
  // Samples again so that the plug-in learns of the story character set on the line above.
  plugin.samplePeople();
  for (const EntityId& who : {EntityId{}, plugin.world().people[2].id})
    game::startBehaviourPackage(who, "talk", ana, false);
  game::startBehaviourPackage(ben, "dance", ana, false);
  EXPECT_EQ(game::packageSlotByPerson(ben), nullptr);
  EXPECT_EQ(game::packageSlotByPerson(plugin.world().people[2].id), nullptr);
}

TEST_F(PackageRules, APersonToldToStandHasBusyAndTurningCleared) {
  namespace game = plugin::game;
  auto& ana = plugin.world().people[0];
  ana.scenario = 0x99;  // busy in an activity: not idle on foot
  game::startBehaviourPackage(ana.id, "talk", EntityId{}, false);
  EXPECT_TRUE(game::packageSlotByPerson(ana.id)->busy && game::packageSlotByPerson(ana.id)->turning);
  game::noteStandingPerson(ana.id);  // stand_face after the start
  EXPECT_FALSE(game::packageSlotByPerson(ana.id)->busy || game::packageSlotByPerson(ana.id)->turning);
  auto& ben = plugin.world().people[1];
  ben.scenario = 0x99;
  // No record exists yet, so the note has to be remembered by person and applied when the package
  // starts.
  game::noteStandingPerson(ben.id);  // before the start
  game::startBehaviourPackage(ben.id, "hold", EntityId{}, false);
  EXPECT_FALSE(game::packageSlotByPerson(ben.id)->busy || game::packageSlotByPerson(ben.id)->turning);
}

TEST_F(PackageRules, ACompanionTalksButIsNeverMovedAndAFollowingOneIsLeftToTheCompanionUpkeep) {
  namespace game = plugin::game;
  auto& world = plugin.world();
  auto& ana = world.people[0];
  auto& ben = world.people[1];
  ana.position = {115.0f, 200.0f, 30.0f};
  ben.position = {120.0f, 200.0f, 30.0f};  // 5 m: close enough to turn
  ASSERT_TRUE(game::claimCompanionSlot(ana.id, false));
  game::startBehaviourPackage(ana.id, "talk", ben.id, false);
  // No frame is run in this fixture, so the frame's time is set by hand before the upkeep is
  // called directly.
  plugin::driverState().frameStart = SimHost::now();
  auto talk = during(game::tendBehaviourPackages);
  EXPECT_EQ(talk, (std::vector<Call>{{kLook, cat({w(ana.id), w(ben.id), {3500, 0, 2}})},
                                     {kFace, cat({w(ana.id), w(ben.id), {1500}})}}));
  game::startBehaviourPackage(ana.id, "follow", ben.id, false);
  // The same companion and partner as before, yet not even a look is issued: for a following
  // companion this upkeep leaves everything alone.
  EXPECT_EQ(during(game::tendBehaviourPackages), std::vector<Call>{});
  game::startBehaviourPackage(ana.id, "hold", ben.id, false);  // held like anyone else
  EXPECT_EQ(during(game::tendBehaviourPackages).back().hash, kStand);
  // A person that is gone empties its record at the next step.
  game::startBehaviourPackage(ben.id, "hold", EntityId{}, false);
  std::erase_if(world.people, [&](const simhost::Person& p) { return p.id == ben.id; });
  during(game::tendBehaviourPackages);
  EXPECT_EQ(game::packageSlotByPerson(ben.id), nullptr);
}

}  // namespace
}  // namespace corvane::test
