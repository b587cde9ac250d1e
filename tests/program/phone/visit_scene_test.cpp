// Visits in the simulated game with the real plug-in, the phone installed (texts and meetings): a friend
// coming over by car from a road far out, a hostile visitor and a friend after the player's car, a game
// that quits in the middle of a visit and a start while it is away, a meeting the visit replaces, and the
// four map icons of visitors on the way.
#include "program/vehicles/visit.h"

#include "program/gamedata/data.h"
#include "program/memory/relations.h"
#include "program/phone/install.h"
#include "program/phone/meetings.h"
#include "program/vehicles/cars.h"
#include "tests/program/vehicles/scenes/scene_fixture.h"

namespace corvane::phone {
namespace {

using namespace std::chrono_literals;
using corvane::test::waitUntil;
using vehicles::visitOf;

class VisitScene : public vehicles::scenes::SceneTest {
 protected:
  void installAreas() override { phone::install(program); }
  // Roads 300 and 360 m behind the player (the camera looks south at the player from the north): where
  // visitors by car are brought in. A fresh game needs them again.
  static constexpr const char* kFarRoads = "camera 100 205 32\nroad 100 500 30 90\nroad 100 560 30 90\n";
  void farRoads() { scenario(kFarRoads); }
  // A persistent person the game has dropped: on record, not in the game.
  std::string awayPerson(const std::string& name) {
    const std::string key = persistentPerson(106, 200 + 2 * static_cast<int>(name.size()), name);
    const std::string id = npcs::npcSnapshot(key).ID;
    settle();
    scenario(fmt::format("drop {}\n", personIndex(id)));
    EXPECT_TRUE(playUntil([&] { return currentWorld()->ped(id) == nullptr; }));
    return key;
  }
  Result<std::string> visit(const std::string& key, bool hostile) {
    auto started = whilePlaying([&] {
      return hostile ? vehicles::startHostileVisit("", "", npcs::npcSnapshot(key))
                     : vehicles::startVisitFull("player", false, "texted", "", "", npcs::npcSnapshot(key), false);
    });
    if (!started) return fail("no answer");
    return *started;
  }
  std::string state(const std::string& key) {
    auto v = visitOf(key);
    return v ? v->State : "";
  }
  std::string entityOf(const std::string& key) {
    auto v = visitOf(key);
    return v ? v->Ent : "";
  }
  // The texts the person sent the player.
  std::vector<std::string> textsFrom(const std::string& key) {
    std::vector<std::string> out;
    for (const auto& e : eventsOf("phone_message"))
      if (e->Originator == key) out.push_back((*e->Data)["text"]);
    return out;
  }
  // The person of the game when on foot (at the wheel); nullptr otherwise.
  simhost::Person* onFoot(const std::string& id) {
    simhost::Person* p = gamePerson(id);
    return p && p->vehicle.isZero() ? p : nullptr;
  }
  simhost::Person* atTheWheel(const std::string& id) {
    simhost::Person* p = gamePerson(id);
    return p && !p->vehicle.isZero() && p->seat == -1 ? p : nullptr;
  }
  // The person spawned for the visit: on foot by a road, from to to metres from the player.
  void expectFarOnFootByARoad(const std::string& id, double from, double to) {
    simhost::Person* p = onFoot(id);
    ASSERT_NE(p, nullptr) << "not brought in on foot";
    EXPECT_GE(fromPlayer(p->position), from);
    EXPECT_LE(fromPlayer(p->position), to);
    EXPECT_LE(nearestRoadPoint(p->position), 4) << "brought in away from the road";
  }
};

TEST_F(VisitScene, AFriendByCarDrivesParksWalksAndIsACompanionWithinAHundredMetres) {
  farRoads();
  const std::string key = awayPerson("Tamika");
  memory::setContact(key);
  auto started = visit(key, false);
  ASSERT_TRUE(started) << started.error().message;
  EXPECT_EQ(*started, "Tamika is on the way");
  const std::string id = entityOf(key);
  ASSERT_FALSE(id.empty());
  expectFarOnFootByARoad(id, 260, 420);
  // To their own car and at the wheel.
  simhost::Person* at = nullptr;
  ASSERT_TRUE(playUntil([&] { return (at = atTheWheel(id)) != nullptr; }, 120s)) << "never took the car";
  const link::EntityId car = at->vehicle;
  EXPECT_EQ(fmt::format("{:016X}", world().findVehicle(car)->model),
            vehicles::carMK(vehicles::carOf(npcs::npcSnapshot(key))))
      << "not their own car";
  ASSERT_TRUE(playUntil([&] { return state(key) == "driving"; })) << state(key);
  // Parked by the road nearest the player, then on foot.
  ASSERT_TRUE(playUntil([&] { return onFoot(id) != nullptr; }, 120s)) << "never left the car";
  const simhost::Position parked = world().findVehicle(car)->position;
  EXPECT_LE(std::hypot(parked.x - 133, parked.y - 200), 7) << "not parked by the road point next to the player";
  // A companion within 100 m, and the visit done on the pass after.
  ASSERT_TRUE(playUntil([] { return fed("Tamika is with you now (companion)"); }, 60s));
  EXPECT_LE(fromPlayer(gamePerson(id)->position), 100);
  ASSERT_TRUE(playUntil([&] { return state(key) == "arrived"; }));
  // The visit is marked done before its line is logged.
  EXPECT_TRUE(playUntil([&] { return sessionLogged("Tamika: with you now as your companion; the visit is done"); }));
  EXPECT_TRUE(npcs::npcSnapshot(key).Following);
  EXPECT_TRUE(eventsOf("npc_visit_arrived").empty()) << "a companion on the way: no arrival event";
  // One text on the way, sent while far off.
  const std::vector<std::string> texts = textsFrom(key);
  ASSERT_EQ(texts.size(), 1u);
  const std::vector<std::string> onTheWay = {"I'm close, be there in a minute",
                                             "almost there",
                                             "pulling up in a sec",
                                             "on my way, nearly there",
                                             "around the corner, don't go anywhere",
                                             "almost there, walking over",
                                             "nearly there",
                                             "round the corner, don't go anywhere"};
  EXPECT_NE(std::ranges::find(onTheWay, texts[0]), onTheWay.end()) << texts[0];
  EXPECT_EQ(sessionCount("Tamika visits Jason"), 1);
}

TEST_F(VisitScene, AHostileVisitorChasesTheCarShoutsGetsOutWithinThirtyMetresAndAttacks) {
  farRoads();
  const std::string key = awayPerson("Rico");
  memory::setContact(key);  // a contact, and still no text
  memory::bumpRelation(key, "player", "test", 0, -40);
  ASSERT_TRUE(vehicles::hostileToPlayer(npcs::npcSnapshot(key)));
  // Lines are made only within the nearby radius (plus 3 m): wide enough for a shout from the car behind.
  updateConfig([](Config& c) { c.NearbyRadius = 45; });
  // The player drives.
  scenario("vehicle 100 200 30\nenter 1\nspeed 1 10\n");
  ASSERT_TRUE(playUntil([] { return currentWorld()->PlayerState.Veh && currentWorld()->PlayerState.Speed > 4.47; }));
  auto started = visit(key, true);
  ASSERT_TRUE(started) << started.error().message;
  EXPECT_EQ(*started, "Rico is on the way");
  const std::string id = entityOf(key);
  ASSERT_FALSE(id.empty());
  expectFarOnFootByARoad(id, 320, 420);
  // At the wheel of their car, after the player's: held up in traffic 30-45 m behind, they shout.
  ASSERT_TRUE(playUntil([&] { return atTheWheel(id) != nullptr; }, 120s)) << "never took the car";
  ASSERT_TRUE(playUntil(
      [&] {
        simhost::Person* p = atTheWheel(id);
        if (p && fromPlayer(p->position) < 44) p->stuck = true;
        return p && p->stuck;
      },
      120s))
      << "never came up behind the player";
  EXPECT_GE(fromPlayer(gamePerson(id)->position), 30);
  ASSERT_TRUE(playUntil([&] {
    return !asked("(You're right behind Jason's car, coming for them. SHOUT a threat").empty();
  })) << "no shout";
  EXPECT_EQ(state(key), "chasing");
  // Free again: out of the car within 30 m, and at the player.
  gamePerson(id)->stuck = false;
  double outAt = -1;
  ASSERT_TRUE(playUntil(
      [&] {
        if (simhost::Person* p = onFoot(id); p && outAt < 0) outAt = fromPlayer(p->position);
        return outAt >= 0;
      },
      120s))
      << "never left the car";
  EXPECT_LE(outAt, 30);
  ASSERT_TRUE(playUntil([&] { return !eventsOf("npc_visit_arrived").empty(); }, 60s));
  const auto arrived = eventsOf("npc_visit_arrived");
  ASSERT_EQ(arrived.size(), 1u);
  EXPECT_EQ(arrived[0]->Importance, 4);
  EXPECT_EQ((*arrived[0]->Data)["hostile"], true);
  EXPECT_EQ(arrived[0]->Text, "Rico came after Jason to hurt them");
  EXPECT_EQ(state(key), "arrived");
  ASSERT_TRUE(playUntil([&] {
    simhost::Person* p = gamePerson(id);
    return p && p->task == simhost::Person::Task::Fight;
  })) << "no attack";
  ASSERT_TRUE(playUntil([&] { return !asked("One short, menacing line as you go for them").empty(); }))
      << (sessionLogged("Rico is in a fight: no dialogue line") ? "the fight silenced the line" : "");
  EXPECT_TRUE(asked("Call out to get their attention").empty()) << "a hostile visitor called out";
  EXPECT_TRUE(textsFrom(key).empty()) << "a hostile visitor texted";
  EXPECT_FALSE(npcs::npcSnapshot(key).Following);
}

TEST_F(VisitScene, AFriendFollowsThePlayersCarShoutsAndGetsOutOnceThePlayerHasPulledOver) {
  farRoads();
  const std::string key = awayPerson("Tamika");
  updateConfig([](Config& c) { c.NearbyRadius = 45; });  // a shout from the car behind is made
  scenario("vehicle 100 200 30\nenter 1\nspeed 1 10\n");
  ASSERT_TRUE(playUntil([] { return currentWorld()->PlayerState.Veh && currentWorld()->PlayerState.Speed > 4.47; }));
  auto started = visit(key, false);
  ASSERT_TRUE(started) << started.error().message;
  const std::string id = entityOf(key);
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(playUntil(
      [&] {
        simhost::Person* p = atTheWheel(id);
        if (p && fromPlayer(p->position) < 44) p->stuck = true;  // held up in traffic behind the player
        return p && p->stuck;
      },
      120s))
      << "never came up behind the player";
  ASSERT_TRUE(playUntil([&] {
    return !asked("(You're driving right behind Jason, who's driving and hasn't noticed you").empty();
  })) << "no shout";
  EXPECT_NE(asked("(You're driving right behind Jason")[0].find("SHOUT out of your window to get their attention"),
            std::string::npos);
  EXPECT_EQ(state(key), "chasing");
  // The player pulls over: the friend drives up, gets out within 12 m and joins.
  gamePerson(id)->stuck = false;
  scenario("speed 1 0\n");
  double outAt = -1;
  ASSERT_TRUE(playUntil(
      [&] {
        if (simhost::Person* p = onFoot(id); p && outAt < 0) outAt = fromPlayer(p->position);
        return outAt >= 0;
      },
      120s))
      << "never left the car";
  EXPECT_LE(outAt, 12 + 2.5) << "got out too far off (the door is a step from the seat)";
  ASSERT_TRUE(playUntil([&] { return state(key) == "arrived"; }, 60s)) << state(key);
  EXPECT_TRUE(fed("Tamika is with you now (companion)"));
  EXPECT_TRUE(playUntil([&] { return sessionLogged("Tamika: with you now as your companion; the visit is done"); }));
}

TEST_F(VisitScene, AVisitGoesOnInAGameThatQuitAndAStartWhileItIsAwayStartsOnceItIsBack) {
  farRoads();
  const std::string tamika = awayPerson("Tamika");
  const std::string dee = awayPerson("Dee");
  auto started = visit(tamika, false);
  ASSERT_TRUE(started) << started.error().message;
  const std::string first = entityOf(tamika);
  ASSERT_TRUE(playUntil([&] { return atTheWheel(first) != nullptr && state(tamika) == "driving"; }, 120s))
      << "never drove: " << state(tamika);
  // The game quits on the way; the program waits for it.
  host.reset();
  ASSERT_TRUE(waitUntil([] {
    vehicles::scenes::testClock().advance(250ms);  // the program's time goes on without the game
    return !isConnected();
  }));
  for (int i = 0; i < 2; ++i) {
    auto away = vehicles::startVisitFull("player", false, "texted", "", "", npcs::npcSnapshot(dee), false);
    ASSERT_TRUE(away) << away.error().message;
    EXPECT_EQ(*away, "Dee is on the way (once the game is back)");
  }
  for (int i = 0; i < 240; ++i) vehicles::scenes::testClock().advance(250ms);
  EXPECT_EQ(state(tamika), "driving") << "the visit moved on while the game was away";
  EXPECT_FALSE(visitOf(dee)) << "started while the game was away";
  // Back: a fresh game without them; both are brought in and come over.
  start("Corvane2.so", kFarRoads);
  ASSERT_TRUE(playUntil([&] { return visitOf(dee).has_value(); }, 60s)) << "the waiting start never ran";
  ASSERT_TRUE(playUntil([&] { return state(tamika) == "arrived" && state(dee) == "arrived"; }, 240s))
      << state(tamika) << " / " << state(dee);
  EXPECT_NE(entityOf(tamika), first);
  EXPECT_TRUE(sessionLogged("Tamika: not in the game near you; brought in again"));
  EXPECT_EQ(sessionCount("Tamika visits Jason"), 1);
  EXPECT_EQ(sessionCount("Dee visits Jason"), 1);
  // Each joins on arriving, or with the other's group when already near by then.
  EXPECT_TRUE(fed("Tamika is with you now (companion"));
  EXPECT_TRUE(fed("Dee is with you now (companion"));
}

TEST_F(VisitScene, AVisitReplacesAnOpenMeetingOnlyBeyondSixtyMetres) {
  Place kiosk, fountain;
  kiosk.X = 100, kiosk.Y = 255, kiosk.Z = 30, kiosk.Name = "Kiosk Corner";                 // 55 m from the player
  fountain.X = 100, fountain.Y = 265, fountain.Z = 30, fountain.Name = "Fountain Square";  // 65 m
  addPlaces({kiosk, fountain});
  struct Case {
    std::string name, place;
    int x;  // where the person stands, 40 m from the player
    bool cancelled;
  } cases[] = {{"Ana", "Kiosk Corner", 140, false}, {"Bo", "Fountain Square", 60, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string key = persistentPerson(c.x, 200, c.name);
    auto meeting = scheduleMeeting(c.place, npcs::npcSnapshot(key));
    ASSERT_TRUE(meeting) << meeting.error().message;
    ASSERT_EQ(meeting->Place, c.place);
    // A meeting close by starts its own visit; either start goes through the same replacement.
    auto started = visit(key, false);
    ASSERT_TRUE(started) << started.error().message;
    EXPECT_TRUE(*started == c.name + " is on the way" || *started == c.name + " is already on the way") << *started;
    ASSERT_TRUE(playUntil([&] { return visitOf(key).has_value(); }));
    std::string now;
    for (const auto& m : meetings())
      if (m.ID == meeting->ID) now = m.State;
    EXPECT_EQ(now, c.cancelled ? "cancelled" : "pending");
    const auto memories = npcs::npcSnapshot(key).Memories;
    const bool told = std::ranges::any_of(memories, [&](const std::string& m) {
      return m.find("The plan changed: instead of meeting at " + c.place + ", you're going over to where Jason is.") !=
             std::string::npos;
    });
    EXPECT_EQ(told, c.cancelled);
  }
}

// Visits started together: when the first visitor joins the player, one of the others within 250 m joins
// at once, and one farther off comes on and joins when it gets there.
TEST_F(VisitScene, VisitorsStartedTogetherJoinAsAGroupAndOneFarOffStillComesOver) {
  struct Visitor {
    std::string name;
    int y;  // on the player's line, held up there until the first has joined
    std::string key{}, id{};
  };
  std::vector<Visitor> visitors = {{"Bo", 350}, {"Cy", 470}, {"Ana", 240}};
  for (Visitor& v : visitors) {
    v.key = persistentPerson(104, 204, v.name);
    v.id = npcs::npcSnapshot(v.key).ID;
    scenario(fmt::format("move {} 100 {} 30\nstuck {} 1\n", personIndex(v.id), v.y, personIndex(v.id)));
  }
  ASSERT_TRUE(
      playUntil([&] { return currentWorld()->ped(visitors[1].id) && currentWorld()->ped(visitors[1].id)->Y > 460; }));
  for (Visitor& v : visitors) {
    auto started = visit(v.key, false);
    ASSERT_TRUE(started) << started.error().message;
  }
  const Visitor &bo = visitors[0], &cy = visitors[1], &ana = visitors[2];
  // Ana, 40 m off, joins on her first pass; Bo, 150 m off, joins with her.
  ASSERT_TRUE(playUntil([&] { return fed("Ana is with you now (companion)"); }));
  ASSERT_TRUE(playUntil([&] { return fed("Bo is with you now (companion: the group meet-up)"); }));
  ASSERT_TRUE(playUntil([&] { return state(ana.key) == "arrived" && state(bo.key) == "arrived"; }))
      << state(ana.key) << " / " << state(bo.key);
  EXPECT_FALSE(fed("Cy is with you now (companion: the group meet-up)")) << "joined from 270 m";
  // Cy, 270 m off, is still on the way, comes over once free and joins on arrival.
  EXPECT_NE(state(cy.key), "arrived");
  gamePerson(cy.id)->stuck = false;
  ASSERT_TRUE(playUntil([&] { return fed("Cy is with you now (companion)"); }, 120s)) << state(cy.key);
  ASSERT_TRUE(playUntil([&] { return state(cy.key) == "arrived"; })) << state(cy.key);
}

// Four map icons for visitors on the way: a fifth visitor gets one only when a slot frees. They visit a
// friend beside the player: one who joined the player would bring the others along as a group, and their
// icons would go with them.
TEST_F(VisitScene, AFifthVisitorGetsAMapIconOnlyWhenOneOfTheFourFrees) {
  struct Visitor {
    std::string name;
    int x, y;  // about 110 m from the friend: around, on foot, still on the way
    std::string key{}, id{};
  };
  std::vector<Visitor> visitors = {
      {"Ana", 210, 200}, {"Bo", 100, 310}, {"Cy", 100, 90}, {"Di", 180, 270}, {"Ed", 180, 130}};
  const std::string friendId = npcs::npcSnapshot(persistentPerson(104, 204, "Zed")).ID;
  for (Visitor& v : visitors) {
    v.key = persistentPerson(104, 204, v.name);
    v.id = npcs::npcSnapshot(v.key).ID;
  }
  for (Visitor& v : visitors) {
    scenario(fmt::format("move {} {} {} 30\nstuck {} 1\n", personIndex(v.id), v.x, v.y,
                         personIndex(v.id)));  // held up there
  }
  for (Visitor& v : visitors) {
    auto started = whilePlaying(
        [&] { return vehicles::startVisitFull(friendId, false, "texted", "", "", npcs::npcSnapshot(v.key), false); });
    ASSERT_TRUE(started && *started) << (started ? started->error().message : "no answer");
  }
  auto iconed = [&](const Visitor& v) {
    const simhost::Person* p = gamePerson(v.id);
    return p && std::ranges::any_of(world().blips, [&](const simhost::Blip& b) {
             return std::hypot(b.at.x - p->position.x, b.at.y - p->position.y) < 2;
           });
  };
  auto countIconed = [&] { return std::ranges::count_if(visitors, iconed); };
  ASSERT_TRUE(playUntil([&] {
    return countIconed() == 4 &&
           std::ranges::all_of(visitors, [&](const Visitor& v) { return state(v.key) == "walking"; });
  })) << countIconed()
      << " visitors have an icon";
  const auto without = std::ranges::find_if(visitors, [&](const Visitor& v) { return !iconed(v); });
  const auto freed = std::ranges::find_if(visitors, iconed);
  // One of the four walks up and arrives: their slot goes to the one without.
  gamePerson(freed->id)->stuck = false;
  ASSERT_TRUE(playUntil([&] { return state(freed->key) == "arrived"; })) << state(freed->key);
  ASSERT_TRUE(playUntil([&] { return iconed(*without); })) << without->name << " never got an icon";
  EXPECT_EQ(std::ranges::count_if(visitors, [&](const Visitor& v) { return &v != &*freed && iconed(v); }), 4);
}

}  // namespace
}  // namespace corvane::phone
