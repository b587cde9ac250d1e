#pragma once
// The real program's areas inside the test program, serving the simulated game with the real plug-in on
// the pipe, against the model test server, on the test program's clock and a seeded random source. The
// fixtures of the game checks hold one, use its parts by name, and add their own scene and questions:
//
//   scene.installProgram(phone::install);  // the area and every area below it
//   scene.serveLink();
//   scene.startGame();
//   ... host->runFrame(); testClock().advance(16ms); ...
//   scene.stopGame();
//   scene.stopProgram();
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/pipe.h"
#include "program/base/program.h"
#include "program/base/random.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/link/game_state.h"
#include "program/link/link_server.h"
#include "tests/plugin/support/game_folder.h"
#include "tests/plugin/support/link_server.h"
#include "tests/program/config/test_models.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_clock.h"
#include "tools/model-server/model_server.h"
#include "tools/simhost/sim_host.h"

namespace corvane::test {

class GameScene {
 public:
  // folderName names the program's folder; seed the random source's.
  GameScene(std::string_view folderName, std::uint64_t seed) : programFolder{folderName}, random{seed} {}

  // Puts in the test clock and the random source, loads the configuration of the program's folder, runs
  // install (an area's install step, which installs the areas below it), names the player Jason and sends
  // the default role to the model test server (then configure changes what else the scene needs), and
  // loads the chain.
  void installProgram(const std::function<void(Program&)>& install,
                      const std::function<void(Config&)>& configure = {}) {
    setClock(&testClock());
    setRandom(&random);
    program.setFolder(programFolder.path());
    loadConfig(programFolder.path());
    install(program);
    updateConfig([&](Config& c) {
      c.PlayerName = "Jason";
      c.Providers = {chatProvider("local", "Local", server.url("/v1"), "sk-secret-0123456789")};
      c.Roles = {{"default", modelRole("local", "chat-model")}};
      if (configure) configure(c);
    });
    loadChain();
  }
  // Raises the dashboard hold (the model's work passes the gate while the test steps the frames) and
  // serves the plug-in's pipe on a task of its own.
  void serveLink() {
    hold.emplace();
    link = std::jthread([](std::stop_token stop) { runGameLink(stop, platform::kPipeName); });
  }
  // A fresh game, a new instance of the plug-in under pluginName, which starts no program of its own: the
  // test program is the program.
  void startGame(const std::string& pluginName = "Corvane.so") {
    game.installProgramScript("exit 0");
    host = startPlugin(game, pluginName);
  }
  // Ends the game and the link's task.
  void stopGame() {
    host.reset();
    link.request_stop();
    if (link.joinable()) link.join();
  }
  // Lowers the hold, stops the program's tasks and background work, and takes the random source out.
  void stopProgram() {
    hold.reset();
    program.stop();
    setRandom(nullptr);
  }

  PrivateRuntimeFolder runtime;
  GameFolder game;
  TempFolder programFolder;
  Program program;
  tools::ModelServer server;
  SeededRandom random;
  std::optional<DashboardHold> hold;
  std::jthread link;
  std::unique_ptr<simhost::SimHost> host;
};

}  // namespace corvane::test
