// The emote search over a catalogue of the game's size (1,424 rows, the test fixture), one query a
// round from a table of everyday requests, while another thread hands the program snapshots of 100
// people playing scenarios (some on phones) at 4 Hz, so the scenario counts take the fixes' lock the
// search asks for every row.
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include <fmt/format.h>

#include "platform/files.h"
#include "program/actions/gestures/emotefix.h"
#include "program/actions/gestures/emotes.h"
#include "program/actions/install.h"
#include "program/base/program.h"
#include "program/config/config.h"
#include "program/link/messages.h"
#include "tests/support/build_paths.h"
#include "tests/support/temp_folder.h"

namespace corvane::actions {
namespace {

constexpr int kPeople = 100;

std::string snapshotLine(int round, const EmoteCatalogue& rows) {
  std::string peds;
  for (int i = 1; i <= kPeople; ++i) {
    if (!peds.empty()) peds += ',';
    const auto& row = rows[static_cast<std::size_t>((i * 37 + round) % static_cast<int>(rows.size()))];
    peds += fmt::format(R"({{"id":"{:032}","x":{},"y":{},"z":0,"human":true,"hp":180,"scnt":{},"ph":{}}})", i, i % 50,
                        i % 30, row.Hash, i % 3 == 0 ? "true" : "false");
  }
  return fmt::format(R"({{"t":"snap","gt":{},"fg":true,"player":{{"x":0,"y":0,"z":0}},"peds":[{}]}})", 1000 + round,
                     peds);
}

struct Street {
  Street() {
    Program& program = Program::current();
    program.setFolder(folder.path());
    loadConfig(folder.path());
    install(program);
    auto text = platform::readWholeFile(corvane::test::testsRoot() / "program/actions/fixtures/emotes_1424.tsv");
    useEmoteCatalogue(parseEmoteCatalogue(text.value_or("")));
    rows = *emoteCatalogue();
    snapshots = std::jthread([this](std::stop_token stop) {
      for (int round = 0; !stop.stop_requested(); ++round) {
        handleGameLine(snapshotLine(round, rows));
        ++sent;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));  // the plug-in's 4 Hz
      }
    });
  }
  test::TempFolder folder{"emotes-bench"};
  EmoteCatalogue rows;
  std::atomic<int> sent{0};
  std::jthread snapshots;
};

Street& street() {
  static Street s;
  return s;
}

void BM_SearchEmotes1424Rows(benchmark::State& state) {
  Street& s = street();
  const char* queries[] = {"smoke", "sitting on a bench", "text", "dance", "wait", "drink beer", "phone", "lean"};
  std::size_t i = 0, hits = 0;
  for (auto _ : state) {
    auto found = searchEmotes(queries[i % std::size(queries)], i % 2 == 0, 20);
    ++i;
    hits += found.size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["rows"] = static_cast<double>(s.rows.size());
  state.counters["snapshots"] = static_cast<double>(s.sent.load());
  state.counters["hits/query"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SearchEmotes1424Rows)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
}  // namespace corvane::actions
