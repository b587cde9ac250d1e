// Companions kept in step with the game, through the installed program: the record, the follower and
// guard flags the stand-in sends, and the Follow and Bodyguard packages, on the program's clock.
#include "program/companions/companionpkgs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/base/hub.h"
#include "program/companions/packages.h"
#include "program/config/config.h"
#include "program/link/snapshot.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persistent.h"
#include "program/npcs/recall_person.h"
#include "tests/program/companions/companions_fixture.h"

namespace corvane::companions::test {
namespace {

using Lines = std::vector<std::string>;

const std::string kPlayer(kPlayerId);

// Builds the full five-field line, so the checks compare whole lines. Without an argument it still
// ends in a tab: the last field is there, but empty.
std::string act(const std::string& verb, const std::string& who, const std::string& argument = "") {
  return "ACT\t" + verb + "\t" + who + "\t" + kPlayer + "\t" + argument;
}

// Keeps the lines of each second apart, so that when() can tell the second a line came in and
// all() can show that nothing else came. Lines are handed out once: whatever a step before run()
// queued and nobody read lands in the first second of that run.
class Companions : public CompanionsTest {
 protected:
  const std::string a = entity(1), b = entity(2);

  // n seconds of the scene: the PKG and ACT lines of each second.
  std::vector<Lines> run(const Scene& scene, int n) {
    std::vector<Lines> out;
    for (int i = 0; i < n; ++i) {
      // The order matters: the pass of the package task must find this second's scene, and its
      // lines must be read before the next second starts, or they would be counted one second
      // late.
      show(scene);
      tick();
      out.push_back(lines());
    }
    return out;
  }
  // The seconds (counted from 1) in which the line was sent.
  static std::vector<int> when(const std::vector<Lines>& seconds, const std::string& line) {
    std::vector<int> out;
    for (std::size_t i = 0; i < seconds.size(); ++i)
      for (const auto& l : seconds[i])
        if (l == line) out.push_back(static_cast<int>(i) + 1);
    return out;
  }
  static std::vector<std::string> all(const std::vector<Lines>& seconds) {
    std::vector<std::string> out;
    for (const auto& s : seconds) out.insert(out.end(), s.begin(), s.end());
    return out;
  }
  // Makes a companion of the person shown in the scene, as the companionship actions do.
  void follow(const std::string& id, const Scene& scene) {
    // The person is in the world before its record changes, and settle() lets the work started by
    // the change come to rest. None of this moves the clock, so the follow starts at second 0 of
    // whatever run() comes next.
    show(scene);
    npcs::setFollowing(id, true);
    settle();
  }
  static npcs::NPC record(const std::string& id) { return npcs::npcSnapshot(id); }
};

Scene with(Person p) { return Scene{.people = {std::move(p)}}; }

TEST_F(Companions, ADroppedCompanionIsCalledBackOnceSettledAndThenAtMostEveryFourSeconds) {
  follow(a, with({.id = a, .x = 2, .follower = true, .guard = true}));
  EXPECT_EQ(packageNames(a), Lines{std::string(kBodyguardPackage)});
  auto guarded = run(with({.id = a, .x = 2, .follower = true, .guard = true}), 2);
  EXPECT_EQ(all(guarded), Lines{});
  // The game lets go of the person; its record still says it guards the player.
  auto dropped = run(with({.id = a, .x = 2}), 16);
  // The follow began at clock 0 and two guarded seconds went by, so second 3 of this run is clock
  // 5, the first pass more than 4 s after the start. Each call starts the wait again: 3 + 5 = 8, 8
  // + 5 = 13, and 18 lies beyond the 16 seconds.
  EXPECT_EQ(when(dropped, act("bodyguard", a)), (std::vector<int>{3, 8, 13})) << "settled 4 s after each change";
  EXPECT_EQ(all(dropped).size(), 3u);
  EXPECT_TRUE(record(a).Following && record(a).Guard) << "the record wins";
  EXPECT_EQ(packageNames(a), Lines{std::string(kBodyguardPackage)});
}

TEST_F(Companions, ACaptiveIsAlwaysCalledBackWithThePlainFollowScript) {
  follow(a, with({.id = a, .x = 2, .follower = true}));
  npcs::withNPC(a, [](npcs::NPC& npc) {
    npc.Captive = true;
    npc.Guard = false;
  });
  auto held = run(with({.id = a, .x = 2, .follower = true}), 3);
  EXPECT_EQ(all(held), Lines{}) << "a captive is never switched to bodyguard";
  EXPECT_EQ(packageNames(a), Lines{std::string(kFollowPackage)});
  auto dropped = run(with({.id = a, .x = 2}), 6);
  // Three held seconds put second 2 at clock 5. Another call could come 5 s later, in second 7,
  // which a run of 6 doesn't reach, so one entry is the full list.
  EXPECT_EQ(when(dropped, act("follow", a)), (std::vector<int>{2})) << "settled: 5 s after the start";
  EXPECT_EQ(when(dropped, act("bodyguard", a)), std::vector<int>{});
}

TEST_F(Companions, AGameFollowerWhoseRecordStoppedFollowingIsReleasedAndAStrangerOneLeftAlone) {
  follow(a, with({.id = a, .x = 2, .follower = true, .guard = true}));
  run(with({.id = a, .x = 2, .follower = true, .guard = true}), 1);
  // Only the record changes here. The scenes below go on showing a with both flags, and that
  // disagreement between game and record is what the release lines answer.
  npcs::setFollowing(a, false);
  settle();
  EXPECT_TRUE(packageNames(a).empty());
  // A game follower this program never made one: the record copies the game's flags.
  Scene both{.people = {{.id = a, .x = 2, .follower = true, .guard = true}, {.id = b, .x = 4, .follower = true}}};
  auto seconds = run(both, 12);
  // The record stopped following at clock 1 and second 5 is clock 6, so a release waits as long as
  // a call back does. It is repeated 5 s later because the scene still shows a as a follower.
  EXPECT_EQ(when(seconds, act("stop_following", a)), (std::vector<int>{5, 10}));
  EXPECT_EQ(when(seconds, act("stop_following", b)), std::vector<int>{});
  EXPECT_FALSE(record(a).Following || record(a).Guard);
  // It counts as a companion from then on, and the bodyguard setting makes it one.
  EXPECT_TRUE(record(b).Following);
  // The switch goes out in the first pass, without the settling wait of a call back. The scene
  // never shows b with the guard flag, so it is tried again, but 10 s later.
  EXPECT_EQ(when(seconds, act("bodyguard", b)), (std::vector<int>{1, 11})) << "while the game keeps the old script";
  EXPECT_EQ(packageNames(b), Lines{std::string(kBodyguardPackage)});
}

TEST_F(Companions, TheScriptSettingSwitchesACompanionWithinATickAndNotTwiceInTenSeconds) {
  SessionCapture log;
  Scene guarding = with({.id = a, .x = 2, .follower = true, .guard = true});
  follow(a, guarding);
  run(guarding, 1);
  updateConfig([](Config& c) { c.CompanionScript = "follow"; });
  // The plug-in is slow to take the new script: the game shows the guard for a while.
  auto seconds = run(guarding, 12);
  EXPECT_EQ(when(seconds, act("unguard", a)), (std::vector<int>{1, 11}));
  EXPECT_EQ(when(seconds, act("stop_following", a)), std::vector<int>{}) << "a switch keeps the companion";
  EXPECT_TRUE(record(a).Following);
  EXPECT_FALSE(record(a).Guard);
  EXPECT_EQ(packageNames(a), Lines{std::string(kFollowPackage)});
  ASSERT_FALSE(log.of("companion").empty());
  EXPECT_EQ(log.of("companion")[0], npcs::npcName(a) + ": companion script switched to plain follow (Settings)");

  // The game runs the plain script now; back to bodyguard: a captive stays as it is.
  Scene plain{.people = {{.id = a, .x = 2, .follower = true}, {.id = b, .x = 3, .follower = true}}};
  show(plain);
  npcs::setFollowing(b, true);
  npcs::withNPC(b, [](npcs::NPC& npc) { npc.Captive = true; });
  EXPECT_EQ(all(run(plain, 10)), Lines{});
  updateConfig([](Config& c) { c.CompanionScript = "bodyguard"; });
  auto back = run(plain, 2);
  // The last unguard was sent in second 11 of 12, and ten quiet seconds followed, so this pass
  // comes 1 + 10 + 1 = 12 s after it. The limit of ten seconds between switches is over and the
  // new script goes out at once.
  EXPECT_EQ(when(back, act("bodyguard", a)), (std::vector<int>{1}));
  EXPECT_EQ(when(back, act("bodyguard", b)), std::vector<int>{});
  EXPECT_EQ(packageNames(a), Lines{std::string(kBodyguardPackage)});
}

TEST_F(Companions, RemovingTheFollowPackageDismissesTheCompanion) {
  updateConfig([](Config& c) { c.CompanionScript = "follow"; });
  const Time before = timeNow();
  follow(a, with({.id = a, .x = 2, .follower = true}));
  ASSERT_EQ(packageNames(a), Lines{std::string(kFollowPackage)});
  lines();
  ASSERT_TRUE(unregisterPackage(a, kFollowPackage));
  settle();
  EXPECT_EQ(lines(), Lines{act("stop_following", a)});
  EXPECT_FALSE(record(a).Following);
  // The manual clock hasn't moved since before was read, so the dismissal bears the same time. The
  // second call, with the earliest default time, holds even if the comparison counts later times
  // only.
  EXPECT_TRUE(npcs::dismissedSince(a, before) || npcs::dismissedSince(a, Time{}));
  bool said = false;
  for (const auto& item : feedSnapshot())
    said = said || (item.Kind == "action" && item.Text == npcs::npcName(a) + " stopped following (package removed)");
  EXPECT_TRUE(said);
}

TEST_F(Companions, ARelinkedCompanionKeepsItsPackageAndIsCalledBackUnderItsNewEntity) {
  follow(a, with({.id = a, .x = 2, .follower = true, .guard = true}));
  auto cvid = npcs::persistNPC(a, "has been following");
  ASSERT_TRUE(cvid);
  run(with({.id = a, .x = 2, .follower = true, .guard = true}), 5);
  const std::string later = entity(9);
  npcs::linkEntity("cv:" + *cvid, later);  // the game made the person again under another entity
  // The person has been a companion for five seconds by now, so the missing follower flag is
  // answered in the first pass instead of after a new settling wait.
  auto seconds = run(with({.id = later, .x = 2}), 2);
  EXPECT_EQ(packageNames(later), Lines{std::string(kBodyguardPackage)});
  EXPECT_EQ(packageList("").size(), 1u);
  EXPECT_EQ(packageList("")[0].Actor, later);
  EXPECT_EQ(when(seconds, act("bodyguard", later)), (std::vector<int>{1}));
  EXPECT_TRUE(record(later).Following && record(later).Guard);
}

TEST_F(Companions, ADriverWhoIsKnownIsToldToKeepItsCarEveryTwentySeconds) {
  follow(a, with({.id = a, .x = 2, .follower = true, .guard = true}));
  Scene driving{.people = {{.id = a, .x = 20, .follower = true, .guard = true, .veh = true, .drv = true},
                           {.id = b, .x = 10, .veh = true, .drv = true}}};
  auto seconds = run(driving, 25);
  EXPECT_EQ(when(seconds, act("keep", a)), (std::vector<int>{1, 21}));
  EXPECT_EQ(when(seconds, act("keep", b)), std::vector<int>{}) << "a stranger's car is not kept";
  Scene far{.people = {{.id = a, .x = 26, .follower = true, .guard = true, .veh = true, .drv = true}}};
  // The last keep went out in second 21, so the next would be due in second 41, which is second 41
  // - 25 = 16 of this run. The run lasts 21 seconds and passes that moment, so the silence comes
  // from the distance and not from the interval.
  EXPECT_EQ(when(run(far, 21), act("keep", a)), std::vector<int>{}) << "26 m away";
}

TEST_F(Companions, TimedActionsMakeACompanionBusyForTheirTime) {
  struct Case {
    const char* verb;
    const char* argument;
    // No value means the action leaves a companion free. For a scenario the part after the colon
    // is a time in milliseconds, to which 10 s are added: 30000 gives 40 s. When that part is
    // missing, empty, zero, negative or followed by other characters, 2 minutes are used. Verbs
    // match by exact case, so "Goto" has no time.
    std::optional<Duration> busy;
  } cases[] = {
      {"goto", "", 5min},
      {"drive_to", "", 8min},
      {"sit", "", 4min},
      {"seat_near", "", 4min},
      {"use_near", "", 3min},
      {"scenario", "0x1234ABCD:30000", 40s},
      {"scenario", "0x1234ABCD", 2min},
      {"scenario", "0x1234ABCD:", 2min},
      {"scenario", "0x12:0", 2min},
      {"scenario", "0x12:-5", 2min},
      {"scenario", "0x12:2x", 2min},
      {"take_car", "", 5min},
      {"jack_car", "", 5min},
      {"ride_in", "", 8min},
      {"drive_car", "", 8min},
      {"tail", "", 5min},
      {"leave_vehicle", "", 2min},
      {"stand", "", 1min},
      {"follow", "", std::nullopt},
      {"face", "", std::nullopt},
      {"Goto", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(busyTime(c.verb, c.argument), c.busy) << c.verb << " " << c.argument;

  follow(a, with({.id = a, .x = 2, .follower = true, .guard = true}));
  show(Scene{.people = {{.id = a, .x = 2, .follower = true, .guard = true}, {.id = b, .x = 3}}});
  lines();
  followerTakenOver("scenario", kPlayer, "0x1234ABCD:30000", record(a));
  followerTakenOver("goto", kPlayer, "1.00,2.00,3.00", record(b));  // not a companion
  followerTakenOver("follow", kPlayer, "", record(a));              // leaves it with the player
  EXPECT_EQ(lines(), Lines{act("busy", a, "40000,100")});
  EXPECT_TRUE(hasPackage(a, kBusyPackage));
  EXPECT_EQ(packageList(a)[0].Source, "scenario");
  auto seconds = run(with({.id = a, .x = 2, .follower = true, .guard = true}), 41);
  EXPECT_EQ(when(seconds, act("unbusy", a)), (std::vector<int>{40}));
  EXPECT_FALSE(hasPackage(a, kBusyPackage));

  // A leash of zero or below goes out as 100, while 1 and 250 are sent as set. Each stand sends
  // its own line with a full 60000 ms, although the busy time from the round before is still
  // running.
  for (auto [leash, sent] : {std::pair{0, "100"}, std::pair{-3, "100"}, std::pair{1, "1"}, std::pair{250, "250"}}) {
    updateConfig([leash](Config& c) { c.FollowerLeashM = leash; });
    followerTakenOver("stand", kPlayer, "", record(a));
    EXPECT_EQ(lines(), Lines{act("busy", a, std::string("60000,") + sent)}) << leash;
  }
}

TEST_F(Companions, FightingNowHoldsForFortyFiveSecondsAfterTheLastFight) {
  Scene calm{.people = {{.id = a, .x = 2}, {.id = b, .x = 3}}};
  show(calm);
  EXPECT_FALSE(fightingNow(*currentWorld(), a));
  Scene wanted = calm;
  wanted.wanted = 1;
  show(wanted);
  EXPECT_TRUE(fightingNow(*currentWorld(), a)) << "the snapshot says so";

  Scene brawl = calm;
  brawl.people[1].aimg = true;
  run(brawl, 1);
  run(calm, 44);
  // Fights are remembered for each person: b aimed during one second and still counts after 44
  // calm ones, while a, standing beside it, does not. The 45th calm second ends it for b.
  EXPECT_TRUE(fightingNow(*currentWorld(), b));
  EXPECT_FALSE(fightingNow(*currentWorld(), a));
  run(calm, 1);
  EXPECT_FALSE(fightingNow(*currentWorld(), b));

  Scene playerFights = calm;
  playerFights.playerShooting = true;
  run(playerFights, 1);
  run(calm, 44);
  EXPECT_TRUE(fightingNow(*currentWorld(), a)) << "for everybody";
  EXPECT_TRUE(fightingNow(*currentWorld(), b));
  run(calm, 1);
  EXPECT_FALSE(fightingNow(*currentWorld(), a));
}

TEST_F(Companions, ACompanionIsPlacedAtMostOnceEveryFourMinutes) {
  SessionCapture log;
  follow(a, with({.id = a, .x = 2, .follower = true, .guard = true}));
  Scene both{.people = {{.id = a, .x = 2, .follower = true, .guard = true}, {.id = b, .x = 40}}};
  show(both);
  lines();
  const Position at{1, 2, 3};
  EXPECT_TRUE(npcs::placePed(a, at));
  EXPECT_TRUE(npcs::placePed(b, at));
  EXPECT_TRUE(npcs::placePed(b, at)) << "anybody else at once";
  EXPECT_EQ(lines("ACT\tplace"), (Lines{act("place", a, "1.00,2.00,3.00"), act("place", b, "1.00,2.00,3.00"),
                                        act("place", b, "1.00,2.00,3.00")}));
  run(both, 30);
  // The move was made at clock 0, so the three refusals come at 30, 30 + 60 = 90 and 90 + 61 = 151
  // s. The seconds named in the log count from the move, not from the refusal before.
  EXPECT_FALSE(npcs::placePed(a, at));
  run(both, 60);
  EXPECT_FALSE(npcs::placePed(a, at));  // 60 s after the last refusal: not written again
  run(both, 61);
  EXPECT_FALSE(npcs::placePed(a, at));  // 61 s after it: written
  EXPECT_EQ(lines("ACT\tplace"), Lines{}) << "a refused move sends nothing";
  // (The name grows a surname on the way: two minutes of following make the person persistent.)
  const Lines said = log.of("follow");
  const Lines endings{": moved to you (companion; next move allowed in 4 minutes)",
                      ": not moved (your companion was last moved 30 s ago; at most once every 4 minutes)",
                      ": not moved (your companion was last moved 151 s ago; at most once every 4 minutes)"};
  ASSERT_EQ(said.size(), endings.size());
  for (std::size_t i = 0; i < said.size(); ++i) EXPECT_TRUE(said[i].ends_with(endings[i])) << said[i];
  // 151 + 88 = 239 s is one second short, and the next second makes 240. The refusals in between
  // have not pushed the limit back.
  run(both, 88);
  EXPECT_FALSE(npcs::placePed(a, at)) << "239 s";
  run(both, 1);
  EXPECT_TRUE(npcs::placePed(a, at)) << "four minutes later";
  EXPECT_EQ(lines("ACT\tplace"), Lines{act("place", a, "1.00,2.00,3.00")});
}

}  // namespace
}  // namespace corvane::companions::test
