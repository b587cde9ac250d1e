// The mod API's two hot paths: one event emitted to 50 stream clients while one of them never reads
// (the emit must not wait for it), and the actor list with 100 people in the world.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench/program/web/route_bench.h"
#include "program/base/program.h"
#include "program/events/event.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/events/bus.h"
#include "program/web/install.h"
#include "program/web/server.h"
#include "tests/support/temp_folder.h"

namespace corvane::web {
namespace {

struct Site {
  Site() {
    routes = installedRoutes(folder.path());
    snapHundredPeople();
  }
  test::TempFolder folder{"modapi-bench"};
  Routes routes;
};

Site& site() {
  static Site s;
  return s;
}

// 50 stream clients: 49 kept up with by a reader thread, the last never read, so its queue stays full.
class FiftyStreams {
 public:
  FiftyStreams() {
    for (int i = 0; i < 50; ++i) streams_.push_back(events::subscribeEvents());
    reader_ = std::thread([this] {
      while (!done_.load(std::memory_order_relaxed))
        for (std::size_t i = 0; i + 1 < streams_.size(); ++i)
          while (streams_[i]->tryPop()) {
          }
    });
  }
  ~FiftyStreams() {
    done_ = true;
    reader_.join();
  }

 private:
  std::vector<events::EventStream> streams_;
  std::atomic<bool> done_{false};
  std::thread reader_;
};

void BM_EmitTo50StreamsOneStalled(benchmark::State& state) {
  (void)site();
  FiftyStreams streams;
  for (auto _ : state) {
    events::Event e = events::emitEvent({.Type = "bench_tick", .Text = "tick"});
    benchmark::DoNotOptimize(e.ID);
  }
}
BENCHMARK(BM_EmitTo50StreamsOneStalled)->Unit(benchmark::kMicrosecond);

// Only what the 50 clients add to an emit: the event offered to every subscriber queue.
void BM_FanOutTo50StreamsOneStalled(benchmark::State& state) {
  (void)site();
  FiftyStreams streams;
  events::Event tick;
  tick.ID = 1;
  tick.Type = "bench_tick";
  tick.Text = "tick";
  auto event = std::make_shared<const events::Event>(std::move(tick));
  const auto& bus = part<events::EventBus>();
  for (auto _ : state) bus.offer(event);
}
BENCHMARK(BM_FanOutTo50StreamsOneStalled)->Unit(benchmark::kMicrosecond);

void BM_Actors100(benchmark::State& state) { benchRoute(state, site().routes, "/api/v1/actors"); }
BENCHMARK(BM_Actors100)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane::web
