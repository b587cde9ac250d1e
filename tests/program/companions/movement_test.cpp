// Companions on the move through the installed program: the player's get-out words on the player-line
// road, the watcher that repeats the get-out while the player walks, and the movement actions run by
// name, as the plug-in stand-in receives their ACT lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "program/actions/action_files.h"
#include "program/actions/builtins.h"
#include "program/actions/run_action.h"
#include "program/companions/carfollow.h"
#include "program/companions/packages.h"
#include "program/config/config.h"
#include "program/dialogue/player_lines.h"
#include "program/dialogue/turns.h"
#include "program/events/bus.h"
#include "program/link/snapshot.h"
#include "program/npcs/npcstore.h"
#include "tests/program/companions/companions_fixture.h"
#include "tests/support/background_view.h"
#include "tests/support/wait.h"

namespace corvane::companions::test {
namespace {

using Lines = std::vector<std::string>;

const std::string kPlayer(kPlayerId);

class Movement : public CompanionsTest {
 protected:
  void SetUp() override {
    CompanionsTest::SetUp();
    actions::loadActions();
    updateConfig([](Config& c) { c.PlayerName = "Jason"; });
  }
  // Makes the people of the scene known, the listed ones companions of the player with their names.
  void companions(const Scene& scene, const std::vector<std::pair<std::string, std::string>>& named) {
    show(scene);
    for (const auto& [id, name] : named)
      npcs::withNPC(id, [&](npcs::NPC& npc) {
        npc.Name = npc.First = name;
        npc.Following = true;
      });
    settle();
    lines();
  }
  // The people an ACT verb went to since the last look.
  std::set<std::string> sentTo(const std::string& verb) {
    std::set<std::string> out;
    for (const auto& line : lines("ACT\t" + verb + "\t")) out.insert(fields(line)[2]);
    return out;
  }
  // The player's line on its road; waits until the player-line lane has taken it (the replies it starts
  // are no matter here).
  void say(const std::string& target, const std::string& text) {
    ASSERT_TRUE(dialogue::playerSays(target, text, "typed"));
    ASSERT_TRUE(corvane::test::waitUntil([] {
      auto& lane = Program::current().lane(Lane::PlayerLines);
      return lane.queued() == 0 && lane.running() == 0;
    }));
  }
  void run(std::string_view name, const std::string& id) {
    actions::runAction(currentWorld(), name, {}, npcs::npcSnapshot(id));
    settle();
  }
  // How many of the person's memories end with the text.
  static int remembers(const std::string& id, const std::string& text) {
    const auto memories = npcs::npcSnapshot(id).Memories;
    return static_cast<int>(std::count_if(memories.begin(), memories.end(),
                                          [&](const std::string& m) { return m.ends_with(": " + text); }));
  }
  const std::string a = entity(1), b = entity(2), c = entity(3), d = entity(4);
};

TEST_F(Movement, GetOutWordsReachTheCompanionsTheyAreMeantFor) {
  // a beside the player in the player's car, b in its own car 30 m off, c in its own car 80 m off, d on foot.
  const Scene scene{.people = {{.id = a, .x = 1, .follower = true, .veh = true, .more = {{"inpv", true}}},
                               {.id = b, .x = 30, .follower = true, .veh = true, .drv = true},
                               {.id = c, .x = 80, .follower = true, .veh = true, .drv = true},
                               {.id = d, .x = 3, .follower = true}}};
  companions(scene, {{a, "Ann"}, {b, "Bea"}, {c, "Cid"}, {d, "Dot"}});
  struct Case {
    std::string to, line;
    std::set<std::string> out;
  };
  const Case cases[] = {
      {"", "okay, hop out", {a, b}},
      {"", "We're here.", {a, b}},
      {kPlayer, "let's walk", {a, b}},
      {"group", "get out, all of you", {a, b}},
      {"", "don't get out yet", {}},
      {"", "stay in the car", {}},
      {"", "get out of here", {}},
      {"", "get out of my car", {}},
      {b, "hop out", {a, b}},  // the one in the player's car hears it too
      {c, "hop out", {a}},     // too far off in its own car
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line + " to " + k.to);
    show(scene);
    say(k.to, k.line);
    EXPECT_EQ(sentTo("leave_vehicle"), k.out);
  }
}

TEST_F(Movement, TheSettingForFollowingOnFootDecidesAloneWhetherTheWordsWork) {
  const Scene scene{.people = {{.id = a, .x = 1, .follower = true, .veh = true, .more = {{"inpv", true}}}}};
  companions(scene, {{a, "Ann"}});
  struct Case {
    bool actionsOn;
    std::optional<bool> followOnFoot;
    bool out;
  };
  const Case cases[] = {{true, false, false}, {false, std::nullopt, true}, {true, true, true}};
  for (const Case& k : cases) {
    updateConfig([&](Config& cfg) {
      cfg.ActionsEnabled = k.actionsOn;
      cfg.Actions.erase("FollowOnFoot");
      if (k.followOnFoot) cfg.Actions["FollowOnFoot"].Enabled = *k.followOnFoot;
    });
    show(scene);
    say("", "hop out");
    EXPECT_EQ(!sentTo("leave_vehicle").empty(), k.out) << k.actionsOn;
  }
}

TEST_F(Movement, StillInACarTheCompanionIsToldAgainEveryThirdSecondWhileThePlayerWalks) {
  Scene walking{.people = {{.id = a, .x = 20, .follower = true, .veh = true, .drv = true}}};
  Scene driving = walking;
  driving.playerMore = {{"veh", true}, {"drv", true}};
  companions(walking, {{a, "Ann"}});
  for (const Scene& scene : {walking, driving}) {
    show(scene);
    // The watcher (a background piece) counts its seconds from the words: the clock moves only once it
    // sleeps, a second from its next look.
    say("", "get out");
    ASSERT_TRUE(corvane::test::waitForPiecesDueIn(*program, testClock(), {1s}));
    EXPECT_EQ(sentTo("leave_vehicle"), std::set<std::string>{a});
    std::vector<int> again;
    for (int second = 1; second <= 22; ++second) {
      seconds(scene, 1);
      // Asleep again, the watcher has done its second; it ends after the twentieth.
      if (second < 20) {
        ASSERT_TRUE(corvane::test::waitForPiecesDueIn(*program, testClock(), {1s}));
      }
      if (!sentTo("leave_vehicle").empty()) again.push_back(second);
    }
    EXPECT_EQ(again, scene.playerMore.empty() ? (std::vector<int>{3, 6, 9, 12, 15, 18}) : std::vector<int>{});
  }
}

TEST_F(Movement, OnFootEndsTheCarLoopWaitingBoardsTheLastCar) {
  const Scene scene{.people = {{.id = a, .x = 5, .follower = true, .veh = true, .drv = true}}};
  companions(scene, {{a, "Ann"}});
  const std::string key = npcs::npcKeyFor(a);
  run("FollowInCar", a);
  EXPECT_TRUE(carFollowing(key));
  EXPECT_TRUE(remembers(a, "You're following Jason in your own car."));

  run("WaitInCar", a);
  EXPECT_FALSE(carFollowing(key));
  EXPECT_EQ(sentTo("board_last_car"), std::set<std::string>{a});
  EXPECT_TRUE(npcs::npcSnapshot(a).Waiting);
  EXPECT_TRUE(hasPackage(a, kWaitPackage));

  run("FollowInCar", a);
  run("FollowOnFoot", a);
  EXPECT_FALSE(carFollowing(key));
  EXPECT_FALSE(npcs::npcSnapshot(a).Waiting);
  EXPECT_FALSE(hasPackage(a, kWaitPackage));
  const Lines out = lines();
  const auto unbusy = std::find(out.begin(), out.end(), "ACT\tunbusy\t" + a + "\t" + kPlayer + "\t");
  const auto leave = std::find(out.begin(), out.end(), "ACT\tleave_vehicle\t" + a + "\t" + kPlayer + "\t");
  ASSERT_NE(leave, out.end());
  EXPECT_LT(unbusy, leave);
  EXPECT_EQ(
      std::count_if(out.begin(), out.end(), [&](const std::string& l) { return l.starts_with("ACT\tcome_along"); }), 0);
}

TEST_F(Movement, AForcedFollowerFollowsPlainlyEvenWithTheBodyguardScript) {
  updateConfig([](Config& cfg) { cfg.CompanionScript = "bodyguard"; });
  const Scene scene{.people = {{.id = a, .x = 3}}};
  show(scene);
  npcs::withNPC(a, [](npcs::NPC& npc) { npc.Name = npc.First = "Ann"; });
  lines();
  run("ForcedToFollow", a);
  EXPECT_EQ(sentTo("follow"), std::set<std::string>{a});
  const npcs::NPC npc = npcs::npcSnapshot(a);
  EXPECT_TRUE(npc.Following);
  EXPECT_TRUE(npc.Captive);
  EXPECT_TRUE(remembers(a, "Jason is forcing you to go with them at gunpoint."));
  EXPECT_TRUE(hasPackage(a, kFollowPackage));
}

TEST_F(Movement, ACarTakenForThePlayerIsDrivenOverAndParkedOnce) {
  auto events = events::subscribeEvents();
  const std::string car = entity(50);
  Scene scene{.people = {{.id = a, .x = 5}}};
  companions(scene, {});
  npcs::withNPC(a, [](npcs::NPC& npc) { npc.Name = npc.First = "Ann"; });
  const auto hijack = actions::builtinNamed("HijackCarForPlayer");
  ASSERT_TRUE(hijack);
  EXPECT_EQ(hijack->run(currentWorld(), npcs::npcSnapshot(a), {}), "");
  settle();
  EXPECT_TRUE(sentTo("jack_car").empty()) << "the player looks at no car";

  scene.playerMore = {{"look", {{"t", 2}, {"id", car}, {"x", 40}, {"y", 0}, {"z", 0}, {"d", 40}}}};
  show(scene);
  run("HijackCarForPlayer", a);
  const Lines jacked = lines("ACT\tjack_car\t");
  ASSERT_EQ(jacked.size(), 1u) << currentWorld()->PlayerState.LookAt.has_value();
  EXPECT_EQ(fields(jacked[0]), (Lines{"ACT", "jack_car", a, car, "run"}));
  std::optional<events::EventRef> taken;
  while (auto e = events->tryPop())
    if ((*e)->Type == "carjacking") taken = *e;
  ASSERT_TRUE(taken);
  EXPECT_EQ((*taken)->Data->value("for", ""), "Jason");
  EXPECT_EQ((*taken)->Text, "Ann is taking a car for Jason");

  // At the wheel 40 m off: a drive order at once, then not again within 6 s; parked within 10 m.
  scene.people[0] = {.id = a, .x = 40, .veh = true, .drv = true};
  std::vector<int> drives;
  for (int second = 1; second <= 14; ++second) {
    seconds(scene, 1);
    if (!lines("ACT\tdrive_car\t").empty()) drives.push_back(second);
  }
  ASSERT_GE(drives.size(), 2u);
  for (std::size_t i = 1; i < drives.size(); ++i) EXPECT_GT(drives[i] - drives[i - 1], 6) << "at most every 6 s";
  scene.people[0].x = 8;
  for (int second = 0; second < 4; ++second) seconds(scene, 1);
  EXPECT_EQ(sentTo("park"), std::set<std::string>{a});
  EXPECT_EQ(remembers(a, "You took a car for Jason and brought it to them."), 1);
  auto turn = dialogue::nextTurn();
  ASSERT_TRUE(turn);
  EXPECT_EQ(turn->key, "hijack-done");
  EXPECT_EQ(turn->text, "(You just stole a car for Jason and pulled up next to them in it. One short line.)");
  EXPECT_FALSE(dialogue::nextTurn());
  for (int second = 0; second < 4; ++second) seconds(scene, 1);
  EXPECT_TRUE(sentTo("park").empty()) << "the watcher has ended";
}

}  // namespace
}  // namespace corvane::companions::test
