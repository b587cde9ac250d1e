// Latency from sendCmd to the line arriving at the plug-in's end of the pipe.
#include <benchmark/benchmark.h>

#include "program/link/commands.h"
#include "tests/program/link/link_fixture.h"

namespace corvane {
namespace {

void SendCmdToPipe(benchmark::State& state) {
  test::LinkHarness link;
  test::RawClient client;
  if (!client.connect(link.pipe())) {
    state.SkipWithError("no pipe");
    return;
  }
  // Wait until the connection is served.
  for (;;) {
    sendCmd({"MARK"});
    if (client.nextLine(std::chrono::milliseconds(50))) break;
  }
  while (client.nextLine(std::chrono::milliseconds(50))) {
  }
  for (auto _ : state) {
    sendCmd({"ACT", "wave", "00000000000000010000000000000001", "", ""});
    if (!client.nextLine()) {
      state.SkipWithError("command lost");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SendCmdToPipe)->UseRealTime()->Unit(benchmark::kMicrosecond);

// sendCmd alone: format, checks and the queue, never waiting (the pipe task drains meanwhile).
void SendCmdCall(benchmark::State& state) {
  test::LinkHarness link;
  for (auto _ : state) sendCmd({"ACT", "wave", "00000000000000010000000000000001", "", ""});
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SendCmdCall);

}  // namespace
}  // namespace corvane
