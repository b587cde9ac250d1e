/*
 * Checks what a person's surroundings and acquaintances do to their behaviour: posture, how chatty
 * their place and job make them, how well two people know each other, who can hear whom and which
 * car is near. The tests on PersonaTest put people into the NPC store first and then ask about a
 * Ped with the same entity id, so a role combines stored facts with the Ped's position. Roles are
 * cached by the test clock, which means that stored facts have to be in place before the first
 * question about a person. The earshot and car tests need no store and work on plain values.
 */
#include "program/persona/roles.h"

#include "program/base/port.h"
#include "program/config/config.h"
#include "program/memory/relations.h"
#include "program/persona/familiarity.h"
#include "program/persona/places.h"
#include "program/templates/persona_port.h"
#include "tests/program/persona/persona_fixture.h"

namespace corvane::persona {
namespace {

using test::PersonaTest;

TEST_F(PersonaTest, PostureFromTheScenario) {
  // An unknown scenario still yields a general phrase when Scen is set. A scenario with a known
  // name but no wording of its own, like the clipboard, falls back to that name in lower case.
  struct Case {
    std::int64_t scnt;
    bool scen;
    std::string want;
  } cases[] = {
      {0, false, ""},
      {test::kUnknownScenario, true, "busy with something on the spot (standing; not sitting)"},
      {test::kSmoking, false, "standing, smoking (the game's activity: WORLD HUMAN SMOKING)"},
      {test::kSleeping, false, "lying down (the game's activity: WORLD HUMAN BUM SLUMPED SLEEP)"},
      {test::kClipboard, false, "standing, world human clipboard (the game's activity: WORLD HUMAN CLIPBOARD)"}};
  for (const auto& c : cases) {
    Ped p = test::ped("x");
    p.Scnt = c.scnt;
    p.Scen = c.scen;
    EXPECT_EQ(postureOf(p), c.want);
    EXPECT_EQ(portOf<templates::PersonaPort>()->postureOf(p), c.want);  // the point is filled
  }
}

TEST_F(PersonaTest, ChattinessByPlaceRoleAndPosture) {
  // Seen before the places exist: no first-seen sociability in the factors below.
  for (int i = 1; i <= 3; ++i) see(test::facts(test::entity(i)));
  // The two places lie 5000 apart, so each Ped below stands at one of them, and the officer at
  // 9000, 9000 at neither.
  addPlaces({test::place("Neon Club", "Entertainment & Leisure", 0, 0),
             test::place("First Bank", "Business & Other", 5000, 0)});
  clearPlaceKinds();  // the sightings above cached the cells before the places were there
  npcs::withNPC(test::entity(1), [](npcs::NPC& n) {
    n.ModelName = "s_m_y_waiter_01";
    n.Occupation = "florist";
  });
  Ped waiter = test::ped(test::entity(1), 3, 3);
  // Only two factors, 6.6 in all; a person with a social job, like the bouncer below, gets a
  // third. The comparison allows a tiny error because the order of floating-point multiplications
  // can change the last digits.
  EXPECT_NEAR(roleOf(waiter).Chattiness, 3 * 2.2, 1e-9);
  EXPECT_TRUE(roleOf(waiter).Work);

  npcs::withNPC(test::entity(2), [](npcs::NPC& n) { n.Occupation = "bouncer"; });
  Ped bouncer = test::ped(test::entity(2), 5000, 3);
  Role role = roleOf(bouncer);
  EXPECT_TRUE(role.Guard);
  EXPECT_FALSE(role.Work);
  // 0.35 * 0.3 is 0.105, and the social job raises it by 30 percent to 0.1365.
  EXPECT_NEAR(role.Chattiness, 0.35 * 0.3 * (1 + 0.15 * 2), 1e-9);  // a bouncer's job is a social one
  EXPECT_TRUE(portOf<templates::PersonaPort>()->guardRole(bouncer));

  npcs::withNPC(test::entity(3), [](npcs::NPC& n) {
    n.Occupation = "officer";
    n.Police = true;
    n.ModelName = "s_m_y_cop_01";
  });
  Ped cop = test::ped(test::entity(3), 9000, 9000);
  cop.Follower = true;
  EXPECT_FALSE(roleOf(cop).Work);
  EXPECT_NEAR(roleOf(cop).Chattiness, 1.5 * 0.7, 1e-9);

  // Switching PlaceChatter off makes chattiness a flat 1, but placeMood still describes the place
  // and the job.
  updateConfig([](Config& c) { c.PlaceChatter = false; });
  EXPECT_EQ(chattiness(waiter), 1.0);
  EXPECT_EQ(portOf<templates::PersonaPort>()->chattiness(waiter), 1.0);
  EXPECT_NE(placeMood(waiter).find("A social place (Neon Club)"), std::string::npos);
  EXPECT_NE(placeMood(waiter).find("You're at work here"), std::string::npos);
}

TEST_F(PersonaTest, RolesAreCachedForThreeSeconds) {
  see(test::facts(test::entity(4)));
  npcs::withNPC(test::entity(4), [](npcs::NPC& n) { n.Occupation = "florist"; });
  Ped p = test::ped(test::entity(4), 9000, 9000);
  EXPECT_FALSE(roleOf(p).Guard);
  npcs::withNPC(test::entity(4), [](npcs::NPC& n) { n.Occupation = "security guard"; });
  // The clock has not moved since the first call, so the cached answer hides the new occupation.
  EXPECT_FALSE(roleOf(p).Guard);
  // Exactly three seconds is already enough for the role to be worked out again.
  test::testClock().advance(std::chrono::seconds(3));
  EXPECT_TRUE(roleOf(p).Guard);
}

TEST_F(PersonaTest, ChatterAroundThePlayerIsAveragedAndBounded) {
  addPlaces({test::place("First Bank", "Business & Other", 0, 0)});
  Snapshot empty;
  // With nobody around there is nothing to average, and the neutral factor is returned.
  EXPECT_EQ(placeChatterAround(empty), 1.0);
  Snapshot guards;
  for (int i = 10; i < 13; ++i) {
    see(test::facts(test::entity(i)));
    npcs::withNPC(test::entity(i), [](npcs::NPC& n) { n.Occupation = "guard"; });
    guards.Peds.push_back(test::ped(test::entity(i), 1, 1));
  }
  Ped far = test::ped("far", 100, 0);
  guards.Peds.push_back(far);  // outside 16 m: not counted
  // The guards' own average would be lower, as the bouncer's 0.1365 at the same kind of place
  // suggests; 0.4 is the lower bound.
  EXPECT_DOUBLE_EQ(placeChatterAround(guards), 0.4);
}

TEST_F(PersonaTest, FamiliarityFromCompanionsAndRelationLevels) {
  Ped companion = test::ped(test::entity(20));
  companion.Follower = true;
  test::publishWorld({companion, test::ped(test::entity(21))});
  // The relation store as a save left it: the level comes from the numbers, the dealings are counted as
  // stored (a friend the store never saw deal with A counts none).
  struct Stored {
    // C and D have the same numbers and so the same level, friend, but differ in interactions.
    // That separates the level from the count of dealings, which familiarityText adds for C and
    // leaves out for D.
    const char* other;
    double familiarity, affinity;
    std::int64_t interactions;
    const char* level;
  } stored[] = {
      {"B", 3, -40, 0, "enemy"}, {"C", 12, 20, 12, "friend"}, {"D", 12, 20, 0, "friend"}, {"E", 1, 0, 0, "met once"}};
  std::map<std::string, memory::Relation> relations;
  for (const auto& s : stored) {
    memory::Relation r;
    r.A = "A";
    r.B = s.other;
    r.Familiarity = s.familiarity;
    r.Affinity = s.affinity;
    r.Interactions = s.interactions;
    relations[memory::pairKey(r.A, r.B)] = r;
  }
  corvane::test::writeFile(memory::relFile(), memory::encodeRelations(relations));
  memory::loadRelations();
  // The expectations below build on these levels, so a wrong one stops the test here, with the
  // other person's name.
  for (const auto& s : stored) ASSERT_EQ(relationOf("A", s.other).Level, s.level) << s.other;
  // A follower in the published world is fully familiar to the player without any stored relation;
  // the person beside them who doesn't follow gets 0.
  EXPECT_EQ(familiarity("player", test::entity(20)), 1.0);
  EXPECT_EQ(familiarity(test::entity(21), "player"), 0.0);
  // Familiarity measures knowing, not liking: an enemy at 0.7 ranks just below a friend at 0.8.
  EXPECT_EQ(familiarity("A", "B"), 0.7);
  EXPECT_EQ(familiarity("A", "A"), 0.0);
  EXPECT_EQ(familiarity("A", "C"), 0.8);
  struct Case {
    const char* other;
    std::string want;
  } cases[] = {{"B", "Bad blood between you. Short, hostile, or nothing."},
               {"D", "A friend. You share most of what's on your mind. You like them"},
               {"E", "You've met once."},
               {"Z", "A stranger."}};
  for (const auto& c : cases) EXPECT_TRUE(familiarityText("A", c.other).starts_with(c.want)) << c.other;
  EXPECT_TRUE(familiarityText("A", "C").ends_with(" (12 times you've dealt with each other)"));
  EXPECT_EQ(familiarityText("A", "D").find("times you've dealt"), std::string::npos);
  EXPECT_EQ(familiarityText("A", "self"), "");
  // The first entry names std::pair so that the element type of the list can be deduced; the bare
  // braces after it take that type.
  for (auto [level, value] : {std::pair{"close friend", 1.0}, {"acquaintance", 0.5}, {"stranger", 0.0}})
    EXPECT_EQ(familiarityOfLevel(level), value);
}

TEST(Earshot, ClosedCarsAndOtherInteriors) {
  // The optional arguments tell unknown from known. An unset Open on someone in a vehicle counts
  // as closed, while an unset interior on the listener does not isolate.
  auto make = [](bool veh, std::optional<bool> open, bool inpv, std::optional<std::int64_t> in, double x) {
    Ped p;
    p.Veh = veh;
    p.Open = open;
    p.InPV = inpv;
    p.Int = in;
    p.X = x;
    return p;
  };
  // Two people in closed vehicles 1 apart hear each other as if they shared the car. An interior
  // isolates even at that distance, but 0 and negative numbers both mean outdoors.
  struct Case {
    Ped listener, source;
    bool isolated;
    const char* what;
  } cases[] = {
      {make(true, false, false, 0, 0), make(true, false, false, 0, 1), false, "driver and passenger"},
      {make(false, {}, false, 0, 0), make(true, false, false, 0, 10), true, "source in a closed car"},
      {make(false, {}, false, 0, 0), make(true, true, false, 0, 10), false, "windows open"},
      {make(false, {}, false, 0, 0), make(true, false, true, 0, 10), false, "in the player's car"},
      {make(true, {}, false, 0, 0), make(false, {}, false, 0, 10), true, "listener in a closed car"},
      {make(false, {}, false, 0, 0), make(false, {}, false, 5, 1), true, "other interior"},
      {make(false, {}, false, {}, 0), make(false, {}, false, 5, 1), false, "listener interior unknown"},
      {make(false, {}, false, 0, 0), make(false, {}, false, -3, 1), false, "negative counts as outdoors"},
  };
  for (const auto& c : cases) EXPECT_EQ(isolatedFromPed(c.listener, c.source), c.isolated) << c.what;
}

TEST(CarsNearby, ParkedOrSlowlyDrivenByOrdinaryPeople) {
  Snapshot world;
  auto car = [](std::string id, double x, std::string driver, std::int64_t pax, double speed, bool mine = false) {
    VehInfo v;
    v.ID = std::move(id);
    v.X = x;
    v.Drv = std::move(driver);
    v.Pax = pax;
    v.Sp = speed;
    v.Mine = mine;
    return v;
  };
  Ped story = test::ped("story");
  // This marks the taxi's driver as not ordinary. The drivers d1 and d2 have no Ped in the
  // snapshot and still count as ordinary.
  story.PC = 77;
  world.Peds = {story};
  // The nearer cars each fail one condition, so a dropped check would change the answer. Without a
  // driver, "mine" is the player's, "pax" has a passenger and "rolling" moves at 1.5 where 0.5
  // still counts as parked. With a driver, "taxi" has the story driver, "fast" does 7 where 6 is
  // still slow, and "own" is driven by the asker.
  world.Vehs = {car("mine", 1, "", 0, 0, true), car("pax", 2, "", 1, 0),       car("rolling", 3, "", 0, 1.5),
                car("parked", 8, "", 0, 0.5),   car("taxi", 1, "story", 0, 2), car("fast", 2, "d1", 0, 7),
                car("slow", 9, "d2", 0, 6),     car("own", 1, "me", 0, 0)};
  Ped me = test::ped("me");
  EXPECT_EQ(nearestCar(world, false, 20, me)->ID, "parked");
  EXPECT_EQ(nearestCar(world, true, 20, me)->ID, "slow");
  EXPECT_FALSE(nearestCar(world, true, 9, me));  // less than the distance, not equal
}

}  // namespace
}  // namespace corvane::persona
