// The game UI bridge in the simulated game: the installed program serves the real plug-in over the real
// pipe, and the game's script host runs the UI script the plug-in wrote against its stand-in UI kit. A
// question leaves as one UI line, is shown by the game, picked there and answered once; one left alone
// answers 0; without the scripts the same notice becomes the game's native help message.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "program/areas.h"
#include "program/base/clock.h"
#include "program/base/program.h"
#include "program/base/random.h"
#include "program/base/startup.h"
#include "program/config/config.h"
#include "program/link/game_state.h"
#include "program/link/snapshot.h"
#include "program/ui/game_ui.h"
#include "program/ui/state.h"
#include "tests/plugin/support/game_folder.h"
#include "tests/plugin/support/link_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_clock.h"
#include "tools/simhost/scenario.h"
#include "tools/simhost/script_host.h"

namespace corvane::ui::test {
namespace {

using namespace std::chrono_literals;

using corvane::test::testClock;

// Runs the installed program, the plug-in and optionally the game's UI script together, and
// follows notices and talk prompts from one end to the other. Frames of the simulated game move
// only inside until(), while the program's timers follow the test clock, so waits on the program's
// side advance that clock in the condition. Got collects the answers a question's callback
// receives, under a lock. A test that needs the script calls startScripts first and waits for
// guiOK before it asks anything.
struct Got {
  std::mutex mutex;
  std::vector<int> answers;
  // The callback keeps a pointer to this object, so a Got has to live until its question is
  // answered.
  AnswerFn fn() {
    return [this](int a) {
      std::lock_guard lock(mutex);
      answers.push_back(a);
    };
  }
  // Returns a copy, so the caller can compare it without holding the lock.
  std::vector<int> all() {
    std::lock_guard lock(mutex);
    return answers;
  }
};

class GameUiSession : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock and the random source are in place before the program's tasks start, so these run
    // on the test's time and seed from the beginning.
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
    // Starts only the tasks of these three slots: the game link, the expiry of answers and the
    // HUD. They are looked up after installAreas has run.
    for (std::string_view slot : {"runGameLink", "runAnswerExpiry", "runUI"})
      for (const auto& task : startupSteps().tasks.named(slot)) program.startTask(task.name, task.run);
    host = corvane::test::startPlugin(folder);
    // The step is added once for all tests and does nothing until startScripts has made the script
    // host, so tests without the script run the same frames.
    host->addFrameStep([this](std::uint64_t ms) {
      if (!scriptHost) return;
      scriptHost->tick(ms);
      scriptHost->hudFrame();
    });
    ASSERT_TRUE(until([] { return isConnected() && currentWorld(); })) << "the plug-in never streamed";
  }
  // The game goes down first, then the program's tasks stop. Only then is the random source taken
  // away, as it is a member of this fixture.
  void TearDown() override {
    host->shutdown();
    program.stop();
    setRandom(nullptr);
  }
  bool until(const std::function<bool()>& condition) { return corvane::test::runFramesUntil(*host, condition); }
  // The plug-in writes the script while frames run, so the file has to appear before the script
  // host can load it.
  void startScripts() {
    ASSERT_TRUE(until([&] { return std::filesystem::exists(scripts / "corvane_ui.luau"); }));
    scriptHost = std::make_unique<simhost::ScriptHost>(scripts, host->world());
    ASSERT_TRUE(scriptHost->load("corvane_ui.luau")) << scriptHost->lastError();
  }
  corvane::test::PrivateRuntimeFolder runtime;
  corvane::test::GameFolder folder;
  std::filesystem::path scripts = folder.plugins().parent_path() / "scripts";
  // Creates the scripts folder during member initialisation, after the path above it is known and
  // before SetUp starts the plug-in.
  bool scriptsMade = std::filesystem::create_directories(scripts);
  corvane::test::TempFolder prog{"game-ui-session"};
  SeededRandom random{3};
  Program program;
  std::unique_ptr<simhost::SimHost> host;
  // Declared after host and therefore destroyed before it, since it is built on that host's world.
  std::unique_ptr<simhost::ScriptHost> scriptHost;
};

TEST_F(GameUiSession, AQuestionIsShownByTheGamePickedThereAndAnsweredOnce) {
  startScripts();
  ASSERT_TRUE(until([] { return guiOK(); })) << "the UI script never reported the bridge ready";
  Got got;
  uiChoice("Ride", "Want a lift?", {"Yes", "No"}, got.fn(), 6);
  ASSERT_TRUE(until([&] { return scriptHost->count("notice ") == 1; }));
  EXPECT_NE(scriptHost->events().back().find("|choice|Ride|Want a lift?||6|Yes,No"), std::string::npos)
      << scriptHost->events().back();
  // Options are counted from 1, so picking 2 means "No" and the callback gets 2.
  auto picked = simhost::runScenario(*host, "expect-ui |choice|Ride|Want a lift?\nui-pick 2\n", scriptHost.get());
  ASSERT_TRUE(picked.ok) << picked.errors.front();
  ASSERT_TRUE(until([&] { return !got.all().empty(); }));
  simhost::SimHost::now();
  std::uint64_t start = simhost::SimHost::now();
  // Runs five more seconds of game time, long enough for a repeated delivery to show up as a
  // second entry in got.
  ASSERT_TRUE(until([&] { return simhost::SimHost::now() - start >= 5'000; })) << "polls that see the same answer";
  EXPECT_EQ(got.all(), std::vector<int>{2});

  Got left;
  uiChoice("Again", "Still there?", {"Yes", "No"}, left.fn(), 4);
  // The count covers the whole session, so the second question makes it 2.
  ASSERT_TRUE(until([&] { return scriptHost->count("notice ") == 2; }));
  // Left alone: the game lets it go and answers 0, and the program's own expiry would answer 0 at 19 s.
  ASSERT_TRUE(until([&] {
    testClock().advance(100ms);
    return !left.all().empty();
  }));
  EXPECT_EQ(left.all(), std::vector<int>{0});
}

TEST_F(GameUiSession, AnEntryTheGameRefusesAnswersMinusOneAndTheNoticeIsNotShown) {
  startScripts();
  ASSERT_TRUE(until([] { return guiOK(); }));
  auto refused = simhost::runScenario(*host, "ui-refuse no room on screen\n", scriptHost.get());
  ASSERT_TRUE(refused.ok) << refused.errors.front();
  Got got;
  uiChoice("Ride", "Want a lift?", {"Yes", "No"}, got.fn(), 6);
  ASSERT_TRUE(until([&] { return !got.all().empty(); }));
  EXPECT_EQ(got.all(), std::vector<int>{-1});
  // Without a script host ui-pick is an error, and the run goes on to the next command, which
  // fails as well because there is no such prompt. That gives one error for each command.
  auto missing = simhost::runScenario(*host, "ui-pick 1\nexpect-prompt 1 TALK\n", nullptr);
  ASSERT_EQ(missing.errors.size(), 2u);
  EXPECT_NE(missing.errors[0].find("needs the game's script host"), std::string::npos) << missing.errors[0];
}

TEST_F(GameUiSession, WithoutTheUiScriptANoticeBecomesANativeHelpLineOrACardOfTheHud) {
  // This simulated game has no game image: the plug-in reports the native HUD off, with its reason.
  ASSERT_TRUE(until([] { return !nativeHUDStatus()["why"].get<std::string>().empty(); }));
  EXPECT_FALSE(guiOK());
  EXPECT_FALSE(nhOK());
  gameUI("card", "Ride", "On my way to the pier.", {}, 6, "");
  ASSERT_TRUE(until([&] { return host->drawList().find("\tOn my way to the pier.\n") != std::string::npos; }))
      << host->drawList();
  EXPECT_NE(host->drawList().find("I\t0.0120\t0.3000\t"), std::string::npos)
      << "on its card, at feed_y: " << host->drawList();
  // No native hint was made as well, so the notice appears in one place only.
  EXPECT_TRUE(host->world().hints.empty());
}

TEST_F(GameUiSession, TheTalkPromptStandsOnThePersonFacedAndAPressOpensTheTextBoxForThem) {
  auto& w = host->world();
  // With nobody else and no vehicles about, the prompt can belong only to the person added below.
  // Heading 0 looks along +y, so two units further in y is straight ahead.
  w.people.clear();
  w.vehicles.clear();
  w.player.heading = 0;
  simhost::Position at = w.player.position;
  at.y += 2;
  simhost::EntityId person = w.addPerson(at);
  w.lookHit = true;
  w.lookEntity = person;
  // Looks the prompt up anew on each call, because the list can change between frames; a pointer
  // should not be kept across until().
  auto prompt = [&]() -> const simhost::InteractionPrompt* {
    for (const auto& p : w.prompts)
      if (p.person == person && p.active) return &p;
    return nullptr;
  };
  // The HUD task settles the prompt on its ticks, which run on the program's clock.
  ASSERT_TRUE(until([&] {
    testClock().advance(50ms);
    return prompt() != nullptr;
  })) << "no TALK prompt on the person in front";
  EXPECT_TRUE(prompt()->text.starts_with("TALK")) << prompt()->text;
  // Copied before the scenario runs, since its frames may change or remove the prompt.
  std::string label = prompt()->text;
  auto used = simhost::runScenario(*host, "expect-prompt 1 " + label + "\nuse-prompt 1\n");
  ASSERT_TRUE(used.ok) << used.errors.front();
  ASSERT_TRUE(until([&] {
    // The HUD task changes this state on its own thread, so the menu flag and the current page are
    // read together under its lock.
    std::lock_guard lock(uiState().mutex);
    return uiState().menuOpen && cur(uiState()) == kTextBox;
  })) << "the press never opened the text box";
  {
    std::lock_guard lock(uiState().mutex);
    EXPECT_EQ(uiState().talkTarget.size(), 32u) << "addressed to that person";
  }
  EXPECT_TRUE(until([&] {
    testClock().advance(50ms);
    return prompt() == nullptr;
  })) << "with the HUD open the prompt goes";
}

}  // namespace
}  // namespace corvane::ui::test
