// Road events from snapshot pairs through the real game link, and the reactions they queue on the real
// speech turn queue.
#include "program/vehicles/worldevents.h"

#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "tests/program/vehicles/roads_fixture.h"

namespace corvane::vehicles::test {
namespace {

// The memories are copied into a local first, so that both iterators come from one container that
// is still alive when the lines are copied out.
std::vector<std::string> memoryLines(const std::string& key) {
  const auto memories = npcs::npcSnapshot(key).Memories;
  return {memories.begin(), memories.end()};
}

using namespace std::chrono_literals;

// Fixed ids let a test show the same person in both snapshots. Events come from comparing a person
// with their own earlier state, so a changed id would make them a newcomer.
const std::string kMan = entity(71), kMate = entity(72), kOther = entity(73), kFourth = entity(74);

// The player at the wheel at this speed (m/s).
SnapPlayer driving(double speed) { return SnapPlayer().inVehicle().driving().speed(speed); }

// One row: the player and the people around in two snapshots, and the exact kinds the step between
// them must fire. A row that leaves the player as {} has them on foot.
struct PairCase {
  const char* name;
  SnapPlayer playerBefore, playerAfter;
  std::vector<SnapPerson> before, after;
  std::vector<std::string> kinds;
};

class RoadPairs : public RoadsTest, public ::testing::WithParamInterface<PairCase> {};

TEST_P(RoadPairs, FireTheirEventsOnTheEdges) {
  const PairCase& c = GetParam();
  // This snapshot is only the state before. What the second one adds to it is the edge that can
  // fire.
  shot(c.playerBefore, c.before);
  shot(c.playerAfter, c.after);
  EXPECT_EQ(kindsOf("world_"), c.kinds);
}

// Keeps the same id at every distance, so a row's before and after are one man.
SnapPerson man(double x) { return ped(kMan, x).male(); }

// Many rows come in pairs around one rule. With a collision, 15 to 6 m/s is an ordinary crash and
// 25 to 2 a big one, which replaces the ordinary one; without a collision, 15 to 6 is nothing. A
// hit 6 m off is put down to the driving player, one at 10 m to some car. A horn counts at 20 m
// but not at 41. People moved by the plug-in in either snapshot are left out of hits, and a state
// already there before is no edge. Speeding differs: it fires with the same speed in both
// snapshots.
INSTANTIATE_TEST_SUITE_P(
    Table, RoadPairs,
    ::testing::Values(
        PairCase{
            "BigAndOrdinaryFiresOnlyTheBig", driving(25), driving(2).collided(), {}, {}, {"world_player_big_crash"}},
        PairCase{"OrdinaryCrashWithACollision", driving(15), driving(6).collided(), {}, {}, {"world_player_crash"}},
        PairCase{"ASmallDropWithoutCollision", driving(15), driving(6), {}, {}, {}},
        PairCase{"RolledOver", driving(5), driving(5).rolledOver(), {}, {}, {"world_player_big_crash"}},
        PairCase{"EngineWrecked",
                 driving(5).engineHealth(900),
                 driving(5).engineHealth(500),
                 {},
                 {},
                 {"world_player_big_crash"}},
        PairCase{"OnFootNothingOfTheCar", SnapPlayer().speed(25), SnapPlayer().speed(0).rolledOver(), {}, {}, {}},
        PairCase{"TheCarCatchesFire", driving(5), driving(5).vehicleOnFire(), {}, {}, {"world_player_vehicle_fire"}},
        PairCase{"ABurnoutAtTheWheel", driving(1), driving(1).burnout(), {}, {}, {"world_player_burnout"}},
        PairCase{"NoBurnoutOfAPassenger", SnapPlayer().inVehicle(), SnapPlayer().inVehicle().burnout(), {}, {}, {}},
        PairCase{"HitSixMetresOffByThePlayer",
                 driving(5),
                 driving(5),
                 {man(6)},
                 {man(6).hitByVehicle()},
                 {"world_player_hit_ped"}},
        PairCase{
            "HitTenMetresOff", driving(5), driving(5), {man(10)}, {man(10).hitByVehicle()}, {"world_ped_hit_by_car"}},
        PairCase{"HitButMovedBefore", driving(5), driving(5), {man(6).movedByPlugin()}, {man(6).hitByVehicle()}, {}},
        PairCase{"HitButMovedNow", driving(5), driving(5), {man(6)}, {man(6).hitByVehicle().movedByPlugin()}, {}},
        PairCase{"AHitSeenTwiceIsNoEdge", driving(5), driving(5), {man(6).hitByVehicle()}, {man(6).hitByVehicle()}, {}},
        PairCase{"AHorn", {}, {}, {man(20)}, {man(20).horn()}, {"world_horn"}},
        PairCase{"AHornOutsideTheWatch", {}, {}, {man(41)}, {man(41).horn()}, {}},
        PairCase{"AHornFromThePlayersCar", {}, {}, {man(2).inPlayersVehicle()}, {man(2).inPlayersVehicle().horn()}, {}},
        PairCase{"APersonNewToTheSnapshot", {}, {}, {}, {man(20).horn()}, {}},
        PairCase{"ACarStopsDead",
                 {},
                 {},
                 {man(25).inVehicle().vehicleSpeed(15)},
                 {man(25).inVehicle().vehicleSpeed(3)},
                 {"world_car_crash"}},
        PairCase{"ABikeStopsDead",
                 {},
                 {},
                 {man(25).inVehicle().vehicleSpeed(15).onBike()},
                 {man(25).inVehicle().vehicleSpeed(3).onBike()},
                 {"world_bike_crash"}},
        PairCase{"ComesOffTheBike",
                 {},
                 {},
                 {man(25).inVehicle().vehicleSpeed(10).onBike()},
                 {man(25)},
                 {"world_bike_crash"}},
        PairCase{"ABurnoutNearby", {}, {}, {man(25).inVehicle()}, {man(25).inVehicle().burnout()}, {"world_burnout"}},
        PairCase{"AVehicleFire",
                 {},
                 {},
                 {man(25).inVehicle()},
                 {man(25).inVehicle().vehicleOnFire()},
                 {"world_vehicle_fire"}},
        PairCase{"ARollover", {}, {}, {man(25).inVehicle()}, {man(25).inVehicle().rolledOver()}, {"world_rollover"}},
        PairCase{"SpeedingPastThePlayerOnFoot",
                 {},
                 {},
                 {man(10).inVehicle().vehicleSpeed(35)},
                 {man(10).inVehicle().vehicleSpeed(35)},
                 {"world_speeding"}},
        PairCase{"NoSpeedingPastThePlayersCar",
                 driving(1),
                 driving(1),
                 {man(10).inVehicle().vehicleSpeed(35)},
                 {man(10).inVehicle().vehicleSpeed(35)},
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RoadsTest, TheEventsCarryTheirTextsActorsAndImportance) {
  shot(driving(5), {man(6)});
  shot(driving(5), {man(6).hitByVehicle()});
  auto hit = eventsOf("world_player_hit_ped");
  ASSERT_EQ(hit.size(), 1u);
  // The man has no name here, so the text falls back on what he looks like.
  EXPECT_EQ(hit[0].Text, "Vic hit a man with their vehicle");
  EXPECT_EQ(hit[0].Actors, (Lines{"player", kMan}));
  EXPECT_EQ(hit[0].Importance, 5);

  shot(driving(25));
  shot(driving(2).collided());
  auto big = eventsOf("world_player_big_crash");
  ASSERT_EQ(big.size(), 1u);
  // The text gives the speed before the crash, not the 2 m/s left after it: 25 m/s times 2.237 is
  // 55.9, rounded to 56 mph.
  EXPECT_EQ(big[0].Text, "Vic smashed their vehicle at 56 mph");
  EXPECT_EQ(big[0].Actors, Lines{"player"});
}

TEST_F(RoadsTest, ASecondCrashWithinFifteenSecondsFiresNothing) {
  shot(driving(25));
  shot(driving(2).collided());
  // Brings the speed back up, so that the next snapshot has a drop to show. Without it 2 to 12 m/s
  // would be a rise and the test would prove nothing.
  shot(driving(25));
  testClock().advance(10s);
  // A drop from 25 to 12 with a collision, but only 10 s after the big crash, so it is held back.
  shot(driving(12).collided());
  EXPECT_EQ(kindsOf("world_player"), (std::vector<std::string>{"world_player_big_crash"}));
  testClock().advance(6s);
  // Now 16 s have passed since the big crash. The same drop as before fires, which shows that the
  // wait alone had stopped it.
  shot(driving(25));
  shot(driving(12).collided());
  EXPECT_EQ(kindsOf("world_player").size(), 2u);
}

TEST_F(RoadsTest, ACarStoppingDeadRightAfterThePlayersCrashIsNotReportedNearby) {
  struct Case {
    double metres;
    std::size_t crashes;
  };
  // At 12 m the other car's stop is taken as part of the player's own crash; at 25 m it is a crash
  // of its own.
  for (const Case c : {Case{12, 0}, Case{25, 1}}) {
    SCOPED_TRACE(c.metres);
    // Five minutes take each round well clear of the waits the one before it started, and
    // forgetting its events keeps the count to this round.
    testClock().advance(5min);
    forgetEvents();
    // Gives each distance its own person (112 and 125), so no state is carried over from the other
    // round.
    const std::string id = entity(static_cast<int>(100 + c.metres));
    shot(driving(25), {ped(id, c.metres).inVehicle().vehicleSpeed(15)});
    shot(driving(2).collided(), {ped(id, c.metres).inVehicle().vehicleSpeed(3)});
    EXPECT_EQ(eventsOf("world_car_crash").size(), c.crashes);
  }
  // Past 4 s the near one counts again.
  testClock().advance(5min);
  forgetEvents();
  shot(driving(25));
  shot(driving(2).collided());
  testClock().advance(5s);
  // The driver has to be seen at 15 m/s first: someone new to the snapshot has nothing to be
  // compared with. The player already stands still, so no second crash of theirs gets in the way.
  shot(driving(0), {ped(kOther, 12).inVehicle().vehicleSpeed(15)});
  shot(driving(0), {ped(kOther, 12).inVehicle().vehicleSpeed(3)});
  EXPECT_EQ(eventsOf("world_car_crash").size(), 1u);
}

TEST_F(RoadsTest, TheMasterSwitchOffDetectsNothingAndStartsNoReaction) {
  updateConfig([](Config& c) { c.WorldEvents = false; });
  shot(driving(25), {man(6).follower()});
  // The pair holds both a big crash and a hit on a follower, so the silence can't come from a lack
  // of things to report.
  shot(driving(2).collided(), {man(6).follower().hitByVehicle()});
  // Reactions come later than the snapshot, so the test gives them time before it looks for none.
  settle(5s);
  EXPECT_TRUE(kindsOf("world_").empty());
  // The message is only built when the check fails, so front() isn't called on an empty list.
  EXPECT_TRUE(turns.empty()) << turns.front();
}

TEST_F(RoadsTest, AnEventTypeSwitchedOffStillLetsTheHitPersonCryOut) {
  // The switch takes the id without the "world_" that the event's kind carries.
  updateConfig([](Config& c) { c.WorldEventsOff = {"ped_hit_by_car"}; });
  // The player is on foot here, so the hit is put down to some car and the lines name no driver.
  shot({}, {man(10).follower(), ped(kOther, 12)});
  shot({}, {man(10).follower().hitByVehicle(), ped(kOther, 12)});
  // Waits for the two expected lines first; the settling after it is there to catch a third.
  ASSERT_TRUE(turnsReach(2));
  EXPECT_TRUE(kindsOf("world_").empty());
  settle(5s);
  ASSERT_EQ(turns.size(), 2u);
  EXPECT_TRUE(holds(
      turns, "2 accident-victim (You just got hit by a car. It hurts. React out loud right now, in pain and shock.)"));
  EXPECT_TRUE(holds(turns,
                    "2 accident-witness (You just saw it: a man got hit by a car (they're down). React out loud right "
                    "now: shock, concern, anger at the driver, whatever you'd really say.)"));
}

TEST_F(RoadsTest, ANearbyRadiusBelowFiveCountsAsSixteen) {
  updateConfig([](Config& c) { c.NearbyRadius = 3; });
  // Both people stand close to the edge of the watch. With the radius of 3 taken as it is, the
  // horn at 39 m would hardly be heard; counted as 16, it is in and the one at 41 m is out.
  shot({}, {man(39), ped(kOther, 41)});
  shot({}, {man(39).horn(), ped(kOther, 41).horn()});
  auto horns = eventsOf("world_horn");
  ASSERT_EQ(horns.size(), 1u);
  EXPECT_EQ(horns[0].Actors, Lines{kMan});

  // Bystanders stand within 19 m of the player.
  FixedRandom always(0);
  // A draw of 0 lets a second witness speak, so if only one does, it is distance that kept the
  // other quiet.
  setRandom(&always);
  // The woman at 18 m is near enough to be a bystander and the one at 20 m isn't. The third, at 30
  // m, is in the car that rolls over.
  const std::vector<SnapPerson> around{ped(kMate, 18), ped(kFourth, 20), ped(kOther, 30).inVehicle()};
  shot({}, around);
  auto rolled = around;
  // Index 2 is the person in the vehicle; the two on foot stay as they were.
  rolled[2].rolledOver();
  shot({}, rolled);
  ASSERT_TRUE(turnsReach(1));
  settle(6s);
  ASSERT_EQ(turns.size(), 1u);
  EXPECT_TRUE(turns[0].starts_with("2 accident-witness (You just saw it: a woman's vehicle rolled over.")) << turns[0];
}

// Names a person of the last snapshot who has talked with the player (events then call them by name).
void name(const std::string& id, const std::string& n) {
  npcs::getNPC(id);
  npcs::withNPC(id, [&](npcs::NPC& npc) { npc.Name = n; });
  npcs::addHistory(id, "player", "Hey.");
}

TEST_F(RoadsTest, ACompanionAtTheWheelCrashingSpeaksAsTheDriverAndNoPassengerDoes) {
  // The player is in the car but not at the wheel, and this companion is, which makes the crash
  // the companion's.
  const SnapPerson mate = ped(kMate, 1).follower().inPlayersVehicle().driving().inVehicle();
  const SnapPerson rider = ped(kOther, 1, 1).inPlayersVehicle().inVehicle();
  // Turns 52 mph into the m/s a snapshot holds, about 23.2, so that the text comes back to a round
  // 52.
  shot(SnapPlayer().inVehicle().speed(52 / 2.237), {mate, rider});
  // Comes between the two snapshots: the person must have been seen once, and the name must be
  // there before the crash is put into words.
  name(kMate, "Mia");
  shot(SnapPlayer().inVehicle().speed(0), {mate, rider});
  auto big = eventsOf("world_player_big_crash");
  ASSERT_EQ(big.size(), 1u);
  EXPECT_EQ(big[0].Text, "Mia smashed the car with Vic in it at 52 mph");
  // The driver is the actor, although the event is still one of the player's vehicle.
  EXPECT_EQ(big[0].Actors, Lines{kMate});
  ASSERT_TRUE(turnsReach(1));
  settle(5s);
  // The whole list is compared, so a line from the rider beside them would fail here.
  EXPECT_EQ(turns, Lines{"2 driver-crash (You were driving and you just crashed the car at about 52 mph, with Vic "
                         "riding with you. React right now, as the driver: it was you at the wheel.)"});
}

TEST_F(RoadsTest, ACrashWhileThePlayerDrivesGetsTheFirstPassengersReaction) {
  const SnapPerson stranger = ped(kOther, 1, 1).inPlayersVehicle().inVehicle();
  const SnapPerson mate = ped(kMate, 1).follower().inPlayersVehicle().inVehicle();
  // The stranger is listed ahead of the follower, and both ride in the player's car, yet only one
  // passenger line may come.
  shot(driving(15), {stranger, mate});
  shot(driving(6).collided(), {stranger, mate});
  ASSERT_TRUE(turnsReach(1));
  settle(5s);
  ASSERT_EQ(turns.size(), 1u);
  // 15 m/s times 2.237 is 33.6, which the text rounds to 34 mph.
  EXPECT_EQ(turns[0], "2 passenger You're riding in Vic's vehicle, Vic is driving, and this just happened: Vic crashed "
                      "their vehicle into something at 34 mph. React to it right now, to Vic.");
  EXPECT_EQ(npcs::npcSnapshot(kMate).ID, kMate) << "the passenger's record is made";
}

TEST_F(RoadsTest, TheVictimAndAtMostTwoWitnessesReactAndTheWitnessesRemember) {
  struct Case {
    std::uint64_t chance;
    std::size_t witnesses;
  };
  // The draw decides on the second witness: 0 lets them speak and the largest value keeps them
  // quiet. The victim and the first witness speak either way.
  for (const Case c : {Case{0, 2}, Case{~std::uint64_t{0}, 1}}) {
    SCOPED_TRACE(c.witnesses);
    testClock().advance(5min);
    turns.clear();
    FixedRandom chance(c.chance);
    setRandom(&chance);
    // Three people could be witnesses, at 9, 12 and 14 m, so the limit of two is really put to the
    // test.
    const std::vector<SnapPerson> before{man(6).follower(), ped(kMate, 9), ped(kOther, 12), ped(kFourth, 14)};
    shot(driving(5), before);
    // Named before the hit, so that the victim is Rico in the event, the lines and the memories
    // instead of "a man".
    name(kMan, "Rico");
    auto after = before;
    after[0].hitByVehicle();
    shot(driving(5), after);
    // One line from the victim, the rest from witnesses.
    ASSERT_TRUE(turnsReach(1 + c.witnesses));
    settle(5s);
    ASSERT_EQ(turns.size(), 1 + c.witnesses);
    // The same words go into the witnesses' prompts and their memories, so they are written once
    // here.
    const std::string seen = "Vic hit Rico with their vehicle (they're down)";
    EXPECT_TRUE(holds(turns, "2 accident-victim (You just got hit by a car that Vic was driving. It hurts. "
                             "React out loud right now, in pain and shock, at Vic.)"));
    EXPECT_TRUE(holds(turns, "2 accident-witness (You just saw it: " + seen +
                                 ". React out loud right now: shock, concern, anger at the driver, whatever "
                                 "you'd really say.)"));
    // Only the end is compared, since a memory line has something in front of the colon.
    EXPECT_TRUE(anyEndsWith(memoryLines(kMate), ": You saw " + seen + "."));
    if (c.witnesses == 2) {
      // Only the start is checked for the second witness, whose line begins with 3 where the first
      // one's begins with 2.
      EXPECT_TRUE(anyHas(turns, "3 accident-witness (You just saw it: " + seen));
      EXPECT_TRUE(anyEndsWith(memoryLines(kOther), ": You saw " + seen + "."));
    }
    // The random source lives only for this pass of the loop, so it is taken out before it goes.
    setRandom(nullptr);
  }
}

TEST_F(RoadsTest, OneSceneReactionPerThirtySecondsAndCooldownsPastTheirTimeAreDropped) {
  // The largest draw keeps a second witness out, so each scene that is reacted to gives exactly
  // one line.
  FixedRandom once(~std::uint64_t{0});
  setRandom(&once);
  const SnapPerson calm = ped(kOther, 20).inVehicle();
  // A copy of the same person at the same place, so the fire is the only thing that changes
  // between snapshots.
  const SnapPerson burning = SnapPerson(calm).vehicleOnFire();
  const std::vector<SnapPerson> watcher{ped(kMate, 10)};
  auto scene = [&](const SnapPerson& car) {
    auto people = watcher;
    people.push_back(car);
    shot({}, people);
  };
  scene(calm);
  scene(burning);
  // Puts the fire out again. A car that just kept burning would give no new edge, and the scene 10
  // s later wouldn't test the wait.
  scene(calm);
  testClock().advance(10s);
  scene(burning);
  ASSERT_TRUE(turnsReach(1));
  settle(5s);
  EXPECT_EQ(turns.size(), 1u);
  // The second fire was refused within the 30 s, so it left no stamp of its own.
  EXPECT_EQ(reactCooldownSize(), 1u);
  // With the 10 s before, this is at least 41 s after the first scene, past its 30 s.
  testClock().advance(31s);
  scene(calm);
  scene(burning);
  ASSERT_TRUE(turnsReach(2));
  settle(5s);
  EXPECT_EQ(turns.size(), 2u);
  // The first scene's stamp went when the second was claimed.
  EXPECT_EQ(reactCooldownSize(), 1u);
}

TEST(WorldEventTable, ThirteenRowsInOrder) {
  const Json table = worldEventsJson();
  ASSERT_EQ(table.size(), 13u);
  std::vector<std::string> ids;
  // The ids are gathered in the order of the rows, so a row that moves fails the test as well as
  // one that is renamed.
  for (const auto& row : table) ids.push_back(row["id"]);
  EXPECT_EQ(ids, (Lines{"player_crash", "player_big_crash", "player_hit_ped", "player_vehicle_fire", "player_burnout",
                        "car_crash", "bike_crash", "ped_hit_by_car", "burnout", "horn", "vehicle_fire", "rollover",
                        "speeding"}));
  // Compares the row as text, which also fixes the order of its fields and the default of its
  // narrate flag.
  EXPECT_EQ(table[12].dump(),
            R"({"id":"speeding","name":"Speeding past","description":"A vehicle tears past very fast )"
            R"(close by.","importance":1,"narrate":false})");
}

}  // namespace
}  // namespace corvane::vehicles::test
