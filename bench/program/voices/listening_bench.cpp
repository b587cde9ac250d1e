// The measuring of a voice's sample recording: analyseVoice on a second of 24 kHz audio (a voice-like
// tone with vibrato, loud throughout, so that every frame is searched over every lag).
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "program/voices/listening.h"

namespace corvane::voices {
namespace {

void BM_AnalyseVoiceOneSecond(benchmark::State& state) {
  speech::PCM pcm;
  pcm.Rate = 24000;
  double phase = 0;
  for (int i = 0; i < pcm.Rate; ++i) {
    const double hz = 140 + 8 * std::sin(2 * std::numbers::pi * 5 * i / pcm.Rate);
    phase += 2 * std::numbers::pi * hz / pcm.Rate;
    pcm.Data.push_back(static_cast<std::int16_t>(12000 * std::sin(phase) + 3000 * std::sin(2 * phase)));
  }
  for (auto _ : state) benchmark::DoNotOptimize(analyseVoice(pcm));
}
BENCHMARK(BM_AnalyseVoiceOneSecond)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane::voices
