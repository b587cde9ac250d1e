// The heads-up phone in the simulated game: the installed program serves the real plug-in over the real
// pipe, the player's keys go through the plug-in's keyboard hook, the model test server writes the
// people's replies, and the game's script host runs the plug-in's scripts with their stand-in apps. The
// phone opens on its key, a thread opens, a typed text with the location goes out and the reply comes
// back after the typing bubble; with the game's phone out the same state shows in its phone app, and the
// settings page opens on the game-menu key and changes the configuration.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "program/areas.h"
#include "program/base/clock.h"
#include "program/base/port.h"
#include "program/base/program.h"
#include "program/base/random.h"
#include "program/base/startup.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/gamedata/data.h"
#include "program/link/game_state.h"
#include "program/link/snapshot.h"
#include "program/memory/relations.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persistent.h"
#include "program/phone/store.h"
#include "program/phone/text_tools.h"
#include "program/phone/texting.h"
#include "program/phone/ui_port.h"
#include "program/ui/game_apps.h"
#include "program/ui/state.h"
#include "tests/plugin/support/game_folder.h"
#include "tests/plugin/support/link_server.h"
#include "tests/program/config/test_models.h"
#include "tests/support/build_paths.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_clock.h"
#include "tests/support/wait.h"
#include "tools/model-server/model_server.h"
#include "tools/simhost/scenario.h"
#include "tools/simhost/script_host.h"

namespace corvane::ui::test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kF2 = 113, kF5 = 116, kEnter = 13, kDown = 40;

using corvane::test::testClock;

class PhoneSession : public ::testing::Test {
 protected:
  void SetUp() override {
    setClock(&testClock());
    setRandom(&random);
    program.setFolder(prog.path());
    loadConfig(prog.path());
    updateConfig([&](Config& c) {
      c.PlayerName = "Jason";
      c.UseDecisions = false;
      c.TTSEngine = "off";
      c.PhoneAnim = true;
      c.Providers = {corvane::test::chatProvider("local", "Local", server.url("/v1"), "sk-secret-0123456789")};
      c.Roles = {{"default", corvane::test::modelRole("local", "chat-model")}};
    });
    installAreas(program);
    loadChain();
    for (std::string_view slot : {"runGameLink", "runAnswerExpiry", "runUI"})
      for (const auto& task : startupSteps().tasks.named(slot)) program.startTask(task.name, task.run);
    Place cafe;
    cafe.X = 100, cafe.Y = 200, cafe.Z = 30, cafe.Name = "Cafe Oye";
    addPlaces({cafe});
    auto& w = host->world();
    w.people.clear();
    w.vehicles.clear();
    w.addPerson({118, 214, 30});  // more than 10 m away: a text next to the player is answered in person
    host->addFrameStep([this](std::uint64_t ms) {
      if (!scriptHost) return;
      scriptHost->tick(ms);
      scriptHost->hudFrame();
    });
    ASSERT_TRUE(until([] {
      SnapshotPtr world = currentWorld();
      return isConnected() && world && world->Peds.size() == 1;
    })) << "the plug-in never streamed the person";
    std::string id = currentWorld()->Peds[0].ID;
    // The record is made from the snapshot a moment after the snapshot is in.
    ASSERT_TRUE(until([&] { return npcs::personaOrNPC(id).has_value(); })) << "no record of the person";
    auto persisted = npcs::persistNPC(id, "test");
    ASSERT_TRUE(persisted) << persisted.error().message;
    dee = npcs::npcKeyFor(id);
    npcs::withNPC(dee, [](npcs::NPC& npc) {
      npc.Name = "Dee Marsh";
      npc.First = "Dee";
      npc.Last = "Marsh";
      npc.KeepFirst = true;
    });
    memory::setContact(dee);
  }
  void TearDown() override {
    host->shutdown();
    program.stop();
    setRandom(nullptr);
  }
  bool until(const std::function<bool()>& condition) { return corvane::test::runFramesUntil(*host, condition); }
  bool untilShows(std::string_view text) {
    return until([&] { return host->drawList().find(text) != std::string::npos; });
  }
  void press(std::uint16_t vk) {
    host->keyDown(vk);
    host->keyUp(vk);
  }
  void play(const std::string& steps) {
    auto result = simhost::runScenario(*host, steps, scriptHost.get());
    ASSERT_TRUE(result.ok) << result.errors.front();
  }
  void startScripts() {
    ASSERT_TRUE(until([&] { return std::filesystem::exists(scripts / "corvane_apps.luau"); }));
    scriptHost = std::make_unique<simhost::ScriptHost>(scripts, host->world());
    ASSERT_TRUE(scriptHost->load("corvane_apps.luau")) << scriptHost->lastError();
  }
  // The texts the phone app drew in the game's last frame.
  std::vector<std::string> phoneTexts() {
    std::vector<std::string> out;
    for (const auto& d : scriptHost->lastDraws())
      if (d.kind == 'T') out.push_back(d.text);
    return out;
  }
  bool phoneAppShows(const std::string& text) {
    return until([&] {
      for (const auto& t : phoneTexts())
        if (t.find(text) != std::string::npos) return true;
      return false;
    });
  }
  // The draw list against a golden file of tests/program/ui/golden, the program folder written as
  // "<program>" (written anew with CORVANE_UPDATE_GOLDEN=1).
  void matchesGolden(const std::string& name) {
    std::filesystem::path file = corvane::test::testsRoot() / "program/ui/golden" / (name + ".txt");
    std::string list = host->drawList();
    std::string folder = prog.path().string();
    for (std::size_t at = list.find(folder); at != std::string::npos; at = list.find(folder, at))
      list.replace(at, folder.size(), "<program>");
    if (std::getenv("CORVANE_UPDATE_GOLDEN")) {
      std::ofstream(file, std::ios::binary) << list;
      return;
    }
    EXPECT_EQ(list, corvane::test::readFile(file)) << name;
  }

  corvane::test::PrivateRuntimeFolder runtime;
  corvane::test::GameFolder folder;
  std::filesystem::path scripts = folder.plugins().parent_path() / "scripts";
  bool scriptsMade = std::filesystem::create_directories(scripts);
  corvane::test::TempFolder prog{"phone-session"};
  tools::ModelServer server{tools::Json::parse(R"({"rules": [{"api": "chat", "reply": "Sure, see you there."}]})")};
  SeededRandom random{11};
  Program program;
  std::unique_ptr<simhost::SimHost> host = corvane::test::startPlugin(folder);
  std::unique_ptr<simhost::ScriptHost> scriptHost;
  std::string dee;
  DashboardHold hold;  // model calls pass the gate whatever state the simulated game reports
};

TEST_F(PhoneSession, ThePhoneKeyOpensTheListAndATextGoesOutWithTheLocation) {
  press(kF2);
  ASSERT_TRUE(untilShows("\tMessages\n")) << host->drawList();
  ASSERT_TRUE(untilShows("\tDee Marsh\n"));
  {
    std::lock_guard lock(uiState().mutex);
    EXPECT_TRUE(uiState().phoneAnimOn) << "the player took the phone out";
  }
  matchesGolden("phone_list");
  press(kEnter);
  ASSERT_TRUE(untilShows("\tText message")) << host->drawList();
  EXPECT_TRUE(portOf<phone::UiPort>()->phoneViewing(dee));
  play("type hi /l \n");
  std::string location = phone::compactLocation();
  ASSERT_FALSE(location.empty());
  ASSERT_TRUE(untilShows("\thi " + location.substr(0, 10))) << host->drawList();
  press(kEnter);
  // The reply "types" on the program's clock with the thread marked: the bubble shows before the text.
  ASSERT_TRUE(until([&] {
    if (phone::isTyping(dee)) return true;
    testClock().advance(100ms);
    return false;
  })) << phone::thread(dee).size()
      << " messages";
  ASSERT_TRUE(untilShows("R\t0.7880\t0.8290\t0.0400\t0.0300\t2C2F37FF\n")) << "the typing bubble first";
  ASSERT_TRUE(until([&] {
    testClock().advance(100ms);
    return host->drawList().find("\tSure, see you there.\n") != std::string::npos;
  })) << host->drawList();
  std::vector<phone::PhoneMsg> list = phone::thread(dee);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Text, "hi " + location);
  EXPECT_TRUE(list[1].Read) << "the player looked at the thread";
  press(kF2);  // the phone key on a thread is typed, not taken
  press(0x1B);
  ASSERT_TRUE(untilShows("\tMessages\n"));
  press(kF2);
  ASSERT_TRUE(until([&] { return host->drawList().find("\tMessages\n") == std::string::npos; }));
}

TEST_F(PhoneSession, WithTheGamesPhoneOutThePhoneShowsInItsAppAndTheSettingsPageChangesTheConfiguration) {
  phone::npcTexts(dee, "You around tonight?", "", "reply");
  startScripts();
  press(kF2);
  play("game-phone 1\n");
  ASSERT_TRUE(until([] { return gamePhoneOn(); })) << "the scripts never reported the phone app";
  ASSERT_TRUE(phoneAppShows("Dee Marsh"));
  EXPECT_TRUE(phoneAppShows("You around tonight?"));
  ASSERT_TRUE(until([&] { return host->drawList().find("Corvane 2.1.26") == std::string::npos; }))
      << "the heads-up phone is not drawn meanwhile";
  press(kEnter);
  ASSERT_TRUE(phoneAppShows("Text message"));
  play("game-phone 0\n");
  press(0x1B);  // back to the list: the game-menu key is typed on a thread, not taken

  ASSERT_TRUE(until([] { return gameSettingsPageOn(); }));
  press(kF5);
  ASSERT_TRUE(until([&] { return scriptHost->pageOpen(); })) << "the game-menu key opens the settings page";
  {
    std::lock_guard lock(uiState().mutex);
    EXPECT_FALSE(uiState().menuOpen) << "and closes the HUD";
  }
  play("expect-ui Talk/AI On=true\nexpect-ui Talk/Nearby Radius (m)=16\nset-setting Nearby Radius (m)=55\n");
  ASSERT_TRUE(until([] { return C()->NearbyRadius == 40; }));
  play("set-setting Subtitles=0\n");
  ASSERT_TRUE(until([] { return !C()->Subtitles; }));
}

}  // namespace
}  // namespace corvane::ui::test
