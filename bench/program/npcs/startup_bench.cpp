// The start of the real program, seen from outside: the time from its launch until the game's pipe
// accepts, and its resident size then (/proc/<pid>/status), with no people and with 1,000, 5,000 and
// 20,000 full people in npcs.json. Every iteration is a new process on the same folder (a warm start: the
// first start, which writes the built-in files, is timed apart).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "bench/program/npcs/npc_fill.h"
#include "platform/pipe.h"
#include "program/base/program.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/npcs/npcfile.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace corvane::npcs {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string programPath() { return (fs::path(test::testBinaryFolder()) / "../../../program/Corvane").string(); }

long statusKB(int pid, std::string_view field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(field)) return std::stol(line.substr(field.size()));
  return 0;
}

// A program folder whose save chain holds `people` full people.
struct StartFolder {
  explicit StartFolder(int people) {
    setProgramFolder(folder.path());
    loadConfig(folder.path());
    loadChain();
    if (people > 0) {
      bench::fillStore(people, true);
      (void)saveNPCStore();
      fileMB = static_cast<double>(fs::file_size(npcStorePath())) / (1 << 20);
    }
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);  // the pipe wants it private
  }
  test::TempFolder folder{"startbench"};
  fs::path runtime = folder / "runtime";
  double fileMB = 0;
};

struct Started {
  double acceptMs = -1;
  double rssMB = 0;
};

// Starts the program on the folder, waits until its pipe takes a client, reads its size, stops it.
Started startOnce(const StartFolder& f) {
  Started out;
  const auto launched = Clock::now();
  test::ChildProcess child(programPath(), {"--dir", f.folder.path().string()},
                           {{"CORVANE_RUNTIME_DIR", f.runtime.string()}}, (f.folder / "program.out").string());
  platform::PipeClient client;
  const auto deadline = launched + std::chrono::seconds(60);
  while (Clock::now() < deadline && !child.wait(std::chrono::milliseconds(0))) {
    if (platform::pipeConnect(platform::kPipeName, client) == platform::PipeStatus::Ok) {
      out.acceptMs = std::chrono::duration<double, std::milli>(Clock::now() - launched).count();
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (out.acceptMs >= 0) out.rssMB = static_cast<double>(statusKB(child.pid(), "VmRSS:")) / 1024;
  platform::pipeClose(client);
  child.signal(SIGTERM);
  if (!child.wait(std::chrono::seconds(30))) child.kill();
  return out;
}

void start(benchmark::State& state, int people, bool firstStart) {
  if (!fs::exists(programPath())) {
    state.SkipWithError("build the program first (program/Corvane)");
    return;
  }
  std::unique_ptr<StartFolder> f;
  auto fresh = [&] {
    f.reset();
    f = std::make_unique<StartFolder>(people);
    ::setenv("CORVANE_RUNTIME_DIR", f->runtime.c_str(), 1);  // where the pipe's client looks
  };
  fresh();
  if (!firstStart) (void)startOnce(*f);  // the built-in files are in place from here on
  double worst = 0, rss = 0;
  for (auto _ : state) {
    if (firstStart) {
      state.PauseTiming();
      fresh();
      state.ResumeTiming();
    }
    Started s = startOnce(*f);
    if (s.acceptMs < 0) {
      state.SkipWithError("the program's pipe never took a client");
      return;
    }
    state.SetIterationTime(s.acceptMs / 1000);
    worst = std::max(worst, s.acceptMs);
    rss = std::max(rss, s.rssMB);
  }
  state.counters["worst_accept_ms"] = worst;
  state.counters["rss_MB"] = rss;
  state.counters["file_MB"] = f->fileMB;
}

void BM_FirstStartEmpty(benchmark::State& state) { start(state, 0, true); }
BENCHMARK(BM_FirstStartEmpty)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
void BM_StartEmpty(benchmark::State& state) { start(state, 0, false); }
BENCHMARK(BM_StartEmpty)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
void BM_StartThousandFullPeople(benchmark::State& state) { start(state, 1000, false); }
BENCHMARK(BM_StartThousandFullPeople)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
void BM_StartFiveThousandFullPeople(benchmark::State& state) { start(state, 5000, false); }
BENCHMARK(BM_StartFiveThousandFullPeople)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
void BM_StartTwentyThousandFullPeople(benchmark::State& state) { start(state, 20000, false); }
BENCHMARK(BM_StartTwentyThousandFullPeople)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane::npcs
