// SPAWN and SPAWNVEH end to end: the program's own request and awaitReply, the real pipe, the plug-in in
// the simulated game. The game's own create path cannot run there (no script thread to read), so the jobs
// take DOVU's create natives, or VeviVari's spawners once its fake is loaded. Every job is answered once.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "program/base/jsonfields.h"
#include "program/link/command_catalogue.h"
#include "program/link/commands.h"
#include "tests/plugin/support/game_folder.h"
#include "tests/plugin/support/link_server.h"
#include "tests/plugin/support/linked_game.h"
#include "tests/plugin/support/program_side.h"
#include "tests/plugin/support/python_json.h"
#include "tests/support/build_paths.h"

namespace corvane::test {
namespace {

using link::EntityId;
using simhost::SimHost;

constexpr std::uint32_t kPersonModel = 0x643ab47du;
constexpr std::uint32_t kCarModel = 0x2b26f456u;

class SpawnJobs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(program.waitForGame(*host));
    world().modelLoadMs = 0;
  }
  simhost::World& world() { return host->world(); }

  struct Answer {
    bool ok = false;
    std::string id, why;
    std::uint64_t tookMs = 0;  // on the game's clock
  };
  Answer spawn(bool vehicle, std::uint32_t model, const Position& at, std::string_view outfit = {}) {
    char key[12];
    std::snprintf(key, sizeof key, "%x", model);
    const std::uint64_t from = SimHost::now();
    auto line = program.ask(
        *host,
        [&](std::string_view req) {
          return vehicle ? cmd::spawnVeh(req, key, at, 90) : cmd::spawn(req, key, at, 90, outfit);
        },
        kSpawnTimeout);
    EXPECT_TRUE(line) << (line ? "" : line.error().message);
    if (!line) return {};
    Json j = Json::parse(*line);
    EXPECT_EQ(j["t"], vehicle ? "spawnedveh" : "spawned") << *line;
    return {j["ok"].get<bool>(), j["id"].get<std::string>(), j["why"].get<std::string>(), SimHost::now() - from};
  }
  simhost::Person* personOf(const std::string& id) { return world().findPerson(link::parseEntityId(id.c_str())); }
  simhost::Vehicle* vehicleOf(const std::string& id) { return world().findVehicle(link::parseEntityId(id.c_str())); }

  PrivateRuntimeFolder runtime;
  GameFolder folder;
  ProgramSide program;
  std::unique_ptr<SimHost> host = startPlugin(folder);
};

TEST_F(SpawnJobs, APersonAppearsThroughDovuAndIsKeptInPlace) {
  // Someone of the same model already stands at the point: the new one is the one that appears.
  const EntityId before = world().addPerson({150.0f, 150.0f, 30.0f});
  world().findPerson(before)->model = kPersonModel;
  world().createShowMs = 2500;
  Answer a = spawn(false, kPersonModel, {150.5, 150, 30});
  ASSERT_TRUE(a.ok) << a.why;
  EXPECT_EQ(a.why, "");
  EXPECT_GE(a.tookMs, 2500u) << "the job waits until the person shows";
  simhost::Person* p = personOf(a.id);
  ASSERT_NE(p, nullptr) << a.id;
  EXPECT_NE(p->id, before);
  EXPECT_EQ(p->model, kPersonModel);
  EXPECT_TRUE(p->keptByPlugin);
  EXPECT_EQ(p->presence, 1);
  EXPECT_GE(p->settles, 1);
  EXPECT_EQ(host->logCount("Corvane: own spawn path can't run here; using DOVU's create native"), 1u);
  EXPECT_EQ(host->logCount("Corvane: DOVU::_CREATE_PED / _CREATE_VEHICLE are there (used when Corvane's own spawn "
                           "can't run)"),
            1u);
  // The placement hold gives the settle step again every 16th frame (while the program read the answer
  // the game ran on), and stops 3 s after the spawn.
  auto settleCalls = [&] {
    std::size_t n = 0;
    for (const auto& r : host->calls())
      if (r.hash == 0xB88626548BB4610Bull && r.arguments.size() >= 2 && r.arguments[0] == p->id.first) ++n;
    return n;
  };
  const std::uint64_t from = SimHost::now();
  ASSERT_TRUE(runFramesUntil(*host, [&] { return SimHost::now() > from + 3200; }));
  const std::size_t settled = settleCalls();
  EXPECT_GE(settled, 3u);
  host->runFrames(64);
  EXPECT_EQ(settleCalls(), settled);
}

TEST_F(SpawnJobs, DovuVehicleJobsWaitForTheModelAndTheQueueAndEndOnTheirDeadlines) {
  struct Case {
    const char* what;
    std::uint64_t loadMs;
    int busyCalls;
    std::int32_t createAnswer;
    bool showsNothing;
    const char* why;  // "" for ok
    std::uint64_t atLeastMs;
  };
  const Case cases[] = {
      {"a slow model", 4000, 0, 1, false, "", 4000},
      {"a busy queue", 0, 40, 1, false, "", 600},
      {"a model that never loads", 60000, 0, 1, false, "spawn (DOVU): the model didn't load", 10000},
      {"a queue busy for good", 0, 1 << 30, 1, false, "spawn (DOVU): the vehicle queue stayed busy", 10000},
      {"a refusal", 0, 0, -1, false, "spawn (DOVU): the game refused it", 0},
      {"nothing at the point", 0, 0, 1, true, "spawn (DOVU): it didn't show up at the point", 8000},
  };
  float x = 170;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    x += 20;  // a car of the model left at the point would count as the new one
    world().modelLoadMs = c.loadMs;
    world().modelRequests.clear();
    world().modelsReleased.clear();
    world().vehicleQueueBusy = c.busyCalls;
    world().vehicleCreateAnswer = c.createAnswer;
    world().createShowsNothing = c.showsNothing;
    Answer a = spawn(true, kCarModel, {x, 160, 30});
    EXPECT_EQ(a.ok, c.why[0] == '\0');
    EXPECT_EQ(a.why, c.why);
    EXPECT_GE(a.tookMs, c.atLeastMs);
    if (a.ok) {
      simhost::Vehicle* v = vehicleOf(a.id);
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(v->model, kCarModel);
      EXPECT_EQ(a.id.size(), 32u);
    }
    const bool created = c.createAnswer > 0 && c.loadMs < 10000 && c.busyCalls < 1000;
    EXPECT_EQ(world().modelsReleased.size(), created ? 1u : 0u) << "a created car's model is let go";
    world().creating.clear();
  }
}

TEST_F(SpawnJobs, APersonTheCreateDoesNotTakeAndAModelOfZero) {
  world().personCreateAnswer = 0;
  Answer refused = spawn(false, kPersonModel, {150, 150, 30});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.id, "");
  EXPECT_EQ(refused.why, "spawn (DOVU): DOVU::_CREATE_PED didn't take it");
  world().personCreateAnswer = 1;
  world().createShowsNothing = true;
  Answer nothing = spawn(false, kPersonModel, {150, 150, 30});
  EXPECT_EQ(nothing.why, "spawn (DOVU): it didn't show up at the point");
  EXPECT_GE(nothing.tookMs, 8000u);
  auto zero = program.ask(*host, [](std::string_view req) { return cmd::spawn(req, "0", {1, 2, 3}, 0); });
  ASSERT_TRUE(zero);
  EXPECT_NE(zero->find(R"("why":"no model key")"), std::string::npos) << *zero;
}

// The pipe's raw lines: many jobs at once, the request ids they carry back, and what a Python reader
// makes of the answers.
class SpawnLines : public ::testing::Test {
 protected:
  LinkedGame game;
  std::vector<std::string> answers() {
    auto people = game.server.linesOfType("spawned");
    auto cars = game.server.linesOfType("spawnedveh");
    people.insert(people.end(), cars.begin(), cars.end());
    return people;
  }
  bool waitForAnswers(std::size_t count) {
    return runFramesUntil(*game.host, [&] { return answers().size() >= count; });
  }
};

TEST_F(SpawnLines, ASeventhAtOnceIsRefusedAndEveryIdComesBackCutTo39Bytes) {
  game.host->world().createShowsNothing = true;
  const std::string longId(50, 'q');
  std::vector<std::string> lines;
  for (int i = 0; i < 6; ++i)
    lines.push_back("SPAWN" + std::string("\t") + (i == 0 ? longId : "s" + std::to_string(i)) + "\t643ab47d\t1,2,3\t0");
  lines.push_back("SPAWNVEH\tseventh\t2b26f456\t1,2,3\t0");
  game.send(lines);
  ASSERT_TRUE(waitForAnswers(1));
  EXPECT_EQ(answers()[0], R"({"t":"spawnedveh","req":"seventh","ok":false,"id":"","why":"spawn: too many at once"})");
  ASSERT_TRUE(waitForAnswers(7));
  auto all = answers();
  EXPECT_EQ(all.size(), 7u);
  std::size_t cut = 0;
  for (const std::string& line : all)
    cut += line.find("\"req\":\"" + longId.substr(0, 39) + "\",") != std::string::npos;
  EXPECT_EQ(cut, 1u);
  // Python reads every answer.
  for (const std::string& read : readByPython(all)) EXPECT_EQ(read.rfind("error", 0), std::string::npos) << read;
}

// With VeviVari.dll loaded (LOADVH puts the fake in the game), its spawners serve while the own path
// cannot run; the jobs are handed to its script thread one at a time.
class SpawnThroughVeviVari : public SpawnJobs {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(corvane::test::builtFile("fake_vevivari"), folder.plugins() / "VeviVari.dll");
    SpawnJobs::SetUp();
    sendCmd({"LOADVH", "r0"});
    ASSERT_TRUE(
        runFramesUntil(*host, [&] { return host->logCount("Corvane: loaded VeviVari.dll next to DOVU") == 1; }));
    fake = ::dlopen((folder.plugins() / "VeviVari.dll").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(fake, nullptr);
    fakeFunction<void (*)(int)>("fakeVeviVariHold")(0);
    // VeviVari's script thread takes its turn in every game frame, as script threads do.
    auto frame = fakeFunction<void (*)()>("fakeVeviVariFrame");
    host->addFrameStep([frame](std::uint64_t) { frame(); });
  }
  void TearDown() override {
    // The script thread runs the plug-in's entry: it is parked before the plug-in is unloaded.
    if (fake) {
      EXPECT_TRUE(fakeFunction<bool (*)(int)>("fakeVeviVariPark")(5000));
    }
  }
  template <class F>
  F fakeFunction(const char* name) {
    return reinterpret_cast<F>(::dlsym(fake, name));
  }
  void spawnerAnswers(int value, const EntityId& id = {}) {
    fakeFunction<void (*)(int, std::uint64_t, std::uint64_t)>("fakeVeviVariAnswer")(value, id.first, id.second);
  }
  // The reply to a request sent earlier, awaited by the program while the game runs.
  Json awaitRunning(const Request& request, Duration timeout = kSpawnTimeout) {
    auto reply = std::async(std::launch::async, [&] { return awaitReply(request, timeout); });
    while (reply.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) host->runFrame();
    auto line = reply.get();
    EXPECT_TRUE(line) << (line ? "" : line.error().message);
    return line ? Json::parse(*line) : Json::object();
  }
  EntityId personAt(float x, float y) {
    const EntityId id = world().addPerson({x, y, 30});
    world().findPerson(id)->model = kPersonModel;
    return id;
  }

  void* fake = nullptr;
};

TEST_F(SpawnThroughVeviVari, ItsSpawnersAnswerAndWhatStandsAtThePointSettlesTheRest) {
  struct Case {
    const char* what;
    int answer;
    bool reportsId;
    float newcomerAt;  // metres east of the point; 0: nobody
    bool ok;
    const char* why;
  };
  const Case cases[] = {
      {"spawned", 1, true, 0, true, ""},
      {"failed, with a newcomer 6 m away", 0, false, 6, true, ""},
      {"failed, nobody", 0, false, 0, false, "VeviVari's spawn failed (see VeviVari.log)"},
      {"failed, somebody 9 m away", 0, false, 9, false, "VeviVari's spawn failed (see VeviVari.log)"},
      {"spawned without an id, a newcomer near", 1, false, 3, true, ""},
      {"spawned without an id, nobody", 1, false, 0, false,
       "VeviVari reported success but nothing showed up at the point"},
  };
  float y = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    y += 50;
    const EntityId made = personAt(150, y);  // what the spawner reports when it reports an id
    spawnerAnswers(c.answer, c.reportsId ? made : EntityId{});
    if (!c.reportsId) world().findPerson(made)->model = 0x1234u;  // not of the model: never found
    EntityId newcomer;
    const Request request = newReq();
    sendCmd(cmd::spawn(request.ID, "643ab47d", {150, y, 30}, 0));
    // The newcomer arrives after the job was queued, so it was not there before.
    ASSERT_TRUE(program.waitForCommandsWritten());
    host->runFrame();
    if (c.newcomerAt > 0) newcomer = personAt(150 + c.newcomerAt, y);
    Json j = awaitRunning(request);
    EXPECT_EQ(j["ok"].get<bool>(), c.ok) << j.dump();
    EXPECT_EQ(j["why"], c.why);
    if (c.ok) {
      EXPECT_EQ(j["id"], idText(c.reportsId ? made : newcomer));
    }
  }
  EXPECT_EQ(host->logCount("Corvane: VeviVari is loaded: spawning goes through VeviVari's own spawnPed/spawnVehicle"),
            1u);
  EXPECT_EQ(host->logCount("using DOVU's create native"), 0u);
}

TEST_F(SpawnThroughVeviVari, ASecondWhileOneIsHandedOverIsRefusedAndAStuckOneIsAnsweredAfterTwelveSeconds) {
  fakeFunction<void (*)(int)>("fakeVeviVariHold")(1);
  const Request first = newReq(), second = newReq();
  const std::uint64_t from = SimHost::now();
  sendCmd(cmd::spawn(first.ID, "643ab47d", {150, 150, 30}, 0));
  sendCmd(cmd::spawnVeh(second.ID, "2b26f456", {150, 150, 30}, 0));
  Json busy = awaitRunning(second);
  EXPECT_EQ(busy["t"], "spawnedveh");
  EXPECT_EQ(busy["why"], "spawn: VeviVari is busy with another one");
  Json stuck = awaitRunning(first);
  EXPECT_FALSE(stuck["ok"].get<bool>());
  EXPECT_EQ(stuck["why"], "spawn: VeviVari didn't run it within 12 s");
  EXPECT_GE(SimHost::now() - from, 11000u);
  // Later spawns take DOVU's path; the callback never gets the withdrawn job.
  fakeFunction<void (*)(int)>("fakeVeviVariHold")(0);
  Answer later = spawn(false, kPersonModel, {200, 150, 30});
  EXPECT_TRUE(later.ok) << later.why;
  EXPECT_EQ(host->logCount("using DOVU's create native"), 1u);
  EXPECT_EQ(fakeFunction<int (*)()>("fakeVeviVariSpawnCalls")(), 0);
}

}  // namespace
}  // namespace corvane::test
