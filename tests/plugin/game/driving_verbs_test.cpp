// The ACT verbs of vehicles, seats, weapons and the wanted level, sent over the real pipe to the real
// plug-in in the simulated game: the natives each gives with their words, and what the game then holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "tests/plugin/support/linked_game.h"
#include "tests/plugin/support/python_json.h"

namespace corvane::test {
namespace {

using link::EntityId;
using simhost::SimHost;
using Words = std::vector<std::uint64_t>;

// The float's bits in the low half of a native's 64-bit argument word, with the upper half zero:
// 1.0f becomes 0x3f800000.
std::uint64_t f(float x) { return std::bit_cast<std::uint32_t>(x); }
Words w(const EntityId& id) { return {id.first, id.second}; }
// A position takes two words, not three: x in the low half of the first, y in its high half, and z
// alone in the second. The shift is done on 64 bits because f already returns that width.
Words v(float x, float y, float z) { return {f(x) | f(y) << 32, f(z)}; }
// Joins the parts in order, so an expected argument list reads like the call: person, vehicle,
// position, then single words.
Words cat(std::initializer_list<Words> parts) {
  Words all;
  for (const Words& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
// Goes through 32 bits so that a negative number is not sign-extended: u(-1) is 0xffffffff with
// the upper half of the word zero.
std::uint64_t u(std::int32_t i) { return static_cast<std::uint32_t>(i); }

namespace hash {
constexpr std::uint64_t anyMeans = 0x8705C177A43BB734ull, keep = 0xF043FD1068E2C789ull, driveTo = 0x9A6288581D5D55D0ull,
                        ability = 0xFBD03A3C4E6A0057ull, action = 0x4CC61ED63BD62311ull, tint = 0xF572D40E6E37C972ull,
                        slide = 0x4259BC148557FDF6ull, intoSeat = 0x61E3F9C208A4F29Dull, enter = 0xB92F63573DF1AF55ull,
                        stop = 0xE9500D321E10C3EDull, weaponStep = 0x1ACCEB7BC3D619F5ull,
                        takeWeapon = 0xFF803F19DF75E777ull, inHand = 0xAB6883F352096D4Dull;
}  // namespace hash
constexpr std::uint32_t kPistol = 0x1b06d571u, kUnarmed = 0xa2719263u;

// The accessors look people and cars up in the world on each use, so they stay right when a test
// adds people. Orders go out through between, which also limits the calls a test sees to those its
// own lines caused.
class DrivingVerbs : public ::testing::Test {
 protected:
  simhost::World& world() { return game.host->world(); }
  simhost::Person& ana() { return world().people[0]; }
  simhost::Vehicle& car() { return world().vehicles[0]; }
  std::string ana_() { return idText(ana().id); }

  // Sends the lines between two marks and answers the calls of the natives asked for, in order.
  std::vector<std::pair<std::uint64_t, Words>> between(const std::vector<std::string>& lines,
                                                       std::initializer_list<std::uint64_t> hashes) {
    // The number makes the two log texts unique within a test, so that a second call of between
    // cannot find the marks of the first. The increment is finished before last is built, so both
    // carry the same number.
    const std::string first = "verbs from " + std::to_string(++marks), last = "verbs to " + std::to_string(marks);
    std::vector<std::string> all{"LOG\t" + first};
    all.insert(all.end(), lines.begin(), lines.end());
    all.push_back("LOG\t" + last);
    game.send(all);
    std::vector<std::pair<std::uint64_t, Words>> out;
    // Only calls recorded between the two log lines count. What a verb leaves for later frames
    // falls after the second mark and has to be checked through the world's state instead.
    for (const auto& r : game.host->calls(game.host->callsAtLog(first), game.host->callsAtLog(last)))
      if (std::find(hashes.begin(), hashes.end(), r.hash) != hashes.end()) out.emplace_back(r.hash, r.arguments);
    return out;
  }
  std::string act(const std::string& verb, const std::string& person, const std::string& target = "",
                  const std::string& argument = "") {
    // An empty target or argument still keeps its tab, so the fields after it do not move.
    return "ACT\t" + verb + "\t" + person + "\t" + target + "\t" + argument;
  }
  // The lines of the type once count of them arrived.
  std::vector<std::string> lines(const std::string& type, std::size_t count) {
    // The count is the total since the test began, not the number of new lines, which is why
    // callers ask for 1, then 2, then 3.
    EXPECT_TRUE(runFramesUntil(*game.host, [&] { return game.server.linesOfType(type).size() >= count; })) << type;
    return game.server.linesOfType(type);
  }
  // Seats people: Ana at the wheel of the first car unless told otherwise.
  void seat(simhost::Person& p, int seatIndex, const EntityId& vehicle) { world().seat(p.id, vehicle, seatIndex); }

  LinkedGame game;
  int marks = 0;
};

TEST_F(DrivingVerbs, DrivingOrdersCarryTheirSpeedStopRangeAndVehicle) {
  seat(ana(), -1, car().id);
  const Words a = w(ana().id), c = w(car().id);
  struct Case {
    std::string verb, argument;
    std::vector<std::pair<std::uint64_t, Words>> calls;
  };
  // The three calls that a drive_car order gives, in their order. Only speed and stop range differ
  // between the cases.
  auto drive = [&](float speed, float stop) {
    return std::vector<std::pair<std::uint64_t, Words>>{
        {hash::ability, cat({a, {f(1.0f)}})},
        {hash::driveTo, cat({a, c, v(10, 20, 30), {f(speed), 1, 0, 786603, f(stop), f(-1.0f)}})},
        {hash::keep, cat({a, {1}})}};
  };
  // The fourth number of drive_car is the stop range: 8 when left out, 12 as given, while 1 comes
  // out as 2. The word fast lifts the speed from 15 to 18. For unstick, 3000 is used as it stands,
  // but 100, 9000 and an empty argument all give 1800, so a time out of range is replaced by the
  // default and not cut to the nearer limit.
  const Case cases[] = {
      {"drive_car", "10,20,30", drive(15.0f, 8.0f)},
      {"drive_car", "10,20,30,1", drive(15.0f, 2.0f)},
      {"drive_car", "10,20,30,12 fast", drive(18.0f, 12.0f)},
      {"unstick", "100", {{hash::action, cat({a, c, {3, 1800}})}}},
      {"unstick", "3000", {{hash::action, cat({a, c, {3, 3000}})}}},
      {"unstick", "9000", {{hash::action, cat({a, c, {3, 1800}})}}},
      {"unstick", "", {{hash::action, cat({a, c, {3, 1800}})}}},
      {"park", "", {{hash::action, cat({a, c, {6, 6000}})}, {hash::keep, cat({a, {1}})}}},
      {"drive_to",
       "50,60,30",
       {{hash::anyMeans, cat({a, v(50, 60, 30), {f(15.0f)}, c, {1, 786603, f(-1.0f)}})}, {hash::keep, cat({a, {1}})}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.verb + " " + k.argument);
    // Every case listens for all five natives, so a verb that also gave an order belonging to
    // another verb would fail here.
    EXPECT_EQ(between({act(k.verb, ana_(), "", k.argument)},
                      {hash::ability, hash::driveTo, hash::keep, hash::action, hash::anyMeans}),
              k.calls);
  }
  // The order moves the car with its driver on the game's clock.
  between({act("drive_car", ana_(), "", "110,260,30")}, {});
  game.runFor(3000);
  // The target lies at y 260, so this asks for progress along the way and not for arrival.
  EXPECT_GT(car().position.y, 230.0f);
  EXPECT_FLOAT_EQ(car().position.y, ana().position.y);
}

TEST_F(DrivingVerbs, DriveToOnFootTakesOnlyAFreeCarThatIsNotThePlayers) {
  const Words a = w(ana().id);
  // Answers an empty list both when no order was given and when there were several, so either one
  // fails the comparison with the expected words.
  auto order = [&] {
    auto calls = between({act("drive_to", ana_(), "", "50,60,30")}, {hash::anyMeans});
    return calls.size() == 1 ? calls[0].second : Words{};
  };
  // The parked car 6 m away.
  EXPECT_EQ(order(), cat({a, v(50, 60, 30), {f(15.0f)}, w(car().id), {1, 786603, f(-1.0f)}}));
  // The same native as with a car, but at speed 1.2, with a zero vehicle id in two words and 0 in
  // place of the 1 that follows the id.
  const Words walk = cat({a, v(50, 60, 30), {f(1.2f), 0, 0, 0, 786603, f(-1.0f)}});
  seat(world().people[2], -1, car().id);  // somebody at the wheel
  EXPECT_EQ(order(), walk);
  // An empty vehicle id takes the person out. Each obstacle is removed before the next is set up,
  // so every refusal of the car has a single cause.
  seat(world().people[2], -1, EntityId{});
  world().seat(world().player.id, car().id, 0);  // the player's own car
  world().player.position = {200, 200, 30};
  EXPECT_EQ(order(), walk);
  world().seat(world().player.id, EntityId{}, 0);
  world().missionVehicle = car().id;  // the car the game names
  EXPECT_EQ(order(), walk);
}

TEST_F(DrivingVerbs, SwitchSeatWrapsAndTakesOnlyFreeSeats) {
  car().passengerSeats = 4;
  // Refers to the list and not to one person, so indexing it stays right after the two additions
  // below.
  auto& people = world().people;
  const EntityId cara = world().addPerson({0, 0, 0}), dan = world().addPerson({0, 0, 0});
  struct Case {
    int from;
    std::string argument;
    std::vector<int> others;  // seats of Cara and Dan (-3: outside)
    int seats;
    int to;
  };
  // Seat -1 is the wheel and passenger seats count from 0. The search goes upward from the seat
  // after the present one and wraps to 0: from -1 with 0 and 1 taken it ends at 2. From 0 with 1
  // and 2 taken she stays where she is, although the wheel is free, so the wheel is not offered as
  // a next seat.
  const Case cases[] = {
      {-1, "", {-3, -3}, 4, 0},                          // from the wheel: the front seat
      {-1, "", {0, -3}, 4, 1},                           // that one taken: the next rear seat
      {3, "", {-3, -3}, 4, 0},                           // the last rear seat wraps to the front
      {-1, "", {0, 1}, 3, 2},    {0, "", {1, 2}, 3, 0},  // every other seat taken: nothing
      {-1, "7", {-3, -3}, 3, 0},                         // out of range: the next free seat
      {-1, "2", {-3, -3}, 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " " + c.argument);
    car().passengerSeats = c.seats;
    // Both are put outside first, since a case with -3 does not touch them and they would
    // otherwise keep their seats from the case before.
    for (const EntityId& id : {cara, dan}) world().seat(id, EntityId{}, 0);
    seat(people[0], c.from, car().id);
    if (c.others[0] != -3) world().seat(cara, car().id, c.others[0]);
    if (c.others[1] != -3) world().seat(dan, car().id, c.others[1]);
    between({act("switch_seat", ana_(), "", c.argument)}, {});
    EXPECT_EQ(world().people[0].seat, c.to);
    EXPECT_EQ(world().people[0].vehicle, car().id);
  }
}

TEST_F(DrivingVerbs, ToDriverSlidesFromTheFrontSeatAndWarpsOtherwise) {
  const Words a = w(ana().id), c = w(car().id);
  seat(ana(), 0, car().id);
  // Listening for both natives shows that the slide is not followed by a warp as well.
  EXPECT_EQ(between({act("to_driver", ana_())}, {hash::slide, hash::intoSeat}),
            (std::vector<std::pair<std::uint64_t, Words>>{{hash::slide, cat({a, c, {0}})}}));
  EXPECT_EQ(ana().seat, -1);
  EXPECT_EQ(car().driver, ana().id);
  seat(ana(), 2, car().id);
  EXPECT_EQ(between({act("to_driver", ana_())}, {hash::slide, hash::intoSeat}),
            (std::vector<std::pair<std::uint64_t, Words>>{{hash::intoSeat, cat({a, c, {u(-1)}})}}));
  seat(ana(), 0, car().id);
  // Switches off the slide native, whose hash this is. From the same front seat the verb then
  // falls back to the warp, and the native stays off for the rest of the test.
  game.send({"NATOFF\t0x4259bc148557fdf6"});
  EXPECT_EQ(between({act("to_driver", ana_())}, {hash::slide, hash::intoSeat}),
            (std::vector<std::pair<std::uint64_t, Words>>{{hash::intoSeat, cat({a, c, {u(-1)}})}}));
  // Somebody at the wheel: nothing.
  seat(ana(), 0, car().id);
  // Ana took the wheel in the step before, so she is moved back to the front seat before somebody
  // else gets it.
  seat(world().people[2], -1, car().id);
  EXPECT_TRUE(between({act("to_driver", ana_())}, {hash::slide, hash::intoSeat}).empty());
}

TEST_F(DrivingVerbs, TintCutsTowardZeroAndNeedsNoPerson) {
  // The all-zero person id does not stop the verb. Cutting toward zero turns 255.9 into 255 and
  // -3.7 into -3, where rounding down would give -4.
  EXPECT_EQ(between({act("tint", std::string(32, '0'), idText(car().id), "255.9,0,-3.7")}, {hash::tint}),
            (std::vector<std::pair<std::uint64_t, Words>>{{hash::tint, cat({w(car().id), {255, 0, u(-3)}})}}));
  EXPECT_EQ(car().tint[2], -3);
  EXPECT_TRUE(between({act("tint", ana_(), std::string(32, 'c'), "1,2,3")}, {hash::tint}).empty());
}

TEST_F(DrivingVerbs, TheWantedLevelRisesAndNeverFalls) {
  struct Case {
    std::string verb, argument;
    int from, to;
  };
  // raise_wanted goes at least one level up, or to the argument if that is higher, and stops at 5:
  // 1 asked at level 2 gives 3, and 9 asked at level 0 gives 5. Text that is no number counts like
  // an empty argument, and hexadecimal is read. call_police only makes sure of level 1.
  // clear_wanted is the one verb here that brings the level down.
  const Case cases[] = {
      {"raise_wanted", "3", 1, 3}, {"raise_wanted", "1", 2, 3}, {"raise_wanted", "9", 0, 5},
      {"raise_wanted", "", 0, 1},  {"raise_wanted", "x", 2, 3}, {"raise_wanted", "0x4", 1, 4},
      {"raise_wanted", "", 5, 5},  {"call_police", "", 0, 1},   {"call_police", "", 1, 1},
      {"call_police", "", 3, 3},   {"clear_wanted", "", 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verb + " " + c.argument + " at " + std::to_string(c.from));
    world().player.wanted = c.from;
    // The police call needs a person who makes it; the other two need none.
    between({act(c.verb, c.verb == "call_police" ? ana_() : std::string(32, '0'), "", c.argument)}, {});
    EXPECT_EQ(world().player.wanted, c.to);
  }
}

TEST_F(DrivingVerbs, DropWeaponDrawsAndDropsLaterAndTellsWhoGaveWhat) {
  // She carries the pistol but does not hold it, so the verb has to draw it before it can be
  // dropped.
  ana().weapons = {kPistol};
  between({act("drop_weapon", ana_())}, {});
  auto replies = lines("weapon", 1);
  ASSERT_EQ(replies.size(), 1u);
  // The reply writes the hash as a signed 32-bit number. This one stays positive, 453432689, while
  // a hash with its top bit set, such as kUnarmed, would come out negative.
  const std::string pistol = std::to_string(static_cast<std::int32_t>(kPistol));
  EXPECT_EQ(replies[0],
            R"({"t":"weapon","from":")" + ana_() + R"(","to":")" + ana_() + R"(","hash":)" + pistol + R"(,"ok":true})");
  EXPECT_EQ(ana().weapon, kPistol) << "drawn first";
  game.runFor(800);
  EXPECT_EQ(ana().weapon, 0u);
  EXPECT_TRUE(ana().weapons.empty()) << "dropped 700 ms later";
  // Nothing to give.
  between({act("drop_weapon", ana_())}, {});
  // With nothing to drop there is still an answer, with hash 0, so whoever sent the order is not
  // left waiting.
  EXPECT_NE(lines("weapon", 2).back().find(R"("hash":0,"ok":false})"), std::string::npos);
  // The player gives the weapon in hand: put away at once, taken 800 ms later.
  world().player.weapon = kPistol;
  world().player.weapons = {kPistol};
  between({act("drop_weapon", ana_(), "", "player")}, {});
  EXPECT_EQ(lines("weapon", 3).back(),
            R"({"t":"weapon","from":"player","to":")" + ana_() + R"(","hash":)" + pistol + R"(,"ok":true})");
  EXPECT_EQ(world().player.weapon, 0u);
  game.runFor(900);
  // The later step shows in the world as the player's weapon setting, which now holds the pistol's
  // hash.
  EXPECT_EQ(static_cast<std::uint32_t>(world().player.weaponSetting), kPistol);
  between({act("drop_weapon", ana_(), "", "player")}, {});
  EXPECT_NE(lines("weapon", 4).back().find(R"("ok":false})"), std::string::npos);
  // Searching backward from position 0 can only match at the start, so this looks for lines that
  // Python's reader reports as errors and not for the word inside a reply.
  for (const std::string& read : readByPython(game.server.linesOfType("weapon")))
    EXPECT_EQ(read.rfind("error", 0), std::string::npos) << read;
}

TEST_F(DrivingVerbs, ShowWeaponHolstersForEightSecondsAndTheFifthTakesTheFirstEntry) {
  std::vector<EntityId> five;
  for (int i = 0; i < 5; ++i) {
    // Ids are kept instead of pointers, because each further addPerson may move the people already
    // in the list.
    five.push_back(world().addPerson({110.0f + i, 200, 30}));
    world().findPerson(five.back())->weapons = {kPistol};
  }
  // Holster entries exist for four people, so the fifth order has to displace one that is still
  // waiting.
  for (const EntityId& id : five) between({act("show_weapon", idText(id))}, {});
  for (const EntityId& id : five) EXPECT_EQ(world().findPerson(id)->weapon, kPistol);
  // The wait begins after the last order, so the eight seconds are over for all five, and a weapon
  // still out means that its entry was lost.
  game.runFor(8100);
  // The fourth's entry was taken by the fifth: its weapon stays out.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(world().findPerson(five[i])->weapon, i == 3 ? kPistol : 0u) << i;
}

TEST_F(DrivingVerbs, GiveGunAnswersAndAmmunitionGoesOnlyToAWeaponThePersonHas) {
  between({act("give_gun", ana_())}, {});
  EXPECT_EQ(lines("gave_gun", 1).back(), R"({"t":"gave_gun","id":")" + ana_() + R"(","ok":true,"armed":true})");
  EXPECT_TRUE(ana().armed);
  world().people[1].dead = true;
  between({act("give_gun", idText(world().people[1].id))}, {});
  EXPECT_EQ(lines("gave_gun", 2).back(),
            R"({"t":"gave_gun","id":")" + idText(world().people[1].id) + R"(","ok":false,"armed":false})");
  EXPECT_FALSE(world().people[1].armed);
  // Read after the gun was given, so any ammunition that came with it is already in the starting
  // count.
  const int before = ana().ammo[0xADBC0C67u];
  between({act("wpnammo", ana_(), "", "0xADBC0C67")}, {});
  EXPECT_EQ(ana().ammo[0xADBC0C67u], before + 120);
  // The same weapon in decimal instead of hexadecimal. Both forms are understood, and each order
  // adds 120.
  between({act("wpnammo", ana_(), "", std::to_string(0xADBC0C67u))}, {});
  EXPECT_EQ(ana().ammo[0xADBC0C67u], before + 240);
  between({act("wpnammo", ana_(), "", std::to_string(kPistol))}, {});
  // Uses count because the index operator would itself create the entry whose absence is being
  // checked.
  EXPECT_EQ(ana().ammo.count(kPistol), 0u);
}

TEST_F(DrivingVerbs, ShootAirAimsFourMetresAheadAndTwentyFiveUp) {
  ana().weapons = {kPistol};
  ana().weapon = kPistol;
  ana().armed = true;
  ana().heading = 0.0f;  // radians: facing +y
  between({act("shoot_air", ana_())}, {});
  EXPECT_EQ(ana().shots, 1);
  // At heading 0 the lead ahead falls wholly on y, so x stays at her own position.
  EXPECT_NEAR(ana().shotAt.x, 105.0f, 0.05f);
  EXPECT_NEAR(ana().shotAt.y, 206.0f, 0.05f);
  EXPECT_NEAR(ana().shotAt.z, 55.0f, 0.05f);
  // Only the armed flag changes. The pistol is still in her hand and in her list, so it is the
  // flag that decides whether she shoots.
  ana().armed = false;
  between({act("shoot_air", ana_())}, {});
  EXPECT_EQ(ana().shots, 1);
}

}  // namespace
}  // namespace corvane::test
