#pragma once
// The real program (Corvane) in a folder of its own, against the model test server, with the plug-in
// stand-in playing the game on the pipe from a thread of its own: what the checks of whole-program load
// and stopping share.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/program/web/http_client.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tools/model-server/model_server.h"

namespace corvane::test {

using Json = nlohmann::json;

// One person of the stand-in's snapshots.
struct ScenePerson {
  std::string id;
  double x = 0, y = 0;
  bool male = true;
  bool veh = false, drv = false, inpv = false;  // at the wheel of a car; of the player's car
  bool follower = false;                        // the player's companion
  int hp = 200;
  std::string mk = "00000000643ab47d";  // the look (ped model key) the game reports
};

// The game as the snapshots show it.
struct Scene {
  double px = 100, py = 200;
  bool playerInCar = false;
  int interior = 0;            // the player's interior (0: out of doors)
  int hour = 14, minute = 30;  // the game's clock (the calendar day stays the same)
  std::vector<ScenePerson> people;
};

// The snapshot line of the scene at game time gameTimer.
std::string sceneLine(const Scene& scene, long long gameTimer);

// The stand-in plug-in on a thread of its own: connects, says hello, answers the commands it is told to,
// streams the scene every 250 ms and sends the lines queued for it. Commands received are kept.
class Game {
 public:
  explicit Game(const std::filesystem::path& runtime);
  ~Game();  // stop()
  // Connects (waiting up to 60 s for the pipe) and plays; steps are stand-in script lines run after the
  // hello (answers, most of all).
  void start(const Scene& scene, std::vector<std::string> steps = {});
  void setScene(const Scene& scene);
  void send(std::string line);
  // Closes the pipe (the game gone) / connects again and plays on.
  void disconnect();
  void reconnect();
  void stop();
  std::vector<std::string> commands() const;
  // Received commands that start with prefix, from index on; or received after a moment.
  int countCommands(std::string_view prefix, std::size_t from = 0) const;
  int countCommandsAfter(std::string_view prefix, std::chrono::steady_clock::time_point after) const;
  std::string failures() const;

 private:
  void play(std::stop_token stop);

  std::filesystem::path runtime_;
  mutable std::mutex mutex_;  // guards every field below
  Scene scene_;
  std::deque<std::string> outgoing_;
  std::vector<std::string> steps_;
  std::vector<std::string> commands_;
  std::vector<std::chrono::steady_clock::time_point> received_;  // when each of commands_ came
  std::string failures_;
  std::condition_variable_any changed_;  // notified when wantConnected_ changes
  bool connected_ = false, wantConnected_ = true;
  std::jthread thread_;
};

// The real program in a folder of its own.
class RealProgram {
 public:
  RealProgram();
  ~RealProgram();
  // Writes config.json: the model test server for every role, a free dashboard port, speech off; extra
  // keys are merged in.
  void configure(const Json& extra = Json::object());
  // Starts Corvane on the folder (no game process id) and waits for its dashboard.
  void start();
  // Starts it once more on the same folder and runtime folder (after it ended): true once the new one's
  // dashboard is up, false when it quit at once ("already running") or did not come up.
  bool startAgain();
  // Asks it to stop as a service manager does (SIGTERM).
  void terminate();
  // Its exit status once it has ended within timeout.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  std::string log() const;
  bool logged(std::string_view text) const;

  // A call to its dashboard, as a mod calls it (JSON, the mod's name in a header).
  HttpAnswer call(const std::string& method, const std::string& path, const Json& body = nullptr) const;
  Json json(const std::string& method, const std::string& path, const Json& body = nullptr) const;

  const std::filesystem::path& folder() const { return dir_.path(); }
  const std::filesystem::path& runtime() const { return runtime_.path(); }
  tools::ModelServer& models() { return models_; }
  // The chat requests so far whose messages hold text.
  int chatsWith(std::string_view text) const;

 private:
  TempFolder runtime_{"corvane-rt"}, dir_{"corvane-dir"};
  tools::ModelServer models_;
  std::unique_ptr<ChildProcess> process_;
  std::string base_;
  int port_ = 0;
};

// Milliseconds since start.
inline long long msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace corvane::test
