// Companions through the real plug-in in the simulated game: ACT lines written as the program's sendCmd
// writes them reach the plug-in over the pipe, and what the companions do shows in the game's world, in
// the natives the plug-in gives and in the lines it sends back (read by Python's json): formation places,
// gathering beside a settled player, turning toward a resting one, the stall remedies, the trail around
// walls and up ladders, the stuck and far-behind recoveries, seats, fight break-off and the reports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/plugin/game/companion_game.h"
#include "tests/plugin/support/python_json.h"

namespace corvane::test {
namespace {

using namespace companions;

TEST(Companions, PlacesGoByLateralOrderForKinds013AfterThreeSecondsAndBySlotFor2And4) {
  const struct {
    int kind;
    bool bySides;
    float benForward;  // by slot: Ana takes place 0 (2 m behind), Ben place 1
  } kinds[] = {{0, true, 0}, {1, true, 0}, {3, true, 0}, {2, false, -4}, {4, false, 2}};
  for (const auto& k : kinds) {
    SCOPED_TRACE("formation kind " + std::to_string(k.kind));
    Game g;
    ASSERT_TRUE(g.ready);
    g.form(k.kind);
    // Ana (slot 0) stands to the player's left, Ben (slot 1) to the right; neither can move.
    EntityId ana = g.add({98, 199, 30}, true), ben = g.add({102, 199, 30}, true);
    g.act("follow", ana);
    g.act("follow", ben);
    if (k.bySides) ASSERT_TRUE(g.until([&] { return g.person(ana).followOffset.x < 0; }));  // the pass placed them
    else untilFollowing(g);
    Position anaPlace = g.person(ana).followOffset, benPlace = g.person(ben).followOffset;
    if (k.bySides) {
      EXPECT_LT(anaPlace.x, 0.0f) << "the one on the left takes the left place";
      EXPECT_GT(benPlace.x, 0.0f);
    } else {
      EXPECT_NEAR(anaPlace.y, -2.0f, 0.01f) << "slot 0 takes place 0";
      EXPECT_NEAR(benPlace.y, k.benForward, 0.01f) << "slot 1 takes place 1";
    }
    std::uint64_t placedAt = SimHost::now();
    g.person(ana).position = {102, 199, 30};  // they cross sides
    g.person(ben).position = {98, 199, 30};
    g.runFor(2500);
    EXPECT_EQ(g.person(ana).followOffset.x, anaPlace.x) << "a place is kept for 3 s";
    if (k.bySides) {
      ASSERT_TRUE(g.until([&] { return g.person(ana).followOffset.x > 0; }));
      EXPECT_GE(SimHost::now() - placedAt, 2990u);
      EXPECT_LE(SimHost::now() - placedAt, 3450u);
      EXPECT_EQ(g.person(ana).followOffset.x, benPlace.x);
      EXPECT_EQ(g.person(ben).followOffset.x, anaPlace.x);
    } else {
      g.runFor(4000);
      EXPECT_EQ(g.person(ana).followOffset.y, anaPlace.y) << "slot order whatever the sides";
      EXPECT_EQ(g.person(ben).followOffset.y, benPlace.y);
    }
  }
}

TEST(Companions, ASettledPlayerGathersCompanionsWithin25MetresInARowBehind) {
  Game g;
  ASSERT_TRUE(g.ready);
  // Eight companions that cannot move: the first at exactly 25 m; a ninth at 25.01 m cannot be one (eight
  // slots), so the 25.01 m case is its own companion, later.
  std::vector<EntityId> eight;
  eight.push_back(g.add({100, 225, 30}, true));
  for (int i = 1; i < 8; ++i) eight.push_back(g.add({96.0f + static_cast<float>(i), 205, 30}, true));
  for (const EntityId& c : eight) g.act("follow", c);
  untilFollowing(g);
  g.world().player.speed = 0;
  g.world().player.settleStarts = g.world().player.settleGoesOn = true;
  std::size_t from = g.host->totalCalls();
  g.runFor(500);
  const float sides[] = {1.1f, -1.1f, 1.8f, -1.8f, 2.5f, -2.5f, 3.2f, -3.2f};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE("companion " + std::to_string(i));
    auto walks = g.callsFor(kWalkTo, eight[i], from);
    ASSERT_EQ(walks.size(), 1u);
    EXPECT_NEAR(wordFloat(walks[0].arguments[2], 0), 100.0f + sides[i], 0.01f);
    EXPECT_NEAR(wordFloat(walks[0].arguments[2], 1), 199.4f, 0.01f) << "0.6 m behind the player";
    EXPECT_EQ(wordFloat(walks[0].arguments[4], 0), i == 0 ? 2.0f : 1.0f) << "running from beyond 8 m";
  }
  // One at 25.01 m follows as before: too far to chase at walking pace, it is sent at a run.
  g.act("dismiss", eight[7]);
  EntityId far = g.add({100, 174.99f, 30}, true);
  g.act("follow", far);
  untilFollowing(g);
  from = g.host->totalCalls();
  g.runFor(6000);
  EXPECT_TRUE(g.callsFor(kWalkTo, far, from).empty());
  EXPECT_FALSE(g.callsFor(kGoToPerson, far, from).empty());
}

TEST(Companions, CompanionsTurnTowardAPlayerWhoRestsAndAgainEveryEightSeconds) {
  Game g;
  ASSERT_TRUE(g.ready);
  EntityId ana = g.add({103, 199, 30});
  EntityId far = g.add({106, 199, 30}, true);  // 6 m: beyond 5.5 m it is not turned
  g.act("follow", ana);
  g.act("follow", far);
  untilFollowing(g);
  g.world().player.speed = 0;
  std::size_t from = g.host->totalCalls();
  g.runFor(27000);
  auto faces = g.callsFor(kFace, ana, from);
  ASSERT_GE(faces.size(), 3u);
  ASSERT_LE(faces.size(), 4u) << "once, then every 8 s over 27 s";
  for (const auto& f : faces) EXPECT_EQ(f.arguments[4], 2000u);
  EXPECT_TRUE(g.callsFor(kFace, far, from).empty());
}

TEST(Companions, AStalledCompanionIsNudgedOnceThenGetsNewPathsOfFiveSecondsAndFromTheFourthNine) {
  Game g;
  ASSERT_TRUE(g.ready);
  g.form(0, 0);                                 // no catch-up distance: no teleport after 20 s
  g.send({cmd::natOff("0xe2890029cd45bc3a")});  // no walking to points: the trail cannot start
  EntityId ana = g.add({100, 192, 30}, true);   // 8 m behind: too near to chase
  g.act("follow", ana);
  std::size_t from = g.host->totalCalls();
  // The new paths and the follow tasks that end them, in order, with the clock at each.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> events;  // (hash, time)
  std::size_t seen = from;
  ASSERT_TRUE(g.until([&] {
    auto records = g.host->calls(seen, g.host->totalCalls());
    seen += records.size();
    for (const auto& r : records)
      if ((r.hash == kGoToPerson || r.hash == kFollowFormation || r.hash == kNudge) && isPerson(r, ana))
        events.emplace_back(r.hash, SimHost::now());
    int paths = 0;
    for (const auto& e : events) paths += e.first == kGoToPerson ? 1 : 0;
    return paths == 5;
  }));
  std::vector<std::uint64_t> lengths;
  bool nudgedFirst = false;
  int nudges = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i].first == kNudge) {
      ++nudges;
      nudgedFirst = lengths.empty();
    }
    if (events[i].first != kGoToPerson) continue;
    for (std::size_t j = i + 1; j < events.size(); ++j)
      if (events[j].first == kFollowFormation) {
        lengths.push_back(events[j].second - events[i].second);
        break;
      }
  }
  EXPECT_EQ(nudges, 1);
  EXPECT_TRUE(nudgedFirst);
  ASSERT_GE(lengths.size(), 4u);
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    std::uint64_t want = i < 3 ? 5000 : 9000;
    EXPECT_GE(lengths[i], want) << "new path " << i + 1;
    EXPECT_LT(lengths[i], want + 450) << "new path " << i + 1;
  }
}

TEST(Companions, ACompanionWithoutSightOfThePlayerWalksThePlayersTrailAroundTheWall) {
  Game g;
  ASSERT_TRUE(g.ready);
  simhost::World& w = g.world();
  w.player.position = {100, 190, 30};
  EntityId ana = g.add({100, 189, 30}, true);
  // The player walks east, north and back west round the end of a wall; Ana stays behind it.
  w.walls.push_back({90, 195, 106, 195});
  for (float x = 100; x <= 110; x += 2.5f) {
    w.player.position = {x, 190, 30};
    g.runFor(400);
  }
  for (float y = 192.5f; y <= 200; y += 2.5f) {
    w.player.position = {110, y, 30};
    g.runFor(400);
  }
  for (float x = 107.5f; x >= 100; x -= 2.5f) {
    w.player.position = {x, 200, 30};
    g.runFor(400);
  }
  g.act("follow", ana);
  untilFollowing(g);
  g.person(ana).stuck = false;
  float eastmost = 0;
  ASSERT_TRUE(g.until([&] {
    const Position& at = g.person(ana).position;
    eastmost = std::max(eastmost, at.x);
    return std::hypot(at.x - 100, at.y - 200) < 4.0f;
  }));
  EXPECT_GT(eastmost, 107.0f) << "round the wall's end, not through it";
}

TEST(Companions, AtTheFootOfALadderACompanionIsMovedUpOnlyWithACatchUpDistance) {
  for (std::int64_t catchUp : {75, 0}) {
    SCOPED_TRACE("catch-up " + std::to_string(catchUp));
    Game g;
    ASSERT_TRUE(g.ready);
    g.form(0, catchUp);
    simhost::World& w = g.world();
    w.player.position = {90, 200, 30};
    EntityId ana = g.add({89, 200, 30}, true);
    g.act("follow", ana);
    untilFollowing(g);
    // Up a ladder 1 m beside its foot, into a building.
    w.interiors.push_back({{108, 200, 32.5f}, 6, 77});
    const Position path[] = {{95, 200, 30}, {100, 200, 30}, {101, 200, 32.5f}, {104, 200, 32.5f}, {107, 200, 32.5f}};
    for (const Position& p : path) {
      w.player.position = p;
      g.runFor(400);
    }
    g.person(ana).position = {99.5f, 200, 30};  // at the foot
    g.runFor(12000);
    Position at = g.person(ana).position;
    if (catchUp > 0) {
      EXPECT_EQ(g.host->logCount("Corvane: a companion followed you up/down a ladder"), 1u);
      EXPECT_GT(at.z, 32.0f);
    } else {
      EXPECT_EQ(g.host->logCount("Corvane: a companion followed you up/down a ladder"), 0u);
      EXPECT_EQ(at.z, 30.0f);
    }
  }
}

TEST(Companions, ACompanionAwayFromTheFootOfALadderIsSentToTheFootAndNotPastIt) {
  Game g;
  ASSERT_TRUE(g.ready);
  g.form(0, 75);
  simhost::World& w = g.world();
  w.player.position = {90, 200, 30};
  // The player goes up a ladder 1 m beside its foot, into a building.
  w.interiors.push_back({{108, 200, 32.5f}, 6, 77});
  const Position path[] = {{95, 200, 30}, {100, 200, 30}, {101, 200, 32.5f}, {104, 200, 32.5f}, {107, 200, 32.5f}};
  for (const Position& p : path) {
    w.player.position = p;
    g.runFor(400);
  }
  // A companion 4 m from the foot, which is the trail point nearest to it.
  EntityId ana = g.add({99, 204, 30}, true);
  const std::size_t from = g.host->totalCalls();
  g.act("follow", ana);
  ASSERT_TRUE(g.until([&] { return !g.callsFor(kWalkTo, ana, from).empty(); }));
  // Within the 3 s before the foot is ordered again and the 4 s before a point is skipped.
  g.runFor(2000);
  auto walks = g.callsFor(kWalkTo, ana, from);
  ASSERT_FALSE(walks.empty());
  for (const auto& walk : walks) {
    EXPECT_NEAR(wordFloat(walk.arguments[2], 0), 100.0f, 0.01f) << "to the foot, not up the ladder";
    EXPECT_NEAR(wordFloat(walk.arguments[2], 1), 200.0f, 0.01f);
  }
  EXPECT_EQ(walks.size(), 1u) << "the order to the foot stands";
}

TEST(Companions, ACompanionStuckFor20SecondsIsPutOnThePlayersPathOnlyWithACatchUpDistance) {
  const struct {
    const char* what;
    std::int64_t catchUp;
    bool walked;  // the player came 30 m along y first: a trail point lies 15 m back
    bool moved;
    Position to;
  } cases[] = {
      {"2 m behind the player", 75, false, true, {100, 198, 30}},
      {"onto the trail 14 m back or more", 75, true, true, {100, 185, 30}},
      {"no catch-up distance", 0, false, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Game g;
    ASSERT_TRUE(g.ready);
    g.form(0, c.catchUp);
    simhost::World& w = g.world();
    if (c.walked) {
      for (float y = 170; y <= 200; y += 2.5f) {
        w.player.position = {100, y, 30};
        g.runFor(400);
      }
    }
    EntityId ana = g.add({120, 200, 30}, true);
    g.act("follow", ana);
    std::uint64_t from = SimHost::now();
    bool moved = g.until([&] { return g.person(ana).position.x != 120 || SimHost::now() - from > 26000; }) &&
                 g.person(ana).position.x != 120;
    EXPECT_EQ(moved, c.moved);
    if (!c.moved) {
      EXPECT_EQ(g.host->logCount("Corvane: a companion stuck for 20 s was brought onto your path"), 0u);
      continue;
    }
    EXPECT_GE(SimHost::now() - from, 20000u);
    EXPECT_LT(SimHost::now() - from, 23000u);
    EXPECT_NEAR(g.person(ana).position.x, c.to.x, 0.01f);
    EXPECT_NEAR(g.person(ana).position.y, c.to.y, 0.01f);
    EXPECT_EQ(g.host->logCount("Corvane: a companion stuck for 20 s was brought onto your path"), 1u);
  }
}

// Lands one frame at exactly the time.
void frameAt(Game& g, std::uint64_t time) {
  SimHost::advance(time - SimHost::now());
  g.host->runFrame();
}

TEST(Companions, AHeightGapOfOverSixMetresIsRecoveredAfter6001MsNot6000) {
  for (std::uint64_t last : {6000u, 6001u}) {
    SCOPED_TRACE(std::to_string(last) + " ms");
    Game g;
    ASSERT_TRUE(g.ready);
    EntityId ana = g.add({100, 202, 30}, true);
    g.act("follow", ana);
    std::uint64_t first = g.driver->nextUpkeepAt;
    g.person(ana).position.z = 36.5f;  // from the next pass on, 6.5 m above the player
    for (std::uint64_t t : {first, first + 2000, first + 4000}) frameAt(g, t);
    frameAt(g, first + last);
    if (last == 6000) {
      EXPECT_EQ(g.person(ana).position.z, 36.5f);
      frameAt(g, first + 8000);
    }
    EXPECT_NEAR(g.person(ana).position.z, 30.0f, 0.01f);
    EXPECT_NEAR(g.person(ana).position.y, 198.0f, 0.01f) << "2 m behind the player: no trail spot";
    EXPECT_EQ(g.host->logCount("Corvane: a companion who fell far behind was brought to you"), 1u);
  }
}

TEST(Companions, FarBehindRecoveryComesAtMostEveryTenSeconds) {
  Game g;
  ASSERT_TRUE(g.ready);
  simhost::World& w = g.world();
  for (float y = 170; y <= 200; y += 2.5f) {
    w.player.position = {100, y, 30};
    g.runFor(400);
  }
  EntityId ana = g.add({100, 300, 30}, true);  // 100 m off, beyond the 75 m catch-up distance
  g.act("follow", ana);
  std::vector<std::uint64_t> times;
  ASSERT_TRUE(g.until([&] {
    if (g.person(ana).position.y < 300) {
      times.push_back(SimHost::now());
      g.person(ana).position = {100, 300, 30};  // far behind again at once
    }
    return times.size() == 3;
  }));
  EXPECT_GE(times[1] - times[0], 10000u);
  EXPECT_LT(times[1] - times[0], 12000u);
  EXPECT_GE(times[2] - times[1], 10000u);
  EXPECT_LT(times[2] - times[1], 12000u);
}

TEST(Companions, AtThePlayersCarACompanionTakesItsSeatWithin2Point5MetresOfTheDoorElseWalksThere) {
  Game g;
  ASSERT_TRUE(g.ready);
  simhost::World& w = g.world();
  EntityId car = w.addVehicle({110, 205, 30});  // facing north: seat 0's door is at 111.7, 205.3
  w.findVehicle(car)->passengerSeats = 3;
  EntityId near = g.add({114.2f, 205.3f, 30}, true);  // 2.5 m from the door
  g.act("follow", near);
  w.seat(w.player.id, car, -1);
  ASSERT_TRUE(g.until([&] { return g.person(near).vehicle == car; }));
  EXPECT_EQ(g.person(near).seat, 0);
  EXPECT_EQ(g.host->logCount("Corvane: a companion at your car took their seat"), 1u);
  // The next is 2.7 m from its door (seat 1, on the other side) and over 3.4 m from the car's centre.
  EntityId walker = g.add({105.6f, 204.1f, 30}, true);
  std::size_t from = g.host->totalCalls();
  g.act("follow", walker);
  ASSERT_TRUE(g.until([&] { return !g.callsFor(kWalkTo, walker, from).empty(); }));
  g.person(walker).stuck = false;
  auto walk = g.callsFor(kWalkTo, walker, from)[0];
  EXPECT_NEAR(wordFloat(walk.arguments[2], 0), 108.3f, 0.01f);
  EXPECT_NEAR(wordFloat(walk.arguments[2], 1), 204.1f, 0.01f);
  EXPECT_EQ(wordFloat(walk.arguments[4], 0), 1.4f);
  ASSERT_TRUE(g.until([&] { return g.person(walker).vehicle == car; })) << "seated once at the door";
  EXPECT_EQ(g.person(walker).seat, 1);
}

TEST(Companions, OnAFullBoatBelow25CompanionsRideOnDeckBesideAndBehindThePlayer) {
  for (float speed : {24.9f, 25.0f}) {
    SCOPED_TRACE(speed);
    Game g;
    ASSERT_TRUE(g.ready);
    simhost::World& w = g.world();
    EntityId boat = w.addVehicle({100, 230, 28});
    w.findVehicle(boat)->vehicleClass = 14;
    w.findVehicle(boat)->passengerSeats = 1;
    EntityId skipper = g.add({100, 230, 28});
    w.seat(skipper, boat, 0);
    std::vector<EntityId> riders = {g.add({103, 233, 28}), g.add({97, 233, 28}), g.add({103, 227, 28})};
    for (const EntityId& r : riders) g.act("follow", r);
    w.seat(w.player.id, boat, -1);
    w.findVehicle(boat)->speed = speed;
    g.runFor(4500);
    if (speed >= 25.0f) {
      for (const EntityId& r : riders) EXPECT_TRUE(g.person(r).attachedTo.isZero());
      continue;
    }
    const Position offsets[] = {{0.55f, 1.1f, 0}, {-0.55f, 1.1f, 0}, {0.55f, 1.8f, 0}};
    for (std::size_t i = 0; i < riders.size(); ++i) {
      SCOPED_TRACE("rider " + std::to_string(i));
      EXPECT_EQ(g.person(riders[i]).attachedTo, boat);
      EXPECT_NEAR(g.person(riders[i]).attachOffset.x, offsets[i].x, 0.001f);
      EXPECT_NEAR(g.person(riders[i]).attachOffset.y, offsets[i].y, 0.001f);
      EXPECT_NEAR(g.person(riders[i]).attachOffset.z, offsets[i].z, 0.001f);
    }
    EXPECT_EQ(g.host->logCount("Corvane: no seat left on your boat: a companion rides standing on deck"), 3u);
    // The ride ends: the riders are let go.
    w.seat(w.player.id, {}, -1);
    g.runFor(2100);
    for (const EntityId& r : riders) EXPECT_TRUE(g.person(r).attachedTo.isZero());
    EXPECT_EQ(g.host->logCount("Corvane: a companion who rode standing on your boat was let go"), 3u);
  }
}

TEST(Companions, AFightFarFromThePlayerIsBrokenOffFor12SecondsAndFromACarFor4) {
  const struct {
    const char* what;
    bool inCar;
    std::uint64_t window;
  } cases[] = {{"41 m off", false, 12000}, {"the player in a car", true, 4000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Game g;
    ASSERT_TRUE(g.ready);
    simhost::World& w = g.world();
    EntityId foe = g.add({141, 205, 30}, true);
    EntityId ana = g.add(c.inCar ? Position{130, 200, 30} : Position{141, 200, 30}, true);
    g.act("follow", ana);
    g.act("busy", ana, "600000,3000");
    EntityId car = w.addVehicle({98, 200, 30});
    if (c.inCar) w.seat(w.player.id, car, -1);
    g.person(ana).inCombat = true;
    g.person(ana).combatTarget = foe;
    ASSERT_TRUE(g.until([&] { return !g.person(ana).inCombat; }));
    std::uint64_t brokeOff = SimHost::now();
    EXPECT_TRUE(g.person(ana).blockEvents);
    if (c.inCar) w.seat(w.player.id, {}, -1);
    ASSERT_TRUE(g.until([&] { return !g.person(ana).blockEvents; }));
    EXPECT_GE(SimHost::now() - brokeOff, c.window - 32);
    EXPECT_LT(SimHost::now() - brokeOff, c.window + 32);
    EXPECT_EQ(g.host->logCount("Corvane: a companion broke off the fight to stay with you"), 1u);
    auto ends = readByPython(g.server.linesOfType("busy_end"));
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0], R"({"t": "busy_end", "id": ")" + idText(ana) + R"(", "far": true})");
  }
}

TEST(Companions, EveryReportIsALinePythonReads) {
  Game g;
  ASSERT_TRUE(g.ready);
  // Ana dies; Ben and Cara are on detours that never let them follow, so their follow tasks keep the
  // places the passes give them; Cara's detour ends in the pass that loses Ana.
  EntityId ana = g.add({104, 200, 30}, true), ben = g.add({96, 200, 30}, true), cara = g.add({100, 204, 30}, true);
  std::vector<Command> start;
  for (const EntityId& c : {ana, ben, cara}) {
    start.push_back(cmd::act(ActVerb::Follow, idText(c)));
    start.push_back(cmd::act(ActVerb::Detour, idText(c), "", "600000"));
  }
  g.send(start);  // in one frame: no pass finds them free to follow
  g.runFor(2100);
  g.person(ana).dead = true;
  std::size_t from = g.host->totalCalls();
  g.act("detour", cara, "end");
  ASSERT_TRUE(g.until([&] { return !g.server.linesOfType("detour_end").empty(); }));
  // The follow task the end of the detour gives: place 1 of two, the lost companion's gap closed.
  auto follows = g.callsFor(kFollowFormation, cara, from);
  ASSERT_FALSE(follows.empty());
  EXPECT_NEAR(wordFloat(follows[0].arguments[4], 0), -1.15f, 0.001f);
  EXPECT_NEAR(wordFloat(follows[0].arguments[4], 1), -0.6f, 0.001f);
  auto lost = readByPython(g.server.linesOfType("lost"));
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_EQ(lost[0], R"({"t": "lost", "id": ")" + idText(ana) + R"("})");
  EXPECT_EQ(readByPython(g.server.linesOfType("detour_end")),
            std::vector<std::string>{R"({"t": "detour_end", "id": ")" + idText(cara) + R"("})"});

  // A busy spell that runs out, one whose companion is beyond its radius, a step-out without a car.
  EntityId dee = g.add({100, 240, 30}, true);
  g.act("follow", dee);
  g.act("come_along", ben);  // ends Ben's detour: a busy spell is looked at once no detour runs
  g.act("busy", ben, "5000");
  g.act("busy", dee, "600000,30");
  g.act("step_out", cara, "60000");
  ASSERT_TRUE(g.until([&] { return g.server.linesOfType("busy_end").size() == 2; }));
  auto ends = readByPython(g.server.linesOfType("busy_end"));
  EXPECT_EQ(ends[0], R"({"t": "busy_end", "id": ")" + idText(dee) + R"(", "far": true})");
  EXPECT_EQ(ends[1], R"({"t": "busy_end", "id": ")" + idText(ben) + R"(", "far": false})");
  EXPECT_EQ(readByPython(g.server.linesOfType("step_out_end")),
            std::vector<std::string>{R"({"t": "step_out_end", "id": ")" + idText(cara) + R"("})"});

  // Two companions turn on the player and on each other in the same frame: both are stopped, one log
  // line and one report (the first slot's) are written.
  g.person(ben).inCombat = true;
  g.person(ben).combatTarget = {};
  g.person(cara).inCombat = true;
  g.person(cara).combatTarget = ben;
  ASSERT_TRUE(g.until([&] { return !g.server.linesOfType("infight_stopped").empty(); }));
  std::uint64_t firstReport = SimHost::now();
  ASSERT_TRUE(g.until([&] { return !g.person(ben).inCombat && !g.person(cara).inCombat; }));
  EXPECT_EQ(g.host->logCount("Corvane: a companion turned on you or another companion: stopped"), 1u);
  EXPECT_EQ(readByPython(g.server.linesOfType("infight_stopped")),
            std::vector<std::string>{R"({"t": "infight_stopped", "id": ")" + idText(ben) + R"("})"});
  // Within 3001 ms Cara turns again: stopped again, but no second report; after it, a report of her.
  g.person(cara).inCombat = true;
  g.runFor(1000);
  EXPECT_FALSE(g.person(cara).inCombat);
  EXPECT_EQ(g.server.linesOfType("infight_stopped").size(), 1u);
  g.until([&] { return SimHost::now() - firstReport >= 3001; });
  g.person(cara).inCombat = true;
  ASSERT_TRUE(g.until([&] { return g.server.linesOfType("infight_stopped").size() == 2; }));
  EXPECT_EQ(readByPython(g.server.linesOfType("infight_stopped"))[1],
            R"({"t": "infight_stopped", "id": ")" + idText(cara) + R"("})");
}

}  // namespace
}  // namespace corvane::test
