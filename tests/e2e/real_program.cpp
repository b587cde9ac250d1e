#include "tests/e2e/real_program.h"

#include <csignal>
#include <cstdlib>
#include <random>
#include <sstream>

#include <fmt/format.h>

#include "platform/pipe.h"
#include "tests/support/build_paths.h"
#include "tests/support/wait.h"
#include "tools/plugin-standin/standin.h"

namespace corvane::test {

using namespace std::chrono_literals;

// The JSON is put together as text and nothing is escaped, so ids and model keys must hold no
// quotes or backslashes. Doubled braces are fmt's way to print a single one.
std::string sceneLine(const Scene& scene, long long gameTimer) {
  std::string s = fmt::format(
      R"({{"t":"snap","ms":{},"player":{{"id":"{}","x":{:.2f},"y":{:.2f},"z":30.00,"h":90.00,"hp":200,"maxhp":200,)"
      R"("wanted":0,"veh":{},"speed":0.00,"armed":false,"shooting":false,"combat":false,"interior":{},"male":true,)"
      R"("model":2602752943,"aim":"00000000000000000000000000000000","grp":1862763509,"pc":120274932,"outfit":0,)"
      R"("street":3436239235,"cross":0,"mk":"000000009b22dbaf","vehmodel":0,"pdead":false,"phone":false,)"
      R"("stealth":false,"conv":false,"mv":"still","foot":"sidewalk","cash":120,"bank":5000}},)"
      R"("cam":{{"x":{:.2f},"y":{:.2f},"z":32.00,"rx":-5.00,"ry":0.00,"rz":0.00}},"gt":{},"fg":true,)"
      R"("clock":{{"h":{},"m":{},"dow":3,"day":12,"mon":5,"yr":2026}},"weather":{{"prev":2544503417,)"
      R"("next":2544503417,"rain":0.00,"mix":0.00}},"explosion":false,"peds":[)",
      gameTimer, standin::entityId(0, 1), scene.px, scene.py, scene.playerInCar, scene.interior, scene.px, scene.py - 5,
      gameTimer, scene.hour, scene.minute);
  bool first = true;
  for (const ScenePerson& p : scene.people) {
    s += fmt::format(
        R"({}{{"id":"{}","x":{:.2f},"y":{:.2f},"z":30.00,"h":180.00,"model":1681385341,"male":{},"human":true,)"
        R"("hp":{},"dead":false,"veh":{},"drv":{},"inpv":{},"vs":0,"vmk":"00000000b779a091","combat":false,)"
        R"("flee":false,"shoot":false,"armed":false,"mv":"{}","gix":"","ragdoll":false,"dmg":false,"rel":255,)"
        R"("voice":0,"grp":2240148093,"pc":0,"prot":false,"int":0,"los":true,"scen":false,"conv":false,"scnt":0,)"
        R"("ph":false,"follower":{},"guard":false,"mk":"{}","pop":5,"sx":0.51,"sy":0.42}})",
        first ? "" : ",", p.id, p.x, p.y, p.male, p.hp, p.veh, p.drv, p.inpv, p.veh ? "still" : "walk", p.follower,
        p.mk);
    first = false;
  }
  s += R"(],"vehs":[]})";
  return s;
}

Game::Game(const std::filesystem::path& runtime) : runtime_(runtime) {
  // The stand-in finds the pipe under the runtime folder, as the program does.
  ::setenv("CORVANE_RUNTIME_DIR", runtime.c_str(), 1);
}

// Joined here, in the body, so that the thread is gone before any member it uses is destroyed.
Game::~Game() { stop(); }

// The steps are kept, not used up: play() runs them again after each new connection.
void Game::start(const Scene& scene, std::vector<std::string> steps) {
  {
    std::lock_guard lock(mutex_);
    scene_ = scene;
    steps_ = std::move(steps);
  }
  thread_ = std::jthread([this](std::stop_token stop) { play(stop); });
}

void Game::setScene(const Scene& scene) {
  std::lock_guard lock(mutex_);
  scene_ = scene;
}

// Lines go out in the order queued, ahead of the next snapshot; while the game is disconnected
// they wait for the next connection.
void Game::send(std::string line) {
  std::lock_guard lock(mutex_);
  outgoing_.push_back(std::move(line));
}

// Only sets the wish and returns; the playing thread drops the connection on a later pass.
void Game::disconnect() {
  std::lock_guard lock(mutex_);
  wantConnected_ = false;
}

void Game::reconnect() {
  {
    std::lock_guard lock(mutex_);
    wantConnected_ = true;
  }
  changed_.notify_all();
}

// The stop request also wakes a thread waiting in play() for a reconnect. A step under way is
// finished first, and a second call finds nothing to join.
void Game::stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  thread_.join();
}

std::vector<std::string> Game::commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

// The list runs on across reconnects. With 10 commands and from = 8, only those at 8 and 9 are
// looked at; a from past the end gives 0.
int Game::countCommands(std::string_view prefix, std::size_t from) const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (std::size_t i = from; i < commands_.size(); ++i) n += commands_[i].starts_with(prefix);
  return n;
}

// received_ runs parallel to commands_. Its times are taken when a step ends, so they can be a
// little later than the arrival itself.
int Game::countCommandsAfter(std::string_view prefix, std::chrono::steady_clock::time_point after) const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (std::size_t i = 0; i < commands_.size(); ++i) n += received_[i] > after && commands_[i].starts_with(prefix);
  return n;
}

std::string Game::failures() const {
  std::lock_guard lock(mutex_);
  return failures_;
}

// The player belongs to this thread alone and needs no lock. step() takes the mutex itself, so it
// must not be called with the mutex held.
void Game::play(std::stop_token stop) {
  std::ostringstream trace;
  std::unique_ptr<standin::Player> player;
  std::size_t seen = 0;
  long long gameTimer = 1000;
  auto step = [&](const std::string& line) {
    auto done = player->step(line);
    const auto& all = player->commands();
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    // The player's list keeps growing, and seen is how much of it is already copied: with 3 copied
    // and 5 there, entries 3 and 4 are added. This happens for a failed step too.
    for (; seen < all.size(); ++seen) {
      commands_.push_back(all[seen]);
      received_.push_back(now);
    }
    if (!done) failures_ += done.error().message + "\n";
    return done.has_value();
  };
  auto next = std::chrono::steady_clock::now();
  while (!stop.stop_requested()) {
    bool want = false;
    {
      std::lock_guard lock(mutex_);
      want = wantConnected_;
    }
    if (want && !player) {
      player = std::make_unique<standin::Player>(std::string(platform::kPipeName), trace);
      // A new player starts a list of its own, so the count starts over with it.
      seen = 0;
      // A failed connection is tried again on the next pass, each failure leaving its message in
      // failures_.
      if (!step("connect 60") || !step("hello pid=0")) {
        player.reset();
        continue;
      }
      std::vector<std::string> steps;
      {
        std::lock_guard lock(mutex_);
        steps = steps_;
      }
      for (const auto& s : steps) step(s);
      std::lock_guard lock(mutex_);
      connected_ = true;
    }
    if (!want && player) {
      step("disconnect");
      player.reset();
      std::lock_guard lock(mutex_);
      connected_ = false;
    }
    if (!player) {
      // The game is away: nothing to play until it comes back.
      std::unique_lock lock(mutex_);
      changed_.wait(lock, stop, [&] { return wantConnected_; });
      continue;
    }
    std::deque<std::string> lines;
    Scene scene;
    {
      std::lock_guard lock(mutex_);
      lines.swap(outgoing_);
      scene = scene_;
    }
    for (const auto& line : lines) step("send " + line);
    // Adding to the due time, not to the present, keeps the pace steady. After a second's delay,
    // the overdue snapshots follow one per pass until caught up. The first carries timer 1250.
    if (std::chrono::steady_clock::now() >= next) {
      step("send " + sceneLine(scene, gameTimer += 250));
      next += 250ms;
    }
    step("wait 20");
  }
}

RealProgram::RealProgram() {
  std::mt19937 pick(std::random_device{}());
  // Gives 20000 to 39999.
  port_ = 20000 + static_cast<int>(pick() % 20000);
}

RealProgram::~RealProgram() {
  // Comes before the folders and the model server the program uses are destroyed; there is no
  // process if start() was never called.
  if (process_) process_->kill();
}

void RealProgram::configure(const Json& extra) {
  Json config = {
      {"ai_on", true},
      {"player_name", "Jason"},
      {"use_decisions", false},
      {"speaker_follow_ups", 0},
      {"config_version", "2.1.26"},
      {"port", port_},
      {"tts_engine", "off"},
      {"providers", Json::array({{{"id", "local"},
                                  {"name", "Local"},
                                  {"base_url", models_.url("/v1")},
                                  {"api_key", "sk-load-0123456789"},
                                  {"need_key", true},
                                  {"chat", true}}})},
      {"roles",
       {{"default", {{"provider", "local"}, {"models", Json::array({{{"name", "load-model"}}})}}},
        {"memory", {{"provider", "local"}, {"models", Json::array({{{"name", "load-model"}}})}}}}},
  };
  // Objects merge key by key, but an array replaces the whole default array and a null removes the
  // key. Each call begins from the defaults again.
  config.merge_patch(extra);
  writeFile(dir_ / "config.json", config.dump());
}

void RealProgram::start() {
  process_ = std::make_unique<ChildProcess>(
      builtFile("Corvane"), std::vector<std::string>{"--dir", dir_.path().string()},
      std::map<std::string, std::string>{{"CORVANE_RUNTIME_DIR", runtime_.path().string()}},
      (dir_ / "out.txt").string());
  // A failed ASSERT leaves only this function, with base_ not set, so the caller has to check for
  // fatal failures itself.
  ASSERT_TRUE(waitUntil([&] { return logged("dashboard: http://localhost:"); }, 30s)) << log();
  const std::string text = log();
  const auto at = text.find("dashboard: http://localhost:") + std::string_view("dashboard: http://localhost:").size();
  // atoi stops at the first character that is no digit, so "localhost:23456/" gives 23456.
  base_ = "http://127.0.0.1:" + std::to_string(std::atoi(text.c_str() + at));
}

bool RealProgram::startAgain() {
  // The ended run's log ends with its stop; a new run empties the log first, one that quits appends.
  process_ = std::make_unique<ChildProcess>(
      builtFile("Corvane"), std::vector<std::string>{"--dir", dir_.path().string()},
      std::map<std::string, std::string>{{"CORVANE_RUNTIME_DIR", runtime_.path().string()}},
      (dir_ / "out-again.txt").string());
  bool fresh = false;
  waitUntil(
      [&] {
        const std::string text = log();
        if (text.find("already running") != std::string::npos) return true;
        // The old log also has a dashboard line, so that line counts only once the old run's stop
        // is gone from the log.
        fresh = text.find("dashboard: http://localhost:") != std::string::npos &&
                text.find("Corvane stops") == std::string::npos;
        return fresh;
      },
      30s);
  return fresh;
}

void RealProgram::terminate() { process_->signal(SIGTERM); }

std::optional<int> RealProgram::wait(std::chrono::milliseconds timeout) { return process_->wait(timeout); }

std::string RealProgram::log() const { return readFile(dir_ / "logs/Corvane.log"); }

bool RealProgram::logged(std::string_view text) const { return log().find(text) != std::string::npos; }

// A null body is sent as no body at all, an empty object as "{}".
HttpAnswer RealProgram::call(const std::string& method, const std::string& path, const Json& body) const {
  return httpCall(method, base_ + path, body.is_null() ? std::string() : body.dump(),
                  {"Content-Type: application/json", "X-Corvane-Mod: load"});
}

// The status is not looked at: an error answered in JSON comes back as that JSON, and a body that
// does not parse as null.
Json RealProgram::json(const std::string& method, const std::string& path, const Json& body) const {
  auto answer = call(method, path, body);
  Json parsed = Json::parse(answer.body, nullptr, false);
  return parsed.is_discarded() ? Json() : parsed;
}

// Counts requests, not occurrences. The raw body is searched, so a quote or line break in the text
// would have to be given as JSON escapes it.
int RealProgram::chatsWith(std::string_view text) const {
  int n = 0;
  for (const auto& r : models_.requests())
    if (r.api == "chat" && r.body.find(text) != std::string::npos) ++n;
  return n;
}

}  // namespace corvane::test
