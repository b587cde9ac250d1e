#pragma once
// Scenes in the simulated game with the real plug-in: the installed vehicles area (and every area below
// it) serves the plug-in's pipe on the injected clock and random source, against the model test server.
// The game's frames move the program's clock with them, so that minutes of play pass in moments.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "platform/pipe.h"
#include "program/base/background.h"
#include "program/base/clock.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/base/program.h"
#include "program/base/random.h"
#include "program/base/startup.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/events/bus.h"
#include "program/link/game_state.h"
#include "program/link/link_server.h"
#include "program/link/snapshot.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
#include "program/npcs/persistent.h"
#include "program/vehicles/install.h"
#include "tests/plugin/support/game_folder.h"
#include "tests/plugin/support/link_server.h"
#include "tests/program/config/test_models.h"
#include "tests/support/background_view.h"
#include "tests/support/game_scene.h"
#include "tests/support/test_clock.h"
#include "tests/support/wait.h"
#include "tools/model-server/model_server.h"
#include "tools/simhost/scenario.h"

namespace corvane::vehicles::scenes {

using namespace std::chrono_literals;
using corvane::test::waitUntil;

using corvane::test::testClock;

inline std::string idText(const link::EntityId& id) { return fmt::format("{:016x}{:016x}", id.first, id.second); }

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scene.installProgram([this](Program&) { installAreas(); },
                         [](Config& c) {
                           c.TTSEngine = "off";
                           c.UseDecisions = false;
                           c.SpeakerFollowUps = 0;
                         });
    for (const auto& step : startupSteps().loaders.entries())
      if (step.key == LoadStep::LoadActions || step.key == LoadStep::RepairCars) {
        EXPECT_TRUE(step.run()) << step.name;
      }
    sessionLogWriter().set([this](std::string_view kind, std::string_view text) {
      std::lock_guard lock(logMutex);
      logged.push_back(std::string(kind) + ": " + std::string(text));
    });
    events.emplace(events::subscribeEvents());
    scene.serveLink();
    for (std::string_view slot : {"runSpeech", "runTurns", "runPackages"})
      for (const auto& task : startupSteps().tasks.named(slot)) program.startTask(task.name, task.run);
    scene.game.installProgramScript("exit 0");  // the plug-in starts no program: this test is the program
    start("Corvane.so");
  }
  // The areas the scene runs: the vehicles and every area below them; a scene of a higher area installs
  // that one instead.
  virtual void installAreas() { vehicles::install(program); }
  void TearDown() override {
    // Rides and follow loops run for many minutes of play: the stop ends them.
    program.requestStop();
    if (HasFailure()) dumpScene();
    sessionLogWriter().set(nullptr);
    scene.stopGame();
    events.reset();
    scene.stopProgram();
  }

  // What a failed scene leaves to read: the session log, the stage directions the model was given, and
  // the game's vehicles and spawn lines.
  void dumpScene() {
    {
      std::lock_guard lock(logMutex);
      for (const auto& line : logged) std::fprintf(stderr, "[session] %s\n", line.c_str());
    }
    for (const auto& r : server.requests()) {
      tools::Json body = r.json();
      if (r.api != "chat" || !body.contains("messages")) continue;
      for (const auto& m : body["messages"]) {
        const std::string text = m.value("content", std::string());
        for (auto at = text.find("\n("); at != std::string::npos; at = text.find("\n(", at + 1))
          std::fprintf(stderr, "[direction] %s\n", text.substr(at + 1, 200).c_str());
      }
    }
    if (!host) return;
    for (const auto& p : world().people)
      std::fprintf(stderr, "[person] %s at %.0f,%.0f,%.0f vehicle %s seat %d task %d hidden %d\n", idText(p.id).c_str(),
                   p.position.x, p.position.y, p.position.z, p.vehicle.isZero() ? "-" : idText(p.vehicle).c_str(),
                   p.seat, static_cast<int>(p.task), p.hidden);
    for (const auto& v : world().vehicles)
      std::fprintf(stderr, "[vehicle] %s model %016llx at %.0f,%.0f,%.0f\n", idText(v.id).c_str(),
                   static_cast<unsigned long long>(v.model), v.position.x, v.position.y, v.position.z);
    for (const auto& line : host->logLines())
      if (line.find("spawn") != std::string::npos || line.find("DOVU") != std::string::npos)
        std::fprintf(stderr, "[game] %s\n", line.c_str());
  }

  // A fresh game (a new instance of the plug-in) with the player alone at 100, 200, 30, on the ground of
  // a town with road points around (and the scene's own steps); waits for its first snapshots.
  void start(const std::string& name, const std::string& steps = "") {
    host = corvane::test::startPlugin(scene.game, name);
    scenario("no-people\n" + steps);
    for (const auto& [x, y, h] : std::vector<std::tuple<int, int, int>>{{100, 330, 90},
                                                                        {100, 360, 90},
                                                                        {100, 400, 90},
                                                                        {250, 200, 0},
                                                                        {100, 60, 270},
                                                                        {40, 200, 180},
                                                                        {130, 200, 0}})
      scenario(fmt::format("road {} {} 30 {}\n", x, y, h));
    ASSERT_TRUE(playUntil([] { return isConnected() && currentWorld(); })) << "the plug-in never streamed";
  }
  void scenario(const std::string& steps) {
    auto result = simhost::runScenario(*host, steps);
    for (const auto& e : result.errors) ADD_FAILURE() << e;
  }
  // The game runs for ms (its frames, its snapshots every 250 ms) and the program's clock with it.
  void play(std::chrono::milliseconds ms) {
    for (auto done = 0ms; done < ms; done += 16ms) {
      host->runFrame();
      testClock().advance(16ms);
    }
    takeCalls();
  }
  // The game's drive and park orders so far; the host's call record is emptied as it is read, so that
  // long scenes hold only the orders.
  struct Order {
    std::string person;
    float speed = 0, stop = 0;
    bool park = false;
  };
  void takeCalls() {
    static constexpr std::uint64_t kDriveTo = 0x9a6288581d5d55d0ull, kTimedAction = 0x4cc61ed63bd62311ull;
    auto asFloat = [](std::uint64_t word) { return std::bit_cast<float>(static_cast<std::uint32_t>(word)); };
    for (const auto& r : host->calls()) {
      if (r.arguments.size() < 2) continue;
      const std::string person = idText({r.arguments[0], r.arguments[1]});
      if (r.hash == kDriveTo && r.arguments.size() > 10)
        orders.push_back({person, asFloat(r.arguments[6]), asFloat(r.arguments[10]), false});
      else if (r.hash == kTimedAction && r.arguments.size() > 4 && r.arguments[4] == 6)
        orders.push_back({person, 0, 0, true});
    }
    host->clearCalls();
  }
  // Drive orders the person got (of that speed; 0: any), and its park orders.
  int drivesOf(const std::string& person, float speed = 0) const {
    int n = 0;
    for (const auto& o : orders) n += !o.park && o.person == person && (speed == 0 || o.speed == speed);
    return n;
  }
  int parksOf(const std::string& person) const {
    int n = 0;
    for (const auto& o : orders) n += o.park && o.person == person;
    return n;
  }
  bool playUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s) {
    return waitUntil(
        [&] {
          play(250ms);
          return done();
        },
        limit);
  }
  // Plays until no background work is queued or running.
  void settle() {
    EXPECT_TRUE(playUntil([&] { return corvane::test::backgroundIdle(program); }));
  }

  // Runs f (which asks the game and waits for its answers) on a task of its own while the game plays;
  // what it gave.
  template <class F>
  auto whilePlaying(F f) -> std::optional<decltype(f())> {
    std::optional<decltype(f())> out;
    std::atomic<bool> done = false;
    std::jthread task([&] {
      out.emplace(f());
      done = true;
    });
    EXPECT_TRUE(playUntil([&] { return done.load(); })) << "never came back";
    while (!done) play(250ms);  // its waits run on the game's clock: they end
    task.join();
    return out;
  }
  // The index (from 1) of the person in the game's list; 0 when not there.
  std::size_t personIndex(const std::string& id) {
    for (std::size_t i = 0; i < world().people.size(); ++i)
      if (idText(world().people[i].id) == id) return i + 1;
    return 0;
  }
  // The flat distance from the point to the nearest road point of the game.
  double nearestRoadPoint(const simhost::Position& at) {
    double best = 1e9;
    for (const auto& n : world().roadNodes) best = std::min<double>(best, std::hypot(n.at.x - at.x, n.at.y - at.y));
    return best;
  }

  simhost::World& world() { return host->world(); }
  // A person of the game at whole metres, kept as the program knows it: a persistent record named name.
  std::string persistentPerson(int x, int y, const std::string& name) {
    scenario(fmt::format("person {} {} 30\n", x, y));
    const std::string id = idText(world().people.back().id);
    EXPECT_TRUE(playUntil([&] { return currentWorld()->ped(id) != nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return npcs::personaOrNPC(id).has_value(); }));
    EXPECT_TRUE(npcs::persistNPC(id, "test"));
    const std::string key = npcs::npcKeyFor(id);
    EXPECT_TRUE(playUntil([&] { return npcs::npcSnapshot(key).Bio.has_value(); }));
    npcs::withNPC(key, [&](npcs::NPC& npc) {
      npc.Name = npc.First = name;
      npc.Middle.clear();
      npc.Last.clear();
      npc.KeepFirst = true;
      npc.KnowsName = true;  // they have met: the player's name is in their lines
    });
    return key;
  }
  // The person of the game with this id, or nullptr.
  simhost::Person* gamePerson(const std::string& id) {
    for (auto& p : world().people)
      if (idText(p.id) == id) return &p;
    return nullptr;
  }
  double fromPlayer(const simhost::Position& at) {
    const auto& p = world().player.position;
    return std::hypot(at.x - p.x, at.y - p.y);
  }
  // The chat requests whose last message holds text.
  std::vector<std::string> asked(std::string_view text) const {
    std::vector<std::string> out;
    for (const auto& r : server.requests()) {
      if (r.api != "chat") continue;
      tools::Json body = r.json();
      if (!body.contains("messages")) continue;
      for (const auto& m : body["messages"])
        if (m.contains("content") && m["content"].is_string() &&
            m["content"].get<std::string>().find(text) != std::string::npos) {
          out.push_back(m["content"].get<std::string>());
          break;
        }
    }
    return out;
  }
  bool sawEvent(std::string_view type) { return !eventsOf(type).empty(); }
  // The events of that type published so far.
  std::vector<events::EventRef> eventsOf(std::string_view type) {
    while (auto e = (*events)->tryPop()) published.push_back(*e);
    std::vector<events::EventRef> out;
    for (const auto& e : published)
      if (e->Type == type) out.push_back(e);
    return out;
  }
  // Whether a line of the session log holds text; how many do.
  bool sessionLogged(std::string_view text) { return sessionCount(text) > 0; }
  int sessionCount(std::string_view text) {
    std::lock_guard lock(logMutex);
    return static_cast<int>(
        std::ranges::count_if(logged, [&](const std::string& l) { return l.find(text) != std::string::npos; }));
  }
  static bool fed(std::string_view text) {
    for (const auto& item : feedSnapshot())
      if (item.Text.find(text) != std::string::npos) return true;
    return false;
  }
  static int fedCount(std::string_view text) {
    int n = 0;
    for (const auto& item : feedSnapshot()) n += item.Text.find(text) != std::string::npos;
    return n;
  }

  corvane::test::GameScene scene{"vehicle-scenes", 7};
  Program& program = scene.program;
  tools::ModelServer& server = scene.server;
  std::unique_ptr<simhost::SimHost>& host = scene.host;
  std::optional<events::EventStream> events;
  std::vector<events::EventRef> published;
  std::vector<Order> orders;
  std::mutex logMutex;  // guards logged
  std::vector<std::string> logged;
};

}  // namespace corvane::vehicles::scenes
