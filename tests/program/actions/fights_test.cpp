// The fear, fight and police actions through runAction on the installed program: the ACT lines at the
// plug-in's side of the pipe, the notice, the feed lines and the events; the late unblock and the police
// call on the injected clock.
#include "program/actions/fights.h"
#include "tests/program/actions/family_fixture.h"

namespace corvane::actions {
namespace {

using namespace std::chrono_literals;
using test::entity;
using test::testClock;

// These tests drive one action at a time through the installed program and compare what comes out
// on three channels: ACT lines, notices and feed lines, with the event store as a fourth for the
// police call. A snapshot of the people has to be in place before a run, since targets are looked
// up among them. Output gathers until it is read, so tests that repeat an action first throw away
// what earlier steps left. Delayed work sleeps on the test clock and moves on when a test plays
// time forward, which lets a test stop just short of a deadline.
class Fights : public test::FamilyTest {
 protected:
  void SetUp() override {
    FamilyTest::SetUp();
    snapshot(people);
    name(1, "Ana Lopez");
    name(2, "Bo Diaz");
    name(3, "Rex");
  }
  // The whole seconds a background piece has left to sleep, looked for between lo and hi; 0 when none.
  int sleeperWithin(int lo, int hi) {
    int found = 0;
    (void)corvane::test::waitUntil([&] {
      // The list of due times may be absent; that counts as an empty one and the poll goes on.
      // Sleeps with a fraction of a second are passed over, so a piece due in 9.75 s is not taken
      // for the call.
      auto due = corvane::test::parkedPieces(Program::current(), testClock());
      for (Duration d : due.value_or(std::vector<Duration>{}))
        if (d % std::chrono::seconds(1) == Duration::zero() && d >= std::chrono::seconds(lo) &&
            d <= std::chrono::seconds(hi))
          found = static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(d).count());
      return found != 0;
    });
    return found;
  }
  // Entity 1 is the one who acts unless a run names another. Rex stands at 4, nearer than Bo at 6,
  // but is not human.
  std::vector<test::Someone> people{
      {.id = entity(1)}, {.id = entity(2), .x = 6}, {.id = entity(3), .x = 4, .human = false}};
};

// A row that leaves acts, notes and feed empty expects a silent refusal, such as a companion told
// to attack the player. Other refusals do speak: a companion asked to call the police sends no ACT
// line but explains itself in the feed.
TEST_F(Fights, EachActionSendsItsVerbWithItsTargetOrRefuses) {
  struct Case {
    std::string action;
    Params params{};
    std::vector<std::string> acts{};
    std::vector<std::string> notes{};
    std::vector<std::string> feed{};
    bool companion = false;
    // Some notices use just the last word of the name, so a row can rename the actor: "Ana Lopez"
    // becomes Officer Lopez, while the single word "Rex" stays whole.
    std::string fullName = "Ana Lopez";
  };
  const std::string me = entity(1), bo = entity(2);
  // Targets match in any letter case and with spaces around them: "BO" and " Bo" both find Bo
  // Diaz, and "ME " means the player, which gives a brawl line with no target. Stars are stricter:
  // " 3" is sent as "0", as are a word and a missing parameter, while "-2" passes through
  // unchanged.
  const std::vector<Case> cases = {
      {.action = "Flee", .acts = {act("flee", me)}},
      {.action = "HandsUp", .acts = {act("hands_up", me)}},
      {.action = "Cower", .acts = {act("cower", me)}},
      {.action = "AttackPlayer", .acts = {act("attack", me)}, .notes = {"notice: Ana Lopez is attacking you"}},
      {.action = "AttackPlayer", .companion = true},
      {.action = "AttackPerson",
       .params = {{"target", "BO"}},
       .acts = {act("attack", me, bo)},
       .notes = {"notice: Ana Lopez attacks Bo Diaz"}},
      // Only men around: nobody fits.
      {.action = "AttackPerson", .params = {{"target", "the woman in red"}}},
      {.action = "AttackPerson", .params = {{"target", "bo diaz"}}, .companion = true},
      {.action = "ClearWantedLevel",
       .acts = {act("clear_wanted", me)},
       .notes = {"notice: Officer Lopez let you off: wanted level cleared"}},
      {.action = "ClearWantedLevel",
       .acts = {act("clear_wanted", me)},
       .notes = {"notice: Officer Rex let you off: wanted level cleared"},
       .fullName = "Rex"},
      {.action = "RaiseWantedLevel",
       .params = {{"stars", "3"}},
       .acts = {act("raise_wanted", me, test::kPlayer, "3")},
       .notes = {"notice: Officer Lopez called it in: you're wanted"}},
      {.action = "RaiseWantedLevel",
       .params = {{"stars", " 3"}},
       .acts = {act("raise_wanted", me, test::kPlayer, "0")},
       .notes = {"notice: Officer Lopez called it in: you're wanted"}},
      {.action = "RaiseWantedLevel",
       .params = {{"stars", "three"}},
       .acts = {act("raise_wanted", me, test::kPlayer, "0")},
       .notes = {"notice: Officer Lopez called it in: you're wanted"}},
      {.action = "RaiseWantedLevel",
       .params = {{"stars", "-2"}},
       .acts = {act("raise_wanted", me, test::kPlayer, "-2")},
       .notes = {"notice: Officer Lopez called it in: you're wanted"}},
      {.action = "RaiseWantedLevel",
       .acts = {act("raise_wanted", me, test::kPlayer, "0")},
       .notes = {"notice: Officer Lopez called it in: you're wanted"}},
      {.action = "RaiseWantedLevel",
       .params = {{"stars", "2"}},
       .feed = {"action|Ana Lopez|Ana Lopez won't call it in on you: they're with you"},
       .companion = true},
      {.action = "CallPolice",
       .feed = {"action|Ana Lopez|Ana Lopez won't call the police on you: they're with you"},
       .companion = true},
      {.action = "Brawl", .params = {{"target", "me"}}, .companion = true},
      {.action = "Brawl",
       .params = {{"target", "ME "}},
       .acts = {act("brawl", me)},
       .feed = {"action|Ana Lopez|Ana Lopez starts a fist fight with Jason"}},
      {.action = "Brawl",
       .params = {{"target", " Bo"}},
       .acts = {act("brawl", me, bo)},
       .feed = {"action|Ana Lopez|Ana Lopez starts a fist fight with Bo Diaz"}},
      {.action = "Brawl", .params = {{"target", "some woman"}}},
  };
  std::string previous;
  for (const auto& c : cases) {
    // The check for empty params comes first because begin() of an empty map must not be
    // dereferenced.
    SCOPED_TRACE(c.action + " " + (c.params.empty() ? "" : c.params.begin()->second));
    // The comparison looks at the row just before and no further, so rows of one action belong
    // together; a row split off from its group gets no clock step of its own.
    if (c.action == previous) play(46s);  // past the guard against the same action twice
    previous = c.action;
    // Name and companionship outlive a row, so both are set again on each pass; otherwise the row
    // after a companion would be refused as well.
    name(1, c.fullName);
    npcs::setFollowing(entity(1), c.companion);
    expectRun(c.action, c.params, c.acts, c.notes, c.feed);
  }
}

// The quiet time counts from the latest run, not from the latest notice, so a player who keeps
// getting help is not told again until 180 s pass without a run.
TEST_F(Fights, FightingAlongsideTellsThePlayerOnceIn180Seconds) {
  const std::string me = entity(1), bo = entity(2);
  struct Step {
    std::chrono::seconds after;  // since the step before
    Params params;
    test::PlayerState player;
    std::string target;
    bool notice;
  };
  // On the clock the runs fall at 0, 60, 130 and 311 s. The third is still quiet because the
  // second restarted the count, and the fourth comes 181 s after the third, so it speaks again. An
  // explicit target, as in the third step, needs no aim from the player.
  const Step steps[] = {
      {0s, {}, {.aim = bo}, bo, true},
      // The player aims at the actor: the player's enemies around are meant.
      {60s, {}, {.aim = me}, test::kPlayer, false},
      // 130 s after the first but only 70 s after the second, which started the quiet time again.
      {70s, {{"target", "bo"}}, {}, bo, false},
      {181s, {}, {.aim = test::kPlayer}, test::kPlayer, true},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.after.count());
    play(s.after);
    // The snapshot follows the clock step, so the run sees this step's aim as the newest state.
    // What the step before sent and said is then thrown away, or it would be counted as this run's
    // output.
    snapshot(people, s.player);
    (void)sent();
    (void)takeNotes();
    run("FightAlongsidePlayer", s.params);
    EXPECT_EQ(acts(), std::vector<std::string>{act("fight_alongside", me, s.target)});
    EXPECT_EQ(takeNotes(), s.notice ? std::vector<std::string>{"notice: Ana Lopez is fighting by your side"}
                                    : std::vector<std::string>{});
  }
  // Runs of others older than the quiet time are forgotten.
  play(181s);
  run("FightAlongsidePlayer", {}, 2);
  // Actor 1 last ran 181 s ago and is dropped when actor 2 runs, which leaves actor 2's own entry.
  // Without the forgetting there would be two.
  EXPECT_EQ(fightAlongsideKept(), 1u);
}

// Exactly one reason to refuse holds in each pass: first the car, then the companionship. Both end
// in the same feed line and no ACT line.
TEST_F(Fights, NoFightingAlongsideFromACarOrForACompanion) {
  const std::string me = entity(1);
  for (bool inCar : {true, false}) {
    SCOPED_TRACE(inCar ? "in a car" : "a companion");
    play(46s);
    // Bo stays in the snapshot and in the player's aim, so the refusal can't come from having
    // nobody to fight.
    snapshot({{.id = me, .veh = inCar}, people[1]}, {.aim = entity(2)});
    npcs::setFollowing(me, !inCar);
    (void)sent();
    (void)told();
    run("FightAlongsidePlayer");
    EXPECT_TRUE(acts().empty());
    EXPECT_EQ(told(),
              std::vector<std::string>{"action|Ana Lopez|FightAlongsidePlayer: skipped (in a car, or you're in one)"});
  }
  // The run is remembered once the command is sent, so a refused run must not start the quiet
  // time.
  EXPECT_EQ(fightAlongsideKept(), 0u) << "no run reached the command";
}

TEST_F(Fights, CalmingDownUnblocksFifteenSecondsLater) {
  const std::string me = entity(1);
  (void)sent();
  run("CalmDown");
  EXPECT_EQ(takeNotes(), std::vector<std::string>{"notice: Ana Lopez calmed down"});
  // The clock may move only after the piece has gone to sleep. If it moved earlier, the 15 s would
  // count from the later time and the steps below would end too soon.
  ASSERT_TRUE(corvane::test::waitForPiecesDueIn(Program::current(), testClock(), {15s}));
  // 14.75 s and then 0.25 s make up the 15 s exactly. The first stop shows that calm_down went out
  // alone; the second brings the unblock.
  playSettled(14750ms);
  EXPECT_EQ(acts(), std::vector<std::string>{act("calm_down", me)});
  playSettled(250ms);
  std::vector<std::string> got;
  // The unblock is sent by a background piece, so it may arrive a little after the clock has
  // moved. Reading takes the lines away, so each poll adds what it got to the same list.
  ASSERT_TRUE(corvane::test::waitUntil([&] {
    for (auto& l : acts()) got.push_back(l);
    return !got.empty();
  }));
  EXPECT_EQ(got, std::vector<std::string>{act("unblock", me)});
}

// The conditions are looked at when the delay ends, not just when the call starts. Each case
// begins the same way and changes the world in the last quarter second.
TEST_F(Fights, ThePoliceCallGoesThroughAfterItsDelayUnlessThingsChanged) {
  struct Case {
    std::string what;
    std::function<void()> meanwhile;
    bool calls;
    std::vector<std::string> feed;
  };
  const std::string me = entity(1);
  // The changes go into the fixture's last people and player, and reach the program with the
  // snapshot sent afterwards. Joining the player is the exception: it is set directly in the
  // program. An already wanted player ends the call without a word.
  const std::vector<Case> cases = {
      {"nothing", [] {}, true, {"action|Ana Lopez|Ana Lopez's call went through: the police are looking for you"}},
      {"the caller died",
       [&] { lastPeople[0].dead = true; },
       false,
       {"action|Ana Lopez|Ana Lopez didn't get to finish the call to the police"}},
      {"the player is wanted already", [&] { lastPlayer.wanted = 1; }, false, {}},
      {"the caller joined the player",
       [&] { npcs::setFollowing(me, true); },
       false,
       {"action|Ana Lopez|Ana Lopez hung up: they're with you now"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    play(46s);
    // The cases share one program, so what the case before changed has to be undone: a caller who
    // still followed the player would be refused at once, and a dead one has to be alive again for
    // the next call.
    npcs::setFollowing(me, false);
    snapshot(people);
    (void)sent();
    (void)takeNotes();
    (void)told();
    run("CallPolice");
    EXPECT_EQ(takeNotes(), std::vector<std::string>{"notice: Ana Lopez is calling the police on you"});
    const int delay = sleeperWithin(kCallPoliceMin, kCallPoliceMax);
    ASSERT_NE(delay, 0) << "the call waits 6 to 30 s";
    // With a delay of 10 s, for instance, this plays 9.75 s. Nothing may have been sent or told by
    // then, which leaves the last 250 ms for the call.
    playSettled(std::chrono::seconds(delay) - 250ms);
    EXPECT_TRUE(acts().empty());
    EXPECT_TRUE(told().empty());
    c.meanwhile();
    snapshot(lastPeople, lastPlayer);
    playSettled(250ms);
    std::vector<std::string> lines;
    // The wanted case has no feed line to wait for, so it relies on the settled clock step alone.
    if (!c.feed.empty()) {
      ASSERT_TRUE(corvane::test::waitUntil([&] {
        for (auto& l : told()) lines.push_back(l);
        return !lines.empty();
      }));
    }
    EXPECT_EQ(lines, c.feed);
    auto got = acts();
    EXPECT_EQ(got, c.calls ? std::vector<std::string>{act("call_police", me)} : std::vector<std::string>{});
    if (c.calls) {
      // The event is stored for a completed call. Its text uses the names, while the originator is
      // the caller's entity id and the target is the fixed word "player".
      auto called = eventsOf("police_called", true);
      ASSERT_EQ(called.size(), 1u);
      EXPECT_EQ(called[0]->Text, "Ana Lopez reported Jason to the police");
      EXPECT_EQ(called[0]->Originator, me);
      EXPECT_EQ(called[0]->Target, "player");
      EXPECT_EQ(called[0]->Importance, 3);
    }
  }
}

// The whole text has to be a number: a space before or after it gives "0", and so does a value too
// large to hold. A plus sign is accepted and dropped, so "+4" becomes "4", and a negative number
// is not raised to zero.
TEST(FightWords, StarsAndOfficers) {
  const std::pair<std::string_view, std::string_view> stars[] = {
      {"3", "3"},   {" 3", "0"}, {"three", "0"}, {"", "0"},
      {"-2", "-2"}, {"3 ", "0"}, {"+4", "4"},    {"99999999999999999999", "0"}};
  for (auto [text, sent] : stars) EXPECT_EQ(wantedStars(text), sent) << text;
  // The officer's word is the last one. Doubled and trailing spaces add no empty words, so "Mary
  // Jo  Smith " gives "Smith", and an empty name gives an empty word.
  const std::pair<std::string_view, std::string_view> officers[] = {
      {"Ana Lopez", "Lopez"}, {"Rex", "Rex"}, {"Mary Jo  Smith ", "Smith"}, {"", ""}};
  for (auto [name, word] : officers) EXPECT_EQ(officerWord(name), word) << name;
}

}  // namespace
}  // namespace corvane::actions
