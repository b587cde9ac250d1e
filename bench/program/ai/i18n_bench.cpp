// tr on the in-game UI loop: a dictionary hit with numbers put back, a text not worth translating, and
// English, against a dictionary of a few thousand entries.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "program/ai/i18n.h"
#include "program/base/program.h"
#include "program/config/config.h"
#include "tests/support/temp_folder.h"

namespace corvane::ai {
namespace {

struct Setup {
  test::TempFolder folder;

  Setup() {
    setProgramFolder(folder.path());
    loadConfig(folder.path());
    Json dictionary = Json::object();
    for (int i = 0; i < 3000; ++i) dictionary["Page text number " + std::to_string(i * 7919)] = "Texto de la página";
    dictionary["# people nearby"] = "# personas cerca";
    std::filesystem::create_directories(folder / "i18n");
    std::ofstream(folder / "i18n/es.json") << dictionary.dump();
    // AI off: a miss only queues, so no run ever calls a model.
    updateConfig([](Config& c) { c.AIOn = false; });
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_TrHitWithNumbers(benchmark::State& state) {
  setup();
  setLanguage("es");
  for (auto _ : state) benchmark::DoNotOptimize(tr("  12 people nearby "));
}
BENCHMARK(BM_TrHitWithNumbers);

void BM_TrNotTranslatable(benchmark::State& state) {
  setup();
  setLanguage("es");
  for (auto _ : state) benchmark::DoNotOptimize(tr("openai/gpt-4o-mini"));
}
BENCHMARK(BM_TrNotTranslatable);

void BM_TrEnglish(benchmark::State& state) {
  setup();
  setLanguage("en");
  for (auto _ : state) benchmark::DoNotOptimize(tr("12 people nearby"));
}
BENCHMARK(BM_TrEnglish);

}  // namespace
}  // namespace corvane::ai
