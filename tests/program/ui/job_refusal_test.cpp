// Starts that find no room, refused on purpose: the program's home of jobs (and its shared pool) made
// small and filled. Whoever asked hears that nothing started: the route by its status and body, the
// action by its result (the player's notice in the game), the dashboard by its count.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>

#include "program/base/background.h"
#include "program/base/hub.h"
#include "program/base/jobs.h"
#include "program/base/program.h"
#include "program/base/startup.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/link/commands.h"
#include "program/npcs/npcstore.h"
#include "program/areas.h"
#include "tests/program/config/test_models.h"
#include "tests/program/link/link_fixture.h"
#include "tests/program/web/http_client.h"
#include "tests/program/web/server_fixture.h"
#include "tests/support/snapshot_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait.h"
#include "tools/model-server/model_server.h"

namespace corvane::ui::test {

using web::test::Site;
namespace {

using namespace std::chrono_literals;
using corvane::test::waitUntil;

const std::string kDriver = "000000000000000000000000000000d1";
const std::string kVisitor = "000000000000000000000000000000a1";

// Work that waits until released (or its stop token is signalled). It lives as long as the fixture, so
// the program has stopped, and no piece waits on it, before it goes.
struct Gate {
  std::mutex m;
  std::condition_variable_any cv;
  bool open = false;
  int started = 0;
  void release() {
    {
      std::lock_guard lock(m);
      open = true;
    }
    cv.notify_all();
  }
  BackgroundWork work() {
    return [this](std::stop_token stop) {
      std::unique_lock lock(m);
      ++started;
      cv.wait(lock, stop, [&] { return open; });
    };
  }
  int startedCount() {
    std::lock_guard lock(m);
    return started;
  }
  ~Gate() { release(); }
};

class RefusedStarts : public ::testing::Test {
 protected:
  void SetUp() override {
    setProgramFolder(folder.path());
    loadConfig(folder.path());
    updateConfig([&](Config& c) {
      c.PlayerName = "Jason";
      c.TTSEngine = "off";
      c.StartupNPCWipe = "off";  // the game start's wipe would take the checks' people at random
      c.Providers = {corvane::test::chatProvider("local", "Local", models.url("/v1"), "sk-secret-0123456789")};
      c.Roles = {{"default", corvane::test::modelRole("local", "chat-model")}};
    });
    loadChain();
    installAreas(Program::current());  // every area: the notices are the game UI's
    for (const auto& step : startupSteps().loaders.entries()) {
      if (step.key != LoadStep::LoadActions) continue;
      EXPECT_TRUE(step.run()) << step.name;
    }
    site = std::make_unique<Site>();
    ASSERT_TRUE(client.connect(link.pipe()));
    client.send(R"({"t":"hello","v":"2.1.26","game":1,"hook":1,"pid":0})"
                "\n");
    ASSERT_TRUE(client.awaitServed());
    client.send(R"({"t":"ui_bridge","ready":true})"
                "\n");  // the game shows the program's notices
    // The player on foot; a driver at the wheel of their car beside them, someone else 40 m off.
    using corvane::test::SnapPerson;
    client.send(corvane::test::SnapshotLine()
                    .gameTimer(1)
                    .focused()
                    .player(corvane::test::SnapPlayer().at(0, 0, 0).heading(0))
                    .person(SnapPerson(kDriver)
                                .at(4, 0, 0)
                                .human()
                                .model(1885233650)
                                .hp(200)
                                .set("mk", "0000abcd")
                                .inVehicle()
                                .set("drv", true)
                                .set("vs", 0))
                    .person(SnapPerson(kVisitor).at(40, 0, 0).human().model(1885233650).hp(200).set("mk", "0000abcd"))
                    .line() +
                "\n");
    ASSERT_TRUE(waitUntil([] { return npcs::getNPC(kVisitor) != nullptr && npcs::getNPC(kDriver) != nullptr; }));
    driverName = npcs::npcSnapshot(kDriver).Name;
    visitorName = npcs::npcSnapshot(kVisitor).Name;
  }
  void TearDown() override {
    site.reset();
    Program::current().stop();
  }

  corvane::test::HttpAnswer call(const std::string& method, const std::string& path, const std::string& body) {
    return corvane::test::httpCall(method, site->url(path), body,
                                   {"Content-Type: application/json", "X-Corvane-Mod: test"});
  }
  // The command lines the plug-in has been sent since the last call.
  std::vector<std::string> sent() {
    sendCmd({"MARK", "end"});
    std::vector<std::string> lines;
    while (auto line = client.nextLine()) {
      if (*line == "MARK\tend") break;
      lines.push_back(*line);
    }
    return lines;
  }
  std::uint64_t refusedJobs() {
    for (const auto& w : workStatus())
      if (w.name == "jobs") return w.dropped;
    return 0;
  }

  // A home of one job and a pool of one worker and one place: a test fills them as it needs.
  corvane::test::LinkHarness link{ProgramLimits{.backgroundWorkers = 1, .backgroundQueue = 1, .jobs = 1}};
  Gate gate;
  corvane::test::TempFolder folder{"refused"};
  tools::ModelServer models;
  corvane::test::RawClient client;
  std::unique_ptr<Site> site;
  std::string driverName, visitorName;
};

TEST_F(RefusedStarts, AVisitAndARideThatFindNoRoomSaySoToTheRouteTheActionAndThePlayer) {
  // Filled: held jobs of the test beside the program's own (the hello's wait for play to bring back
  // companions) until a start is refused.
  while (startJob("held", gate.work())) {
  }
  (void)sent();

  // The route: an error status with the reason in its body, and no visit running.
  auto visit = call("POST", "/api/v1/actors/" + kVisitor + "/visit", R"({"target":"player"})");
  EXPECT_EQ(visit.status, 409) << visit.body;
  EXPECT_EQ(Json::parse(visit.body, nullptr, false).value("error", std::string()),
            visitorName + " can't set off: too much is going on right now")
      << visit.body;
  auto visits = Json::parse(call("GET", "/api/v1/visits", "").body, nullptr, false);
  for (const auto& v : visits) EXPECT_NE(v.value("state", std::string()), "setting_off") << visits.dump();
  for (const auto& item : feedSnapshot()) EXPECT_EQ(item.Text.find("is coming to see"), std::string::npos) << item.Text;

  // The action: its result, the player's notice in the game, says the ride did not start.
  auto ride = call("POST", "/api/v1/actions/GiveRide/execute", R"({"actor":")" + kDriver + R"("})");
  EXPECT_EQ(ride.status, 200) << ride.body;
  bool told = false, claimed = false;
  std::string seen;
  ASSERT_TRUE(waitUntil([&] {
    for (const auto& line : sent()) {
      seen += line + "\n";
      told = told ||
             (line.starts_with("UI\t") &&
              line.find(driverName + " can't come with the car: too much is going on right now") != std::string::npos);
      claimed = claimed || line.find("is coming with the car") != std::string::npos;
    }
    return told;
  })) << "no notice of the refusal reached the game:\n"
      << seen << [] {
           std::string feed;
           for (const auto& item : feedSnapshot()) feed += item.Text + "\n";
           return feed;
         }();
  EXPECT_FALSE(claimed) << "a notice said the ride was on";
  EXPECT_TRUE(waitUntil([&] {
    for (const auto& item : feedSnapshot())
      if (item.Text == "GiveRide: " + driverName + " can't come with the car: too much is going on right now")
        return true;
    return false;
  }));

  // The dashboard counts what was refused.
  EXPECT_GE(refusedJobs(), 2u);
  const Json state = Json::parse(call("GET", "/api/state", "").body, nullptr, false);
  bool listed = false;
  for (const auto& w : state["work"])
    listed = listed || (w["name"] == "jobs" && w["dropped"].get<std::uint64_t>() >= 2);
  EXPECT_TRUE(listed) << state["work"].dump();
}

// A narration that finds the shared pool full is refused with an error status and its reason, not
// answered as taken.
TEST_F(RefusedStarts, ANarrationThatFindsThePoolFullIsNotAnsweredAsTaken) {
  // The program's own pieces come and go beside the test's: full means a held piece has the one worker
  // (it never leaves) and a further one finds no place in the queue (nothing leaves it after that).
  ASSERT_TRUE(waitUntil([&] {
    (void)runInBackground("held", gate.work());
    return gate.startedCount() > 0;
  }));
  while (runInBackground("held", gate.work())) {
  }
  auto narration = call("POST", "/api/v1/narration", R"({"content":"A siren wails in the distance."})");
  EXPECT_EQ(narration.status, 503) << narration.body;
  EXPECT_EQ(Json::parse(narration.body, nullptr, false).value("error", std::string()),
            "the narration was not taken: too much is going on right now");
}

// The model that chose a ride that found no room is told, in the next request for that person, that it
// did not start: not among the actions that happened.
TEST_F(RefusedStarts, ARideThatFindsNoRoomIsToldToTheModelAsNotStarted) {
  while (startJob("held", gate.work())) {
  }
  ASSERT_EQ(call("POST", "/api/v1/actions/GiveRide/execute", R"({"actor":")" + kDriver + R"("})").status, 200);
  ASSERT_TRUE(waitUntil([&] {
    for (const auto& item : feedSnapshot())
      if (item.Text.starts_with("GiveRide: " + driverName + " can't come with the car")) return true;
    return false;
  }));
  gate.release();  // room again: the person's next turn runs
  for (const auto& task : startupSteps().tasks.named("runTurns")) Program::current().startTask(task.name, task.run);

  models.setScript({{"rules", Json::array({{{"api", "chat"}, {"reply", "Sure.\nTONE: neutral"}}})}});
  ASSERT_EQ(call("POST", "/api/v1/dialogue/respond",
                 R"({"npc":")" + kDriver + R"(","target":"player","trigger":"REFUSEDASK So, are we going?"})")
                .status,
            200);
  std::string prompt;
  ASSERT_TRUE(waitUntil(
      [&] {
        for (const auto& r : models.requests())
          if (r.api == "chat" && r.body.find("REFUSEDASK") != std::string::npos) prompt = r.body;
        return !prompt.empty();
      },
      15s))
      << [&] {
           std::string all;
           for (const auto& r : models.requests()) all += r.api + " " + r.path + " " + r.body.substr(0, 3000) + "\n";
           for (const auto& item : feedSnapshot()) all += "feed: " + item.Text + "\n";
           return all;
         }();
  EXPECT_EQ(prompt.find("they happened; don't repeat one unless it's really needed again): GiveRide"),
            std::string::npos);
  EXPECT_EQ(prompt.find("You just did GiveRide"), std::string::npos);
  EXPECT_EQ(prompt.find(driverName + " did this"), std::string::npos);
  EXPECT_NE(
      prompt.find("Actions you chose lately that did not start (none of it happened): GiveRide (too much is going on "
                  "right now; just now)"),
      std::string::npos);
  // Nor did the feed claim the ride was on.
  for (const auto& item : feedSnapshot()) EXPECT_EQ(item.Text.find("is giving"), std::string::npos) << item.Text;
}

}  // namespace
}  // namespace corvane::ui::test
