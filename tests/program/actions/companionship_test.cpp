// The companionship actions through runAction on the installed program: the ACT lines that reach the
// plug-in's side of the pipe, the notice, the record and the packages. The companions and vehicles sit
// above the actions and are not installed here: their ports are filled with recorders.
#include <filesystem>

#include "program/actions/act.h"
#include "program/actions/companions_port.h"
#include "program/actions/companionship.h"
#include "program/actions/run_action.h"
#include "program/actions/vehicles_port.h"
#include "program/base/port.h"
#include "program/npcs/npclines.h"
#include "tests/program/actions/actions_fixture.h"
#include "tests/support/notice_stand_in.h"

namespace corvane::actions {
namespace {

using namespace std::chrono_literals;
using test::testClock;

// The recorders and the notice catcher write into one list, notes, so a test can check the order
// across packages, hooks and the notice. The ACT lines are not in that list: they are read through
// acts() and compared on their own, so no test here proves an order between a line and a note.
class Companionship : public test::ActionsTest {
 protected:
  // The companions above the actions stand in: each package, release and take-over goes to the notes.
  class CompanionsStandIn final : public CompanionsPort {
   public:
    explicit CompanionsStandIn(Companionship& test) : test_(test) {}
    // The note lists the fields in the order of the format call: "+Corvane_WaitPackage 35 0 true
    // none player WaitHere" is priority 35, flags 0, persistent, behaviour none, target player and
    // source WaitHere.
    bool registerPackage(const PackageSpec& p) override {
      test_.note(fmt::format("+{} {} {} {} {} {} {}", p.Name, p.Priority, p.Flags, p.Persistent, p.Behaviour, p.Target,
                             p.Source));
      return true;
    }
    // The actor is written only when it is not the test's own person, so a bare
    // "-Corvane_TalkPackage" also proves whose package was removed.
    bool unregisterPackage(const std::string& actor, const std::string& name) override {
      test_.note("-" + name + (actor == test_.me ? "" : " of " + actor));
      return true;
    }
    // The cast cuts to whole seconds, so two minutes are noted as "after 120s". The actor is not
    // noted, and a wrong one would go unseen here.
    bool scheduleRemoval(const std::string&, const std::string& name, Duration after) override {
      test_.note(
          fmt::format("remove {} after {}s", name, std::chrono::duration_cast<std::chrono::seconds>(after).count()));
      return true;
    }
    void releaseForAction(const std::string&, Duration length) override {
      test_.note(fmt::format("released for {}s", std::chrono::duration_cast<std::chrono::seconds>(length).count()));
    }
    void followerTakenOver(const std::string& verb, const std::string&, const std::string&, const npcs::NPC&) override {
      test_.note("taken over: " + verb);
    }

   private:
    Companionship& test_;
  };

  // The vehicles stand in: rides, leaving by car and the own car go to the notes; the own car is the test's.
  class VehiclesStandIn final : public VehiclesPort {
   public:
    explicit VehiclesStandIn(Companionship& test) : test_(test) {}
    bool failActiveRide(const std::string& key, const std::string&) override {
      test_.note("ride failed for " + key);
      return true;
    }
    bool leaveByCar(const npcs::NPC& npc) override {
      test_.note("leaves by car: " + npc.Name);
      return true;
    }
    // The question itself is noted, which lets a case prove that a person already in a vehicle is
    // never asked about an own car. The answer is whatever the test last put in car.
    OwnCar ownCarNear(const npcs::NPC&) override {
      test_.note("own car asked");
      return test_.car;
    }

   private:
    Companionship& test_;
  };

  // The ports are replaced and the notices caught before the actions are loaded, so the recorders
  // are in place before a test can run anything. Of a notice only the text is kept; its other two
  // parts are dropped.
  void SetUp() override {
    ActionsTest::SetUp();
    portOf<CompanionsPort>().replace(std::make_shared<CompanionsStandIn>(*this));
    portOf<VehiclesPort>().replace(std::make_shared<VehiclesStandIn>(*this));
    corvane::test::catchNotices(
        [this](std::string_view, std::string_view, std::string_view text) { note("notice: " + std::string(text)); });
    loadActions();
  }
  // Tasks of an action may note something while the test is reading, hence the lock. Code that
  // already holds the mutex must not call this, since the mutex is not recursive.
  void note(std::string line) {
    std::lock_guard lock(mutex);
    notes.push_back(std::move(line));
  }
  // Hands over the notes and leaves the list empty, so each check sees only what came since the
  // last take.
  std::vector<std::string> takeNotes() {
    std::lock_guard lock(mutex);
    return std::exchange(notes, {});
  }
  // The person is read from the store at the moment of the call, so a name or state set just
  // before counts for this run.
  void run(std::string_view name, Params params = {}) {
    runAction(currentWorld(), name, std::move(params), npcs::npcSnapshot(me));
  }

  const std::string me = test::entity(1);
  // Empty until a test fills it; ownCarNear returns it.
  OwnCar car;
  std::mutex mutex;  // guards notes
  std::vector<std::string> notes;
};

TEST_F(Companionship, EachActionSendsItsLinesChangesItsRecordAndTellsThePlayer) {
  struct Case {
    std::string action;
    Params params;
    test::Someone who;
    test::PlayerState player;
    std::vector<std::string> acts;   // the ACT lines, in order
    std::vector<std::string> notes;  // packages, hooks and the notice, in order
    // Left empty by the cases without a delayed step, which skips the wait at the end of the loop.
    std::string later{};             // what a task of the action does a little later
  };
  const std::string car1 = test::entity(50);
  auto n = [](std::string_view text) { return "notice: Ana " + std::string(text); };
  // The order matters: cases of the same action stand next to each other, because the loop
  // compares only with the case before. Here that holds for the two FollowPlayerInCar cases, so
  // the long wait is played once.
  const std::vector<Case> cases = {
      {"FollowPlayer",
       {},
       {.id = me},
       {},
       {act("bodyguard", me)},
       {"taken over: bodyguard", n("is with you (companion)")}},
      {"BecomeCompanion",
       {},
       {.id = me},
       {},
       {act("bodyguard", me)},
       {"taken over: bodyguard", n("is now your companion")}},
      {"StopFollowing",
       {},
       {.id = me},
       {},
       {act("stop_following", me)},
       {"taken over: stop_following", "-Corvane_TalkPackage", "ride failed for " + me,
        n("is no longer your companion")},
       "leaves by car: Ana"},
      {"GetInPlayerVehicle", {}, {.id = me}, {.veh = true}, {act("enter_vehicle", me)}, {"taken over: enter_vehicle"}},
      {"WaitHere",
       {},
       {.id = me, .follower = true},
       {},
       {act("hold_here", me)},
       {"taken over: hold_here", "+Corvane_WaitPackage 35 0 true none player WaitHere", n("waits here")}},
      {"ComeAlong",
       {},
       {.id = me, .follower = true},
       {},
       {act("unbusy", me), act("come_along", me)},
       {"-Corvane_WaitPackage", "taken over: come_along", n("follows you again")}},
      {"StepOutOfCar",
       {{"minutes", " 2 "}},
       {.id = me, .veh = true, .inpv = true},
       {.veh = true},
       {act("step_out", me, test::kPlayer, "120000")},
       {"taken over: step_out", "+Corvane_StepOutPackage 40 0 false none player StepOutOfCar",
        "remove Corvane_StepOutPackage after 120s"}},
      // On foot with an own car near: into it and after the player.
      {"FollowPlayerInCar",
       {},
       {.id = me},
       {.veh = true},
       {act("car_follow", me, car1)},
       {"own car asked", "released for 120s", "taken over: car_follow", n("gets in their red Sultan to follow you")}},
      // Already in a vehicle: no own car is asked for.
      {"FollowPlayerInCar",
       {},
       {.id = me, .veh = true},
       {.veh = true},
       {act("car_follow", me)},
       {"taken over: car_follow", n("is following you in their car")}},
  };
  std::string previous;
  for (const auto& c : cases) {
    // The same action again only past the duplicate guard; the clock stays short of the two minutes
    // after which a follower is made persistent.
    if (c.action == previous) play(46s);
    previous = c.action;
    // Set in every round, though only the FollowPlayerInCar case on foot uses it: the id ends up
    // in the car_follow line and the description in the notice.
    car = {car1, "their red Sultan"};
    snapshot({c.who}, c.player);
    npcs::withNPC(me, [](npcs::NPC& r) { r.Name = "Ana"; });
    (void)sent();
    (void)takeNotes();
    // Lines and notes left by the clock, the snapshot or the case before were dropped just above,
    // so the comparisons cover this run alone.
    run(c.action, c.params);
    EXPECT_EQ(acts(), c.acts) << c.action;
    EXPECT_EQ(takeNotes(), c.notes) << c.action;
    if (!c.later.empty()) {
      // The clock moves in steps of 250ms until the task has noted its line. The lock is taken
      // after play and not around it, because a task woken by the clock needs the same mutex to
      // write its note.
      EXPECT_TRUE(corvane::test::waitUntil([&] {
        play(250ms);
        std::lock_guard lock(mutex);
        return std::find(notes.begin(), notes.end(), c.later) != notes.end();
      })) << c.action;
    }
  }
}

TEST_F(Companionship, TheRecordFollowsTheActions) {
  snapshot({{.id = me}});
  run("FollowPlayer");
  // This is a copy of the record, not a live view, so it has to be read again after each action
  // whose effect is checked.
  npcs::NPC r = npcs::npcSnapshot(me);
  EXPECT_TRUE(r.Following);
  EXPECT_TRUE(r.Guard) << "the bodyguard script makes a bodyguard";
  run("WaitHere");
  EXPECT_TRUE(npcs::npcSnapshot(me).Waiting);
  auto waiting = eventsOf("follower_waiting", true);
  ASSERT_EQ(waiting.size(), 1u);
  // The text carries the player's name, while the event's target is the plain word "player".
  EXPECT_EQ(waiting[0]->Text, npcs::npcName(me) + " waits here for Jason");
  EXPECT_EQ(waiting[0]->Target, "player");
  run("ComeAlong");
  EXPECT_FALSE(npcs::npcSnapshot(me).Waiting);
  run("StopFollowing");
  r = npcs::npcSnapshot(me);
  EXPECT_FALSE(r.Following);
  EXPECT_FALSE(r.Guard);
  // The clock is not moved after the stop, so a window of one second is enough to find the
  // dismissal.
  EXPECT_TRUE(npcs::dismissedSince(me, Time(clock().now() - 1s)));

  (void)updateConfig([](Config& c) { c.CompanionScript = "follow"; });
  play(46s);
  (void)sent();
  // The same action that makes a bodyguard by default now sends the follow verb, and the record
  // shows Following without Guard.
  run("BecomeCompanion");
  EXPECT_EQ(acts(), std::vector<std::string>{act("follow", me)});
  EXPECT_TRUE(npcs::npcSnapshot(me).Following);
  EXPECT_FALSE(npcs::npcSnapshot(me).Guard) << "a plain follower";
}

TEST_F(Companionship, StepOutOfCarStandsOutsideOneToTenMinutes) {
  // Whole minutes from 1 to 10 count, both ends included: "10" gives 600000 ms. Blanks around the
  // number and words after it are ignored, so "2 or so" gives 120000. Missing, unreadable or out
  // of range values all fall back to five minutes, 300000 ms.
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, "300000"}, {"0", "300000"},       {"11", "300000"}, {"-3", "300000"}, {"soon", "300000"},
      {" 2 ", "120000"},        {"2 or so", "120000"}, {"10", "600000"}, {"1", "60000"},
  };
  snapshot({{.id = me, .veh = true, .inpv = true}}, {.veh = true});
  for (const auto& [minutes, ms] : cases) {
    Params params;
    if (minutes) params["minutes"] = *minutes;
    (void)sent();
    (void)takeNotes();
    run("StepOutOfCar", params);
    EXPECT_EQ(acts(), std::vector<std::string>{act("step_out", me, test::kPlayer, ms)}) << minutes.value_or("missing");
    auto got = takeNotes();
    // The package must go when the standing ends, so its delay is the line's time in seconds:
    // 300000 ms becomes 300s.
    EXPECT_EQ(got.back(), "remove Corvane_StepOutPackage after " + std::to_string(std::stoi(ms) / 1000) + "s");
    // Moves past the duplicate guard, as every round runs the same action for the same person.
    play(46s);
  }
}

TEST_F(Companionship, AStopFollowedByAFollowWithinSixSecondsNeverLeavesByCar) {
  snapshot({{.id = me, .follower = true}});
  npcs::setFollowing(me, true);
  run("StopFollowing");
  // Three seconds is inside the six, so the follow comes while the departure is still pending. The
  // ten seconds after it reach 13s from the stop, long past the moment the person would have left.
  play(3s);
  run("FollowPlayer");
  play(10s);
  auto got = takeNotes();
  EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const std::string& s) { return s.starts_with("leaves by car"); }),
            0);

  // Alone, the stop sends the person off once the six seconds are over, and not before. The game drops
  // its follower flag once it is told to stop.
  play(46s);
  run("StopFollowing");
  snapshot({{.id = me}});
  (void)takeNotes();
  // One second short of the six. The notes are then taken, so the wait below can only be met by a
  // departure that comes after this point.
  play(5s);
  got = takeNotes();
  EXPECT_TRUE(
      std::none_of(got.begin(), got.end(), [](const std::string& s) { return s.starts_with("leaves by car"); }));
  ASSERT_TRUE(corvane::test::waitUntil([&] {
    play(250ms);
    std::lock_guard lock(mutex);
    return std::any_of(notes.begin(), notes.end(), [](const std::string& s) { return s.starts_with("leaves by car"); });
  }));
}

TEST(Act, TheCompanionScriptChoosesTheFollowVerb) {
  const std::string player(32, '0'), other(32, 'C');
  using enum ActVerb;
  struct Case {
    ActVerb verb;
    std::string_view target, script;
    ActVerb sent;
  };
  // A follow aimed at the player, also by an empty target or the word "player", becomes a
  // bodyguard unless the script is exactly "follow"; "Follow" with a capital does not count. A
  // follow of somebody else stays as it is. With the script "follow", a bodyguard becomes a
  // follower even for another target. Flee shows that an unrelated verb passes through.
  const Case cases[] = {
      {Follow, "", "bodyguard", Bodyguard},
      {Follow, player, "bodyguard", Bodyguard},
      {Follow, "player", "anything", Bodyguard},
      {Follow, other, "bodyguard", Follow},
      {Bodyguard, "", "follow", Follow},
      {Bodyguard, other, "follow", Follow},
      {Bodyguard, "", "Follow", Bodyguard},
      {Follow, "", "follow", Follow},
      {Flee, "", "follow", Flee},
  };
  for (const auto& c : cases)
    EXPECT_EQ(link::actVerbWord(companionVerb(c.verb, c.target, c.script)), std::string_view(link::actVerbWord(c.sent)))
        << link::actVerbWord(c.verb) << " " << c.target;
}

TEST_F(Companionship, ActWritesThePlayerAndKeepsFieldsApart) {
  snapshot({{.id = me}});
  (void)sent();
  npcs::NPC ana = npcs::npcSnapshot(me);
  // An empty target is written as the player's id.
  actions::act(ActVerb::Goto, "", "1.0,2.0,3.0", ana);
  // The tab inside the argument has to become a space, or it would read as the start of another
  // field.
  actions::act(ActVerb::Approach, test::entity(2), "run\tfast", ana);
  EXPECT_EQ(acts(), (std::vector<std::string>{act("goto", me, test::kPlayer, "1.0,2.0,3.0"),
                                              act("approach", me, test::entity(2), "run fast")}));
}

}  // namespace
}  // namespace corvane::actions
