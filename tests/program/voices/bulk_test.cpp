// Bulk cloning: the route's refusals as handlers (another computer, an engine that cannot clone, a
// second start), the status before any run, and a plan, a run, its status and a cancel through curl at
// the real server, cloning on Inworld at the model test server.
#include "program/voices/bulk.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "program/config/config.h"
#include "program/voices/clones.h"
#include "program/voices/library.h"
#include "program/web/server.h"
#include "tests/program/voices/voices_fixture.h"
#include "tests/program/web/server_fixture.h"
#include "tests/support/background_view.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait.h"

namespace corvane::voices::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The fixture offers two ways to the same route table. post hands a request straight to the
// routes, so a test can pretend that it came from any address; curl goes over a real socket to a
// server that the test has to start first. The runs themselves work in the background, so the
// tests wait on bulkStatus and on the voice feed before they compare anything.
class BulkClone : public VoicesTest {
 protected:
  void SetUp() override {
    VoicesTest::SetUp();
    loadVoiceClones();
    routes = std::make_shared<const web::Routes>(web::buildRouteTable());
  }
  // Gives a game voice a single recording. Its length is what matters to these tests: it decides
  // whether the voice is ready to be cloned and where the plan lists it.
  void gameVoice(const std::string& hash, double seconds) {
    auto folder = voicesFolder() / "game" / hash;
    fs::create_directories(folder);
    makeTone(folder / "harvest-1.wav", 120, seconds);
  }
  // No connection is made, so the address given in from is the only thing that tells the route
  // where the request comes from.
  std::pair<int, Json> post(const std::string& body, const std::string& from) {
    auto request = web::Request::make("POST", "/api/fw/voice-samples/bulk", body);
    request.headers.add("Content-Type", "application/json");
    request.remoteAddress = from;
    web::Reply reply;
    routes->dispatch(request, reply);
    return {reply.status(), Json::parse(reply.body())};
  }
  // curl against the real server; the reply's status and body.
  std::pair<std::string, Json> curl(const std::string& method, const std::string& path, const std::string& body = {}) {
    // The body goes to curl.body through -o, and the status code, which -w prints on the standard
    // output, is caught in this file. Both are overwritten by the next call. The proxy option
    // keeps proxy settings of the machine away from the local server, and the Origin header names
    // the site itself.
    auto out = folder / "curl.status";
    std::vector<std::string> args{"-sS",
                                  "--noproxy",
                                  "*",
                                  "-o",
                                  (folder / "curl.body").string(),
                                  "-w",
                                  "%{http_code}",
                                  "-X",
                                  method,
                                  "-H",
                                  "Content-Type: application/json",
                                  "-H",
                                  "Origin: " + site->url("")};
    // Left out when empty, so that a GET is sent without a body.
    if (!body.empty()) args.insert(args.end(), {"-d", body});
    args.push_back(site->url(path));
    corvane::test::ChildProcess child("/usr/bin/curl", args, {}, out.string());
    EXPECT_TRUE(child.wait(30s).has_value());
    return {corvane::test::readFile(out), Json::parse(corvane::test::readFile(folder / "curl.body"))};
  }

  std::shared_ptr<const web::Routes> routes;
  // Empty until a test starts a server, since the handler tests need none. Declared after routes,
  // so it is destroyed before them.
  std::optional<web::test::Site> site;
};

// Starting and cancelling are both refused by address. An empty address is refused like a foreign
// one, and the loopback addresses of IPv4 and IPv6 get as far as the check of the engine, which
// answers 400 for piper.
TEST_F(BulkClone, TheRouteRefusesOtherComputersAndEnginesThatCannotClone) {
  struct Case {
    std::string body, from;
    int status;
    std::string error;
  } cases[] = {
      {R"({"provider":"inworld"})", "192.168.1.20:51000", 403,
       "bulk cloning can only be started or cancelled from the dashboard on the PC running Corvane"},
      {R"({"cancel":true})", "[2001:db8::1]:51000", 403,
       "bulk cloning can only be started or cancelled from the dashboard on the PC running Corvane"},
      {R"({"provider":"inworld"})", "", 403,
       "bulk cloning can only be started or cancelled from the dashboard on the PC running Corvane"},
      {R"({"provider":"piper"})", "127.0.0.1:51000", 400, "pick Inworld or ElevenLabs as the voice engine first"},
      {R"({"provider":"piper"})", "[::1]:51000", 400, "pick Inworld or ElevenLabs as the voice engine first"},
  };
  for (const auto& c : cases) {
    auto [status, body] = post(c.body, c.from);
    EXPECT_EQ(status, c.status) << c.from;
    EXPECT_EQ(body["error"], c.error) << c.from;
  }
  // The refused requests left no trace: the status has its full set of fields even when nothing
  // has run.
  EXPECT_EQ(bulkStatus(), Json::parse(R"({"running":false,"done":0,"total":0,"failed":0,"current":"","provider":"",)"
                                      R"("results":[]})"));
}

TEST_F(BulkClone, ARunWithNothingReadyEndsAtOnce) {
  // At 4.2 seconds the recording is short of the 5 that the plan asks for, so the run finds
  // nothing to clone.
  gameVoice("0000F001", 4.2);
  auto [status, body] = post("{}", "127.0.0.1:51000");  // the engine in use, "inworld"
  EXPECT_EQ(status, 200);
  // The route answers before the run has ended, so the end has to be waited for even when there is
  // no work.
  ASSERT_TRUE(corvane::test::waitUntil([] { return !bulkStatus()["running"].get<bool>(); }));
  EXPECT_EQ(bulkStatus()["provider"], "inworld");
  EXPECT_EQ(bulkStatus()["total"], 0);
  // back() below needs at least one line in the feed.
  ASSERT_TRUE(corvane::test::waitUntil([&] { return !feedOf("voice").empty(); }));
  EXPECT_EQ(feedOf("voice").back(), "Bulk clone finished: 0 of 0 voices");
}

TEST_F(BulkClone, PlanStartStatusAndCancelThroughCurl) {
  site.emplace(routes, web::HttpServer::Options{});
  gameVoice("0000A001", 6.0);
  gameVoice("0000B002", 7.5);
  gameVoice("0000C003", 4.2);
  gameVoice("0000D004", 9.0);
  {
    auto& store = cloneStore();
    std::lock_guard lock(store.mutex);
    // Marks the longest voice as already cloned. The plan must still list it, with its id, but the
    // run must pass over it.
    store.table["inworld|game:0000D004"] = "voice-d";
  }
  auto [planStatus, plan] = curl("GET", "/api/fw/voice-samples/bulk/plan?provider=inworld");
  ASSERT_EQ(planStatus, "200");
  ASSERT_EQ(plan.size(), 4u);
  std::vector<std::string> order;
  for (const auto& row : plan) order.push_back(row["voice"]);
  // Longest recording first: 9.0, 7.5, 6.0 and 4.2 seconds.
  EXPECT_EQ(order, (std::vector<std::string>{"0000D004", "0000B002", "0000A001", "0000C003"}));
  EXPECT_EQ(plan[0]["cloned"], true);
  EXPECT_EQ(plan[0]["voice_id"], "voice-d");
  EXPECT_EQ(plan[3]["ready"], false);
  // The seconds of speech a voice needs; 4.2 falls short, which is why the last row is not ready.
  for (const auto& row : plan) EXPECT_EQ(row["need"], 5);

  auto [started, first] = curl("POST", "/api/fw/voice-samples/bulk", R"({"provider":"inworld"})");
  ASSERT_EQ(started, "200") << first.dump();
  // Of four voices, 0000D004 has its clone and 0000C003 is too short, which leaves 0000A001 and
  // 0000B002.
  EXPECT_EQ(first["total"], 2);
  // The first voice is cloned at once; the second waits for the clone gate's pacing.
  ASSERT_TRUE(corvane::test::waitUntil([] { return bulkStatus()["done"] == 1; }));
  // The run's own piece waits on the clock.
  ASSERT_TRUE(corvane::test::waitUntil([&] {
    auto due = corvane::test::parkedPieces(program, clock);
    return due && !due->empty();
  }));
  // The first run is now held by the pacing, so a second start surely meets a run that is still
  // going.
  auto [again, refused] = curl("POST", "/api/fw/voice-samples/bulk", R"({"provider":"inworld"})");
  EXPECT_EQ(again, "409");
  EXPECT_EQ(refused["error"], "a bulk clone is already running");
  auto [statusCode, running] = curl("GET", "/api/fw/voice-samples/bulk");
  EXPECT_EQ(statusCode, "200");
  EXPECT_EQ(running["running"], true);
  // The run does not follow the plan's order: the plan lists 0000B002 before 0000A001, but
  // 0000A001 was cloned first.
  EXPECT_EQ(running["current"], "0000B002");
  // The reply only confirms the request; the run stops later, when it next gets to move on the
  // manual clock.
  auto [cancelCode, cancelled] = curl("POST", "/api/fw/voice-samples/bulk", R"({"cancel":true})");
  EXPECT_EQ(cancelCode, "200");
  ASSERT_TRUE(corvane::test::waitUntil([&] {
    // Time moves only while the run is parked, and in steps of one second, far below the gate's 35
    // seconds after a first attempt. The run can so notice the cancel before the second voice
    // would be due.
    if (auto due = corvane::test::parkedPieces(program, clock); due && !due->empty()) advance(1s);
    return !bulkStatus()["running"].get<bool>();
  }));
  Json status = bulkStatus();
  EXPECT_EQ(status["done"], 1);
  // The voice that was waiting when the cancel came counts neither as done nor as failed, and it
  // gets no row in the results.
  EXPECT_EQ(status["failed"], 0);
  ASSERT_EQ(status["results"].size(), 1u);
  EXPECT_EQ(status["results"][0]["voice"], "0000A001");
  EXPECT_EQ(status["results"][0]["ok"], true);
  EXPECT_EQ(status["results"][0]["seconds"], 6.0);
  // The server saw a single clone request, so nothing was sent for 0000B002.
  EXPECT_EQ(requestsOf("inworld_clone").size(), 1u);
  // The run is marked ended before its closing line is published.
  ASSERT_TRUE(corvane::test::waitUntil([&] {
    auto voice = feedOf("voice");
    return !voice.empty() && voice.back().starts_with("Bulk clone finished");
  })) << fmt::format("{}", fmt::join(feedOf("voice"), "\n"));
  // The total stays what the run set out to do, so a cancelled run reads 1 of 2.
  EXPECT_EQ(feedOf("voice").back(), "Bulk clone finished: 1 of 2 voices");
}

}  // namespace
}  // namespace corvane::voices::test
