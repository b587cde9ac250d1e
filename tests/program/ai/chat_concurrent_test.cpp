// Many tasks calling the model at once: every call is answered, recorded once with its own id, and
// lands in the daily file exactly once.
#include <set>
#include <thread>

#include "program/config/config.h"
#include "program/ai/llm.h"
#include "tests/program/ai/ai_fixture.h"

namespace corvane::ai {
namespace {

class ChatConcurrent : public test::AIFixture {};

TEST_F(ChatConcurrent, ParallelCallsAreAllRecordedOnce) {
  constexpr int kTasks = 8, kCallsEach = 25;
  server.setScript({{"rules", Json::array({{{"echo", true}}})}});
  updateConfig([](Config& c) { c.Roles["default"] = test::role("ollama", {{"a", 0}, {"b", 0}, {"c", 0}}); });
  std::atomic<int> failures{0};
  {
    std::vector<std::jthread> tasks;
    for (int t = 0; t < kTasks; ++t)
      tasks.emplace_back([&, t] {
        for (int i = 0; i < kCallsEach; ++i) {
          std::string text = "task " + std::to_string(t) + " call " + std::to_string(i);
          auto reply =
              chatMin("concurrent-role", {Msg{"user", text, false}}, i % 2 ? "" : "Speaker " + std::to_string(t));
          if (!reply || *reply != text) ++failures;
        }
      });
  }
  EXPECT_EQ(failures.load(), 0);
  auto calls = listCalls();
  ASSERT_EQ(calls.size(), static_cast<std::size_t>(kTasks * kCallsEach));
  std::set<std::int64_t> ids;
  for (const auto& c : calls) ids.insert(c->ID);
  EXPECT_EQ(ids.size(), calls.size());
  EXPECT_EQ(*ids.begin(), 1);
  EXPECT_EQ(*ids.rbegin(), kTasks * kCallsEach);
  auto file = ::corvane::test::readFile(folder / "logs" / callLogFileName(clock().now()));
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), kTasks * kCallsEach);
  EXPECT_EQ(providerStats()["ollama"].Calls, kTasks * kCallsEach);
}

}  // namespace
}  // namespace corvane::ai
