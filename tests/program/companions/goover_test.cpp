// Going over to someone or something through the installed program (the vehicles area too, for the
// cars around): the GoOver action run by name for the targets the model names, what the plug-in stand-in
// receives, the refusals on the feed, a companion's long detour and its return, and the arrival.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/joaat.h"
#include "program/actions/action_files.h"
#include "program/actions/builtins.h"
#include "program/base/hub.h"
#include "program/config/config.h"
#include "program/dialogue/context_text.h"
#include "program/dialogue/turns.h"
#include "program/events/bus.h"
#include "program/link/snapshot.h"
#include "program/npcs/npcstore.h"
#include "program/senses/local_things.h"
#include "program/vehicles/install.h"
#include "program/vehicles/ridetexts.h"
#include "tests/program/companions/companions_fixture.h"

namespace corvane::companions::test {
namespace {

using Lines = std::vector<std::string>;

const std::string kPlayer(kPlayerId);

// Fixture with one speaker at the origin, six people at different distances and two cars. goOver()
// runs the action for the speaker, and moves() returns the lines it led to.
class GoOver : public CompanionsTest {
 protected:
  void SetUp() override {
    CompanionsTest::SetUp();
    vehicles::install(*program);
    actions::loadActions();
    updateConfig([](Config& c) { c.PlayerName = "Jason"; });
    // Both cars have the same model and so the same name in a notice. Just the point of the goto
    // line tells which one was chosen: x 15 for the other car, x 5 for the player's own.
    scene.vehs = {corvane::test::SnapVehicle(car).set("mk", "00000000DEADBEEF").at(15, 0, 0),
                  corvane::test::SnapVehicle(mine).set("mk", "00000000DEADBEEF").at(5, 0, 0).set("mine", true)};
    show(scene);
    const std::pair<std::string, std::string> names[] = {
        {a, "Ann"},       {healthy, "Beatrix"},    {hurt, "Carmela"}, {cop, "Donovan"},
        {man, "Everett"}, {crashed, "Fitzgerald"}, {far, "Zebulon"}};
    for (const auto& [id, name] : names) npcs::withNPC(id, [&](npcs::NPC& npc) { npc.Name = npc.First = name; });
    settle();
    lines();
  }
  // The GoOver run's notice.
  std::string goOver(const std::string& target, const std::string& pace = "", const std::string& why = "") {
    const auto action = actions::builtinNamed("GoOver");
    // An ASSERT can't be used in a function that returns a value, so a missing action is reported
    // here without stopping the test.
    EXPECT_TRUE(action);
    std::string notice =
        action->run(currentWorld(), npcs::npcSnapshot(a), {{"target", target}, {"pace", pace}, {"why", why}});
    settle();
    return notice;
  }
  // The approach and goto lines of the speaker since the last look.
  Lines moves() {
    Lines out;
    // A person is reached with approach, whose target field is that person. A car, a wreck or a
    // thing is reached with goto, which names the player there and carries the point as its
    // argument.
    for (auto& line : lines("ACT\t"))
      if (fields(line)[2] == a && (fields(line)[1] == "approach" || fields(line)[1] == "goto")) out.push_back(line);
    return out;
  }
  std::string approach(const std::string& who, const std::string& pace = "walk") {
    return "ACT\tapproach\t" + a + "\t" + who + "\t" + pace;
  }
  // A walk is not written in a goto line, while a run is added to the point, as in
  // "15.0,0.0,0.0,run". An approach line names the pace in both cases.
  std::string go(const std::string& point) { return "ACT\tgoto\t" + a + "\t" + kPlayer + "\t" + point; }
  std::string lastFeed() {
    auto feed = feedSnapshot();
    return feed.empty() ? "" : feed.back().Text;
  }

  // These ids must stay declared above the scene: members are initialised in the order of
  // declaration, and the scene copies them.
  const std::string a = entity(1), healthy = entity(2), hurt = entity(3), cop = entity(4), man = entity(5),
                    crashed = entity(6), far = entity(7), car = entity(50), mine = entity(51);
  // The speaker has to stay first, since the tests change people[0]. Beatrix is the nearest to the
  // speaker at 3 m, Carmela is the woman with hp given as 100, and Zebulon stands beyond the 200 m
  // limit.
  Scene scene{.people = {{.id = a},
                         {.id = healthy, .x = 3, .more = {{"male", false}}},
                         {.id = hurt, .x = 10, .more = {{"male", false}, {"hp", 100}}},
                         {.id = cop, .x = 20, .grp = joaat("COP")},
                         {.id = man, .x = 6},
                         {.id = crashed, .x = 30, .veh = true, .more = {{"vc", true}}},
                         {.id = far, .x = 250}}};
};

TEST_F(GoOver, TheTargetsTheModelNamesAreFound) {
  // The labels P2, c1 and L1 belong to the texts written for this speaker, so the three texts are
  // made before a label is used as a target.
  dialogue::nearbyText(*currentWorld(), a, 8);
  const std::string p2 = dialogue::nearbyLabels(a).at("P2");
  vehicles::carsAroundText(a);
  senses::localThingsText(a);
  const auto things = senses::thingsOffered(npcs::npcKeyFor(a));
  // The L1 case below reads the first thing offered, so an empty list has to stop the test here.
  ASSERT_TRUE(things && !things->empty());
  const std::string carName = vehicles::vehicleName("00000000DEADBEEF");
  struct Case {
    std::string target, pace;
    std::string notice;
    Lines sent;
  };
  // The pace is trimmed and its case ignored ("RUN "). "your car" picks the one marked mine, while
  // "that car" and c1 both mean the one at 15 m. The crashed car is the spot of the person sitting
  // in it, at x 30. "over there" names nobody and falls to Beatrix, the nearest person, and so
  // does the driver of that car.
  const Case cases[] = {
      {"the hurt girl", "", "Ann walks over to Carmela", {approach(hurt)}},
      {"the cop", "RUN ", "Ann runs over to Donovan", {approach(cop, "run")}},
      {"that car", "", "Ann walks over to " + carName, {go("15.0,0.0,0.0")}},
      {"that car", "run", "Ann runs over to " + carName, {go("15.0,0.0,0.0,run")}},
      {"your car", "", "Ann walks over to " + carName, {go("5.0,0.0,0.0")}},
      {"the driver of that car", "", "Ann walks over to Beatrix", {approach(healthy)}},
      {"the crashed car", "", "Ann walks over to the crashed car", {go("30.0,0.0,0.0")}},
      {"over there", "", "Ann walks over to Beatrix", {approach(healthy)}},
      {"P2", "", "Ann walks over to " + npcs::npcName(p2), {approach(p2)}},
      {"c1", "", "Ann walks over to " + carName, {go("15.0,0.0,0.0")}},
      {"L1", "", "Ann walks over to " + (*things)[0].Label, {go("0.0,0.0,0.0")}},
      {"Everett", "", "Ann walks over to Everett", {approach(man)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(goOver(c.target, c.pace), c.notice);
    EXPECT_EQ(moves(), c.sent);
    // The arrival watcher gives up after three minutes: it leaves the pool to the next run.
    testClock().advance(std::chrono::seconds(181));
    // The clock jump of 181 s is one second past the watcher's three minutes; this lets it end
    // before the next target is tried.
    settle();
  }
}

TEST_F(GoOver, RefusalsGoToTheFeedAndNothingToTheGame) {
  struct Case {
    std::string target, feed;
  };
  // The player is no target, whether as "player", as "you" or by the configured name in another
  // case. The feed quotes the target as it was given, with the blank before "you". Zebulon is
  // found, and is refused for distance alone.
  const Case cases[] = {
      {"player", "GoOver: nobody / nothing like \"player\" around"},
      {" you", "GoOver: nobody / nothing like \" you\" around"},
      {"jason", "GoOver: nobody / nothing like \"jason\" around"},
      {"Zebulon", "GoOver: Zebulon is 250 m away (more than 200 m)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // An empty notice is the sign of a refusal; the reason is found in the feed.
    EXPECT_EQ(goOver(c.target), "");
    EXPECT_EQ(lastFeed(), c.feed);
    EXPECT_EQ(moves(), Lines{});
  }
  // The target is one that works on foot in the test above, so being in a car is the sole reason
  // for this refusal.
  Scene inCar = scene;
  inCar.people[0].veh = true;
  show(inCar);
  EXPECT_EQ(goOver("the cop"), "");
  EXPECT_EQ(lastFeed(), "GoOver: not while they're in a car, following you in one, on a ride or fighting (skipped)");
  EXPECT_EQ(moves(), Lines{});
}

TEST_F(GoOver, ACompanionStaysThereUntilThePlayerIsFarAway) {
  SessionCapture session;
  Scene near = scene;
  near.people[0].follower = true;
  npcs::withNPC(a, [](npcs::NPC& npc) { npc.Following = true; });
  show(near);
  lines();
  EXPECT_EQ(goOver("the cop", "run"), "Ann runs over to Donovan");
  Lines detour;
  for (auto& line : lines("ACT\tdetour\t")) detour.push_back(line);
  // The argument holds the length in milliseconds (1800000 is 30 minutes), the distance in metres
  // at which the detour ends, and the word stay.
  EXPECT_EQ(detour, Lines{"ACT\tdetour\t" + a + "\t" + kPlayer + "\t1800000,200,stay"});
  EXPECT_FALSE(npcs::npcSnapshot(a).DetourUntil.isZero());
  near.px = 150;
  // The speaker is at 0, so px is the distance. An ordinary detour ends once the player has walked
  // 13 m off, while this one has to outlast 150 m.
  seconds(near, 4);
  EXPECT_FALSE(npcs::npcSnapshot(a).DetourUntil.isZero()) << "150 m away: it stays";
  near.px = 201;
  seconds(near, 3);
  EXPECT_TRUE(npcs::npcSnapshot(a).DetourUntil.isZero());
  // The list covers the whole time since the start line was read, so it also shows that nothing
  // was sent during the seconds at 150 m.
  EXPECT_EQ(lines("ACT\tdetour\t"), Lines{"ACT\tdetour\t" + a + "\t" + kPlayer + "\tend"});
  const auto logged = session.of("action");
  EXPECT_NE(std::find(logged.begin(), logged.end(),
                      "Ann back to following: you're more than 200 m away: following you again"),
            logged.end());
}

TEST_F(GoOver, ArrivingGivesOneMemoryOneEventAndOneTurn) {
  // Subscribed before the run, so the arrival can't be published ahead of the subscription.
  auto events = events::subscribeEvents();
  EXPECT_EQ(goOver("Beatrix", "", " check on her "), "Ann walks over to Beatrix");
  Scene there = scene;
  there.people[0].x = 1;  // 2 m from her
  // Four separate seconds at the goal: the arrival is noticed once, and the seconds after it must
  // not give a second memory, event or turn.
  for (int second = 0; second < 4; ++second) seconds(there, 1);
  const auto memories = npcs::npcSnapshot(a).Memories;
  // The text in the brackets after the name is left open, so the memory is checked in two pieces,
  // before and after it.
  EXPECT_EQ(
      std::count_if(memories.begin(), memories.end(),
                    [](const std::string& m) { return m.find("You went over to Beatrix (") != std::string::npos; }),
      1);
  EXPECT_NE(memories.back().find(") to check on her. You're there now."), std::string::npos) << memories.back();
  int arrived = 0;
  // Takes the queue to its end. Other types of event are passed over, and arrivals are counted to
  // catch a double one.
  while (auto e = events->tryPop())
    if ((*e)->Type == "arrived_at") {
      ++arrived;
      EXPECT_EQ((*e)->Text, "Ann got to Beatrix");
      EXPECT_EQ((*e)->Target, healthy);
      // The blanks around the reason given to goOver() are gone. The default "" makes a missing
      // reason fail the comparison instead of throwing.
      EXPECT_EQ((*e)->Data->value("why", ""), "check on her");
    }
  EXPECT_EQ(arrived, 1);
  auto turn = dialogue::nextTurn();
  ASSERT_TRUE(turn);
  EXPECT_EQ(turn->key, "go-over");
  EXPECT_EQ(turn->prio, 2);
  EXPECT_TRUE(turn->text.starts_with("(You've reached Beatrix ("));
  EXPECT_TRUE(
      turn->text.ends_with(", where you went to check on her. Now you can see them up close. Say something only if "
                           "you would right now - to them, or out loud - otherwise answer exactly [QUIET].)"))
      << turn->text;
  // The first call took the one waiting turn, so a second arrival turn would appear here.
  EXPECT_FALSE(dialogue::nextTurn());
}

}  // namespace
}  // namespace corvane::companions::test
