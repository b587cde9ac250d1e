#pragma once
// Companions and the player on the move in the simulated game with the real plug-in: the installed
// vehicles area (and every area below it) serves the plug-in's pipe, on the injected clock and random
// source, against the model test server. A test plays scenario steps (the town's people, cars, an
// interior, the player's look and the map waypoint), lets the game run its frames and reads what the
// program did: its events, its records, its feed and session log.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/pipe.h"
#include "program/base/hub.h"
#include "program/base/log.h"
#include "program/base/random.h"
#include "program/base/startup.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/events/bus.h"
#include "program/gamedata/data.h"
#include "program/link/game_state.h"
#include "program/link/link_server.h"
#include "program/link/snapshot.h"
#include "program/npcs/npclines.h"
#include "program/npcs/npcstore.h"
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

namespace corvane::test {

using namespace std::chrono_literals;

inline std::string idText(const link::EntityId& id) { return fmt::format("{:016x}{:016x}", id.first, id.second); }

class MovingGame : public ::testing::Test {
 protected:
  void SetUp() override {
    scene.installProgram(vehicles::install);
    Place pier;
    pier.X = 300, pier.Y = 200, pier.Z = 30, pier.Name = "Vice Pier", pier.District = "Ocean Beach";
    Place diner;
    diner.X = 130, diner.Y = 205, diner.Z = 30, diner.Name = "Ocean Diner", diner.District = "Ocean Beach";
    addPlaces({pier, diner});
    sessionLogWriter().set([this](std::string_view kind, std::string_view text) {
      std::lock_guard lock(mutex);
      session.emplace_back(std::string(kind), std::string(text));
    });
    events.emplace(events::subscribeEvents());
    scene.serveLink();
    scene.startGame();
    scenario("no-people\n");
    ASSERT_TRUE(playUntil([] { return isConnected() && currentWorld() != nullptr; }));
  }
  void TearDown() override {
    settle();
    for (auto& t : tasks) t.request_stop();
    tasks.clear();
    scene.stopGame();
    events.reset();
    scene.hold.reset();
    sessionLogWriter().set(nullptr);
    scene.stopProgram();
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
  }
  // Game time runs only as fast as the frames do: a loaded machine plays a walk of half a minute in far
  // more than the usual wait, so the bound is a generous one of real time.
  bool playUntil(const std::function<bool()>& done) {
    return waitUntil(
        [&] {
          play(250ms);
          return done();
        },
        std::chrono::seconds(180));
  }
  // Plays until no background work is queued or running.
  void settle() {
    EXPECT_TRUE(playUntil([&] { return corvane::test::backgroundIdle(program); }));
  }
  // Starts the installed long-running task of that name, as the entry does.
  void startTask(std::string_view name) {
    auto entries = startupSteps().tasks.named(name);
    ASSERT_EQ(entries.size(), 1u);
    tasks.emplace_back([run = entries[0].run](std::stop_token stop) { run(stop); });
  }
  // The entity id of the n-th person of the simulated world (from 1).
  std::string person(std::size_t n) { return idText(host->world().people.at(n - 1).id); }
  // The record of a person of the world, once the NPC store has taken it in.
  npcs::NPC known(const std::string& id) {
    EXPECT_TRUE(playUntil([&] { return npcs::personaOrNPC(id).has_value() && !npcs::npcKeyFor(id).empty(); }));
    return npcs::npcSnapshot(npcs::npcKeyFor(id));
  }
  // Makes the person a companion of the player, as the record says it.
  npcs::NPC companion(const std::string& id, const std::string& name) {
    const npcs::NPC before = known(id);
    npcs::noteFollowChanged(id);  // the record leads from now on, not the game's flags
    npcs::withNPC(before.Key, [&](npcs::NPC& npc) {
      npc.Name = npc.First = name;
      npc.Following = true;
    });
    EXPECT_TRUE(playUntil([&] { return npcs::npcSnapshot(before.Key).Following; }));
    return npcs::npcSnapshot(before.Key);
  }
  // The events of a type seen so far, oldest first.
  std::vector<events::EventRef> eventsOf(std::string_view type) {
    while (auto e = (*events)->tryPop()) seen.push_back(*e);
    std::vector<events::EventRef> out;
    for (const auto& e : seen)
      if (e->Type == type || e->Kind == type) out.push_back(e);
    return out;
  }
  std::vector<std::string> sessionOf(std::string_view kind) {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    for (const auto& [k, text] : session)
      if (k == kind) out.push_back(text);
    return out;
  }
  std::vector<std::string> feedOf(std::string_view kind) {
    std::vector<std::string> out;
    for (const auto& item : feedSnapshot())
      if (item.Kind == kind) out.push_back(item.Text);
    return out;
  }
  bool playerAt(double x, double y) {
    return playUntil([&] {
      auto world = currentWorld();
      return world && std::abs(world->PlayerState.X - x) < 1 && std::abs(world->PlayerState.Y - y) < 1;
    });
  }

  GameScene scene{"moving-game", 7};
  Program& program = scene.program;
  tools::ModelServer& server = scene.server;
  std::unique_ptr<simhost::SimHost>& host = scene.host;
  std::optional<events::EventStream> events;
  std::vector<events::EventRef> seen;
  std::mutex mutex;  // guards session
  std::vector<std::pair<std::string, std::string>> session;
  std::vector<std::jthread> tasks;
};

}  // namespace corvane::test
