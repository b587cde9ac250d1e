// Cost of publish with and without dashboard streams that never read.
#include <benchmark/benchmark.h>

#include "program/base/hub.h"

namespace {

void BM_Publish(benchmark::State& state) {
  std::vector<corvane::FeedStream> stuck;
  for (int i = 0; i < state.range(0); ++i) stuck.push_back(corvane::subscribe());
  for (auto _ : state) corvane::publish("system", "Ann", "a feed item of ordinary length", corvane::Json{{"k", 1}});
}
BENCHMARK(BM_Publish)->Arg(0)->Arg(1)->Arg(8);

}  // namespace
