// Time phrases and the decline test, which run on replies of the model.
#include <benchmark/benchmark.h>

#include <string>

#include "program/npcs/gameclock.h"

namespace corvane::npcs {
namespace {

const GameTime kNow = GameTime(std::chrono::sys_days(std::chrono::year(2026) / 1 / 6)) + std::chrono::hours(14);

void parseWhenPhrase(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(parseWhen("sure, see you tomorrow at 9 tonight", kNow));
}
BENCHMARK(parseWhenPhrase);

void declineOfALongReply(benchmark::State& state) {
  std::string reply;
  while (reply.size() < 2000) reply += "Sure thing, I would love to come along and see the sights with you. ";
  for (auto _ : state) benchmark::DoNotOptimize(soundsLikeDecline(reply));
}
BENCHMARK(declineOfALongReply);

}  // namespace
}  // namespace corvane::npcs
