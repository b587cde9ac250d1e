// The meetings' blips in the simulated game: the installed program serves the real plug-in, whose UI
// script runs in the game's script host. With the game's UI facade the script places the labelled blip
// and the card shows once; without it the script refuses the blip, the map waypoint is set for a
// meeting that is on now, and the numbered fallback icons take over.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <mutex>

#include "program/areas.h"
#include "program/base/clock.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/random.h"
#include "program/base/startup.h"
#include "program/companions/meetups/meetblips.h"
#include "program/companions/phone_port.h"
#include "program/config/config.h"
#include "program/link/game_state.h"
#include "program/link/snapshot.h"
#include "program/npcs/meetings.h"
#include "program/ui/game_ui.h"
#include "tests/plugin/support/game_folder.h"
#include "tests/plugin/support/link_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_clock.h"
#include "tools/simhost/script_host.h"

namespace corvane::companions {
namespace {

using namespace std::chrono_literals;

using corvane::test::testClock;

// Runs the program's tasks in the background while the test thread drives the game's frames.
// Nothing in the game moves unless until() is running, so waits in these tests go through it.
class MeetBlipsGame : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clock and random source are replaced before the configuration is loaded and a task starts,
    // so the tasks run on the test's clock from their first step.
    setClock(&testClock());
    setRandom(&random);
    program.setFolder(prog.path());
    loadConfig(prog.path());
    updateConfig([](Config& c) {
      c.PlayerName = "Jason";
      c.TTSEngine = "off";
      c.UseDecisions = false;
    });
    installAreas(program);
    // Of the startup tasks, those in these four slots are started: the game link, the time-out of
    // answers, the UI and the blips. A slot gives a list, hence the inner loop. The link has to be
    // up before the plug-in is started below.
    for (std::string_view slot : {"runGameLink", "runAnswerExpiry", "runUI", "runMeetBlips"})
      for (const auto& task : startupSteps().tasks.named(slot)) program.startTask(task.name, task.run);
    host = corvane::test::startPlugin(folder);
    // The step is added before there is a script host, so it does nothing until startScripts() has
    // made one.
    host->addFrameStep([this](std::uint64_t ms) {
      if (!scriptHost) return;
      scriptHost->tick(ms);
      scriptHost->hudFrame();
    });
    ASSERT_TRUE(until([] { return isConnected() && currentWorld(); })) << "the plug-in never streamed";
  }
  // The game side goes down first, then the program's tasks, and the random source is taken back
  // last, when no task is left to draw from it.
  void TearDown() override {
    host->shutdown();
    program.stop();
    setRandom(nullptr);
  }
  // Runs the game's frames, the program's clock a little ahead on each check, until the condition holds.
  bool until(const std::function<bool()>& condition) {
    return corvane::test::runFramesUntil(*host, [&] {
      testClock().advance(100ms);
      return condition();
    });
  }
  void startScripts(simhost::ScriptHostOptions options = {}) {
    // The script isn't put there by the test: it appears in the folder while the frames run, so it
    // has to be awaited before it can be loaded.
    ASSERT_TRUE(until([&] { return std::filesystem::exists(scripts / "corvane_ui.luau"); }));
    scriptHost = std::make_unique<simhost::ScriptHost>(scripts, host->world(), options);
    ASSERT_TRUE(scriptHost->load("corvane_ui.luau")) << scriptHost->lastError();
    ASSERT_TRUE(until([] { return ui::guiOK(); })) << "the UI script never reported the bridge ready";
  }
  // Adds a meeting through the phone's port, taking the next free id. Created is the present time,
  // because a meeting older than 12 hours gets no blip. Leaving out the time makes the meeting one
  // that is on now.
  void meetingOf(const std::string& name, double x, double y, const std::string& state, Time at = {}) {
    portOf<companions::PhonePort>()->editMeetings([&](std::vector<npcs::Meeting>& list, std::int64_t& next) {
      npcs::Meeting m;
      m.ID = next++;
      m.Name = name;
      m.Place = "Ocean Diner";
      m.X = x, m.Y = y, m.Z = 30;
      m.State = state;
      m.Kind = "meet";
      m.At = at;
      m.Created = timeNow();
      list.push_back(m);
      return true;
    });
  }
  // Gives the matching events since the script host was made, not the new ones alone, so the
  // counts in the tests add up. The prefix "blip " doesn't match "unblip ".
  std::vector<std::string> eventsOf(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& e : scriptHost->events())
      if (e.starts_with(prefix)) out.push_back(e);
    return out;
  }
  bool pendingAnswers() {
    auto& s = ui::gameUiState();
    // The registry of waiting answers is shared with the program's tasks, so it is read under its
    // lock.
    std::lock_guard lock(s.mutex);
    return !s.pending.empty();
  }

  corvane::test::PrivateRuntimeFolder runtime;
  corvane::test::GameFolder folder;
  std::filesystem::path scripts = folder.plugins().parent_path() / "scripts";
  // The value isn't needed: the initialiser makes the folder while the fixture is built, after the
  // path above is known and before SetUp() starts the plug-in.
  bool scriptsMade = std::filesystem::create_directories(scripts);
  corvane::test::TempFolder prog{"meetblips-game"};
  SeededRandom random{3};
  Program program;
  std::unique_ptr<simhost::SimHost> host;
  // Declared after the game host because it holds that host's world. Members are destroyed in
  // reverse order, so the script host goes first.
  std::unique_ptr<simhost::ScriptHost> scriptHost;
};

TEST_F(MeetBlipsGame, TheScriptPlacesTheLabelledBlipAndTheCardShowsOnce) {
  startScripts();
  meetingOf("Ann Lee", 130, 205, "scheduled", parseTime("2026-12-19T21:05:00Z").value());
  // Seeing the blip isn't enough: the script's answer must have left the registry as well before
  // the failed and working states are read.
  ASSERT_TRUE(until([&] { return !eventsOf("blip ").empty() && !pendingAnswers(); })) << "no blip placed";
  const auto blips = eventsOf("blip ");
  ASSERT_EQ(blips.size(), 1u);
  EXPECT_TRUE(blips[0].ends_with("|Meet Ann - Ocean Diner - Sat 9:05 PM")) << blips[0];
  EXPECT_NE(blips[0].find("|130,205,30|"), std::string::npos) << blips[0];
  ASSERT_TRUE(until([&] { return !eventsOf("notice ").empty(); })) << "no card";
  const auto cards = eventsOf("notice ");
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_NE(cards[0].find("|card|Meet-up: Ocean Diner|Where: Ocean Diner"), std::string::npos) << cards[0];
  EXPECT_TRUE(failedMeetBlips().empty());
  EXPECT_TRUE(viseMeetBlipsWorking());
  // The key is the cell of the point: 130 / 25 = 5.2 gives 5, and 205 / 25 = 8.2 gives 8.
  EXPECT_EQ(shownMeetBlips().count("meet@5,8"), 1u);

  // A second person in the cell: the blip is placed again under its key with the new label, no card.
  meetingOf("Bo", 120, 210, "pending");
  // Bo at 120,210 gives 4.8 and 8.4, so the same cell 5,8. The pending meeting makes the spot one
  // that is on now, so the new label has no time.
  ASSERT_TRUE(until([&] { return eventsOf("blip ").size() == 2 && !pendingAnswers(); }));
  EXPECT_TRUE(eventsOf("blip ")[1].ends_with("|Meet Ann and Bo - Ocean Diner")) << eventsOf("blip ")[1];
  EXPECT_EQ(eventsOf("unblip ").size(), 1u) << "the script replaces the blip of the same key";
  EXPECT_EQ(eventsOf("notice ").size(), 1u);
}

TEST_F(MeetBlipsGame, WithoutTheUiFacadeTheBlipIsRefusedTheWaypointSetAndTheNumberedIconsTakeOver) {
  // With the facade switched off the script still loads and reports itself ready; it is the single
  // blip that it turns down.
  startScripts({.blipFacade = false});
  meetingOf("Ann Lee", 130, 205, "pending");
  ASSERT_TRUE(until([] { return failedMeetBlips().count("meet@5,8") == 1; })) << "the refusal never came";
  EXPECT_FALSE(viseMeetBlipsWorking());
  EXPECT_TRUE(eventsOf("blip ").empty());
  const auto& world = host->world();
  ASSERT_TRUE(until([&] { return world.waypoint.active; })) << "no waypoint for a meeting that is on now";
  // Coordinates are compared with half a metre of room, as the point goes through the link as text
  // and comes back as floating-point numbers.
  EXPECT_LT(std::hypot(world.waypoint.at.x - 130, world.waypoint.at.y - 205), 0.5);
  // The icons follow once the labelled blips count as not working, so the world's blips are
  // searched anew on each check.
  ASSERT_TRUE(until([&] {
    for (const auto& blip : world.blips)
      if (std::hypot(blip.at.x - 130, blip.at.y - 205) < 0.5) return true;
    return false;
  })) << "no numbered icon at the meeting";
}

}  // namespace
}  // namespace corvane::companions
