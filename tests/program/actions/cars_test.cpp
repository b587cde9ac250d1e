// The car, seat and place actions through runAction on the installed program: the ACT lines at the
// plug-in's side of the pipe, the notice, the feed lines, the events, and what reaches the vehicles and
// the companions (filled with recorders until those areas land).
#include <thread>

#include "program/actions/cars.h"
#include "program/actions/own_car.h"
#include "program/events/schema.h"
#include "program/dialogue/turns.h"
#include "tests/program/actions/family_fixture.h"

namespace corvane::actions {
namespace {

using namespace std::chrono_literals;
using test::entity;
using test::testClock;

class Cars : public test::FamilyTest {
 protected:
  // The request id of a request line (its second field).
  static std::string requestOf(const std::string& line) {
    // For "WAYPOINT", a tab, "12", a tab and the position, the tabs are at 8 and 11, so two
    // characters from 9 on are the id. Without a second tab the rest of the line is taken.
    auto a = line.find('\t');
    auto b = line.find('\t', a + 1);
    return line.substr(a + 1, b - a - 1);
  }
  // Runs the action on a task of its own and answers the waypoint request it makes.
  std::string runAnsweringWaypoint(const Params& params, bool ok) {
    // The action waits for the game's answer, so run on this thread it would block before the
    // answer could be sent. The jthread joins when this method returns, so the caller's checks see
    // a finished action.
    std::jthread running([&] { run("ChangeDestination", params); });
    std::string line;
    EXPECT_TRUE(corvane::test::waitUntil([&] {
      // Reads past other commands; they are dropped, so a caller can't look for them afterwards.
      while (auto l = client.nextLine(50ms))
        if (l->starts_with("WAYPOINT\t")) line = *l;
      return !line.empty();
    }));
    // The answer repeats the id of the request, which is how it finds the action waiting for it.
    client.send(fmt::format(R"({{"t":"waypoint","req":"{}","ok":{}}})"
                            "\n",
                            requestOf(line), ok));
    return line;
  }
};

// One row is one run: the scene, the parameters and what must come out. A list left empty in a row
// means that nothing of that kind may appear, so the refusals also check that no command or notice
// slips out.
TEST_F(Cars, EachActionSendsItsVerbOrTellsWhyNot) {
  struct Case {
    std::string action;
    Params params{};
    test::Someone ana{};
    // The height of 7 turns up in the expected positions wherever a place has no height of its
    // own.
    test::PlayerState player{.z = 7};
    std::vector<test::CarThere> cars{};
    std::vector<std::string> acts{};
    std::vector<std::string> notes{};  // hooks and the notice, in order
    std::vector<std::string> feed{};
    // The companion mark in the store, set apart from the follower flag that the snapshot gives to
    // ana.
    bool companion = false;
    std::string travel = "walking";
  };
  const std::string me = entity(1);
  const std::string c2 = entity(7), c3 = entity(8), c4 = entity(9);
  // c2 at x 20 being 18 m away puts Ana at x 2, so the car at y 60 is 60 m off. The two closest
  // cars are each a wrong choice for one action: c4 is the player's, and c3 is nearer than c2 but
  // has a driver. GoToNearestCar must therefore pick c2 and HijackNearestCar c3.
  const std::vector<test::CarThere> cars = {
      {.id = c4, .x = 3, .mine = true},                      // the player's: never taken
      {.id = entity(6), .x = 2, .y = 60},                    // beyond 40 m
      {.id = c2, .x = 20},                                   // empty, 18 m away
      {.id = c3, .x = 12, .speed = 3, .driver = entity(2)},  // driven, 10 m away
  };
  // Rows of the same action have to stay next to each other, because the loop moves the clock only
  // when the action equals the one just before. The second hijack row has the empty car alone,
  // cars[2], and expects nothing, as there is nobody to pull out. Pier Diner goes out with the
  // player's height, 7.0, and Bean Machine with its own, 15.0.
  const std::vector<Case> cases = {
      {.action = "SwitchSeat",
       .params = {{"seat", " 1 "}},
       .ana = {.id = me, .veh = true},
       .acts = {act("switch_seat", me, test::kPlayer, "1")}},
      {.action = "SwitchSeat", .ana = {.id = me, .veh = true}, .acts = {act("switch_seat", me)}},
      {.action = "TakeDriverSeat", .ana = {.id = me, .veh = true}, .acts = {act("to_driver", me)}},
      {.action = "LeaveVehicle", .ana = {.id = me, .veh = true, .inpv = true}, .acts = {act("leave_vehicle", me)}},
      // A companion in the player's car gets out with the player; the companions send the command.
      {.action = "LeaveVehicle",
       .ana = {.id = me, .veh = true, .inpv = true, .follower = true},
       .notes = {"arrives with the player", "notice: Ana Lopez gets out with you"},
       .companion = true},
      {.action = "ChangeDestination",
       .params = {{"place", "Nowhere Land "}},
       .ana = {.id = me, .veh = true, .inpv = true},
       .feed = {"action|Ana Lopez|ChangeDestination: no place called \"Nowhere Land \" on the map"}},
      // At exactly 4 the car counts as stopped; the diner has no height, so the player's goes.
      {.action = "DriveUsThere",
       .params = {{"place", "Pier Diner"}},
       .ana = {.id = me, .veh = true, .inpv = true},
       .player = {.z = 7, .veh = true, .speed = 4},
       .acts = {act("drive_us", me, test::kPlayer, "300.0,400.0,7.0")},
       .notes = {"notice: Ana Lopez is driving you to Pier Diner"}},
      {.action = "DriveUsThere",
       .params = {{"place", "Nowhere Land"}},
       .ana = {.id = me, .veh = true, .inpv = true},
       .feed = {"action|Ana Lopez|DriveUsThere: no place called Nowhere Land"}},
      // Untrimmed and unchecked: the plug-in reads the pace.
      {.action = "GoToNearestCar",
       .params = {{"pace", "Run "}},
       .ana = {.id = me},
       .cars = cars,
       .acts = {act("take_car", me, c2, "Run ")}},
      {.action = "GoToNearestCar", .ana = {.id = me}},
      {.action = "HijackNearestCar", .ana = {.id = me}, .cars = cars, .acts = {act("jack_car", me, c3)}},
      {.action = "HijackNearestCar", .ana = {.id = me}, .cars = {cars[2]}},
      {.action = "GoToLocation",
       .params = {{"place", "Pier Diner"}},
       .ana = {.id = me},
       .notes = {"travel Ana Lopez walking 300.0,400.0,7.0", "notice: Ana Lopez is heading to Pier Diner"}},
      {.action = "GoToLocation",
       .params = {{"place", "Bean Machine"}},
       .ana = {.id = me},
       .notes = {"travel Ana Lopez walking 100.0,200.0,15.0", "notice: Ana Lopez gets their car to go to Bean Machine"},
       .travel = "getting their car"},
      // The travel code keeps a companion with the player, and the notice still names the place.
      {.action = "GoToLocation",
       .params = {{"place", "Bean Machine"}},
       .ana = {.id = me, .follower = true},
       .notes = {"travel Ana Lopez walking 100.0,200.0,15.0", "notice: Ana Lopez is heading to Bean Machine"},
       .companion = true,
       .travel = ""},
      {.action = "GoToLocation",
       .params = {{"place", "Nowhere Land"}},
       .ana = {.id = me},
       .feed = {"action|Ana Lopez|GoToLocation: no place called Nowhere Land"}},
      {.action = "DriveToLocation",
       .params = {{"place", "Pier Diner"}},
       .ana = {.id = me, .veh = true},
       .notes = {"drive Ana Lopez to Pier Diner and walk in 300.0,400.0,7.0",
                 "notice: Ana Lopez is driving to Pier Diner"}},
      {.action = "DriveToLocation",
       .params = {{"place", "Nowhere Land"}},
       .ana = {.id = me},
       .feed = {"action|Ana Lopez|DriveToLocation: no place called Nowhere Land"}},
      {.action = "LeaveInOwnCar",
       .params = {{"place", "Pier Diner"}},
       .ana = {.id = me, .guard = true},
       .feed = {"action|Ana Lopez|LeaveInOwnCar: Ana Lopez is with you (a companion or a ride), stays"}},
      {.action = "LeaveInOwnCar",
       .params = {{"place", "Nowhere Land"}},
       .ana = {.id = me},
       .feed = {"action|Ana Lopez|LeaveInOwnCar: no place called Nowhere Land"}},
  };
  std::string previous;
  for (const auto& c : cases) {
    // Names the failing row by its action and the value of its first parameter, if it has one.
    SCOPED_TRACE(c.action + " " + (c.params.empty() ? "" : c.params.begin()->second));
    // Steps past the guard against repeats; a different action doesn't need it.
    if (c.action == previous) play(46s);
    previous = c.action;
    // Bo sits in a vehicle at x 12, where c3 names entity 2 as its driver, so the people and the
    // cars agree.
    snapshot({c.ana, {.id = entity(2), .x = 12, .veh = true}}, c.player, c.cars);
    name(1, "Ana Lopez");
    name(2, "Bo Diaz");
    // Set for every row, also to false, so that a companion row doesn't leave its mark on the next
    // one.
    npcs::setFollowing(me, c.companion);
    {
      std::lock_guard lock(mutex);
      travelAnswer = c.travel;
    }
    expectRun(c.action, c.params, c.acts, c.notes, c.feed);
  }
}

// The snapshot shows a plain person with no follower or guard flag, so the refusal can come only
// from the list of car followers or the list of riders. The loop tries them one at a time.
TEST_F(Cars, LeaveInOwnCarStaysWithThePlayerWhileFollowingByCarOrInARide) {
  const std::string me = entity(1);
  for (bool ride : {false, true}) {
    SCOPED_TRACE(ride ? "in a ride" : "following by car");
    {
      std::lock_guard lock(mutex);
      // Car followers are listed by entity id, riders by store key; mixing the two up would make
      // the lookup miss.
      carFollowers = ride ? std::set<std::string>{} : std::set<std::string>{me};
      riding.clear();
    }
    play(46s);
    snapshot({{.id = me}});
    name(1, "Ana Lopez");
    {
      std::lock_guard lock(mutex);
      // Filled in after the snapshot because the key is read from the person it brings in.
      if (ride) riding = {npcs::npcSnapshot(me).Key};
    }
    (void)told();
    run("LeaveInOwnCar", {{"place", "Pier Diner"}});
    EXPECT_EQ(told(), std::vector<std::string>{
                          "action|Ana Lopez|LeaveInOwnCar: Ana Lopez is with you (a companion or a ride), stays"});
    // A refusal must not leave the mark of a trip behind, or later trips would be held back by it.
    EXPECT_FALSE(onTheWay(npcs::npcSnapshot(me).Key));
  }
}

// Three stages: no recent word from the player, then a word but a no from the game, then both. The
// note of the destination and the card may come only in the last.
TEST_F(Cars, ChangeDestinationNeedsARecentWordAndTheGamesYes) {
  const std::string me = entity(1);
  snapshot({{.id = me, .veh = true, .inpv = true}}, {.z = 7, .veh = true});
  name(1, "Ana Lopez");
  {
    std::lock_guard lock(mutex);
    asked = false;
  }
  (void)sent();
  run("ChangeDestination", {{"place", "Pier Diner"}});
  EXPECT_EQ(told(), std::vector<std::string>{
                        "action|Ana Lopez|ChangeDestination: skipped (you didn't ask or agree in the last 3 minutes)"});
  // Read once into a variable, since reading empties the pipe. The check looks just for WAYPOINT
  // and lets other commands pass.
  auto lines = sent();
  EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](auto& l) { return l.starts_with("WAYPOINT"); }))
      << "no waypoint without a word from the player";
  {
    std::lock_guard lock(mutex);
    asked = true;
  }
  // The place's own height goes, even when it is none.
  play(46s);
  // The spaces around the name don't stop the place from being found.
  std::string line = runAnsweringWaypoint({{"place", " Pier Diner "}}, false);
  // The waypoint has two decimals and keeps the height 0.00, where drive_us uses one decimal and
  // puts in the player's height.
  EXPECT_EQ(line, "WAYPOINT\t" + requestOf(line) + "\t300.00,400.00,0.00");
  EXPECT_EQ(told(), std::vector<std::string>{"action|Ana Lopez|ChangeDestination: the game didn't take the waypoint "
                                             "(this native isn't available)"});
  EXPECT_EQ(takeNotes(), std::vector<std::string>{}) << "nothing noted, no card";

  play(46s);
  line = runAnsweringWaypoint({{"place", "Bean Machine"}}, true);
  EXPECT_EQ(line, "WAYPOINT\t" + requestOf(line) + "\t100.00,200.00,15.00");
  // The destination is noted before the card is shown, and both wait for the game's yes.
  EXPECT_EQ(takeNotes(), (std::vector<std::string>{"destination Bean Machine",
                                                   "card pin Ana Lopez: Heading to Bean Machine. Waypoint set."}));
  EXPECT_TRUE(told().empty());
}

// Covers the wait in both directions: a car that slows down in time gets its command, and one that
// slows down after the 30 s does not.
TEST_F(Cars, DriveUsThereWaitsForTheCarToSlowDownForThirtySeconds) {
  const std::string me = entity(1);
  const test::Someone ana{.id = me, .veh = true, .inpv = true};
  // At 10 the car is well over the limit of 4, so the action has to wait.
  snapshot({ana}, {.z = 7, .veh = true, .speed = 10});
  name(1, "Ana Lopez");
  (void)sent();
  run("DriveUsThere", {{"place", "Bean Machine"}});
  // Both notices are there as soon as the run returns, while the car is still moving; the wait
  // itself goes on in the background.
  EXPECT_EQ(takeNotes(), (std::vector<std::string>{"notice: Ana Lopez will take the wheel: stop the car",
                                                   "notice: Ana Lopez is taking the wheel to Bean Machine"}));
  playSettled(5s);
  EXPECT_TRUE(acts().empty()) << "still driving at 10";
  // Exactly 4 is the highest speed that still counts as stopped.
  snapshot({ana}, {.z = 7, .veh = true, .speed = 4});
  // One look is enough: 60 looks in 30 s are one every 500 ms.
  playSettled(500ms);
  std::vector<std::string> got;
  // The command comes from the waiting task, so it is polled for, and kept in got because reading
  // empties the list.
  ASSERT_TRUE(corvane::test::waitUntil([&] {
    for (auto& l : acts()) got.push_back(l);
    return !got.empty();
  })) << "sent in the first half-second";
  EXPECT_EQ(got, std::vector<std::string>{act("drive_us", me, test::kPlayer, "100.0,200.0,15.0")});

  // A player who never slows down: 60 looks in 30 s, then nothing more, ever.
  play(46s);
  snapshot({ana}, {.z = 7, .veh = true, .speed = 10});
  (void)takeNotes();
  run("DriveUsThere", {{"place", "Bean Machine"}});
  playSettled(30s);
  // The car stops only after all the looks are used up, so even a speed of 0 must bring no
  // command.
  snapshot({ana}, {.z = 7, .veh = true, .speed = 0});
  playSettled(5s);
  EXPECT_TRUE(acts().empty());
}

// On foot the drive starts with fetching the car. The second request must tell the player the same
// thing but not start a second fetch.
TEST_F(Cars, DriveToLocationOnFootFetchesTheOwnCarOnce) {
  const std::string me = entity(1);
  snapshot({{.id = me}}, {.z = 7});
  name(1, "Ana Lopez");
  run("DriveToLocation", {{"place", "Pier Diner"}});
  // The fetch starts in the background. Looking with noted() leaves the notes in place, so the
  // counts below cover both runs.
  ASSERT_TRUE(corvane::test::waitUntil([&] { return noted("fetch car of Ana Lopez to 300.0,400.0,7.0"); }));
  // With the guard against repeats out of the way, the second run really happens, and the mark of
  // the first trip is what has to hold back the fetch.
  play(46s);
  run("DriveToLocation", {{"place", "Pier Diner"}});
  play(1s);
  auto got = takeNotes();
  EXPECT_EQ(std::count(got.begin(), got.end(), "fetch car of Ana Lopez to 300.0,400.0,7.0"), 1);
  // Two notices show that the second run got through to the player; one fetch shows that it went
  // no further.
  EXPECT_EQ(std::count(got.begin(), got.end(), "notice: Ana Lopez gets their car to drive to Pier Diner"), 2);
  EXPECT_TRUE(onTheWay(npcs::npcSnapshot(me).Key)) << "the fetch takes the mark off when it ends";
}

// Follows the "with" list from the typed names to the goto commands: who is picked, in which
// order, and that the trip's mark goes away when the trip ends.
TEST_F(Cars, LeaveInOwnCarTakesTheFirstThreeNamedAndOneTripAtATime) {
  const std::string me = entity(1);
  // Bo in a car and Cy a companion are passed over; Dee, Ed and Flo ride; Gus is one too many.
  snapshot({{.id = me},
            {.id = entity(2), .veh = true},
            {.id = entity(3), .follower = true},
            {.id = entity(4)},
            {.id = entity(5)},
            {.id = entity(6)},
            {.id = entity(7)}},
           {.z = 7});
  for (auto [n, full] : {std::pair{1, "Ana Lopez"},
                         {2, "Bo Diaz"},
                         {3, "Cy Moss"},
                         {4, "Dee Park"},
                         {5, "Ed Lane"},
                         {6, "Flo Hart"},
                         {7, "Gus Kim"}})
    name(n, full);
  {
    std::lock_guard lock(mutex);
    car = {};  // no car: the trip walks and ends at once
  }
  (void)sent();
  // "me", "player" and "you" stand for nobody who can ride along, the empty entry is passed over,
  // and the second "dee" doesn't use up a place. That leaves Dee, Ed and Flo as the three. The
  // names are matched by first name, in any case and with spaces around them.
  run("LeaveInOwnCar", {{"place", "Pier Diner"}, {"with", "me, bo, cy, player, dee,, ed ,you, dee, flo, gus"}});
  EXPECT_TRUE(noted("notice: Ana Lopez heads to their car with Dee Park, Ed Lane, Flo Hart to go to Pier Diner"));
  const std::string key = npcs::npcSnapshot(me).Key;
  // The trip asks again for the car 1.5 s later, so it is under way until the clock moves.
  ASSERT_TRUE(onTheWay(key));
  // The clock moves in small steps, with a check after each, because the trip sleeps on its own
  // task and may not have gone to sleep when the first step is made.
  ASSERT_TRUE(corvane::test::waitUntil([&] {
    play(250ms);
    return !onTheWay(key);
  }));
  std::vector<std::string> got = acts();
  const std::string dest = "300.0,400.0,7.0";
  // Keeps just the goto commands, so other commands sent along the way don't break the comparison.
  std::erase_if(got, [](const std::string& l) { return !l.starts_with("ACT\tgoto"); });
  // With no car all four walk to the place: the owner first, then the others in the order they
  // were named.
  EXPECT_EQ(got, (std::vector<std::string>{
                     act("goto", me, test::kPlayer, dest), act("goto", entity(4), test::kPlayer, dest),
                     act("goto", entity(5), test::kPlayer, dest), act("goto", entity(6), test::kPlayer, dest)}));
}

// Unlike the trip above, a car is found here, so the first trip is still under way when the action
// runs again.
TEST_F(Cars, LeaveInOwnCarRunTwiceStartsOneTrip) {
  const std::string me = entity(1);
  snapshot({{.id = me}}, {.z = 7});
  name(1, "Ana Lopez");
  {
    std::lock_guard lock(mutex);
    // The first part is the car's entity, the second the words for it.
    car = {entity(8), "their red Sultan"};
  }
  run("LeaveInOwnCar", {{"place", "Bean Machine"}});
  EXPECT_TRUE(noted("notice: Ana Lopez heads to their car to go to Bean Machine"));
  // Waits until the first trip has asked for its car; otherwise the count at the end could miss
  // that request.
  ASSERT_TRUE(corvane::test::waitUntil([&] { return noted("own car asked"); }));
  const std::string key = npcs::npcSnapshot(me).Key;
  EXPECT_TRUE(onTheWay(key));
  ASSERT_TRUE(onTheWay(key));
  // Other parameters, so that the guard against repeats lets it through.
  run("LeaveInOwnCar", {{"place", "Bean Machine"}, {"with", " "}});
  auto got = takeNotes();
  // The second run stays silent as well, where DriveToLocation would repeat its notice. The first
  // notice is still in the list because noted() doesn't take it out.
  EXPECT_EQ(std::count_if(got.begin(), got.end(), [](auto& s) { return s.starts_with("notice:"); }), 1);
  EXPECT_EQ(std::count(got.begin(), got.end(), "own car asked"), 1) << "one trip only";
}

// Besides the command to the game, the hijack puts an event on the bus. Its fields have to carry
// both people, as names in the text and as entity ids in Originator and Target.
TEST_F(Cars, HijackingTellsTheBusWhoWasPulledOut) {
  const std::string me = entity(1);
  // The car's driver is entity 2, who is also among the people; that link is where the event gets
  // Bo's name from.
  snapshot({{.id = me}, {.id = entity(2), .x = 12, .veh = true}}, {},
           {{.id = entity(8), .x = 12, .driver = entity(2)}});
  name(1, "Ana Lopez");
  name(2, "Bo Diaz");
  run("HijackNearestCar");
  auto got = eventsOf("carjacking", true);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]->Text, "Ana Lopez is carjacking Bo Diaz");
  EXPECT_EQ(got[0]->Originator, me);
  EXPECT_EQ(got[0]->Target, entity(2));
  EXPECT_EQ(got[0]->Data->value("driver", ""), "Bo Diaz");
  EXPECT_EQ(got[0]->Importance, 4);
  auto schema = events::getSchema("carjacking");
  ASSERT_TRUE(schema);
  std::set<std::string> fields;
  // Required fields get a "!" added, so the check for plain "driver" and "for" passes only if both
  // are optional.
  for (const auto& f : schema->Fields) fields.insert(f.Name + (f.Required ? "!" : ""));
  EXPECT_TRUE(fields.contains("driver") && fields.contains("for")) << "one schema for both senders";
}

TEST_F(Cars, UseOwnCarGoesToTheCarOrSaysWhyNot) {
  const std::string me = entity(1);
  snapshot({{.id = me}});
  name(1, "Ana Lopez");
  {
    std::lock_guard lock(mutex);
    car = {entity(8), "their red Sultan"};
  }
  (void)sent();
  run("UseOwnCar");
  std::vector<std::string> lines;
  // The car is looked up in the background, so the feed line is waited for. It also makes the
  // checks of commands and notes below safe to do at once.
  ASSERT_TRUE(corvane::test::waitUntil([&] {
    for (auto& l : told()) lines.push_back(l);
    return !lines.empty();
  }));
  EXPECT_EQ(lines, std::vector<std::string>{"action|Ana Lopez|Ana Lopez goes to their car (their red Sultan)"});
  EXPECT_EQ(acts(), std::vector<std::string>{act("take_car", me, entity(8))});
  EXPECT_EQ(takeNotes(), (std::vector<std::string>{"own car asked", "released #1 90s"}));

  play(46s);
  {
    std::lock_guard lock(mutex);
    // An empty entity means that there is no car; the second part then holds the reason instead of
    // the description.
    car = {"", "indoors"};
  }
  run("UseOwnCar");
  Json waiting;
  // The excuse isn't spoken at once but queued as a turn, so the test looks for it among the
  // waiting turns. The list is checked to be an array before its first entry is used.
  ASSERT_TRUE(corvane::test::waitUntil([&] {
    waiting = dialogue::turnsStatus()["waiting"];
    return waiting.is_array() && !waiting.empty();
  }));
  // The mode is worked out by the same function as in the program, so the test doesn't fix its
  // value.
  EXPECT_EQ(waiting[0].value("priority", ""), fmt::format("P1-{}", dialogue::modeOf(1)));
  // The queue shows the start of its text.
  const std::string prompt =
      "(You went to get your car but you're inside a building: your car can only be brought round once you're "
      "out on the street. Tell Jason, short, and suggest what to do instead.)";
  EXPECT_EQ(waiting[0].value("text", "").substr(0, 70), prompt.substr(0, 70));
  lines.clear();
  ASSERT_TRUE(corvane::test::waitUntil([&] {
    for (auto& l : told()) lines.push_back(l);
    return !lines.empty();
  }));
  // The feed shows the bare reason, while the prompt has the full words from ownCarExcuse.
  EXPECT_EQ(lines, std::vector<std::string>{"action|Ana Lopez|Ana Lopez couldn't get their car (indoors)"});
  EXPECT_TRUE(acts().empty());
}

// Needs no fixture, as the words depend on the reason alone. An empty reason gets the same words
// as "too far", so the person has something to say even when no reason came back.
TEST(OwnCarExcuse, EachReasonHasItsWords) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"no road close to them", "there's no road anywhere near here to get the car to"},
      {"no car on record", "your car isn't around (it's in the shop)"},
      {"indoors", "you're inside a building: your car can only be brought round once you're out on the street"},
      {"too far", "your car is parked too far off to get to from here"},
      {"", "your car is parked too far off to get to from here"},
  };
  for (auto [reason, words] : cases) EXPECT_EQ(ownCarExcuse(reason), words) << reason;
}

}  // namespace
}  // namespace corvane::actions
