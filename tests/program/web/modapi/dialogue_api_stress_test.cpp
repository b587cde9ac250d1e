// A flood of the player's lines over HTTP while the background pool is full and the model never
// answers: every line is either taken, and then heard, or refused with 503 and the reason; none
// vanishes, and the dashboard's state counts what was refused.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "program/base/background.h"
#include "program/link/game_state.h"
#include "tests/program/web/dashboard_fixture.h"
#include "tests/program/web/http_client.h"
#include "tests/program/web/server_fixture.h"
#include "tests/support/wait.h"

namespace corvane::web {
namespace {

using corvane::test::httpCall;
using corvane::test::HttpSession;
using corvane::test::waitUntil;

constexpr int kClients = 20, kLines = 10;

std::string person(int n) { return fmt::format("{:0>32}", fmt::format("C{}", n)); }

class PlayerLinesFlood : public test::DashboardTest {
 protected:
  void SetUp() override {
    DashboardTest::SetUp();
    hung_ = std::make_unique<tools::ModelServer>(tools::Json{{"rules", tools::Json::array({{{"delay_ms", 600'000}}})}});
    updateConfig([&](Config& c) {
      for (auto& p : c.Providers) p.BaseURL = hung_->url("/v1");
    });
    // One person in earshot for each client.
    corvane::test::SnapshotLine line;
    line.ms(1).gameTimer(1).focused().player(corvane::test::SnapPlayer().at(0, 0, 0)).people();
    for (int c = 0; c < kClients; ++c)
      line.person(corvane::test::SnapPerson(person(c)).at(1 + c % 5, 0, 0).human().hp(150));
    snap(line);
    hold_ = std::make_unique<DashboardHold>();
    site_ = std::make_unique<test::Site>(test::testRoutes(), HttpServer::Options{});
  }
  void TearDown() override {
    site_.reset();
    release();
    hung_.reset();
    hold_.reset();
    DashboardTest::TearDown();
  }

  // Fills the program's shared pool with work that waits until released.
  void saturatePool() {
    auto& pool = Program::current().background();
    auto fill = [&] {
      int blockers = 0;
      while (pool.submit("blocker", [this](std::stop_token stop) {
        std::unique_lock lock(gateMutex_);
        gate_.wait(lock, stop, [&] { return open_; });
      }))
        ASSERT_LT(++blockers, 10'000);
    };
    fill();
    // A worker that was still starting takes one more from the queue: fill again once all of them run.
    ASSERT_TRUE(waitUntil([&] { return pool.running() == pool.workers(); }));
    fill();
  }
  void release() {
    {
      std::lock_guard lock(gateMutex_);
      open_ = true;
    }
    gate_.notify_all();
  }

  std::unique_ptr<tools::ModelServer> hung_;
  std::unique_ptr<DashboardHold> hold_;
  std::unique_ptr<test::Site> site_;
  std::mutex gateMutex_;  // guards open_
  std::condition_variable_any gate_;
  bool open_ = false;
};

TEST_F(PlayerLinesFlood, EveryLineIsHeardOrRefusedWithAReason) {
  saturatePool();
  std::mutex mutex;  // guards taken, refused, odd
  std::set<std::string> taken, refused;
  std::vector<std::string> odd;
  {
    std::vector<std::jthread> clients;
    for (int c = 0; c < kClients; ++c)
      clients.emplace_back([&, c] {
        HttpSession session;
        for (int i = 0; i < kLines; ++i) {
          const std::string text = fmt::format("Line {} of client {}.", i, c);
          auto answer = session.call("POST", site_->url("/api/v1/dialogue/player"),
                                     Json{{"text", text}, {"target", person(c)}}.dump());
          auto body = parseJsonText(answer.body);
          std::lock_guard lock(mutex);
          if (answer.status == 200 && answer.body == "{\"ok\":true}\n") taken.insert(text);
          else if (answer.status == 503 && body && body->is_object() && !body->value("error", "").empty())
            refused.insert(text);
          else odd.push_back(fmt::format("{} {}", answer.status, answer.body));
        }
      });
  }
  EXPECT_TRUE(odd.empty()) << odd.front();
  EXPECT_EQ(taken.size() + refused.size(), static_cast<std::size_t>(kClients * kLines));
  EXPECT_GT(refused.size(), 0u) << "the replies wait on the model, so the lines' lane fills";
  EXPECT_TRUE(waitUntil([&] { return hung_->requestCount() > 0; }));

  // The dashboard counts the refusals.
  auto state = parseJsonText(httpCall("GET", site_->url("/api/state")).body);
  ASSERT_TRUE(state && state->contains("work")) << (state ? state->dump() : "no state");
  std::map<std::string, std::uint64_t> dropped;
  for (const auto& w : (*state)["work"]) dropped[w.value("name", "")] = w.value("dropped", std::uint64_t{0});
  EXPECT_GE(dropped["player lines"], refused.size());
  EXPECT_GE(dropped["background"], 1u) << "the full pool refused the blocker that did not fit";
  EXPECT_GE(state->value("dropped", std::uint64_t{0}), dropped["player lines"] + dropped["background"]);

  // The model goes away and the pool frees: every line that was taken is heard, and none refused is.
  hung_.reset();
  release();
  std::set<std::string> heard;
  const bool all = waitUntil([&] {
    heard.clear();
    auto log = parseJsonText(httpCall("GET", site_->url("/api/dialogue")).body);
    if (!log || !log->is_array()) return false;
    for (const auto& line : *log)
      if (line.value("speaker_id", "") == "player") heard.insert(line.value("text", ""));
    for (const auto& text : taken)
      if (!heard.contains(text)) return false;
    return true;
  });
  std::size_t missing = 0;
  for (const auto& text : taken) missing += heard.contains(text) ? 0 : 1;
  EXPECT_TRUE(all) << missing << " of " << taken.size() << " lines answered ok were never heard";
  for (const auto& text : refused) EXPECT_FALSE(heard.contains(text)) << text;
  std::printf("player lines: %zu taken, %zu refused with 503, %zu heard\n", taken.size(), refused.size(), heard.size());
}

}  // namespace
}  // namespace corvane::web
