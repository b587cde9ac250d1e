// The real program under long work: a burst of events while a model call hangs, hundreds of visits
// asked at once, and a stop while visits wait for the game. The
// program is Corvane itself, the game the plug-in stand-in on the pipe, the models the model test server;
// everything is asked and read through the pipe and the dashboard's routes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "tests/e2e/real_program.h"
#include "tests/support/wait.h"
#include "tools/plugin-standin/standin.h"

namespace corvane::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What the stand-in answers of the program's requests, beyond its hello.
const std::vector<std::string> kAnswers = {};

std::string person(int group, int n) { return standin::entityId(1, group * 1000 + n); }

// The work the program dropped or refused so far, as its dashboard states it.
Json workOf(const RealProgram& program) { return program.json("GET", "/api/state").value("work", Json::array()); }
std::uint64_t droppedBy(const Json& work, std::string_view name) {
  for (const auto& w : work)
    if (w.value("name", std::string()) == name) return w.value("dropped", std::uint64_t{0});
  return 0;
}

std::size_t rowsOf(const RealProgram& program, const std::string& path) {
  const Json rows = program.json("GET", path);
  return rows.is_array() ? rows.size() : 0;
}

// Every person of the scene has a record (the actor list makes them, as the store does for anyone seen).
void recordEveryone(const RealProgram& program, const Scene& scene) {
  ASSERT_TRUE(waitUntil([&] { return rowsOf(program, "/api/v1/actors") >= scene.people.size(); }, 60s))
      << program.log();
}

// What events carry survives a burst while the model hangs: of 3,000 mod events, the 200 whose trigger
// stores a memory without the model all store it, however much of the model's work the burst drops.
TEST(LongWork, ABurstWhileTheModelHangsStoresEveryMemoryItsTriggersKeep) {
  RealProgram program;
  program.models().setScript({{"rules", Json::array({{{"api", "chat"}, {"match", "LOADDIARY"}, {"delay_ms", 600000}},
                                                     {{"api", "chat"}, {"reply", "Sure.\nTONE: neutral"}}})}});
  program.configure();
  program.start();
  Scene scene;
  const std::string keeper = person(5, 1);
  scene.people.push_back({.id = keeper, .x = 104, .y = 203});
  for (int i = 2; i <= 6; ++i) scene.people.push_back({.id = person(5, i), .x = 100.0 + i, .y = 206});
  Game game(program.runtime());
  game.start(scene, kAnswers);
  ASSERT_TRUE(waitUntil([&] { return program.logged("-> playing"); }, 60s)) << program.log();
  recordEveryone(program, scene);
  auto trigger = [&](const std::string& name, const std::string& event, const std::string& response) {
    return program.call("POST", "/api/v1/triggers",
                        {{"yaml", "name: " + name + "\nenabled: true\neventCriteria:\n  eventType: mod_event\n  schemaConditions:\n"
                                  "  - {fieldPath: event_name, operator: equals, value: " + event + "}\n"
                                  "response: " + response + "\n"}})
        .status;
  };
  ASSERT_EQ(trigger("burst_diary", "think", "{type: diary_entry, content: \"LOADDIARY the day\", targetScope: originator}"), 200);
  ASSERT_EQ(trigger("burst_keep", "keep",
                    "{type: persistent_generic, content: \"LOADKEEP note {{ event_json.str_arg }}\", targetScope: originator}"),
            200);

  const auto began = Clock::now();
  std::vector<std::jthread> senders;
  for (int s = 0; s < 8; ++s)
    senders.emplace_back([&, s] {
      for (int i = s; i < 3000; i += 8)
        program.call("POST", "/api/v1/events/mod",
                     {{"event_name", i % 15 == 0 ? "keep" : "think"}, {"str_arg", std::to_string(i)}, {"actor", keeper}});
    });
  senders.clear();
  auto kept = [&] {
    int n = 0;
    const Json memories = program.json("GET", "/api/v1/actors/" + keeper + "/memories");
    if (memories.is_array())
      for (const auto& m : memories) n += m.dump().find("LOADKEEP note") != std::string::npos;
    return n;
  };
  EXPECT_TRUE(waitUntil([&] { return kept() >= 200; }, 120s)) << kept() << " of 200 memories stored";
  const Json work = workOf(program);
  EXPECT_EQ(droppedBy(work, "records"), 0u);
  std::printf("figures: %d of 200 memories stored in %lld ms; the model lane dropped %llu pieces\n", kept(), msSince(began),
              static_cast<unsigned long long>(droppedBy(work, "model")));
}

// Hundreds of visits asked at once: every answer says what happened (each on its way is on its way), and
// no other work of the program is dropped while they all run.
TEST(LongWork, ThreeHundredVisitsAskedAtOnceSayNothingFalseAndDropNothingElse) {
  RealProgram program;
  program.models().setScript({{"rules", Json::array({{{"api", "chat"}, {"reply", "On my way.\nTONE: neutral"}}})}});
  program.configure();
  program.start();
  Scene scene;
  for (int i = 1; i <= 300; ++i)  // around the player on foot, within reach of a walk
    scene.people.push_back({.id = person(2, i), .x = 100.0 + 60 * std::cos(i * 0.021), .y = 200.0 + 60 * std::sin(i * 0.021)});
  Game game(program.runtime());
  game.start(scene, kAnswers);
  ASSERT_TRUE(waitUntil([&] { return program.logged("-> playing"); }, 60s)) << program.log();
  recordEveryone(program, scene);

  std::mutex mutex;  // guards answers
  std::vector<std::pair<std::string, HttpAnswer>> answers;
  const std::size_t before = game.commands().size();
  const auto began = Clock::now();
  {
    std::vector<std::jthread> askers;
    for (int a = 0; a < 30; ++a)
      askers.emplace_back([&, a] {
        for (int i = a + 1; i <= 300; i += 30) {
          auto answer = program.call("POST", "/api/v1/actors/" + person(2, i) + "/visit", {{"target", "player"}});
          std::lock_guard lock(mutex);
          answers.emplace_back(person(2, i), std::move(answer));
        }
      });
  }
  const long long askedMs = msSince(began);
  int onTheWay = 0, refused = 0;
  for (const auto& [id, answer] : answers) {
    const Json body = Json::parse(answer.body, nullptr, false);
    if (answer.status == 200) {
      ++onTheWay;
      EXPECT_NE(body.value("message", std::string()).find("on the way"), std::string::npos) << answer.body;
    } else {
      ++refused;
      EXPECT_EQ(answer.status, 409) << answer.body;
      EXPECT_FALSE(body.value("error", std::string()).empty()) << answer.body;
    }
  }
  // Each visit said to be on its way is: it runs and steers its visitor in (orders reach the game).
  const Json visits = program.json("GET", "/api/v1/visits");
  int running = 0, failed = 0;
  for (const auto& v : visits) (v.value("state", std::string()) == "failed" ? failed : running) += 1;
  EXPECT_EQ(running + failed, onTheWay);
  EXPECT_EQ(failed, 0) << "a visit answered as on its way did not run";
  EXPECT_TRUE(waitUntil([&] {
    for (int i = 1; i <= 300; i += 37)
      if (game.countCommands("ACT\t", before) == 0 ||
          [&] {
            int n = 0;
            for (const auto& c : game.commands()) n += c.find(person(2, i)) != std::string::npos;
            return n;
          }() < 2)
        return false;
    return true;
  }, 60s));
  // Neither a piece of the pool or the lanes nor a job of the visits' own is given up.
  std::uint64_t dropped = 0, refusedJobs = 0;
  for (const auto& w : workOf(program))
    (w.value("name", std::string()) == "jobs" ? refusedJobs : dropped) += w.value("dropped", std::uint64_t{0});
  EXPECT_EQ(dropped, 0u) << workOf(program).dump();
  EXPECT_EQ(refusedJobs, 0u) << workOf(program).dump();
  EXPECT_EQ(onTheWay, 300);
  std::printf("figures: 300 visits asked in %lld ms: %d on their way, %d refused, %d failed; %llu pieces dropped, %llu jobs refused\n",
              askedMs, onTheWay, refused, failed, static_cast<unsigned long long>(dropped),
              static_cast<unsigned long long>(refusedJobs));
}

// A stop while visits wait for the game, and while those the game came back for bring their people in:
// the program ends within its stop budget, asks the game for no spawn once stopping, and a program started
// right after runs (the guard is free).
TEST(LongWork, AStopWhileVisitsWaitForTheGameEndsInTimeAndFreesTheGuard) {
  RealProgram program;
  program.models().setScript({{"rules", Json::array({{{"api", "chat"}, {"reply", "On my way.\nTONE: neutral"}}})}});
  program.configure();
  program.start();
  Scene scene;
  for (int i = 1; i <= 120; ++i) scene.people.push_back({.id = person(2, i), .x = 100.0 + i, .y = 260});
  Game game(program.runtime());
  game.start(scene, kAnswers);
  ASSERT_TRUE(waitUntil([&] { return program.logged("-> playing"); }, 60s)) << program.log();
  recordEveryone(program, scene);

  // The game goes away; the people are far off when it comes back: the visits must bring them in.
  game.disconnect();
  ASSERT_TRUE(waitUntil([&] { return program.json("GET", "/api/state").value("connected", true) == false; }, 30s));
  for (int i = 1; i <= 120; ++i) {
    auto answer = program.call("POST", "/api/v1/actors/" + person(2, i) + "/visit", {{"target", "player"}});
    ASSERT_EQ(answer.status, 200) << answer.body;
    ASSERT_NE(answer.body.find("once the game is back"), std::string::npos) << answer.body;
  }
  Scene empty;
  game.setScene(empty);
  game.reconnect();
  ASSERT_TRUE(waitUntil([&] { return game.countCommands("SPAWN\t") >= 20; }, 60s)) << program.log();

  const auto stopped = Clock::now();
  program.terminate();
  ASSERT_TRUE(program.wait(30s).has_value());
  const long long tookMs = msSince(stopped);
  EXPECT_LE(tookMs, 2000) << "the stop took " << tookMs << " ms";
  EXPECT_EQ(game.countCommandsAfter("SPAWN\t", stopped + 100ms), 0) << "spawn requests while stopping";

  // A program started now finds the guard free.
  game.stop();
  EXPECT_TRUE(program.startAgain()) << program.log();
  EXPECT_FALSE(program.logged("already running")) << program.log();
  std::printf("figures: SIGTERM to exit %lld ms with 120 visits bringing their people in\n", tookMs);
}

}  // namespace
}  // namespace corvane::test
