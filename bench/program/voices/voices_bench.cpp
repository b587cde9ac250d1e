// What every line of a person on a hosted engine pays for its voice (the library voice and the voice
// shown), by the size of the library, and the pitch analysis of a second of audio.
#include <benchmark/benchmark.h>

#include <cmath>
#include <thread>

#include "program/base/program.h"
#include "program/config/config.h"
#include "program/speech/pcm.h"
#include "program/voices/install.h"
#include "program/voices/library.h"
#include "program/voices/matching.h"
#include "program/voices/pitch.h"
#include "program/voices/voicedesign.h"
#include "program/voices/voices.h"
#include "tests/support/temp_folder.h"

namespace corvane::voices {
namespace {

constexpr const char* kStyles[] = {"calm and slow, warm words", "fast, loud, street slang",
                                   "gruff, raspy, tired",       "bubbly and bright, giggles",
                                   "nervous, stammering, soft", "deep, smooth, confident"};

// A program whose library holds n voices on Inworld, none of which fits the person asking, and whose
// person has an assignment (the usual case once a person has spoken).
struct Bench {
  explicit Bench(int n) {
    program.setFolder(folder.path());
    loadConfig(folder.path());
    install(program);
    updateConfig([](Config& c) { c.TTSEngine = "inworld"; });
    LibraryLock lib;
    for (int i = 0; i < n; ++i) {
      DesignedVoice v;
      v.Provider = "inworld";
      v.VoiceID = "voice-" + std::to_string(i);
      v.Male = i % 2 == 0;
      v.Age = 20 + i % 50;
      v.Accent = i % 3 == 0 ? "cuban" : "";
      v.Style = kStyles[i % 6];
      v.Words = styleWords(v.Style);
      v.Kind = i % 4 == 0 ? "imported" : "";
      lib->voices.push_back(std::move(v));
    }
    person.Key = "npc:bench";
    person.Name = "Bench";
    person.Male = true;
    person.Age = 44;
    npcs::QuickBio quick;
    quick.SpeechStyle = "slow talker, a Cuban accent, warm and tired";
    npc().Quick = quick;
    // voice-1 is a designed voice: a shared one that an imported voice may still replace.
    lib->assign["inworld|npc:bench"] = VoiceAssign{"voice-1", 0.75, "Bench", timeNow()};
  }
  npcs::NPC& npc() { return person; }

  test::TempFolder folder{"voices-bench"};
  Program program;
  npcs::NPC person;
};

// The speech path's call for a person who has a (shared, not imported) voice: the imported voices are
// scored to see whether one now fits better.
void designedVoiceReadyWithLibrary(benchmark::State& state) {
  Bench library(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(designedVoiceReady("inworld", library.npc()));
}
BENCHMARK(designedVoiceReadyWithLibrary)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The speech path's call for a person without a voice: the whole library is scored (no voice fits, and the
// design this grants fails at once, so later calls find the person's failure and answer nothing).
void designedVoiceReadyForANewPerson(benchmark::State& state) {
  Bench library(static_cast<int>(state.range(0)));
  npcs::NPC stranger = library.npc();
  stranger.Key = "npc:stranger";
  (void)designedVoiceReady("inworld", stranger);
  while (designBusy("inworld", stranger)) std::this_thread::yield();
  for (auto _ : state) benchmark::DoNotOptimize(designedVoiceReady("inworld", stranger));
}
BENCHMARK(designedVoiceReadyForANewPerson)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The voice shown for a person with no voice of their own: the interim match scores the library.
void effectiveVoiceWithLibrary(benchmark::State& state) {
  Bench library(static_cast<int>(state.range(0)));
  npcs::NPC stranger = library.npc();
  stranger.Key = "npc:stranger";
  for (auto _ : state) benchmark::DoNotOptimize(effectiveVoice(stranger));
}
BENCHMARK(effectiveVoiceWithLibrary)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// One second of a voice-like signal at 24 kHz: a 130 Hz tone with two harmonics.
void medianF0PerSecond(benchmark::State& state) {
  speech::PCM pcm;
  pcm.Rate = 24000;
  for (int i = 0; i < 24000; ++i) {
    double t = static_cast<double>(i) / 24000;
    pcm.Data.push_back(static_cast<std::int16_t>(6000 * std::sin(2 * M_PI * 130 * t) +
                                                 3000 * std::sin(2 * M_PI * 260 * t) +
                                                 1500 * std::sin(2 * M_PI * 390 * t)));
  }
  for (auto _ : state) benchmark::DoNotOptimize(medianF0(pcm));
}
BENCHMARK(medianF0PerSecond)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane::voices
