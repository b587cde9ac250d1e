// Meet-ups planned between two people, from hand-made snapshots the stand-in sends (the game clock in
// them): the action filter, the refusals and plans of PlanMeetup, the pass that starts and expires
// plans at game times, the staging seen in the ACT lines the stand-in receives, and npc_meetups.json in
// the save chain's folder as Python reads it.
#include "program/companions/meetups/meetups.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "program/actions/builtins.h"
#include "program/base/port.h"
#include "program/chains/chains.h"
#include "program/dialogue/companions_port.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persistent.h"
#include "tests/program/companions/companions_fixture.h"
#include "tests/support/wait.h"

namespace corvane::companions::test {
namespace {

using namespace std::chrono;

// Fixture that gives a test the same start: no meet-ups in memory or on disk, a scene at 18:00,
// and two persistent people, a named Dana Reyes and b named Marco Diaz. Plans are then made
// through plan(), moved on with meetupPass() at a chosen game time, and staged through stage().
class Meetups : public CompanionsTest {
 protected:
  const std::string a = entity(1), b = entity(2);

  void SetUp() override {
    CompanionsTest::SetUp();
    // Clearing the memory makes the next read load from disk, so the file has to go as well, or
    // plans left in it would come back. The error code keeps a failed removal from throwing.
    muClear();
    std::error_code ec;
    std::filesystem::remove(meetupFile(), ec);
    show(at(18, 0));
    for (const auto& id : {a, b}) ASSERT_TRUE(npcs::persistNPC(id, "test"));
    settle();
    npcs::withNPC(a, [](npcs::NPC& npc) { npc.Name = "Dana Reyes"; });
    npcs::withNPC(b, [](npcs::NPC& npc) { npc.Name = "Marco Diaz"; });
  }
  // The two people stand near peopleAt on the x axis.
  Scene at(int hour, int minute, double px = 0, double peopleAt = 0) const {
    // The people's position and the player's are set separately, so a test can tell "where the
    // player stands" from "where the speaker stands". With peopleAt 100 the two are at x 103 and
    // 105, whatever px is.
    return Scene{.people = {{.id = a, .x = peopleAt + 3}, {.id = b, .x = peopleAt + 5}},
                 .px = px,
                 .hour = hour,
                 .minute = minute};
  }
  // Builds a game time on a day of December 2026, so game(20, 1, 0) is one in the morning after
  // the evening of game(19, 21, 0).
  static npcs::GameTime game(int day, int hour, int minute) {
    return npcs::GameTime(sys_days{year(2026) / December / day} + hours(hour) + minutes(minute));
  }
  Result<std::string> plan(const std::string& speaker, actions::Params params) {
    return planMeetup(params, npcs::npcSnapshot(speaker));
  }
  std::string memoriesOf(const std::string& id) {
    std::string out;
    for (const auto& m : npcs::npcSnapshot(id).Memories) out += m + "\n";
    return out;
  }
  // Stages on a task of its own: the staging waits 0.6 s of the clock between its two orders.
  Result<void> stage(const NPCMeetup& m) {
    SnapshotPtr world = currentWorld();
    Result<void> out = fail("not run");
    // The stager publishes its thread id so that this thread can ask the test clock whether that
    // very thread is waiting on it. A default id means it has not started yet.
    std::atomic<std::thread::id> id{};
    std::atomic<bool> done{false};
    std::jthread stager([&] {
      id = std::this_thread::get_id();
      out = stageMeetup(*world, m);
      done = true;
    });
    // Ends in one of two ways: the staging returned without waiting, as an early failure would, or
    // it is parked on the clock. Advancing before it is parked could move the time past before the
    // wait begins and leave it waiting for good.
    EXPECT_TRUE(
        corvane::test::waitUntil([&] { return done || (id.load() != std::thread::id{} && testClock().parked(id)); }));
    // One second covers the 0.6 s between the orders in a single step.
    if (!done) testClock().advance(1s);
    // The join has to come before the return: out is written by the other thread and is a plain
    // variable, so it may be read only once that thread has ended.
    stager.join();
    return out;
  }
};

actions::ActionPtr action(const std::string& name) {
  auto def = std::make_shared<actions::ActionDef>();
  def->Name = name;
  return def;
}

TEST_F(Meetups, PlanMeetupIsOfferedOnlyTowardsAnotherPersonAndThePlayerOnesOnlyTowardsThePlayer) {
  const std::vector<actions::ActionPtr> all = {action("PlanMeetup"), action("MeetPlayer"), action("VisitPlayer"),
                                               action("PickUpPlayer"), action("Wave")};
  auto names = [](const std::vector<actions::ActionPtr>& list) {
    std::string out;
    for (const auto& p : list) out += p->Name + " ";
    return out;
  };
  // Expected names keep the order of the input list. "self", "phone" and an empty target are
  // treated like the player, and Wave passes for everyone.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {b, "PlanMeetup Wave "},
      {"player", "MeetPlayer VisitPlayer PickUpPlayer Wave "},
      {"self", "MeetPlayer VisitPlayer PickUpPlayer Wave "},
      {"phone", "MeetPlayer VisitPlayer PickUpPlayer Wave "},
      {"", "MeetPlayer VisitPlayer PickUpPlayer Wave "},
  };
  for (const auto& [target, offered] : cases) {
    // Sets the talk target to b before each case. Without this a target that was never set would
    // look the same as one the next call cleared.
    actionsForTarget(all, a, b);
    EXPECT_EQ(talkTargetOf(a), b);
    EXPECT_EQ(names(actionsForTarget(all, a, target)), offered) << target;
    EXPECT_EQ(talkTargetOf(a), target == b ? b : "") << target;
  }
}

TEST_F(Meetups, TheReplysActionListIsFilteredByWhomTheSpeakerAddresses) {
  const std::vector<std::string> eligible = {"Wave", "PlanMeetup", "MeetPlayer", "PickUpPlayer"};
  auto& port = portOf<dialogue::CompanionsPort>();
  // The port filters plain names where the function above takes action definitions, and it records
  // or clears the talk target in the same way.
  EXPECT_EQ(port->actionsForTarget(eligible, a, b), (std::vector<std::string>{"Wave", "PlanMeetup"}));
  EXPECT_EQ(talkTargetOf(a), b);
  EXPECT_EQ(port->actionsForTarget(eligible, a, "player"),
            (std::vector<std::string>{"Wave", "MeetPlayer", "PickUpPlayer"}));
  EXPECT_EQ(talkTargetOf(a), "");
  ASSERT_TRUE(actions::builtinNamed("MeetPlayer")) << "the built-in is registered";
  EXPECT_EQ(actions::actionRuleText("MeetPlayer"), "is_police == false; is_follower == false");
}

// Whom a speaker talks to is the program's: a program made after it (a test's, a restart in the same
// process) starts with no one talking to anyone, and the first program finds its own again.
TEST_F(Meetups, ATalkTargetBelongsToItsProgram) {
  const std::vector<std::string> eligible = {"Wave", "PlanMeetup"};
  (void)portOf<dialogue::CompanionsPort>()->actionsForTarget(eligible, a, b);
  ASSERT_EQ(talkTargetOf(a), b);
  {
    // The inner scope matters: fresh is gone at its closing brace, so the last check asks the
    // first program again.
    Program fresh;
    EXPECT_EQ(talkTargetOf(a), "");
  }
  EXPECT_EQ(talkTargetOf(a), b);
}

TEST_F(Meetups, PlanMeetupRefusesWhatItCannotPlan) {
  // The first case has no "with" and nobody being talked to, so it fails on the person before the
  // missing place is considered. A place of blanks counts as missing, and a time that can't be
  // read as a later one gets its own message.
  const std::vector<std::pair<actions::Params, std::string>> cases = {
      {{}, "meet with whom?"},
      {{{"with", "Marco"}, {"place", "  "}, {"time", "tonight at 9"}}, "needs a place and a time"},
      {{{"with", "Marco"}, {"place", " Here "}}, "needs a place and a time"},
      {{{"with", "Marco"}, {"place", "here"}, {"time", "whenever"}},
       "needs a later time (\"tonight at 9\", \"in two hours\")"},
      {{{"with", "Nobody Atall"}, {"place", "here"}, {"time", "in two hours"}}, "no one called Nobody Atall"},
      {{{"with", "Dana"}, {"place", "here"}, {"time", "in two hours"}}, "can't meet themselves"},
  };
  for (const auto& [params, error] : cases) {
    auto planned = plan(a, params);
    ASSERT_FALSE(planned) << error;
    EXPECT_EQ(planned.error().message, error);
  }
  EXPECT_TRUE(npcMeetups().empty()) << "nothing stored";
  // Even with no actions to filter, the call records b as the one a talks to, and a plan without
  // "with" falls back on that person.
  actionsForTarget({}, a, b);
  EXPECT_TRUE(plan(a, {{"place", "here"}, {"time", "in two hours"}})) << "the one it talks to";
}

TEST_F(Meetups, APlanHereInTwoHoursAndAPlanInTheOtherOrderReplacingIt) {
  // The player is at x 40 while the people are at 3 and 5, so the X checked below can only come
  // from the player. Two hours after 18:00 gives 20:00 on the same day.
  show(at(18, 0, 40));
  auto planned = plan(a, {{"with", "Marco"}, {"place", "here"}, {"time", "in two hours"}});
  ASSERT_TRUE(planned) << planned.error().message;
  EXPECT_TRUE(planned->starts_with("Dana Reyes and Marco Diaz will meet at ")) << *planned;
  auto list = npcMeetups();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].State, "planned");
  EXPECT_EQ(list[0].X, 40) << "where the player stands";
  EXPECT_EQ(list[0].At.at(), time_point_cast<SystemTime::duration>(game(19, 20, 0)));
  EXPECT_EQ(list[0].ID, 1);
  EXPECT_NE(memoriesOf(b).find("You and Dana Reyes planned to meet at "), std::string::npos) << memoriesOf(b);

  // The same pair counts as one whichever of them proposes. The list is newest first, so the new
  // plan is at index 0 and the cancelled one stays behind it.
  ASSERT_TRUE(plan(b, {{"with", "Dana"}, {"place", "here"}, {"time", "tonight at 9"}}));
  list = npcMeetups();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].State, "planned");
  EXPECT_EQ(list[0].AName, "Marco Diaz");
  EXPECT_EQ(list[1].State, "cancelled");
  EXPECT_EQ(list[1].Note, "replaced by a new plan");
}

TEST_F(Meetups, APlanForNineStartsAtNineWithinReachAndExpiresAfterItsWindow) {
  show(at(18, 0, 100));
  ASSERT_TRUE(plan(a, {{"with", "Marco"}, {"place", "here"}, {"time", "tonight at 9"}}));
  struct Case {
    npcs::GameTime now;
    double px;
    std::size_t starting;
  };
  // The place is at x 100. At 20:59 the player stands on it but the time has not come; at 21:00
  // the player at 251 is 151 m away, one metre too far. The 150 m used next is still within reach.
  const std::vector<Case> quiet = {{game(19, 20, 59), 100, 0}, {game(19, 21, 0), 251, 0}};
  for (const Case& k : quiet) {
    show(at(18, 0, k.px));
    EXPECT_TRUE(meetupPass(*currentWorld(), k.now).empty());
  }
  show(at(21, 0, 250, 100));  // 150 m from the place, the people near it
  auto starting = meetupPass(*currentWorld(), game(19, 21, 0));
  ASSERT_EQ(starting.size(), 1u);
  // The pass itself marks the plan as happening, before any staging is done; finishMeetup() then
  // turns the staging's result into the final state and note.
  EXPECT_EQ(npcMeetups()[0].State, "happening");
  // Drops the lines received so far, so that the count below covers the staging's orders alone.
  lines();
  auto staged = stage(starting[0]);
  ASSERT_TRUE(staged) << staged.error().message;
  finishMeetup(starting[0], staged);
  auto acts = lines("ACT");
  ASSERT_EQ(acts.size(), 2u);
  // The one who proposed wanders and the other tags along with them, in that order.
  EXPECT_EQ(acts[0], "ACT\twander\t" + a + "\t" + std::string(kPlayerId) + "\t");
  EXPECT_EQ(acts[1], "ACT\ttag_along\t" + b + "\t" + a + "\t");
  EXPECT_EQ(npcMeetups()[0].State, "happened");
  EXPECT_EQ(npcMeetups()[0].Note, "you came by");

  // The second plan is at x 5000 and the player is later at 0, so it can't start. Its window runs
  // from 21:00 to 01:00 inclusive, four hours, and 01:01 is the first minute past it.
  show(at(18, 0, 5000));
  ASSERT_TRUE(plan(b, {{"with", "Dana"}, {"place", "here"}, {"time", "tonight at 9"}}));
  show(at(1, 0, 0));  // far from the place
  EXPECT_TRUE(meetupPass(*currentWorld(), game(20, 1, 0)).empty());
  EXPECT_EQ(npcMeetups()[0].State, "planned") << "01:00 is still in the window";
  // The shown scene still says 01:00: the pass goes by the time it is given.
  EXPECT_TRUE(meetupPass(*currentWorld(), game(20, 1, 1)).empty());
  EXPECT_EQ(npcMeetups()[0].State, "expired");
  EXPECT_EQ(npcMeetups()[0].Note, "you weren't around");
}

TEST_F(Meetups, TheFileKeepsTheNewestSixtyInItsLayout) {
  // The plans get the IDs 1 to 61, the two people taking turns to propose, and each plan replaces
  // the one before. Keeping sixty drops ID 1, and the next free ID is 62.
  for (int i = 0; i < 61; ++i)
    ASSERT_TRUE(plan(i % 2 ? a : b, {{"with", i % 2 ? "Marco" : "Dana"}, {"place", "here"}, {"time", "in two hours"}}));
  auto list = npcMeetups();
  ASSERT_EQ(list.size(), 60u);
  EXPECT_EQ(list.back().ID, 2) << "the oldest is gone";
  const auto script = folder.path() / "meetups.py";
  // The file runs oldest first, the reverse of npcMeetups(). The script also pins the key order,
  // the one-space indent, the missing final newline and the 0644 mode.
  std::ofstream(script) << "import json, os, sys\n"
                           "text = open(sys.argv[1]).read()\n"
                           "data = json.loads(text)\n"
                           "assert list(data) == ['Meetups', 'Next'], list(data)\n"
                           "assert len(data['Meetups']) == 60 and data['Next'] == 62, data['Next']\n"
                           "assert data['Meetups'][0]['id'] == 2 and data['Meetups'][-1]['state'] == 'planned'\n"
                           "assert text.startswith('{\\n \"Meetups\": [\\n  {\\n   \"id\": 2,'), text[:40]\n"
                           "assert not text.endswith('\\n')\n"
                           "assert os.stat(sys.argv[1]).st_mode & 0o777 == 0o644, oct(os.stat(sys.argv[1]).st_mode)\n";
  const std::string command = "python3 '" + script.string() + "' '" + meetupFile().string() + "'";
  // A failed Python assert ends the script with a non-zero status, which is what fails the test
  // here.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST_F(Meetups, LoadingContinuesAtOneKeepsAnOldFileOverAHalfWrittenOneAndSetsAsideABrokenOne) {
  // Opening a file for writing does not create its folder.
  std::filesystem::create_directories(meetupFile().parent_path());
  std::ofstream(meetupFile()) << R"({"Meetups":[{"id":7,"a_key":"k1","a_name":"A","b_key":"k2","b_name":"B",)"
                                 R"("place":"the pier","x":1,"y":2,"z":3,"at":"2026-12-19T21:00:00Z",)"
                                 R"("created":"2026-12-19T10:00:00Z","state":"happening"}],"Next":0})";
  std::ofstream(meetupFile().string() + ".tmp") << R"({"Meetups":[)";  // a write the program did not finish
  // Forgets what is in memory, so that the next read takes the hand-written file.
  muClear();
  auto list = npcMeetups();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].State, "happening") << "an exit while staging leaves it so";
  EXPECT_FALSE(std::filesystem::exists(meetupFile().string() + ".tmp"));
  ASSERT_TRUE(plan(a, {{"with", "Marco"}, {"place", "here"}, {"time", "in two hours"}}));
  // Numbering follows the stored "Next", with 0 taken as 1, and not the highest ID in the file,
  // which is 7.
  EXPECT_EQ(npcMeetups()[0].ID, 1) << "\"Next\": 0";

  std::ofstream(meetupFile(), std::ios::trunc) << "{not json";
  muClear();
  EXPECT_TRUE(npcMeetups().empty());
  bool keptAside = false;
  // A file that can't be parsed yields an empty list, but its content is kept under another name.
  // Just the start of that name is checked.
  for (const auto& entry : std::filesystem::directory_iterator(meetupFile().parent_path()))
    if (entry.path().filename().string().starts_with("npc_meetups.bad-")) keptAside = true;
  EXPECT_TRUE(keptAside);
}

}  // namespace
}  // namespace corvane::companions::test
