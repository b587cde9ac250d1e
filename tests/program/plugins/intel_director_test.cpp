// Intel's Director and stories on prepared snapshots with a seeded random source, and its status and
// commands through the dashboard's plug-in routes.
#include "tests/program/plugins/intel_fixture.h"

#include <atomic>

#include "common/joaat.h"
#include "program/base/port.h"
#include "program/base/random.h"
#include "program/base/text.h"
#include "program/companions/cameos.h"
#include "program/companions/vehicles_port.h"
#include "program/events/bus.h"
#include "program/memory/relations.h"
#include "program/npcs/persistent.h"
#include "program/npcs/story_peds.h"
#include "tests/support/background_view.h"

namespace corvane::plugins::test {
namespace {

using namespace std::chrono_literals;

// The random source is installed before the base set-up and taken out after the base tear-down, so
// whatever either of them draws comes from the seeded source. The event stream does the opposite:
// it opens after the base set-up and closes before the base tear-down, and so lives only inside
// the base fixture's span.
class IntelDirector : public IntelTest {
 protected:
  void SetUp() override {
    setRandom(&random_);
    IntelTest::SetUp();
    events_.emplace(events::subscribeEvents());
  }
  void TearDown() override {
    events_.reset();
    IntelTest::TearDown();
    // random_ dies with the fixture, so the program must not keep a pointer to it.
    setRandom(nullptr);
  }
  // Switches intel on with just the named stories. Each story key is written out as true or false,
  // so neither a default nor an earlier call can leave another story on. A misspelt name in the
  // list is not noticed: it simply turns nothing on.
  static void only(const std::vector<std::string>& stories, Json more = Json::object()) {
    Json settings{{"no_story_wanted", true}, {"director_chance", 0.65}};
    for (const char* key :
         {"story_seek", "story_gossip", "story_npc", "story_ambush", "story_argument", "story_phone", "story_visit",
          "story_cameo", "story_errand", "story_routine", "story_carjack", "story_grudge"})
      settings[key] = std::find(stories.begin(), stories.end(), key) != stories.end();
    // Merged last, so a case can override the wanted rule and the chance set above.
    for (auto& [k, v] : more.items()) settings[k] = v;
    switchPlugin("intel", true, settings);
  }
  // Keeps the log's order and drops everything up to the end of the marker, which is 12 characters
  // long with its two leading spaces and the one behind the colon.
  static std::vector<std::string> directorLines() {
    std::vector<std::string> out;
    for (const auto& line : inLogCopy())
      if (auto at = line.find("  Director: "); at != std::string::npos) out.push_back(line.substr(at + 12));
    return out;
  }
  // The next event of that type from the bus.
  std::optional<events::Event> eventOf(std::string_view type) {
    std::optional<events::Event> found;
    corvane::test::waitUntil([&] {
      // Each poll empties the stream. Events of other types are gone for later calls, and if
      // several of the wanted type are queued, the last one stays.
      while (auto e = (*events_)->tryPop())
        if ((*e)->Type == type) found = **e;
      return found.has_value();
    });
    // Empty when the wait ran out, so callers assert on it before they read a field.
    return found;
  }
  // The group goes into the snapshot as the joaat hash of its name, not as text.
  static nlohmann::ordered_json gang(const char* group) { return {{"grp", joaat(group)}}; }

  // A fixed seed, so the draws follow the same sequence on every run.
  SeededRandom random_{11};
  std::optional<events::EventStream> events_;
};

// People 5 to 11 all stand between 4 and 16 m, so only their one extra field can keep them out; 1
// and 4 miss the range by 0.1 m and carry no such field.
TEST_F(IntelDirector, StoryPedsKeepsTheFourMetreFloorTheRadiusAndFreePeopleOnly) {
  world({{1, 3.9, 0, 0},
         {2, 4, 0, 0},
         {3, 16, 0, 0},
         {4, 16.1, 0, 0},
         {5, 8, 0, 0, {{"combat", true}}},
         {6, 8, 1, 0, {{"follower", true}}},
         {7, 8, 2, 0, {{"conv", true}}},
         {8, 8, 3, 0, {{"pc", 5}}},
         {9, 8, 4, 0, {{"prot", true}}},
         {10, 9, 0, 0, {{"flee", true}}},
         {11, 9, 1, 0, {{"guard", true}}}});
  // A radius below the floor is not raised to it: otherwise person 2, at exactly 4 m, would be
  // found.
  EXPECT_TRUE(storyPeds(*currentWorld(), 3).empty());
  std::set<std::string> ids;
  for (const Ped& p : storyPeds(*currentWorld(), 16)) ids.insert(p.ID);
  // Both ends of the range count as inside: 2 stands at exactly 4 m and 3 at exactly 16 m.
  EXPECT_EQ(ids, (std::set<std::string>{entity(2), entity(3)}));
}

TEST_F(IntelDirector, TheUsedRegisterNormalisesKeysAndForgetsOnlyAtAMark) {
  // Stored trimmed and in lower case, and looked up the same way, so spacing and capitals can't
  // let a story repeat.
  inMarkUsed("  Grudge|K1 ");
  EXPECT_TRUE(inUsed("grudge|k1"));
  testClock().advance(7h);
  EXPECT_TRUE(inUsed("GRUDGE|K1")) << "old entries count until the next mark";
  // Marking any key sweeps out what is too old. The first entry is 7 hours old and goes; the new
  // one carries the present time and stays.
  inMarkUsed("other");
  EXPECT_FALSE(inUsed("grudge|k1"));
  EXPECT_TRUE(inUsed("other"));
}

TEST_F(IntelDirector, ThePassKeepsItsGatesAndItsChance) {
  world({{1, 6, 0, 0}});
  named(1, "Al");
  // Force replaces only the chance draw, as the first two rows show. Talking, fighting and being
  // wanted still stop a forced pass, and of these only the wanted rule can be switched off by a
  // setting.
  struct Case {
    const char* what;
    nlohmann::ordered_json player;  // more fields of the player
    Json settings;
    bool force;
    bool story;
  } cases[] = {
      {"chance 0, not forced", {}, Json{{"director_chance", 0}}, false, false},
      {"chance 0, forced", {}, Json{{"director_chance", 0}}, true, true},
      {"chance 1", {}, Json{{"director_chance", 1}}, false, true},
      {"the player talks", {{"conv", true}}, Json::object(), true, false},
      {"the player is wanted", {{"wanted", 2}}, Json::object(), true, false},
      {"wanted, stories allowed", {{"wanted", 2}}, Json{{"no_story_wanted", false}}, true, true},
      {"the player fights", {{"combat", true}}, Json::object(), true, false},
  };
  for (const Case& c : cases) {
    // Clears the log, so the lines compared below come from this case alone.
    inReset();
    only({"story_npc"}, c.settings);
    world({{1, 6, 0, 0}}, c.player);
    inDirector(*pluginByID("intel"), c.force);
    EXPECT_EQ(directorLines(),
              c.story ? std::vector<std::string>{"handed a beat to the Game Master"} : std::vector<std::string>{})
        << c.what;
  }
  inReset();
  only({});
  inDirector(*pluginByID("intel"), true);
  EXPECT_TRUE(inLogCopy().empty()) << "nothing switched on: nothing tried";
}

// The number passed in is an upper limit. The crew is filled from the nearest outwards, out of
// gang and dealer groups only.
TEST_F(IntelDirector, AnAmbushSendsTheNearestGangOrDealerPeopleAndOneSpeaks) {
  // Of those who qualify, 2 at 5 m and 1 at 10 m are the nearest two, and 3 at 20 m is cut by the
  // limit. The civilian at 3 m has the wrong group, and 7 is gang but already follows the player.
  world({{1, 10, 0, 0, gang("AMBIENT_GANG_BALLAS")},
         {2, 5, 0, 0, gang("GANG_1")},
         {3, 20, 0, 0, gang("AMBIENT_GANG_LOST")},
         {4, 44, 0, 0, gang("DEALER")},
         {5, 46, 0, 0, gang("DEALER")},
         {6, 3, 0, 0, gang("CIVMALE")},
         {7, 7, 0, 0, {{"grp", joaat("AMBIENT_GANG_FAMILY")}, {"follower", true}}}});
  EXPECT_TRUE(inAmbush(*currentWorld(), 2));
  EXPECT_EQ(acts("attack", entity(2)).size(), 1u);
  EXPECT_EQ(acts("attack", entity(1)).size(), 1u);
  EXPECT_TRUE(acts("attack", entity(3)).empty());
  EXPECT_EQ(directorLines(), (std::vector<std::string>{"ambush by 2"}));
  EXPECT_TRUE(modelAsked("(You and your crew are jumping "));
  inReset();
  world({{4, 44, 0, 0, gang("DEALER")}, {5, 46, 0, 0, gang("DEALER")}});
  // Six are allowed but only one is in reach: the limit on distance lies between 44 and 46 m.
  EXPECT_TRUE(inAmbush(*currentWorld(), 6));
  EXPECT_EQ(directorLines(), (std::vector<std::string>{"ambush by 1"})) << "the dealer 46 m off stays out";
}

// Every draw lands on its lowest value: the first topic, the pool in one order, the one-in-three blow.
struct LowestDraws : Random {
  std::uint64_t next() override { return 0; }
};

TEST_F(IntelDirector, AnArgumentNeedsTwoOnFootAndStrangersComeToBlowsTwentyFiveSecondsLater) {
  // Bo is close enough but sits in a vehicle, which leaves Al with nobody to argue with.
  world({{1, 5, 0, 0}, {2, 11.9, 0, 0, {{"veh", true}}}});
  named(1, "Al");
  named(2, "Bo");
  EXPECT_FALSE(inArgument(*currentWorld(), true));
  LowestDraws lowest;
  setRandom(&lowest);
  world({{1, 5, 0, 0}, {2, 11.9, 0, 0}});
  ASSERT_TRUE(inArgument(*currentWorld(), true));
  auto e = eventOf("director_story");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Data->value("story", ""), "argument");
  EXPECT_EQ(e->Importance, 2);
  const auto lines = directorLines();
  ASSERT_EQ(lines.size(), 1u);
  // Who comes first depends on how the pool is shuffled, so both orders are accepted and the later
  // checks follow the one that came.
  const bool alFirst = lines[0] == "Al and Bo argue";
  EXPECT_TRUE(alFirst || lines[0] == "Bo and Al argue") << lines[0];
  // Cuts the 6 characters of " argue" and puts the event's wording in their place: "Al and Bo
  // argue" becomes "Al and Bo are arguing".
  EXPECT_EQ(e->Text, lines[0].substr(0, lines[0].size() - 6) + " are arguing");
  // The blow comes from a background piece that waits its 25 s on the clock.
  ASSERT_TRUE(corvane::test::waitForPiecesDueIn(Program::current(), testClock(), {25s}));
  // Only now, with the piece already waiting, does the jump end its wait. Moved earlier, the clock
  // would have the 25 s counted from the later time.
  testClock().advance(25s);
  world({{1, 5, 0, 0}, {2, 11.9, 0, 0}});
  ASSERT_TRUE(corvane::test::waitUntil([&] { return directorLines().size() == 2; }));
  EXPECT_EQ(directorLines()[1], alFirst ? "Al swings at Bo" : "Bo swings at Al");
  EXPECT_EQ(acts("brawl", entity(alFirst ? 1 : 2)), (std::vector<std::string>{""}));
  // lowest is local to this test, so the source goes back to the fixture's before it is destroyed.
  setRandom(&random_);
}

TEST_F(IntelDirector, APhoneCallNeedsFootOrAnOpenCarAndComesOncePerPerson) {
  world({{1, 5, 0, 0}, {2, 6, 0, 0}});
  named(1, "Al");
  named(2, "Bo");
  // Bo is left out of this snapshot, so a call could only go to Al and the closed car alone
  // decides.
  world({{1, 5, 0, 0, {{"veh", true}, {"open", false}}}});
  EXPECT_FALSE(inPhoneCall(*currentWorld()));
  world({{1, 5, 0, 0, {{"veh", true}, {"open", true}}}});
  EXPECT_TRUE(inPhoneCall(*currentWorld()));
  EXPECT_TRUE(directorLines().back().starts_with("Al takes a call from "));
  EXPECT_TRUE(modelAsked("(Your phone just rang: it's "));
  EXPECT_FALSE(inPhoneCall(*currentWorld())) << "once in 6 hours, whoever calls";
  // Al is still held back by his earlier call, so this one has to go to Bo: the limit belongs to
  // the person, not to the story.
  world({{1, 5, 0, 0}, {2, 6, 0, 0}});
  EXPECT_TRUE(inPhoneCall(*currentWorld()));
  EXPECT_TRUE(directorLines().back().starts_with("Bo takes a call from "));
}

TEST_F(IntelDirector, TheCallsSecondLineIsSaidOutsideTheTurnQueue) {
  // Every draw 0: the first caller, and the second line always comes.
  struct Zero final : Random {
    std::uint64_t next() override { return 0; }
  } zero;
  setRandom(&zero);
  world({{1, 5, 0, 0}});
  named(1, "Al");
  ASSERT_TRUE(inPhoneCall(*currentWorld()));
  // The opening line needs the queue itself, so it must be through before the long turn takes
  // hold.
  ASSERT_TRUE(modelAsked("(Your phone just rang: it's their partner."));
  // Another turn holds the queue from now on: the second line does not wait for it.
  std::atomic<bool> holding = false, release = false;
  dialogue::requestSpeak(dialogue::kDirected, "", "(a long talk)", 0,
                         [&](const std::shared_ptr<dialogue::SpeechTurn>&) {
                           holding = true;
                           // Blocks the turn until the test lets go; the limit keeps a failed test
                           // from hanging for good.
                           corvane::test::waitUntil([&] { return release.load(); }, 120s);
                         });
  // Without this wait the second line might be asked before the queue is held, and the check below
  // would prove nothing.
  ASSERT_TRUE(corvane::test::waitUntil([&] {
    pass(100ms);
    return holding.load();
  }));
  EXPECT_TRUE(modelAsked("(Still on the same call. The other person said something back"));
  release = true;
  setRandom(&random_);
}

TEST_F(IntelDirector, GossipGoesFromAWitnessToSomeoneWhoDidNotSeeIt) {
  // Cy is here only to be named; the next snapshot drops him before the event happens.
  world({{1, 5, 0, 0}, {2, 6, 0, 0}, {3, 40, 0, 0}});
  named(1, "Al");
  named(2, "Bo");
  named(3, "Cy");
  world({{1, 5, 0, 0}, {2, 6, 0, 0}});
  events::emitEvent({.Type = "director_story",
                     .Originator = entity(1),
                     .Text = "a car burned out on Main",
                     .Importance = 3,
                     .ShortLived = true});
  // The event has to be out before Cy comes back, or he could pass for a witness.
  ASSERT_TRUE(eventOf("director_story"));
  world({{1, 5, 0, 0}, {2, 6, 0, 0}, {3, 8, 0, 0}});  // Cy came later and saw nothing
  ASSERT_TRUE(inGossip(*currentWorld()));
  const auto lines = directorLines();
  ASSERT_EQ(lines.size(), 1u);
  // Al and Bo were both there, so either may be the teller; only Cy can be the listener.
  EXPECT_TRUE(lines[0] == "Al gossips to Cy" || lines[0] == "Bo gossips to Cy") << lines[0];
  EXPECT_TRUE(remembers(entity(3), " told you: a car burned out on Main"));
  EXPECT_FALSE(inGossip(*currentWorld())) << "the same event is told once";
}

TEST_F(IntelDirector, ACarjackWaitsTillThePlayerIsClearAndShoutsOnlyAtADriver) {
  world({{1, 6, 0, 0}});
  const std::string jacker = named(1, "Jay");

  const std::string car = std::string(32, 'C');
  // Builds the snapshot by hand because the story needs a vehicle beside the person.
  auto snapWith = [&](SnapPlayer player) {
    handleGameLine(SnapshotLine()
                       .ms(1000)
                       .focused()
                       .player(player)
                       .person(SnapPerson(entity(1)).human().at(6, 0, 0).set("grp", joaat("AMBIENT_GANG_BALLAS")))
                       .vehicle(corvane::test::SnapVehicle(car).at(10, 0, 0).set("park", true))
                       .line());
  };
  auto me = [] { return SnapPlayer().id(std::string(kPlayerId)).at(0, 0, 0); };
  snapWith(me().wanted(1));
  EXPECT_FALSE(inCarjack(*currentWorld()));
  snapWith(me());
  ASSERT_TRUE(inCarjack(*currentWorld()));
  EXPECT_EQ(acts("jack_car", jacker).size(), 1u);
  EXPECT_EQ(directorLines(), (std::vector<std::string>{"Jay carjacks a car"}));
  auto e = eventOf("director_story");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Text, "Jay is carjacking someone");
  // The car is parked with nobody at the wheel, so the event names no target and its text stays at
  // "someone".
  EXPECT_EQ(e->Target, "");
}

TEST_F(IntelDirector, APersistentCameoThatDrivesUpIsInTheDirectorsLog) {
  // The game below the vehicles brings the person at once; the cameos and the director's log are the real ones.
  struct DrivesUp final : companions::VehiclesPort {
    Result<companions::CarArrival> spawnInCarMin(const Snapshot&, double, const npcs::NPC&) override {
      return companions::CarArrival{entity(9), "drives up in their own car"};
    }
  };
  portOf<companions::VehiclesPort>().replace(std::make_shared<DrivesUp>());
  world({{1, 40, 0, 0}});
  named(1, "Al");
  ASSERT_TRUE(npcs::persistNPC(entity(1), "test"));
  // What makes Al a candidate: he is persistent, out of the world, has a model, and his home is
  // 100 m from the player, which gives the reason "their usual part of town".
  npcs::withNPC(npcs::npcKeyFor(entity(1)), [](npcs::NPC& npc) {
    npc.Despawned = true;
    npc.ModelKey = "0000abcd";  // the cameos pick people with a known model only
    npcs::QuickBio quick;
    quick.Home = Json{{"x", 100.0}, {"y", 0.0}};
    npc.Quick = quick;
  });
  world({});
  ASSERT_TRUE(companions::inPersistentCameo(*currentWorld()));
  // The persona made in the background may have given Al a family name by then.
  const auto lines = directorLines();
  ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
  EXPECT_TRUE(lines[0].starts_with("Al ")) << lines[0];
  // The words in the inner brackets are the ones DrivesUp returned, which shows the arrival came
  // through the replaced port.
  EXPECT_TRUE(lines[0].ends_with(" (persistent) is around: their usual part of town (drives up in their own car)"))
      << lines[0];
}

TEST_F(IntelDirector, AFriendIsSoughtByTimeApartAndNeverInACarOrIndoors) {
  // Nobody answers the game's questions here: the vehicles below the cameos stand in as a game that does not
  // answer would, so the arrival by car fails at once.
  struct Unanswered final : companions::VehiclesPort {
    Result<companions::CarArrival> spawnInCarMin(const Snapshot&, double, const npcs::NPC&) override {
      return fail("the game didn't answer");
    }
  };
  portOf<companions::VehiclesPort>().replace(std::make_shared<Unanswered>());
  std::vector<std::string> keys;
  world({{1, 40, 0, 0}, {2, 50, 0, 0}});
  for (int n : {1, 2}) {
    named(n, n == 1 ? "Al" : "Bo");
    auto cvid = npcs::persistNPC(entity(n), "test");
    ASSERT_TRUE(cvid);
    const std::string key = npcs::npcKeyFor(entity(n));
    memory::bumpRelation(key, "player", "pals", 100, 50);
    npcs::withNPC(key, [&](npcs::NPC& npc) {
      // The time since the last talk is the only thing that sets the two apart in weight; the
      // relation is the same for both.
      npc.LastTalk = Time(clock().now() - (n == 1 ? 2h : 60h));
      npc.Despawned = true;
      // Every friend lives near the player, as the cameos read a home.
      npcs::QuickBio quick;
      quick.Home = Json{{"x", 100.0 * n}, {"y", 0.0}};
      npc.Quick = quick;
    });
    keys.push_back(key);
  }
  world({}, {{"veh", true}});
  EXPECT_FALSE(inSeek(*currentWorld()));
  world({}, {{"interior", 7}});
  EXPECT_FALSE(inSeek(*currentWorld()));
  // Weights 2.5 and 48.5: a draw under 2.5/51 picks the first, anything above the second.
  int first = 0, second = 0;
  for (int i = 0; i < 40; ++i) {
    world({});
    // Empties the log, so front() below is this round's line and not the first round's.
    inReset();
    // True means a friend was chosen and sent for. The failed arrival shows up only later, as a
    // line in the log, hence the wait.
    ASSERT_TRUE(inSeek(*currentWorld()));
    ASSERT_TRUE(corvane::test::waitUntil([] { return !directorLines().empty(); }));
    const std::string line = directorLines().front();
    (line.starts_with("Al ") ? first : second)++;
    EXPECT_NE(line.find(" couldn't come ("), std::string::npos) << line;
  }
  EXPECT_GT(second, first);
  // Al's share is 2.5/51, about 5%, or some 2 rounds in 40, so more than 30 for Bo leaves a wide
  // margin.
  EXPECT_GT(second, 30);
}

// On the line from the player through the host, the visitor starts 95, 28 and 104 m past the host.
// For 10 m that is 105 - 10. For 90 m only 15 would be left, and 28 is used instead. At 0.5 m the
// gap counts as 1 m, so 105 - 1 = 104 is added to 0.5.
TEST_F(IntelDirector, AVisitorOnFootIsPlacedBeyondTheHost) {
  struct Case {
    double hostX, wantX;
  } cases[] = {{10, 105}, {90, 118}, {0.5, 104.5}};
  for (const Case& c : cases) {
    const Point2 at = visitSpawnPoint(0, 0, c.hostX, 0);
    EXPECT_NEAR(at.X, c.wantX, 1e-9) << c.hostX;
    EXPECT_NEAR(at.Y, 0, 1e-9);
  }
}

class IntelStatus : public IntelTest {};

TEST_F(IntelStatus, TheStatusListsErrandsTheTenNewestFinishedTheScheduleAndTheLog) {
  EXPECT_EQ(compactDuration(192s), "3m12s");
  EXPECT_EQ(compactDuration(180s), "3m0s");
  EXPECT_EQ(compactDuration(0s), "0s");
  // Zero units are dropped only in front of the first one that counts: an hour and 5 s keeps its
  // 0m.
  EXPECT_EQ(compactDuration(3605s), "1h0m5s");
  EXPECT_EQ(compactDuration(-5s), "-5s");

  std::vector<Body> people{{2, 0, 8, 0}};
  for (int n = 10; n < 23; ++n) people.push_back({n, static_cast<double>(n), 5, 0});
  world(people);
  for (int n = 10; n < 23; ++n) named(n, "P" + std::to_string(n));
  named(2, "Rosa");
  pluginPass();
  for (int n = 10; n < 23; ++n) ASSERT_FALSE(runAction("FetchPerson", entity(n), {{"target", "Rosa"}}).empty());
  // Twelve of the thirteen are called off; P22 keeps the one errand still open.
  for (int n = 10; n < 22; ++n) runAction("CancelErrand", entity(n), {});
  auto status = [&] {
    for (auto& p : Json::parse(get("/api/fw/plugins").body))
      if (p["id"] == "intel") return p["status"];
    return Json();
  };
  Json s = status();
  ASSERT_EQ(s["errands"].size(), 1u);
  EXPECT_EQ(s["errands"][0], (Json{{"npc", "P22"},
                                   {"kind", "fetch"},
                                   {"target", "Rosa"},
                                   {"stage", "going"},
                                   {"note", ""},
                                   {"age", "just now"}}));
  // Newest first and cut at ten: P21 down to P12, while P11 and P10 fall off the end.
  ASSERT_EQ(s["finished"].size(), 10u);
  EXPECT_EQ(s["finished"][0]["npc"], "P21");
  EXPECT_EQ(s["finished"][9]["npc"], "P12");
  EXPECT_EQ(s["finished"][0]["note"], "called off");
  EXPECT_EQ(s["director_next"], "") << "the Director is off";
  EXPECT_EQ(s["log"].size(), 13u);

  // With chance 0 the pass sets its next time but can't start a story that would disturb the
  // checks.
  switchPlugin("intel", true, Json{{"director", true}, {"director_chance", 0}});
  pluginPass();
  EXPECT_EQ(status()["director_next"], "4m0s");
  // No pass runs after the jump, so the time already set is 3 s overdue and is shown as negative.
  testClock().advance(4min + 3s);
  EXPECT_EQ(status()["director_next"], "-3s");

  auto answer = post("/api/fw/plugins/intel/run", R"({"cmd":"cancel_all"})");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(trimSpace(answer.body), R"("all errands cancelled")");
  // An empty list comes out as null, not as an empty array.
  EXPECT_EQ(status()["errands"], nullptr);
  // Errand 13 is P22's, the last one begun and the only one still open. Those called off earlier
  // have a different note.
  EXPECT_EQ(taskOf(13).Note, "cancelled from the dashboard");
  // One letter short, to show that a command has to match in full.
  answer = post("/api/fw/plugins/intel/run", R"({"cmd":"cancel_al"})");
  EXPECT_EQ(answer.status, 400);
  EXPECT_EQ(trimSpace(answer.body), R"({"error":"unknown command \"cancel_al\""})");
  answer = post("/api/fw/plugins/intel/run", R"({"cmd":"director_now"})");
  EXPECT_EQ(trimSpace(answer.body), R"("the Director is looking for a story")");
  // The command clears the time that was set, and it stays empty here because no pass has run
  // since.
  EXPECT_EQ(status()["director_next"], "");
}

}  // namespace
}  // namespace corvane::plugins::test
