// The HUD in the simulated game: the installed program serves the real plug-in over the real pipe, the
// player's keys go through the plug-in's keyboard hook, and the draw lists are read back as the plug-in
// holds them for its apps script. The text box opens on the menu key, takes a typed line, picks the
// nearest person and hands the line to the dialogue, whose model test server hears it; the reply comes
// back as lines over the speaker's head, paged, and as a bottom subtitle once the speaker is far.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "program/areas.h"
#include "program/base/clock.h"
#include "program/base/program.h"
#include "program/base/random.h"
#include "program/base/startup.h"
#include "program/config/config.h"
#include "program/link/game_state.h"
#include "program/link/snapshot.h"
#include "program/npcs/names.h"
#include "program/npcs/npcstore.h"
#include "program/ui/state.h"
#include "tests/plugin/support/game_folder.h"
#include "tests/plugin/support/link_server.h"
#include "tests/program/config/test_models.h"
#include "tests/support/background_view.h"
#include "tests/support/build_paths.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_clock.h"
#include "tests/support/wait.h"
#include "tools/model-server/model_server.h"
#include "tools/simhost/scenario.h"

namespace corvane::ui::test {
namespace {

using namespace std::chrono_literals;
using corvane::test::waitUntil;

constexpr std::uint16_t kF3 = 114, kRight = 39, kEnter = 13;

const std::string kReply =
    "Oh hey there, it is good to finally see a friendly face around this part of town, honestly it has been a "
    "long strange week for everybody on this block and I could really use somebody to talk to about all of it "
    "before the rain comes back again tonight.";

const char* const kNames[] = {
    "Maria Lopez",         "Dwayne Carter",         "Bartholomew Featherstonehaugh", "Esperanza Villanueva",
    "Maximilian Oyelaran", "Guinevere Castellanos", "Thaddeus Okonkwo-Smith",        "Priya Raman"};

using corvane::test::testClock;

class UiSession : public ::testing::Test {
 protected:
  void SetUp() override {
    setClock(&testClock());
    setRandom(&random);
    program.setFolder(prog.path());
    loadConfig(prog.path());
    updateConfig([&](Config& c) {
      c.PlayerName = "Jason";
      c.UseDecisions = false;
      c.SpeakerFollowUps = 0;
      c.Thoughts = false;
      c.AutoBios = false;
      c.QuickBios = false;
      c.TTSEngine = "off";
      c.NearbyRadius = 6;
      c.Providers = {corvane::test::chatProvider("local", "Local", server.url("/v1"), "sk-secret-0123456789")};
      Role r = corvane::test::modelRole("local", "chat-model");
      c.Roles = {{"default", r}, {"combat", r}};
    });
    installAreas(program);
    for (std::string_view slot : {"runGameLink", "runSpeech", "runTurns", "runAnswerExpiry", "runUI"})
      for (const auto& task : startupSteps().tasks.named(slot)) program.startTask(task.name, task.run);

    auto& w = host->world();
    w.people.clear();
    w.vehicles.clear();
    const simhost::Position spots[] = {{101, 204, 30}, {97, 207, 30}, {110, 205, 30}, {88, 206, 30},
                                       {112, 211, 30}, {86, 212, 30}, {104, 217, 30}, {95, 218, 30}};
    for (const auto& at : spots) w.addPerson(at);
    ASSERT_TRUE(corvane::test::runFramesUntil(*host, [&] {
      SnapshotPtr world = currentWorld();
      return isConnected() && world && world->Peds.size() == std::size(spots);
    })) << "the plug-in never streamed the people";
    SnapshotPtr world = currentWorld();
    for (const auto& at : spots)
      for (const Ped& p : world->Peds)
        if (std::abs(p.X - at.x) < 0.01 && std::abs(p.Y - at.y) < 0.01) ids.push_back(p.ID);
    ASSERT_EQ(ids.size(), std::size(spots));
    // The store takes new people in, and names them, in the background: the names are set once that is
    // done, or a name drawn for a record made later would stand instead.
    ASSERT_TRUE(corvane::test::runFramesUntil(*host,
                                              [&] {
                                                for (const auto& id : ids)
                                                  if (!npcs::personaOrNPC(id) || npcs::npcKeyFor(id).empty())
                                                    return false;
                                                return corvane::test::backgroundQuiet(program, testClock());
                                              }))
        << "the store never took the people in: " << corvane::test::describeBackground(program, testClock());
    for (std::size_t i = 0; i < ids.size(); ++i) {
      std::string full = kNames[i];
      auto blank = full.find(' ');
      npcs::setNameParts(ids[i], full.substr(0, blank), "", full.substr(blank + 1));
      ASSERT_EQ(npcs::npcName(ids[i]), full.substr(0, blank));
    }
  }
  void TearDown() override {
    host->shutdown();
    program.stop();
    setRandom(nullptr);
  }

  void press(std::uint16_t vk) {
    host->keyDown(vk);
    host->keyUp(vk);
  }
  // Runs the game until the draw list the plug-in holds satisfies the condition.
  bool untilDrawList(const std::function<bool(const std::string&)>& holds) {
    return corvane::test::runFramesUntil(*host, [&] { return holds(host->drawList()); });
  }
  bool untilShows(std::string_view text) {
    return untilDrawList([&](const std::string& list) { return list.find(text) != std::string::npos; });
  }
  // The draw list against a golden file of tests/program/ui/golden (written anew with
  // CORVANE_UPDATE_GOLDEN=1).
  void matchesGolden(const std::string& name) {
    std::filesystem::path file = corvane::test::testsRoot() / "program/ui/golden" / (name + ".txt");
    std::string list = host->drawList();
    if (std::getenv("CORVANE_UPDATE_GOLDEN")) {
      std::ofstream(file, std::ios::binary) << list;
      return;
    }
    EXPECT_EQ(list, corvane::test::readFile(file)) << name;
  }

  corvane::test::PrivateRuntimeFolder runtime;
  corvane::test::GameFolder folder;
  corvane::test::TempFolder prog{"ui-session"};
  tools::ModelServer server{
      tools::Json::parse(fmt::format(R"({{"rules": [{{"api": "chat", "reply": "{}"}}]}})", kReply))};
  SeededRandom random{11};
  Program program;
  std::unique_ptr<simhost::SimHost> host = corvane::test::startPlugin(folder);
  std::vector<std::string> ids;
};

bool hasChatWith(const tools::ModelServer& server, std::string_view text) {
  for (const auto& r : server.requests())
    if (r.api == "chat" && r.body.find(text) != std::string::npos) return true;
  return false;
}

TEST_F(UiSession, TheTextBoxTypesPicksAndSaysALineAndTheReplyShowsOverTheSpeaker) {
  EXPECT_TRUE(host->keyDown('Q')) << "before the text box the game gets its keys";
  host->keyUp('Q');

  press(kF3);
  ASSERT_TRUE(untilShows("Say: "));
  matchesGolden("textbox_open");

  for (char c : std::string("hello")) {
    EXPECT_FALSE(host->keyDown(static_cast<std::uint16_t>(c - 32))) << "captured: the game does not see " << c;
    host->keyUp(static_cast<std::uint16_t>(c - 32));
  }
  ASSERT_TRUE(host->typeText(" *waves*"));
  ASSERT_TRUE(untilShows("\x02hello *waves*"));
  matchesGolden("textbox_typed");

  std::string before = host->drawList();
  testClock().advance(500ms);
  ASSERT_TRUE(untilDrawList([&](const std::string& list) { return !list.empty() && list != before; }));
  matchesGolden("textbox_cursor");

  press(kRight);
  ASSERT_TRUE(untilShows("pick who hears it"));
  matchesGolden("textbox_picked");

  press(kEnter);
  ASSERT_TRUE(corvane::test::runFramesUntil(*host, [&] {
    testClock().advance(10ms);
    return hasChatWith(server, "hello *waves*");
  })) << "the model never heard the line";
  ASSERT_TRUE(corvane::test::runFramesUntil(*host, [&] {
    bool reached = host->keyDown('Q');
    host->keyUp('Q');
    return reached;
  })) << "CAPTURE 0 never came";
  EXPECT_TRUE(untilShows("Jason:")) << "the player's own line as a subtitle";

  // The reply is spoken by the person addressed, who stands on screen: lines over the head, paged.
  ASSERT_TRUE(corvane::test::runFramesUntil(*host, [&] {
    testClock().advance(10ms);
    return host->drawList().find("\tOh hey there,") != std::string::npos;
  })) << host->drawList();
  std::string list = host->drawList();
  EXPECT_NE(list.find("A\t0\t"), std::string::npos) << list;
  EXPECT_NE(list.find("\u2026\n"), std::string::npos) << "more pages follow: " << list;
  EXPECT_NE(list.find("\tMaria\n"), std::string::npos) << "the label over the lines: " << list;

  // Far away the same subtitle is drawn at the bottom with the name in front.
  host->world().people[0].position = {100, 260, 30};
  ASSERT_TRUE(corvane::test::runFramesUntil(*host, [&] {
    testClock().advance(10ms);
    return host->drawList().find("\tMaria:\n") != std::string::npos;
  })) << host->drawList();
  EXPECT_EQ(host->drawList().find("A\t"), std::string::npos);
}

TEST_F(UiSession, ScenarioStepsTypeIntoTheTextBoxAndReadTheDrawListBack) {
  auto opened = simhost::runScenario(*host, "key 114\n");
  ASSERT_TRUE(opened.ok) << opened.errors.front();
  ASSERT_TRUE(untilShows("Say: "));
  auto typed = simhost::runScenario(*host, "type hi there\n");
  ASSERT_TRUE(typed.ok) << typed.errors.front();
  ASSERT_TRUE(untilShows("\x02hi there"));

  std::filesystem::path file = prog.path() / "hud.txt";
  auto read = simhost::runScenario(*host, "expect-hud \x02hi there\nhud " + file.string() + "\n");
  EXPECT_TRUE(read.ok) << read.errors.front();
  EXPECT_EQ(corvane::test::readFile(file), host->drawList());

  auto missing = simhost::runScenario(*host, "expect-hud nothing like this\n");
  ASSERT_FALSE(missing.ok);
  EXPECT_NE(missing.errors.front().find("the HUD draw list holds no \"nothing like this\""), std::string::npos)
      << missing.errors.front();
}

}  // namespace
}  // namespace corvane::ui::test
