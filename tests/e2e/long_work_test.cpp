// The real program under long work: a burst of events while a model call hangs, hundreds of visits
// asked at once, rides, visits and watchers all running while the player types and hops in, a stop
// while visits wait for the game, and a ride the model chose that finds the home of jobs full. The
// program is Corvane itself, the game the plug-in stand-in on the pipe, the models the model test
// server; everything is asked and read through the pipe and the dashboard's routes.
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

// What the stand-in answers of the program's requests, beyond its hello: as the plug-in does, it answers
// the waypoint query at once, always (no waypoint set). A hop-in asks it before its ride starts: left
// unanswered, the ride would wait out the 3 s a game's answer is given.
const std::vector<std::string> kAnswers = {R"(answer WPGET wpget "active":false,"x":0,"y":0,"z":0)"};

std::string person(int group, int n) { return standin::entityId(1, group * 1000 + n); }

// The work the program dropped or refused so far, as its dashboard states it.
Json workOf(const RealProgram& program) { return program.json("GET", "/api/state").value("work", Json::array()); }
std::uint64_t droppedBy(const Json& work, std::string_view name) {
  for (const auto& w : work)
    if (w.value("name", std::string()) == name) return w.value("dropped", std::uint64_t{0});
  return 0;
}

// The lines of a log that hold a word: the pool names the first piece of each run it drops.
std::string linesWith(const std::string& log, std::string_view word) {
  std::string out;
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    if (std::string_view(log).substr(start, end - start).find(word) != std::string_view::npos)
      out.append(log, start, end - start + 1);
    start = end + 1;
  }
  return out;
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
// The burst's two triggers: "think" asks the model for a diary entry, "keep" stores a memory.
void addBurstTriggers(RealProgram& program) {
  auto trigger = [&](const std::string& name, const std::string& event, const std::string& response) {
    return program
        .call("POST", "/api/v1/triggers",
              {{"yaml", "name: " + name +
                            "\nenabled: true\neventCriteria:\n  eventType: mod_event\n  schemaConditions:\n"
                            "  - {fieldPath: event_name, operator: equals, value: " +
                            event +
                            "}\n"
                            "response: " +
                            response + "\n"}})
        .status;
  };
  ASSERT_EQ(
      trigger("burst_diary", "think", "{type: diary_entry, content: \"LOADDIARY the day\", targetScope: originator}"),
      200);
  ASSERT_EQ(
      trigger(
          "burst_keep", "keep",
          "{type: persistent_generic, content: \"LOADKEEP note {{ event_json.str_arg }}\", targetScope: originator}"),
      200);
}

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
  ASSERT_NO_FATAL_FAILURE(addBurstTriggers(program));

  const auto began = Clock::now();
  std::vector<std::jthread> senders;
  for (int s = 0; s < 8; ++s)
    senders.emplace_back([&, s] {
      for (int i = s; i < 3000; i += 8)
        program.call(
            "POST", "/api/v1/events/mod",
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
  std::printf("figures: %d of 200 memories stored in %lld ms; the model lane dropped %llu pieces\n", kept(),
              msSince(began), static_cast<unsigned long long>(droppedBy(work, "model")));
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
    scene.people.push_back(
        {.id = person(2, i), .x = 100.0 + 60 * std::cos(i * 0.021), .y = 200.0 + 60 * std::sin(i * 0.021)});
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
  EXPECT_TRUE(waitUntil(
      [&] {
        for (int i = 1; i <= 300; i += 37)
          if (game.countCommands("ACT\t", before) == 0 || [&] {
                int n = 0;
                for (const auto& c : game.commands()) n += c.find(person(2, i)) != std::string::npos;
                return n;
              }() < 2)
            return false;
        return true;
      },
      60s));
  // Neither a piece of the pool or the lanes nor a job of the visits' own is given up.
  std::uint64_t dropped = 0, refusedJobs = 0;
  for (const auto& w : workOf(program))
    (w.value("name", std::string()) == "jobs" ? refusedJobs : dropped) += w.value("dropped", std::uint64_t{0});
  EXPECT_EQ(dropped, 0u) << workOf(program).dump() << "\n" << linesWith(program.log(), " dropped");
  EXPECT_EQ(refusedJobs, 0u) << workOf(program).dump();
  EXPECT_EQ(onTheWay, 300);
  std::printf(
      "figures: 300 visits asked in %lld ms: %d on their way, %d refused, %d failed; %llu pieces dropped, %llu jobs refused\n",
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

// The typed line as the plug-in sends it: the menu key opens the text box, the keys type, Enter sends.
void typeLine(Game& game, std::string_view text) {
  auto press = [&](int vk, int ch) {
    game.send(
        fmt::format(R"({{"t":"key","vk":{},"down":true,"shift":false,"ctrl":false,"alt":false,"ch":{}}})", vk, ch));
    game.send(fmt::format(R"({{"t":"key","vk":{},"down":false,"shift":false,"ctrl":false,"alt":false,"ch":0}})", vk));
  };
  press(114, 0);  // F3, the menu key
  for (char c : text) press(c >= 'a' && c <= 'z' ? c - 32 : 32, static_cast<unsigned char>(c));
  press(13, 0);
}

// Everything at once: 20 rides, 20 visits and 20 go-over watchers running, one model call hanging and a
// burst of 200 events. Meanwhile the player's typed line reaches the model within 2 s, a hop-in starts its
// ride within 1 s, the dashboard's state answers within 200 ms, and every memory and relation the burst
// carries is stored.
TEST(LongWork, RidesVisitsAndWatchersAtOnceLeaveThePlayerAndTheDashboardAnsweredInTime) {
  RealProgram program;
  program.models().setScript({{"rules", Json::array({{{"api", "chat"}, {"match", "LOADDIARY"}, {"delay_ms", 600000}},
                                                     {{"api", "chat"}, {"reply", "Sure.\nTONE: neutral"}}})}});
  program.configure();
  program.start();
  Scene scene;
  scene.playerInCar = true;  // beside the hop-in's driver, in the passenger's seat of their car
  const std::string hopDriver = person(7, 1), keeper = person(5, 1), woman = person(4, 0);
  scene.people.push_back({.id = hopDriver, .x = 101, .y = 201, .veh = true, .drv = true, .inpv = true});
  scene.people.push_back({.id = keeper, .x = 104, .y = 203});
  scene.people.push_back({.id = woman, .x = 150, .y = 250, .male = false});
  for (int i = 1; i <= 20; ++i) {
    scene.people.push_back({.id = person(3, i), .x = 110.0 + 3 * i, .y = 170, .veh = true, .drv = true});  // drivers
    scene.people.push_back(
        {.id = person(2, i), .x = 100.0 + 60 * std::cos(i * 0.3), .y = 200.0 + 60 * std::sin(i * 0.3)});
    scene.people.push_back({.id = person(4, i), .x = 120.0 + i, .y = 240});  // they go over to the woman
  }
  for (int i = 1; i <= 100; ++i)  // those the keeper gives something to
    scene.people.push_back(
        {.id = person(6, i), .x = 100.0 + 40 * std::cos(i * 0.06), .y = 200.0 - 40 * std::sin(i * 0.06)});
  Game game(program.runtime());
  game.start(scene, kAnswers);
  ASSERT_TRUE(waitUntil([&] { return program.logged("-> playing"); }, 60s)) << program.log();
  recordEveryone(program, scene);
  ASSERT_NO_FATAL_FAILURE(addBurstTriggers(program));

  // One model call hangs.
  ASSERT_EQ(program.call("POST", "/api/v1/events/mod", {{"event_name", "think"}, {"actor", keeper}}).status, 200);
  ASSERT_TRUE(waitUntil([&] { return program.chatsWith("LOADDIARY") >= 1; }, 60s)) << program.log();

  // The long work: rides, visits and go-over watchers, each said to have started.
  for (int i = 1; i <= 20; ++i) {
    auto ride = program.call("POST", "/api/v1/actions/GiveRide/execute", {{"actor", person(3, i)}});
    ASSERT_EQ(ride.status, 200) << ride.body;
    auto visit = program.call("POST", "/api/v1/actors/" + person(2, i) + "/visit", {{"target", "player"}});
    ASSERT_EQ(visit.status, 200) << visit.body;
    auto goOver = program.call("POST", "/api/v1/actions/GoOver/execute",
                               {{"actor", person(4, i)}, {"params", {{"target", "the woman"}}}});
    ASSERT_EQ(goOver.status, 200) << goOver.body;
  }
  auto runningRides = [&] {
    int n = 0;
    for (const auto& r : program.json("GET", "/api/v1/rides")) n += r.value("state", std::string()) != "failed";
    return n;
  };
  auto runningVisits = [&] {
    int n = 0;
    for (const auto& v : program.json("GET", "/api/v1/visits")) n += v.value("state", std::string()) != "failed";
    return n;
  };
  auto goersSent = [&] {  // the go-over walks the game was told of
    int n = 0;
    const auto commands = game.commands();
    for (int i = 1; i <= 20; ++i)
      n += std::ranges::any_of(commands, [&](const std::string& c) {
        return c.starts_with("ACT\t") && c.find(person(4, i)) != std::string::npos;
      });
    return n;
  };
  ASSERT_TRUE(waitUntil([&] { return runningRides() >= 20 && runningVisits() >= 20 && goersSent() >= 20; }, 60s))
      << runningRides() << " rides, " << runningVisits() << " visits, " << goersSent() << " go-overs\n"
      << program.log();

  // The burst, and while it runs the player types, hops in, and the dashboard is asked.
  std::atomic<bool> probing = true;
  std::vector<long long> stateMs;
  std::jthread prober([&] {  // one dashboard asking back to back
    while (probing) {
      const auto asked = Clock::now();
      const auto answer = program.call("GET", "/api/state");
      stateMs.push_back(answer.status == 200 ? msSince(asked) : 1000000);
    }
  });
  std::vector<std::jthread> senders;
  for (int s = 0; s < 4; ++s)
    senders.emplace_back([&, s] {
      for (int i = s + 1; i <= 100; i += 4) {
        program.call("POST", "/api/v1/events/mod",
                     {{"event_name", "keep"}, {"str_arg", std::to_string(i)}, {"actor", keeper}});
        program.call("POST", "/api/v1/events",
                     {{"eventType", "item_given"},
                      {"originator", keeper},
                      {"target", person(6, i)},
                      {"data", {{"item", "LOADITEM " + std::to_string(i)}}}});
      }
    });
  const auto typed = Clock::now();
  typeLine(game, "where is the loadtyped bar");
  const bool heard = waitUntil([&] { return program.chatsWith("loadtyped") >= 1; }, 60s);
  const long long typedMs = msSince(typed);
  const auto hopped = Clock::now();
  game.send(R"({"t":"hop_in","driver":")" + hopDriver + R"("})");
  const bool boarded = waitUntil([&] { return game.countCommandsAfter("ACT\tbusy\t" + hopDriver, hopped) >= 1; }, 60s);
  const long long hopMs = msSince(hopped);
  senders.clear();
  probing = false;
  prober.join();
  const int ridesNow = runningRides(), visitsNow = runningVisits();
  int jobsNow = 0;
  for (const auto& w : workOf(program))
    if (w.value("name", std::string()) == "jobs") jobsNow = w.value("running", 0);

  auto kept = [&] {
    int n = 0;
    const Json memories = program.json("GET", "/api/v1/actors/" + keeper + "/memories");
    if (memories.is_array())
      for (const auto& m : memories) n += m.dump().find("LOADKEEP note") != std::string::npos;
    return n;
  };
  auto related = [&] {
    int n = 0;
    const Json rows = program.json("GET", "/api/v1/relationships?actor=" + keeper);
    if (rows.is_array())
      for (const auto& r : rows) n += r.dump().find("LOADITEM") != std::string::npos;
    return n;
  };
  EXPECT_TRUE(waitUntil([&] { return kept() >= 100 && related() >= 100; }, 120s))
      << kept() << " of 100 memories, " << related() << " of 100 relations stored";
  EXPECT_EQ(droppedBy(workOf(program), "records"), 0u) << workOf(program).dump();
  EXPECT_EQ(droppedBy(workOf(program), "jobs"), 0u) << workOf(program).dump();

  std::ranges::sort(stateMs);
  ASSERT_FALSE(stateMs.empty());
  EXPECT_TRUE(heard) << "the typed line never reached the model";
  EXPECT_LE(typedMs, 2000) << "the typed line took " << typedMs << " ms to reach the model";
  EXPECT_TRUE(boarded) << "the hop-in started no ride\n" << program.log();
  EXPECT_LE(hopMs, 1000) << "the hop-in took " << hopMs << " ms";
  EXPECT_LE(stateMs.back(), 200) << "/api/state took " << stateMs.back() << " ms";
  EXPECT_GE(ridesNow, 20);
  EXPECT_GE(visitsNow, 20);
  // Nothing of it waited in a shared worker past its bound: long work stayed in jobs of its own.
  EXPECT_FALSE(program.logged("in a shared worker")) << program.log();
  std::printf("figures: typed line to the model %lld ms; hop-in to its ride %lld ms; /api/state %lld/%lld/%lld ms "
              "(min/median/max of %zu); %d rides, %d visits and %d jobs in all running; %d of 100 memories, %d of 100 "
              "relations\n",
              typedMs, hopMs, stateMs.front(), stateMs[stateMs.size() / 2], stateMs.back(), stateMs.size(), ridesNow,
              visitsNow, jobsNow, kept(), related());
}

// The jobs entry of the dashboard's work list: its limit, how many run, how many starts were refused.
Json jobsOf(const RealProgram& program) {
  for (const auto& w : workOf(program))
    if (w.value("name", std::string()) == "jobs") return w;
  return Json::object();
}

// A ride the model chose that finds the home of jobs full: the player is told it did not start, no ride
// runs, and the model's next request for the driver lists it among the actions that did not start, not
// among those that happened. The home is filled through the pipe: each hop-in whose driver the player
// never sits beside waits 12 s for them in a job of its own.
TEST(LongWork, ARideTheModelChoseThatFindsNoRoomIsToldToTheModelAsNotStarted) {
  RealProgram program;
  program.models().setScript(
      {{"rules", Json::array({{{"api", "chat"}, {"match", "REFUSEDASK"}, {"reply", "Sure, get in.\nACTION: GiveRide"}},
                              {{"api", "chat"}, {"reply", "Sure.\nTONE: neutral"}}})}});
  // No work of the program's own that could end while the home is full and leave the ride a place.
  program.configure({{"auto_bios", false}, {"dynamic_bios", false}, {"game_master", false}});
  program.start();
  Scene scene;
  const std::string driver = person(3, 1);
  scene.people.push_back({.id = driver, .x = 104, .y = 200, .veh = true, .drv = true});
  Game game(program.runtime());
  game.start(scene, kAnswers);
  ASSERT_TRUE(waitUntil([&] { return program.logged("-> playing"); }, 60s)) << program.log();
  recordEveryone(program, scene);
  const std::string name = program.json("GET", "/api/v1/actors/" + driver).value("name", std::string());
  ASSERT_FALSE(name.empty());

  // Filled: hop-ins a batch at a time (the pool that hands them to the home stays within its queue) until
  // a start is refused.
  const std::uint64_t refusedBefore = jobsOf(program).value("dropped", std::uint64_t{0});
  const std::size_t limit = jobsOf(program).value("queue", std::size_t{0});
  ASSERT_GT(limit, 0u);
  const auto began = Clock::now();
  int hopIns = 0;
  auto full = [&] { return jobsOf(program).value("dropped", std::uint64_t{0}) > refusedBefore; };
  while (!full() && hopIns < static_cast<int>(limit) + 400) {
    for (int i = 0; i < 100; ++i) game.send(R"({"t":"hop_in","driver":")" + person(8, ++hopIns) + R"("})");
    ASSERT_TRUE(waitUntil([&] { return full() || jobsOf(program).value("running", 0) >= hopIns; }, 60s))
        << jobsOf(program).dump();
  }
  ASSERT_TRUE(full()) << jobsOf(program).dump();
  const long long filledMs = msSince(began);
  const std::size_t from = game.commands().size();

  // The player asks; the model chooses the ride. The player's notice is read as the game draws it: the
  // overlay's text lines, wrapped.
  const std::string refusal = "can't come with the car: too much is going on right now";
  ASSERT_EQ(
      program.call("POST", "/api/v1/dialogue/player", {{"text", "REFUSEDASK give me a ride?"}, {"target", driver}})
          .status,
      200);
  auto told = [&] {
    const auto commands = game.commands();
    std::string drawn;
    for (auto c = commands.begin() + static_cast<std::ptrdiff_t>(from); c != commands.end(); ++c)
      if (c->starts_with("T\t")) drawn += c->substr(c->rfind('\t') + 1) + " ";
    return drawn.find(name + " " + refusal) != std::string::npos;
  };
  EXPECT_TRUE(waitUntil(told, 60s)) << "no notice of the refusal was drawn in the game\n" << program.log();
  const long long toldMs = msSince(began);
  ASSERT_LT(toldMs, 11000) << "the hop-ins that fill the home may have ended: the check proves nothing";
  const std::string feed = program.call("GET", "/api/feed").body;
  EXPECT_NE(feed.find("GiveRide: " + name + " " + refusal), std::string::npos) << feed;
  EXPECT_EQ(feed.find("is giving"), std::string::npos) << feed;
  for (const auto& r : program.json("GET", "/api/v1/rides"))
    EXPECT_EQ(r.value("state", std::string()), "failed") << r.dump();

  // Room again once the hop-ins give up: the driver's next turn tells the model what became of its choice.
  ASSERT_TRUE(waitUntil([&] { return jobsOf(program).value("running", 1 << 20) < 100; }, 120s))
      << jobsOf(program).dump();
  ASSERT_EQ(
      program.call("POST", "/api/v1/dialogue/player", {{"text", "REFUSEDNEXT so, are we going?"}, {"target", driver}})
          .status,
      200);
  std::string prompt;
  ASSERT_TRUE(waitUntil(
      [&] {
        for (const auto& r : program.models().requests())
          if (r.api == "chat" && r.body.find("REFUSEDNEXT") != std::string::npos) prompt = r.body;
        return !prompt.empty();
      },
      60s))
      << program.log();
  auto notes = [&] {  // what the prompt says of actions
    std::string out;
    for (std::size_t at = prompt.find("Actions you"); at != std::string::npos; at = prompt.find("Actions you", at + 1))
      out += prompt.substr(at, 200) + "\n";
    return out;
  };
  EXPECT_NE(
      prompt.find(
          "Actions you chose lately that did not start (none of it happened): GiveRide (too much is going on right now"),
      std::string::npos)
      << notes();
  EXPECT_EQ(prompt.find("they happened; don't repeat one unless it's really needed again): GiveRide"),
            std::string::npos)
      << notes();
  EXPECT_EQ(prompt.find("You just did GiveRide"), std::string::npos);
  std::printf(
      "figures: %d hop-ins filled the home of %zu jobs in %lld ms; the refusal reached the game %lld ms from the start\n",
      hopIns, limit, filledMs, toldMs);
}

}  // namespace
}  // namespace corvane::test
