// The program stops promptly while model calls wait for a server that never answers.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/files.h"
#include "program/config/config.h"
#include "tests/support/build_paths.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait.h"
#include "tools/model-server/model_server.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::readFile;
using test::TempFolder;
using test::waitUntil;

TEST(Shutdown, AModelCallThatNeverAnswersDoesNotHoldUpTheExit) {
  tools::ModelServer server(tools::Json{{"rules", {{{"api", "chat"}, {"delay_ms", 600'000}}}}});
  TempFolder runtime{"corvane-rt"}, dir{"corvane-dir"};
  Config config = defaultConfig();
  Provider local;
  local.ID = "local";
  local.Name = "Local";
  local.BaseURL = server.url("/v1");
  local.Chat = true;
  config.Providers = {local};
  config.Roles["default"].Provider = "local";
  config.Roles["default"].Models = {ModelParam{"m", 0}};
  auto text = encodeConfig(config);
  ASSERT_TRUE(text);
  ASSERT_TRUE(platform::writeFileAtomic(dir / "config.json", *text));

  ChildProcess game("/bin/sleep", {"600"});
  ChildProcess program(corvane::test::builtFile("model_call_probe"),
                       {"--dir", dir.path().string(), "--pid", std::to_string(game.pid())},
                       {{"CORVANE_RUNTIME_DIR", runtime.path().string()}}, (dir / "out.txt").string());
  ASSERT_TRUE(waitUntil([&] {
    auto log = readFile(dir / "logs/Corvane.log");
    return server.requestCount() >= 2 && log.find("probe: embedding starts") != std::string::npos &&
           log.find("probe: decision starts") != std::string::npos;
  })) << readFile(dir / "logs/Corvane.log");

  game.kill();
  auto asked = std::chrono::steady_clock::now();
  auto status = program.wait(10s);
  auto took = std::chrono::steady_clock::now() - asked;
  ASSERT_EQ(status, 0);
  EXPECT_LT(took, 2s);
  auto log = readFile(dir / "logs/Corvane.log");
  auto closed = log.find("the game closed; Corvane stops");
  auto saved = log.find("probe: saveNPCStore");
  EXPECT_NE(closed, std::string::npos) << log;
  EXPECT_NE(saved, std::string::npos) << "the shutdown steps ran\n" << log;
  EXPECT_LT(closed, saved);
  EXPECT_NE(
      log.find("probe: model call ended: POST " + server.url("/v1/chat/completions") + ": the request was cancelled"),
      std::string::npos)
      << log;
  // A call made without a stop token is ended by the stop too: the program waits on no model.
  EXPECT_NE(log.find("probe: call without a stop ended: POST " + server.url("/v1/chat/completions") +
                     ": the request was cancelled"),
            std::string::npos)
      << log;
  // So are the calls the AI gate holds while a player turn waits for a game that does not play.
  EXPECT_NE(log.find("probe: embedding ended: stopped: Corvane is shutting down"), std::string::npos) << log;
  EXPECT_NE(log.find("probe: decision ended: stopped: Corvane is shutting down"), std::string::npos) << log;
}

}  // namespace
}  // namespace corvane
