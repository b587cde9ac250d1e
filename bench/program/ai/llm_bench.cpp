// The chat client's own cost per call against the local model test server: a full chatWith (gate,
// request body, HTTP, parsing, the call record with its file line and stream message) next to a bare
// HTTP exchange of the same request. The difference is what the program adds to every model call.
// The first reply of a session is timed apart: against a server this process has no connection to yet,
// with and without the warm-up that the game's hello runs (ai/warmup.h).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "platform/http_client.h"
#include "program/ai/calllog.h"
#include "program/ai/llm.h"
#include "program/ai/warmup.h"
#include "program/config/config.h"
#include "program/link/game_state.h"
#include "tests/program/config/test_models.h"
#include "tests/support/temp_folder.h"
#include "tools/model-server/model_server.h"

namespace corvane::ai {
namespace {

struct Setup {
  test::TempFolder folder;
  tools::ModelServer server{tools::Json{{"record", false}}};
  DashboardHold hold;
  std::vector<Msg> messages;

  Setup() {
    loadConfig(folder.path());
    initCallLog(folder / "logs");
    updateConfig([&](Config& c) {
      c.Providers = {corvane::test::chatProvider("bench", "Bench", server.url("/v1"), "sk-bench-0123456789")};
    });
    std::string persona(3000, 'p');  // a prompt of ordinary size: persona, context and a few lines
    messages = {Msg{"system", persona, true}, Msg{"user", "What do you think of the weather today?", false}};
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_ChatWith(benchmark::State& state) {
  auto& s = setup();
  ChatParams params{"default", "bench", "test-model-a", 200, 0, 0.7};
  for (auto _ : state) {
    auto reply = chatWith(params, s.messages, "Bench Person");
    if (!reply) state.SkipWithError(reply.error().message.c_str());
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_ChatWith)->UseRealTime();

void BM_BareHttpExchange(benchmark::State& state) {
  auto& s = setup();
  auto provider = *providerByID("bench");
  platform::HttpRequest request;
  request.method = "POST";
  request.url = s.server.url("/v1/chat/completions");
  request.body = dumpJson(chatBody(provider, {"default", "bench", "test-model-a", 200, 0, 0.7}, s.messages, false));
  request.headers = chatHeaders(provider, "sk-bench-0123456789");
  for (auto _ : state) {
    auto answer = platform::httpSend(request);
    if (!answer) state.SkipWithError(answer.error().message.c_str());
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_BareHttpExchange)->UseRealTime();

// Each iteration points the provider at a new server (not timed), so the call finds no open connection,
// unless the warm-up ran first (not timed either): the call alone is timed.
void firstReply(benchmark::State& state, bool warm) {
  auto& s = setup();
  ChatParams params{"default", "bench", "test-model-a", 200, 0, 0.7};
  for (auto _ : state) {
    auto fresh = std::make_unique<tools::ModelServer>(tools::Json{{"record", false}});
    updateConfig([&](Config& c) {
      c.Providers = {corvane::test::chatProvider("bench", "Bench", fresh->url("/v1"), "sk-bench-0123456789")};
      c.Roles["default"] = corvane::test::role("bench", {{"test-model-a", 0.7}});
    });
    if (warm) warmModelConnections({});
    const auto started = std::chrono::steady_clock::now();
    auto reply = chatWith(params, s.messages, "Bench Person");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    if (!reply) state.SkipWithError(reply.error().message.c_str());
    if (fresh->connectionCount() != 1) state.SkipWithError("the call did not use the one connection");
  }
  updateConfig([&](Config& c) {
    c.Providers = {corvane::test::chatProvider("bench", "Bench", s.server.url("/v1"), "sk-bench-0123456789")};
  });
}

void BM_FirstReplyNoWarmUp(benchmark::State& state) { firstReply(state, false); }
BENCHMARK(BM_FirstReplyNoWarmUp)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

void BM_FirstReplyAfterWarmUp(benchmark::State& state) { firstReply(state, true); }
BENCHMARK(BM_FirstReplyAfterWarmUp)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

void BM_RequestBody(benchmark::State& state) {
  auto& s = setup();
  auto provider = *providerByID("bench");
  for (auto _ : state) {
    auto body = dumpJson(chatBody(provider, {"default", "bench", "test-model-a", 200, 0, 0.7}, s.messages, true));
    benchmark::DoNotOptimize(body);
  }
}
BENCHMARK(BM_RequestBody);

void BM_RecordCall(benchmark::State& state) {
  setup();
  AICall call;
  call.Kind = "chat";
  call.Role = "default";
  call.Provider = "bench";
  call.Model = "test-model-a";
  call.Request = setup().messages;
  call.Response = "Hello from the model test server.";
  call.Status = 200;
  for (auto _ : state) {
    call.Time = timeNow();
    benchmark::DoNotOptimize(recordCall(call));
  }
}
BENCHMARK(BM_RecordCall);

}  // namespace
}  // namespace corvane::ai
