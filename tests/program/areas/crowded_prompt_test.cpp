// A reply's whole prompt on a crowded street, with every area installed, as the model test server receives
// it: the bytes against tests/program/areas/golden/crowded_prompt.txt (written anew with
// CORVANE_UPDATE_GOLDEN=1), so that work on how the prompt is put together cannot change what it says.
#include "program/areas.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "program/base/clock.h"
#include "program/base/program.h"
#include "program/base/random.h"
#include "program/config/config.h"
#include "program/dialogue/reply.h"
#include "program/link/game_state.h"
#include "program/speech/utterances.h"
#include "program/templates/prompts.h"
#include "tests/program/config/test_models.h"
#include "tests/program/dialogue/crowded_scene.h"
#include "tests/support/build_paths.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_clock.h"
#include "tools/model-server/model_server.h"

namespace corvane {
namespace {

class CrowdedPrompt : public ::testing::Test {
 protected:
  void SetUp() override {
    setClock(&corvane::test::testClock());
    setRandom(&random);
    program.setFolder(folder.path());
    loadConfig(folder.path());
    installAreas(program);
    templates::loadPrompts();
    updateConfig([&](Config& c) {
      c.PlayerName = "Jason";
      c.SpeakerFollowUps = 0;
      c.DecisionMoods = false;
      c.UseDecisions = false;
      c.TTSEngine = "off";
      c.Providers = {corvane::test::chatProvider("local", "Local", server.url("/v1"), "sk-secret-0123456789")};
      Role r = corvane::test::modelRole("local", "chat-model");
      c.Roles = {{"default", r}, {"combat", r}};
    });
    server.addRule({{"api", "chat"}, {"reply", "THOUGHT: Fine.\nIt's open till late, come on.\nTONE: happy"}});
  }
  void TearDown() override {
    program.stop();
    setRandom(nullptr);
  }

  Program program;
  corvane::test::TempFolder folder{"crowded-prompt"};
  SeededRandom random{7};
  tools::ModelServer server;
  DashboardHold hold;
};

TEST_F(CrowdedPrompt, TheWholePromptHoldsItsBytes) {
  dialogue::crowd::fill();
  dialogue::npcRespond(dialogue::crowd::speaker(), "player",
                       std::string("Jason says to you: \"") + dialogue::crowd::kLine + "\"", 0);
  std::string prompt;
  for (const auto& r : server.requests()) {
    tools::Json body = r.json();
    if (r.api == "chat" && body.contains("messages") && body["messages"][0]["role"] == "system")
      prompt = dialogue::crowd::promptText(body["messages"]);
  }
  ASSERT_FALSE(prompt.empty()) << "no dialogue request reached the model";
  // The street is what makes the prompt this size: everyone around, the pack and the speaker's past.
  EXPECT_GT(prompt.size(), 20000u);
  for (const char* part : {"### Things you know", "[P6]", "Line number 19 of an ordinary chat", "Little Cuba"})
    EXPECT_NE(prompt.find(part), std::string::npos) << part;
  const std::filesystem::path file = corvane::test::testsRoot() / "program/areas/golden/crowded_prompt.txt";
  if (std::getenv("CORVANE_UPDATE_GOLDEN")) std::ofstream(file, std::ios::binary) << prompt;
  EXPECT_EQ(prompt, corvane::test::readFile(file));
}

}  // namespace
}  // namespace corvane
