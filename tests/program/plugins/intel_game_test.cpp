// Intel's errands in the simulated game with the real plug-in: the hub's pass leads the person with
// goto orders, the plug-in walks them through the game over time, and the errand ends where the walk
// does, on the injected clock, against the model test server.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <thread>

#include "platform/pipe.h"
#include "program/actions/action_registry.h"
#include "program/base/random.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/dialogue/turns.h"
#include "program/link/game_state.h"
#include "program/link/link_server.h"
#include "program/link/snapshot.h"
#include "program/npcs/npcstore.h"
#include "program/plugins/install.h"
#include "program/plugins/plugin_intel.h"
#include "program/plugins/pluginhub.h"
#include "tests/plugin/support/game_folder.h"
#include "tests/plugin/support/link_server.h"
#include "tests/program/config/test_models.h"
#include "tests/support/game_scene.h"
#include "tests/support/test_clock.h"
#include "tests/support/wait.h"
#include "tools/model-server/model_server.h"
#include "tools/simhost/scenario.h"

namespace corvane::plugins {
namespace {

using namespace std::chrono_literals;
using corvane::test::waitUntil;

using corvane::test::testClock;

// Gives the 32-digit form in which the program's snapshot and records look people up: both halves
// in lowercase hex, padded to 16 digits, first half in front. {1, 171} becomes fifteen zeros, 1,
// fourteen zeros, ab.
std::string idText(const link::EntityId& id) { return fmt::format("{:016x}{:016x}", id.first, id.second); }

// Joins the installed program and the simulated game over the link. The tests start an action,
// then let playUntil move both sides on until the task or the model requests show the result.
class IntelGame : public ::testing::Test {
 protected:
  void SetUp() override {
    server.setScript({{"rules", {{{"api", "chat"}, {"reply", "Hey, listen."}}}}});
    scene.installProgram(install, [](Config& c) {
      c.Plugins["intel"].Enabled = true;
      c.Plugins["intel"].Settings = std::map<std::string, Json>{{"director", false}};
    });
    scene.serveLink();
    program.startTask("runTurns", dialogue::runTurns);
    scene.startGame();
    // The two stand 20 m apart on one line (108 - 88), which the first test relies on when it
    // measures the walk.
    auto result = simhost::runScenario(*host, "no-people\nperson 88 200 30\nperson 108 200 30\n");
    for (const auto& e : result.errors) ADD_FAILURE() << e;
    ASSERT_TRUE(playUntil([] {
      auto world = currentWorld();
      return gameState() == "playing" && world && world->Peds.size() == 2;
    }));
    // The order of the scenario lines decides who is who: the first person is the one sent, the
    // second the target.
    al = idText(host->world().people[0].id);
    rosa = idText(host->world().people[1].id);
    pluginPass();
    ASSERT_TRUE(actions::actionByName("DeliverMessage"));
  }
  void TearDown() override {
    // Background pieces may be waiting on the manual clock, so frames and clock keep moving until
    // none runs or is queued; then the game stops before the program.
    EXPECT_TRUE(playUntil([&] { return program.background().running() == 0 && program.background().queued() == 0; }));
    scene.stopGame();
    scene.stopProgram();
  }
  // The game runs its frames for a second of its time (the program's clock with it), then the hub passes.
  bool playUntil(const std::function<bool()>& done) {
    // The condition runs once after four frames of 250 ms, so a test that calls pluginPass() in it
    // gets one pass per second of game time.
    return waitUntil([&] {
      for (int i = 0; i < 4; ++i) {
        host->runFrame();
        testClock().advance(250ms);
      }
      return done();
    });
  }
  // Flat distance between the two in the program's latest snapshot, or -1 when either is missing
  // from it. A snapshot must have arrived before the call.
  double apartNow() {
    auto world = currentWorld();
    const Ped* a = world->ped(al);
    const Ped* b = world->ped(rosa);
    return a && b ? std::hypot(a->X - b->X, a->Y - b->Y) : -1;
  }

  // The references below bind to members of scene, so it has to be declared before them.
  corvane::test::GameScene scene{"intel-game", 3};
  Program& program = scene.program;
  tools::ModelServer& server = scene.server;
  std::unique_ptr<simhost::SimHost>& host = scene.host;
  std::string al, rosa;
};

TEST_F(IntelGame, TheMessengerWalksOverInTheGameAndHandsTheMessageOver) {
  const std::string rosaName = npcs::npcName(rosa);
  const std::string alName = npcs::npcName(al);
  ASSERT_GT(apartNow(), 19);
  auto deliver = actions::actionByName("DeliverMessage");
  EXPECT_EQ(
      deliver->run(currentWorld(), npcs::npcSnapshot(al), {{"target", rosaName}, {"message", "the boat is late"}}),
      alName + " goes to talk to " + rosaName);
  // Each pass leads the walk; the game moves the person between them.
  double first = apartNow();
  // The action has already put its task in the list, so front() is valid here and is this test's
  // one task.
  ASSERT_TRUE(playUntil([&] {
    pluginPass();
    return inTasksCopy().front().Stage != "going";
  }));
  const IntelTask task = inTasksCopy().front();
  EXPECT_EQ(task.Stage, "done") << task.Note;
  // From about 20 m the two must end less than about 5 m apart.
  EXPECT_LT(apartNow(), first - 15) << "the messenger walked there in the game";
  bool remembered = false;
  for (const auto& m : npcs::npcSnapshot(rosa).Memories)
    remembered |= m.find(alName + " came up to you with a message: \"the boat is late\"") != std::string::npos;
  EXPECT_TRUE(remembered);
  // The turn queue runs as its own task, so the request for the spoken line can come after the
  // task is done and gets a wait of its own.
  EXPECT_TRUE(playUntil([&] {
    for (const auto& r : server.requests())
      if (r.body.find("to pass on a message. Tell them, in your own words: the boat is late)") != std::string::npos)
        return true;
    return false;
  })) << server.requests().size()
      << " requests; turns: " << dialogue::turnsStatus().dump();
}

TEST_F(IntelGame, TheOneSentFetchesSomeoneAndBothWalkBackToThePlayer) {
  const std::string rosaName = npcs::npcName(rosa);
  auto fetch = actions::actionByName("FetchPerson");
  ASSERT_FALSE(fetch->run(currentWorld(), npcs::npcSnapshot(al), {{"target", rosaName}}).empty());
  // Keeps changes of stage, not passes: going, going, returning, done is stored as going,
  // returning, done.
  std::vector<std::string> stages;
  ASSERT_TRUE(playUntil([&] {
    pluginPass();
    const std::string stage = inTasksCopy().front().Stage;
    if (stages.empty() || stages.back() != stage) stages.push_back(stage);
    // A failed errand ends the wait too, so the comparison below can show its note instead of the
    // wait running out.
    return stage == "done" || stage == "failed";
  }));
  EXPECT_EQ(stages, (std::vector<std::string>{"going", "returning", "done"})) << inTasksCopy().front().Note;
  const auto world = currentWorld();
  const Player& p = world->PlayerState;
  const Ped* a = world->ped(al);
  const Ped* b = world->ped(rosa);
  ASSERT_TRUE(a && b);
  // The one fetched may stop farther off than the one sent, hence the wider bound on the next
  // line.
  EXPECT_LT(std::hypot(a->X - p.X, a->Y - p.Y), 4.5);
  EXPECT_LT(std::hypot(b->X - p.X, b->Y - p.Y), 6.5);
  bool remembered = false;
  for (const auto& m : npcs::npcSnapshot(rosa).Memories)
    remembered |= m.find(" brought you over to meet Jason") != std::string::npos;
  EXPECT_TRUE(remembered);
}

}  // namespace
}  // namespace corvane::plugins
