// Running a chosen action through the installed program: its refusals, the notice, the memory, the feed
// line, the "action" event and the list of recent actions; and the two questions the actions ask about
// people.
#include <filesystem>

#include "platform/files.h"
#include "program/actions/action_registry.h"
#include "program/actions/people.h"
#include "program/actions/run_action.h"
#include "program/actions/ui_port.h"
#include "program/base/port.h"
#include "program/npcs/npclines.h"
#include "program/senses/notes.h"
#include "tests/program/actions/actions_fixture.h"
#include "tests/support/notice_stand_in.h"

namespace corvane::actions {
namespace {

using namespace std::chrono_literals;
using test::testClock;

namespace fs = std::filesystem;

// Every test starts with the same scene: me, named Ana Cruz, a second person at x 5, and one extra
// action file, Shout. run() acts for me, and the helpers then read what the run left behind.
// Notices gather in notices until takeNotices() empties it.
class RunAction : public test::ActionsTest {
 protected:
  // The order matters: Shout.yaml has to be on disk before loadActions() reads the folder, or
  // run("Shout") would be refused like an unknown name.
  void SetUp() override {
    ActionsTest::SetUp();
    corvane::test::catchNotices([this](std::string_view, std::string_view, std::string_view text) {
      std::lock_guard lock(mutex);
      notices.emplace_back(text);
    });
    fs::create_directories(actionsFolder());
    // The template in Shout's eventString is opened but not closed, so its run has to fall back on
    // a plain event text. The notification uses both the actor and a parameter, so a rendered
    // notice shows that both were filled in.
    ASSERT_TRUE(
        platform::writeFileAtomic(actionsFolder() / "Shout.yaml",
                                  "name: Shout\ndescription: Shout at {{ player.name }}.\nexecutor:\n  type: game\n"
                                  "  command: shout\n  target: \"{{ params.who }}\"\nenabled: true\n"
                                  "notification: \"{{ actor.name }} shouts at {{ params.who }}\"\n"
                                  "eventString: \"{{ broken\"\n"));
    loadActions();
    snapshot({{.id = me}, {.id = test::entity(2), .x = 5}});
    npcs::withNPC(me, [](npcs::NPC& n) { n.Name = "Ana Cruz"; });
    (void)sent();
  }
  // Gives a new copy on each call, so a check made after a run sees the memories and flags that
  // run changed. A copy kept from before the run would not show them.
  npcs::NPC person() { return npcs::npcSnapshot(me); }
  // World and person are read at the moment of the run, so a snapshot or a setFollowing() made
  // just before it counts.
  void run(std::string_view name, Params params = {}) { runAction(currentWorld(), name, std::move(params), person()); }
  // Empties the list as it reads it, so each check sees the notices that came since the one
  // before.
  std::vector<std::string> takeNotices() {
    std::lock_guard lock(mutex);
    return std::exchange(notices, {});
  }

  const std::string me = test::entity(1);
  std::mutex mutex;  // guards notices
  std::vector<std::string> notices;
};

// Both refusals have the same wording, so the feed line doesn't tell an unknown action from one
// switched off. It repeats the name as it was asked for: "waithere", not the configured
// "WaitHere".
TEST_F(RunAction, AnUnknownOrSwitchedOffActionOnlyLeavesAFeedLine) {
  run("Nope");
  (void)updateConfig([](Config& c) { c.Actions["WaitHere"].Enabled = false; });
  run("waithere");
  EXPECT_EQ(feed(),
            (std::vector<std::string>{"action|Ana Cruz|Ana Cruz chose \"Nope\", which isn't an enabled action",
                                      "action|Ana Cruz|Ana Cruz chose \"waithere\", which isn't an enabled action"}));
  EXPECT_TRUE(acts().empty());
  EXPECT_TRUE(doneActsOf(person().Key).empty());
  EXPECT_TRUE(person().Memories.empty());
  EXPECT_TRUE(eventsOf("action").empty());
}

// A refusal for a fight leaves a feed line and sends no act; the _forced parameter gets the same
// action past it.
TEST_F(RunAction, ACompanionInAFightStaysUnlessTheRunIsForced) {
  npcs::setFollowing(me, true);
  // The fight goes on through the whole test: every later snapshot shows it again.
  snapshot({{.id = me, .combat = true}, {.id = test::entity(2), .x = 5}});
  run("StopFollowing");
  EXPECT_EQ(feed(), std::vector<std::string>{"action|Ana Cruz|Ana Cruz chose StopFollowing mid-fight: skipped (they're "
                                             "with you, Companions join your fights)"});
  EXPECT_TRUE(acts().empty());
  run("StopFollowing", {{"_forced", "1"}});
  EXPECT_EQ(acts(), std::vector<std::string>{act("stop_following", me)});
  EXPECT_FALSE(person().Following);
  EXPECT_EQ(eventsOf("action", true)[0]->Data->at("params"), Json::object()) << "_forced goes after the run";

  // Not a companion, or the setting off: the action runs.
  npcs::setFollowing(me, true);
  (void)updateConfig([](Config& c) { c.CompanionsFight = false; });
  // The forced run a moment ago counts as the same action, because _forced is no part of the
  // signature. Without these 46 seconds the next run would be skipped as a duplicate, and the test
  // would say nothing about the setting.
  play(46s);
  run("StopFollowing");
  EXPECT_EQ(acts(), std::vector<std::string>{act("stop_following", me)});
}

// The fight a companion is in comes from the senses' own fight records, kept from the snapshots.
TEST_F(RunAction, ACompanionWhoseFightTheSnapshotsShowStays) {
  npcs::setFollowing(me, true);
  snapshot({{.id = me, .follower = true, .combat = true}, {.id = test::entity(2), .x = 5}});
  run("StopFollowing");
  EXPECT_EQ(feed(), std::vector<std::string>{"action|Ana Cruz|Ana Cruz chose StopFollowing mid-fight: skipped (they're "
                                             "with you, Companions join your fights)"});
  // Eight quiet seconds end the fight; then the companion may go.
  snapshot({{.id = me, .follower = true}, {.id = test::entity(2), .x = 5}});
  play(8500ms);
  // This is the same action 8.5 seconds after the refused one, well inside the 45 seconds for
  // duplicates. It runs, so a refused run doesn't start that wait.
  run("StopFollowing");
  EXPECT_EQ(acts(), std::vector<std::string>{act("stop_following", me)});
}

// What a person did last is in its back note for two minutes.
TEST_F(RunAction, TheLastActionDoneIsInTheBackNoteForTwoMinutes) {
  EXPECT_TRUE(senses::backNote(person()).empty());
  run("WaitHere");
  const std::vector<std::string> note = {
      "You just did WaitHere: respond normally to what's being said now; mention what you did only if it fits."};
  EXPECT_EQ(senses::backNote(person()), note);
  // The two steps close in on the limit: at 119 seconds the note is still there, at exactly 120 it
  // is gone.
  play(119s);
  EXPECT_EQ(senses::backNote(person()), note);
  play(1s);
  EXPECT_TRUE(senses::backNote(person()).empty());
}

// A duplicate is found by its signature, not by the text of the call. The wait counts from the run
// that was done: the attempt refused at 44 seconds doesn't start it again, and at exactly 45 the
// action runs.
TEST_F(RunAction, TheSameActionWithTheSameParametersRunsOnceIn45Seconds) {
  run("Shout", {{"who", "Bob"}});
  // Spaces around a value and its case don't count, and a parameter whose name starts with an
  // underscore is left out, so this equals the run for "Bob" above.
  run("Shout", {{"who", " bob "}, {"_note", "x"}});  // the same signature
  run("Shout", {{"who", "Carl"}});
  // Two acts for three runs: Bob and Carl. Reading acts() also empties it, which is why the later
  // checks expect none and then one rather than a growing total.
  EXPECT_EQ(acts().size(), 2u);
  auto lines = feed();
  EXPECT_NE(
      std::find(lines.begin(), lines.end(), "action|Ana Cruz|Shout: the same action a moment ago (duplicate skipped)"),
      lines.end());
  play(44s);
  run("Shout", {{"who", "Bob"}});
  EXPECT_TRUE(acts().empty());
  play(1s);
  run("Shout", {{"who", "Bob"}});
  EXPECT_EQ(acts().size(), 1u);
  // The signature is the person's key, the action's name in lower case and the parameters as
  // name=value. They are sorted by their lowercased names: a comes before who, although "Who"
  // would sort before "a" byte by byte.
  EXPECT_EQ(actionSig("k", "Shout", {{"Who", " Bob "}, {"_forced", "1"}, {"a", "X"}}), "k|shout|a=x;who=bob");
}

TEST_F(RunAction, ARunLeavesItsNoticeMemoryFeedLineAndEvent) {
  run("WaitHere");
  EXPECT_EQ(takeNotices(), std::vector<std::string>{"Ana Cruz waits here"});
  ASSERT_FALSE(person().Memories.empty());
  // What stands before the colon isn't checked here, only that the memory ends with the action's
  // description.
  EXPECT_TRUE(
      person().Memories.back().ends_with(": you decided to: you're following the player (or guarding them) and "
                                         "they asked you to wait: stay right here until they come back or call you"))
      << person().Memories.back();
  auto lines = feed();
  // The escaped bytes are the UTF-8 form of the arrow written out in the Shout check below. A run
  // without parameters shows them as an empty object.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "action|Ana Cruz|Ana Cruz \xE2\x86\x92 WaitHere {}"), lines.end());
  auto events = eventsOf("action", true);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]->Text,
            "Ana Cruz did this: applies Corvane_WaitPackage: stops following and stays put (still with Jason)");
  EXPECT_EQ(events[0]->Originator, me);
  EXPECT_TRUE(events[0]->ShortLived);
  EXPECT_EQ(events[0]->Data->at("action"), "WaitHere");
  EXPECT_EQ(events[0]->Importance, 2);

  // A file's notification replaces the run's text; a broken event string gives the phrase.
  run("Shout", {{"who", "Bob"}, {"a", "1"}});
  EXPECT_EQ(takeNotices(), std::vector<std::string>{"Ana Cruz shouts at Bob"});
  lines = feed();
  EXPECT_NE(std::find(lines.begin(), lines.end(), R"(action|Ana Cruz|Ana Cruz → Shout {"a":"1","who":"Bob"})"),
            lines.end());
  // With true, eventsOf() gives the newest event first: WaitHere's event is still in the list,
  // behind this one.
  EXPECT_EQ(eventsOf("action", true)[0]->Text, "Ana Cruz did: Shout");
  // The description is filled in first, then put in lower case with its full stop dropped: "Shout
  // at {{ player.name }}." becomes "shout at jason", the player's name included.
  EXPECT_TRUE(person().Memories.back().ends_with(": you decided to: shout at jason")) << person().Memories.back();
}

// The in-game UI is not installed here: when it last showed a notice is the test's.
struct LastNoticeStandIn final : UiPort {
  explicit LastNoticeStandIn(Duration fromNow) : fromNow(fromNow) {}
  // Reckoned from the clock on each call, so the notice stays the same distance ahead of or behind
  // the present, however far the clock has moved.
  Time lastNoticeAt() override { return Time(clock().now() + fromNow); }
  Duration fromNow;
};

// A run compares the time of the UI's last notice with its own. One second ahead means that a
// notice came during the run, so the run adds none; one second behind means that the notice
// belongs to something earlier, and the run shows its own.
TEST_F(RunAction, ANoticeShownByTheActionItselfIsNotShownTwice) {
  portOf<UiPort>().replace(std::make_shared<LastNoticeStandIn>(1s));
  run("WaitHere");
  EXPECT_TRUE(takeNotices().empty());
  portOf<UiPort>().replace(std::make_shared<LastNoticeStandIn>(-1s));
  run("ComeAlong");
  EXPECT_EQ(takeNotices(), std::vector<std::string>{"Ana Cruz follows you again"});
  // No text and no notification: no notice, still the memory, the feed line and the event.
  run("GetInPlayerVehicle");
  EXPECT_TRUE(takeNotices().empty());
  EXPECT_NE(person().Memories.back().find("you decided to: get into the player's vehicle"), std::string::npos);
  // Three runs, three events: the run whose notice was held back has left its event too.
  EXPECT_EQ(eventsOf("action", true).size(), 3u);
}

// Two limits work together: the store keeps the last eight actions, and the note shows up to five
// of them, newest first, leaving out those older than 45 minutes.
TEST_F(RunAction, RecentActionsKeepEightAndShowFiveOfTheLast45Minutes) {
  for (int i = 1; i <= 9; ++i) {
    // A minute between runs is longer than the wait for duplicates. Neither _x nor the empty
    // parameter may show up in the detail, which is just "who: p2" for the oldest one kept.
    run("Shout", {{"who", "p" + std::to_string(i)}, {"_x", "hidden"}, {"empty", ""}});
    testClock().advance(1min);
  }
  auto done = doneActsOf(person().Key);
  ASSERT_EQ(done.size(), 8u);
  EXPECT_EQ(done.front().Detail, "who: p2");
  // The clock moved on after the ninth run too, so p9 is one minute old here, and that still reads
  // "just now"; p8, at two minutes, is the first with a number.
  EXPECT_EQ(
      recentActsNote(person().Key),
      std::vector<std::string>{"Actions you took lately (they happened; don't repeat one unless it's really needed "
                               "again): Shout (who: p9; just now), Shout (who: p8; 2 minutes ago), Shout (who: p7; 3 "
                               "minutes ago), Shout (who: p6; 4 minutes ago), Shout (who: p5; 5 minutes ago)"});
  testClock().advance(40min);
  run("WaitHere");
  // WaitHere takes the first of the five places, so p5 drops out, and p9 to p6 are 41 to 44
  // minutes old. Five minutes later even p9 has reached 46, and WaitHere stands alone.
  EXPECT_EQ(
      recentActsNote(person().Key),
      std::vector<std::string>{"Actions you took lately (they happened; don't repeat one unless it's really needed "
                               "again): WaitHere (just now), Shout (who: p9; 41 minutes ago), Shout (who: p8; 42 "
                               "minutes ago), Shout (who: p7; 43 minutes ago), Shout (who: p6; 44 minutes ago)"});
  testClock().advance(5min);
  EXPECT_EQ(
      recentActsNote(person().Key),
      std::vector<std::string>{"Actions you took lately (they happened; don't repeat one unless it's really needed "
                               "again): WaitHere (5 minutes ago)"});
  testClock().advance(41min);
  EXPECT_TRUE(recentActsNote(person().Key).empty());
}

// There are two ways to a yes: a recent talk with three lines from each side in which numbers or
// plans come up, or a fresh request by the player.
TEST_F(RunAction, NumbersMayComeUpAfterARealTalkOrWhenThePlayerAsked) {
  struct Line {
    std::string speaker, text;
    int minutesAgo;
  };
  struct Case {
    std::string what;
    std::vector<Line> lines;  // oldest first
    bool ok;
  };
  // The player's lines may carry the name or the word "player": the first case reaches three with
  // two from "Jason" and one from "player". In the case with Bob, his "my number" doesn't count as
  // a mention, and his lines don't make up for Jason's two.
  const std::vector<Case> cases = {
      {"three each, plans",
       {{"Ana Cruz", "hi", 9},
        {"Jason", "hey", 8},
        {"Ana Cruz", "nice day", 7},
        {"Jason", "yes", 6},
        {"Ana Cruz", "dinner tonight?", 5},
        {"player", "sure", 4}},
       true},
      {"two of the person's",
       {{"Jason", "hi", 9},
        {"Ana Cruz", "hey", 8},
        {"Jason", "nice day", 7},
        {"Ana Cruz", "yes", 6},
        {"Jason", "so, plans?", 6}},
       false},
      {"nobody mentions anything",
       {{"Ana Cruz", "hi", 9},
        {"Jason", "hey", 8},
        {"Ana Cruz", "nice", 7},
        {"Jason", "yes", 6},
        {"Ana Cruz", "ok", 5},
        {"Jason", "ok", 5}},
       false},
      {"others do not count",
       {{"Bob", "my number", 9},
        {"Ana Cruz", "hi", 8},
        {"Jason", "hey", 8},
        {"Ana Cruz", "a", 7},
        {"Jason", "b", 7},
        {"Ana Cruz", "c", 6},
        {"Bob", "d", 6}},
       false},
      {"the talk is too old",
       {{"Ana Cruz", "hi", 40},
        {"Jason", "hey", 39},
        {"Ana Cruz", "numbers", 38},
        {"Jason", "yes", 37},
        {"Ana Cruz", "a", 36},
        {"Jason", "b", 35}},
       false},
      {"the player just asked", {{"Jason", "can I get your number?", 1}}, true},
      {"the player asked long ago", {{"Jason", "can I get your number?", 6}}, false},
  };
  for (const auto& c : cases) {
    // The history is changed in a copy and handed straight to numberTalkOK(), so the cases don't
    // build up on each other.
    npcs::NPC npc = person();
    npc.History.clear();
    for (const auto& l : c.lines)
      npc.History.push_back({Time(clock().now() - std::chrono::minutes(l.minutesAgo)), l.speaker, l.text});
    EXPECT_EQ(numberTalkOK(npc), c.ok) << c.what;
  }
  // Only the newest 16 lines count.
  npcs::NPC npc = person();
  npc.History.clear();
  for (int i = 0; i < 3; ++i) {
    npc.History.push_back({Time(clock().now() - 10min), "Ana Cruz", "call me"});
    npc.History.push_back({Time(clock().now() - 10min), "Jason", "ok"});
  }
  EXPECT_TRUE(numberTalkOK(npc));
  // Sixteen newer lines push all six earlier ones out of the count. What is left has no line by
  // Ana Cruz and no mention, so the same talk now fails.
  for (int i = 0; i < 16; ++i) npc.History.push_back({Time(clock().now() - 9min), "Jason", "hm"});
  EXPECT_FALSE(numberTalkOK(npc));
}

TEST_F(RunAction, ANameOrAShortDescriptionFindsThePerson) {
  const std::uint32_t cop = joaat("COP");
  // The distances decide the answers. The dead woman at x 2 is nearer than all the others but me,
  // so an answer of 5 for "dana" or 2 for "the woman" shows that she was passed over.
  snapshot(
      {{.id = me, .x = 1},
       {.id = test::entity(2), .x = 4, .male = false},
       {.id = test::entity(3), .x = 9, .male = false},
       {.id = test::entity(4), .x = 6, .male = true, .grp = cop},
       {.id = test::entity(5), .x = 3, .male = true},
       {.id = test::entity(6), .x = 2, .male = false, .dead = true},
       {.id = test::entity(7), .x = 50, .male = false, .grp = static_cast<std::int64_t>(joaat("REL_PLAYER_COP"))}});
  // Three names hold "ana": Ana Cruz, who is the one looking, Dana Dead, who is dead, and
  // Anastasia Reyes, the one that can be found.
  const std::pair<int, std::string_view> named[] = {{2, "Beth Long"}, {3, "Anastasia Reyes"}, {4, "Carl Stone"},
                                                    {5, "Ed Fox"},    {6, "Dana Dead"},       {7, "Gina Moss"}};
  for (const auto& [n, name] : named)
    npcs::withNPC(test::entity(n), [name](npcs::NPC& r) { r.Name = std::string(name); });
  struct Case {
    std::string_view text;
    std::string found;  // "" for nobody
  };
  // A name is tried before a description, and text that fits neither falls back on the nearest
  // living person. "a police woman" needs both parts to fit: the officer at x 6 is a man, so the
  // answer is the woman at x 50.
  const Case cases[] = {
      {"ana", test::entity(3)},                  // a name holding the text, though a nearer woman stands there
      {"ms reyes over there", test::entity(3)},  // the text holds the last word of the name
      {"dana", test::entity(5)},                 // the dead are nobody: the nearest stands for the text
      {"the woman", test::entity(2)},            // nearest to the player
      {"that man", test::entity(5)},
      {"the officer", test::entity(4)},
      {"a police woman", test::entity(7)},
      {"cruz", test::entity(5)},  // the one looking is left out
      {"", test::entity(5)},      // anybody: the nearest
  };
  for (const auto& c : cases) {
    auto found = findPedByDescription(currentWorld().get(), me, c.text);
    EXPECT_EQ(found ? found->ID : std::string(), c.found) << c.text;
  }
  // Without a world there is nobody to find, and the answer is empty.
  EXPECT_FALSE(findPedByDescription(nullptr, me, "ana"));
}

}  // namespace
}  // namespace corvane::actions
