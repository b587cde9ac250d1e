// The audio work on the speech player's task: the effect chain and the jaw envelope run between a line's
// start and its first sound, and the mixer fills a 40 ms block while the previous ones play, so each
// must stay far below the time it covers.
#include <benchmark/benchmark.h>

#include <cmath>

#include "program/speech/player.h"
#include "program/speech/playback.h"
#include "program/speech/voicefx.h"
#include "program/speech/wav.h"

namespace corvane::speech {
namespace {

// Five seconds of a voice-like signal: a 140 Hz buzz with a syllable rhythm.
PCM line(double seconds = 5, int rate = 24000) {
  PCM pcm;
  pcm.Rate = rate;
  auto n = static_cast<std::size_t>(seconds * rate);
  pcm.Data.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    double t = static_cast<double>(k) / rate;
    double envelope = 0.5 + 0.5 * std::sin(2 * 3.14159265358979 * 4 * t);
    pcm.Data.push_back(static_cast<std::int16_t>(9000 * envelope * std::sin(2 * 3.14159265358979 * 140 * t)));
  }
  return pcm;
}

void GameVoiceEffects(benchmark::State& state) {
  static const char* rooms[] = {"outdoor", "indoor", "cabin"};
  PCM pcm = line();
  const char* room = rooms[state.range(0)];
  for (auto _ : state) benchmark::DoNotOptimize(gameVoiceFXOpt(pcm, room, 1.8, 0, 0.09, 0));
  state.SetLabel(std::string(room) + ", 5 s at 24 kHz");
  state.counters["x realtime"] =
      benchmark::Counter(5.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(GameVoiceEffects)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void JawEnvelope(benchmark::State& state) {
  PCM pcm = line();
  for (auto _ : state) benchmark::DoNotOptimize(jawEnvelope(&pcm, 40));
  state.SetLabel("5 s at 24 kHz");
}
BENCHMARK(JawEnvelope)->Unit(benchmark::kMicrosecond);

void MixOneBlock(benchmark::State& state) {
  PCM pcm = line(0.04);
  std::vector<std::int16_t> out(pcm.Data.size() * 2);
  spatialMixer mixer;
  double muffle = 0;
  for (auto _ : state) {
    muffle = muffle > 0.9 ? 0 : muffle + 0.1;
    mixer.mix(pcm.Data, {0.8, 0.6, muffle}, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel("40 ms at 24 kHz");
}
BENCHMARK(MixOneBlock)->Unit(benchmark::kMicrosecond);

void ReadWav(benchmark::State& state) {
  std::string bytes = makeWAV(line());
  for (auto _ : state) benchmark::DoNotOptimize(parseWAV(bytes));
  state.SetLabel("5 s mono 16-bit");
}
BENCHMARK(ReadWav)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane::speech
