// Intel's errands through the hub's pass, the action registry, the game link to the plug-in stand-in,
// the speech turn queue and the model test server: the orders a walk takes and their pace, the goals
// with their scenes, the ways an errand fails, the full list, and the prompt line that follows a task.
#include "tests/program/plugins/intel_fixture.h"

#include "program/base/port.h"
#include "program/npcs/npclines.h"
#include "program/phone/plugins_port.h"
#include "tests/support/background_view.h"

namespace corvane::plugins::test {
namespace {

using namespace std::chrono_literals;

class IntelErrands : public IntelTest {
 protected:
  void SetUp() override {
    IntelTest::SetUp();
    world({{1, 3, 0, 0}, {2, 40, 0, 0}, {3, -3, 0, 0}, {4, 0, 30, 0}});  // records follow the people seen
    al_ = named(1, "Al");
    rosa_ = named(2, "Rosa");
    pluginPass();  // the first pass registers the actions
    ASSERT_TRUE(actions::actionByName("FetchPerson"));
  }
  // The clock moves on and the game sends a fresh picture (a stale one would stop the ticks).
  static void later(Duration d, const std::vector<Body>& people) {
    testClock().advance(d);
    world(people);
  }
  std::string al_, rosa_;
};

TEST_F(IntelErrands, AFetchWalksThereAtMostEveryFiveSecondsThenBringsBothBack) {
  world({{1, -3, 0, 0}, {2, 40, 0, 0}});
  EXPECT_EQ(runAction("FetchPerson", al_, {{"target", "Rosa"}}), "Al goes to get Rosa");
  pluginPass();
  EXPECT_EQ(acts("goto", al_), (std::vector<std::string>{"40.0,0.0,0.0"}));
  EXPECT_EQ(pluginContextFor(al_), (std::vector<std::string>{"You're on your way to get Rosa for Vic."}));
  later(5s, {{1, 10, 0, 0}, {2, 42, 0, 0}});
  pluginPass();
  EXPECT_EQ(acts("goto", al_).size(), 1u) << "exactly 5 s after the last order: none yet";
  later(1s, {{1, 12, 0, 0}, {2, 42, 0, 0}});
  pluginPass();
  EXPECT_EQ(acts("goto", al_), (std::vector<std::string>{"40.0,0.0,0.0", "42.0,0.0,0.0"}));

  // Rosa came this way meanwhile: the scenes happen within the player's earshot.
  later(1s, {{1, 4.5, 0, 0}, {2, 5.5, 0, 0}});
  pluginPass();
  ASSERT_EQ(taskOf(1).Stage, "returning");
  EXPECT_TRUE(modelAsked("(You found Rosa. ") && modelAsked(" wants to see them; tell them to come with you, short.)"));
  pluginPass();  // the way back's first order goes out at once, for both
  EXPECT_EQ(acts("goto", al_).back(), "0.0,0.0,0.0");
  EXPECT_EQ(acts("goto", rosa_), (std::vector<std::string>{"0.0,0.0,0.0"}));
  EXPECT_EQ(pluginContextFor(al_), (std::vector<std::string>{"You're bringing Rosa back to Vic."}));
  EXPECT_EQ(portOf<phone::PluginsPort>()->storyErrandStage(npcs::npcKeyFor(al_)), "returning");

  later(1s, {{1, 4.5, 0, 0}, {2, 5.5, 0, 0}});
  pluginPass();
  EXPECT_EQ(taskOf(1).Stage, "returning") << "the one sent is still 4.5 m from the player";
  later(1s, {{1, 3, 0, 0}, {2, 7, 0, 0}});
  pluginPass();
  EXPECT_EQ(taskOf(1).Stage, "returning") << "the one fetched is still 7 m from the player";
  later(1s, {{1, 3, 0, 0}, {2, 5, 0, 0}});
  pluginPass();
  EXPECT_EQ(taskOf(1).Stage, "done");
  EXPECT_TRUE(modelAsked("(You brought Rosa to "));
  EXPECT_TRUE(remembers(rosa_, "Al brought you over to meet Vic"));
  EXPECT_TRUE(logHas("Al brought Rosa"));
  EXPECT_TRUE(pluginContextFor(al_).empty());
  EXPECT_EQ(portOf<phone::PluginsPort>()->storyErrandStage(npcs::npcKeyFor(al_)), "");
}

TEST_F(IntelErrands, AMessageReachedAtOnceIsHandedOverWithMemoriesAndATurn) {
  world({{1, 3, 0, 0}, {2, 5, 0, 0}});
  EXPECT_EQ(runAction("DeliverMessage", al_, {{"target", "rosa"}, {"message", "  the boat leaves at nine  "}}),
            "Al goes to talk to Rosa");
  EXPECT_EQ(pluginContextFor(al_),
            (std::vector<std::string>{"You're on your way to tell Rosa: \"the boat leaves at nine\""}));
  pluginPass();
  EXPECT_EQ(taskOf(1).Stage, "done");
  EXPECT_TRUE(acts("goto", al_).empty());
  EXPECT_TRUE(remembers(rosa_, "Al came up to you with a message: \"the boat leaves at nine\""));
  EXPECT_TRUE(remembers(al_, "You passed a message to Rosa: \"the boat leaves at nine\""));
  EXPECT_TRUE(modelAsked(
      "(You walked up to Rosa to pass on a message. Tell them, in your own words: the boat leaves at nine)"));
  EXPECT_TRUE(logHas("Al told Rosa: the boat leaves at nine"));
}

TEST_F(IntelErrands, ACompanionWhoDeliveredFollowsAgainTwelveSecondsLater) {
  world({{1, 3, 0, 0, {{"follower", true}}}, {2, 5, 0, 0}});
  npcs::setFollowing(al_, true);
  ASSERT_TRUE(npcs::npcSnapshot(al_).Following);
  ASSERT_EQ(runAction("DeliverMessage", al_, {{"target", "rosa"}, {"message", "hi"}}), "Al goes to talk to Rosa");
  pluginPass();
  // The follow order waits its 12 s in a background piece of its own.
  ASSERT_TRUE(corvane::test::waitForPiecesDueIn(Program::current(), testClock(), {12s}));
  auto following = [&] { return acts("follow", al_).size() + acts("bodyguard", al_).size(); };
  const auto sent = following();
  pass(11s);
  EXPECT_EQ(following(), sent);
  pass(1s);
  EXPECT_TRUE(corvane::test::waitUntil([&] { return following() == sent + 1; }));
}

TEST_F(IntelErrands, TargetsOutOfRangeBlankMessagesAndStrangersStartNothing) {
  struct Case {
    const char* action;
    actions::Params params;
    double rosaX;
    const char* feed;
    nlohmann::ordered_json rosa = nlohmann::ordered_json::object();  // more fields of Rosa
  } cases[] = {
      {"FetchPerson", {{"target", "Rosa"}}, 200, "FetchPerson: nobody like Rosa is around"},
      {"FetchPerson", {{"target", "Rosa"}}, 160, "FetchPerson: nobody like Rosa is around"},
      {"DeliverMessage", {{"target", "Rosa"}, {"message", "   "}}, 5, "DeliverMessage: nobody like Rosa is around"},
      {"FetchPerson", {{"target", "Zed"}}, 5, "FetchPerson: nobody like Zed is around", {{"dead", true}}},
  };
  for (const Case& c : cases) {
    world({{1, c.rosaX - 2, 0, 0}, {2, c.rosaX, 0, 0, c.rosa}});
    EXPECT_EQ(runAction(c.action, al_, c.params), "") << c.feed;
    EXPECT_TRUE(corvane::test::waitUntil([&] { return std::ranges::count(feedTexts(), std::string(c.feed)) >= 1; }))
        << c.feed;
  }
  EXPECT_TRUE(inTasksCopy().empty());
  world({{1, 100, 0, 0}, {2, 140, 0, 0}});
  EXPECT_EQ(runAction("FetchPerson", al_, {{"target", "Rosa"}}), "Al goes to get Rosa")
      << "140 m from the player counts, however far from the one sent";
}

TEST_F(IntelErrands, ErrandsFailForTheirDeadlineADespawnAVanishedTargetAndACall) {
  named(3, "Cy");
  named(4, "Dee");
  world({{1, 3, 0, 0}, {2, 30, 0, 0}, {3, -3, 0, 0}, {4, 0, 30, 0}});

  ASSERT_FALSE(runAction("FetchPerson", al_, {{"target", "Rosa"}}).empty());
  ASSERT_FALSE(runAction("FetchPerson", entity(3), {{"target", "Dee"}}).empty());
  pluginPass();
  // Cy goes missing from one picture, Rosa dies.
  later(1s, {{1, 3, 0, 0}, {2, 30, 0, 0, {{"dead", true}}}, {4, 0, 30, 0}});
  pluginPass();
  EXPECT_EQ(taskOf(1).Note, "Rosa is gone");
  EXPECT_EQ(taskOf(2).Note, "they're gone (despawned or dead)");

  ASSERT_FALSE(runAction("FetchPerson", al_, {{"target", "Dee"}}).empty());
  EXPECT_TRUE(actions::actionEligibleNow(*actions::actionByName("CancelErrand"), al_));
  ASSERT_FALSE(runAction("FetchPerson", al_, {{"target", "Dee"}}).empty());
  EXPECT_EQ(taskOf(3).Note, "dropped for a new errand");
  EXPECT_EQ(taskOf(4).Stage, "going");
  // In a fight the errand waits, but its deadline runs.
  later(5min + 1s, {{1, 3, 0, 0, {{"combat", true}}}, {4, 0, 30, 0}});
  const auto waitsBefore = acts("wait", al_).size();
  pluginPass();
  EXPECT_EQ(taskOf(4).Note, "took too long");
  EXPECT_EQ(acts("wait", al_).size(), waitsBefore + 1);

  ASSERT_FALSE(runAction("FetchPerson", al_, {{"target", "Dee"}}).empty());
  EXPECT_EQ(runAction("CancelErrand", al_, {}), "");
  EXPECT_EQ(taskOf(5).Note, "called off");
  EXPECT_EQ(runAction("CancelErrand", al_, {}), "") << "nothing to call off";
  EXPECT_EQ(acts("wait", al_).size(), waitsBefore + 3) << "the person waits either way";
  EXPECT_FALSE(actions::actionEligibleNow(*actions::actionByName("CancelErrand"), al_));
}

// The list keeps the last 40 tasks: the 41st pushes out the oldest, finished or not.
TEST_F(IntelErrands, TheFortyFirstTaskPushesOutTheOldest) {
  std::vector<Body> people;
  for (int n = 10; n < 52; ++n) people.push_back({n, static_cast<double>(n), 5, 0});
  people.push_back({2, 0, 8, 0});
  world(people);
  for (int n = 10; n < 52; ++n) named(n, "P" + std::to_string(n));
  auto fetch = [&](int n) { return runAction("FetchPerson", entity(n), {{"target", "Rosa"}}); };
  ASSERT_FALSE(fetch(10).empty());  // task 1 stays active
  ASSERT_FALSE(fetch(11).empty());
  ASSERT_EQ(runAction("CancelErrand", entity(11), {}), "");  // task 2 is finished
  for (int n = 12; n < 50; ++n) ASSERT_FALSE(fetch(n).empty());
  ASSERT_EQ(inTasksCopy().size(), 40u);
  const auto waitsBefore = acts("wait", entity(10)).size();
  ASSERT_FALSE(fetch(50).empty());  // the 41st
  auto tasks = inTasksCopy();
  ASSERT_EQ(tasks.size(), 40u);
  EXPECT_EQ(tasks.front().ID, 2) << "the oldest went, though it was active";
  EXPECT_EQ(inActiveCopy(entity(10)).ID, 0);
  EXPECT_EQ(acts("wait", entity(10)).size(), waitsBefore);
}

}  // namespace
}  // namespace corvane::plugins::test
