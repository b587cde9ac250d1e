// What the program costs while a game plays and nobody talks to anyone: the real program on a folder
// whose npcs.json holds no one, 1,000, 5,000 or 20,000 full people, and the plug-in's stand-in on the
// pipe streaming snapshots of 32 people and 12 vehicles every 250 ms (the plug-in's cadence while the
// game plays) on the real clock: 32 strangers, or ("AmongKnown") 32 of the known people. Each iteration is a new process: after a few seconds of play to settle,
// CORVANE_IDLE_SECONDS (default 15) of play are measured. Counters: cpu_pct, the program's CPU time (all
// its threads, /proc/<pid>/stat) per wall second in percent of one core; rss_start_MB, its resident size
// once the game's hello is through; rss_play_MB, the most it holds while playing (sampled every 100 ms);
// rss_ratio, the one over the other. CORVANE_PROGRAM names another build of the program to measure.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "bench/program/npcs/npc_fill.h"
#include "platform/pipe.h"
#include "program/base/program.h"
#include "program/chains/chains.h"
#include "program/config/config.h"
#include "program/npcs/npcfile.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tools/plugin-standin/standin.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string programPath() {
  if (const char* other = ::getenv("CORVANE_PROGRAM"); other && *other) return other;
  return (fs::path(test::testBinaryFolder()) / "../../../program/Corvane").string();
}

int measuredSeconds() {
  const char* s = ::getenv("CORVANE_IDLE_SECONDS");
  return s && std::atoi(s) > 0 ? std::atoi(s) : 15;
}

double rssMB(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmRSS:")) return static_cast<double>(std::stol(line.substr(6))) / 1024;
  return 0;
}

// User and system time of every thread of the process so far, in seconds.
double cpuSeconds(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');  // the command name may hold blanks
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; rest >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);
    if (i == 15) break;
  }
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A program folder whose save chain holds `people` full people; made once for each size.
struct PlayFolder {
  explicit PlayFolder(int people) {
    setProgramFolder(folder.path());
    loadConfig(folder.path());
    loadChain();
    if (people > 0) {
      npcs::bench::fillStore(people, true);
      (void)npcs::saveNPCStore();
      npcs::bench::fillStore(0, false);  // the bench's own copy is not what is measured
    }
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);  // the pipe wants it private
  }
  test::TempFolder folder{"idleplay"};
  fs::path runtime = folder / "runtime";
};

PlayFolder& playFolder(int people) {
  static std::map<int, std::unique_ptr<PlayFolder>> made;
  auto& f = made[people];
  if (!f) f = std::make_unique<PlayFolder>(people);
  return *f;
}

// The stand-in's snapshot lines with its people made the first 32 of the store's: the same ids, models
// and sexes, so that the program takes them for the known people rather than strangers in their place.
std::string knownPeopleLines(int first, int count) {
  std::string out;
  for (int n = first; n < first + count; ++n) {
    std::string line = standin::snapshotLine(1000 + 250LL * n, 5000 + 250LL * n, true, 32, 12, 2);
    std::size_t at = 0;
    for (int i = 0; i < 32; ++i) {
      const npcs::PedFacts known = npcs::bench::person(100000 + i);
      auto swap = [&](const std::string& from, const std::string& to) {
        at = line.find(from, at);
        line.replace(at, from.size(), to);
        at += to.size();
      };
      swap(standin::entityId(1, i + 1), known.ID);
      swap("\"model\":1681385341", "\"model\":" + std::to_string(known.Model));
      swap(std::string("\"male\":") + (i % 2 ? "false" : "true"),
           std::string("\"male\":") + (known.Male ? "true" : "false"));
      swap("\"mk\":\"00000000643ab47d\"", "\"mk\":\"" + known.MK + "\"");
    }
    out += line + "\n";
  }
  return out;
}

struct Played {
  std::string error;
  double cpuPct = 0, rssStart = 0, rssPlay = 0;
};

Played playOnce(const PlayFolder& f, int seconds, bool known) {
  Played out;
  test::ChildProcess child(programPath(), {"--dir", f.folder.path().string()},
                           {{"CORVANE_RUNTIME_DIR", f.runtime.string()}}, (f.folder / "program.out").string());
  std::ostringstream trace;
  standin::Player game(std::string(platform::kPipeName), trace);
  auto step = [&](const std::string& line) {
    if (!out.error.empty()) return;
    if (auto done = game.step(line); !done) out.error = line + ": " + done.error().message;
  };
  step("connect 120");
  step("hello pid=0");
  step("wait 2000");  // the hello's commands are sent and the start-up work is done
  out.rssStart = rssMB(child.pid());
  const std::string every = " every 250 peds=32 vehs=12 prot=2";
  const fs::path settle = f.folder / "settle.jsonl", played = f.folder / "play.jsonl";
  if (known) {
    std::ofstream(settle, std::ios::binary) << knownPeopleLines(0, 12);
    std::ofstream(played, std::ios::binary) << knownPeopleLines(12, seconds * 4);
  }
  // The 32 people are in the store and the periodic tasks have run once.
  step(known ? "play " + settle.string() + " every 250" : "snapshots 12" + every);
  std::atomic<bool> playing{true};
  std::atomic<double> most{0};
  std::jthread sampler([&] {
    while (playing) {
      most = std::max(most.load(), rssMB(child.pid()));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  const double cpuBefore = cpuSeconds(child.pid());
  const auto wallBefore = Clock::now();
  step(known ? "play " + played.string() + " every 250" : "snapshots " + std::to_string(seconds * 4) + every);
  const double cpu = cpuSeconds(child.pid()) - cpuBefore;
  const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
  playing = false;
  sampler.join();
  out.cpuPct = 100 * cpu / wall;
  out.rssPlay = std::max(most.load(), rssMB(child.pid()));
  step("disconnect");
  child.signal(SIGTERM);
  if (!child.wait(std::chrono::seconds(60))) child.kill();
  return out;
}

void play(benchmark::State& state, int people, bool known = false) {
  if (!fs::exists(programPath())) {
    state.SkipWithError("build the program first (program/Corvane)");
    return;
  }
  PlayFolder& f = playFolder(people);
  ::setenv("CORVANE_RUNTIME_DIR", f.runtime.c_str(), 1);  // where the stand-in looks for the pipe
  double cpu = 0, start = 0, most = 0;
  int runs = 0;
  for (auto _ : state) {
    Played p = playOnce(f, measuredSeconds(), known);
    if (!p.error.empty()) {
      state.SkipWithError(("the game's stand-in failed at " + p.error).c_str());
      return;
    }
    cpu += p.cpuPct;
    start += p.rssStart;
    most = std::max(most, p.rssPlay);
    ++runs;
  }
  state.counters["cpu_pct"] = cpu / runs;
  state.counters["rss_start_MB"] = start / runs;
  state.counters["rss_play_MB"] = most;
  state.counters["rss_ratio"] = most / (start / runs);
}

void BM_PlayNobodyKnown(benchmark::State& s) { play(s, 0); }
BENCHMARK(BM_PlayNobodyKnown)->Iterations(1)->Unit(benchmark::kSecond);
void BM_PlayThousandKnown(benchmark::State& s) { play(s, 1000); }
BENCHMARK(BM_PlayThousandKnown)->Iterations(1)->Unit(benchmark::kSecond);
void BM_PlayFiveThousandKnown(benchmark::State& s) { play(s, 5000); }
BENCHMARK(BM_PlayFiveThousandKnown)->Iterations(1)->Unit(benchmark::kSecond);
void BM_PlayTwentyThousandKnown(benchmark::State& s) { play(s, 20000); }
BENCHMARK(BM_PlayTwentyThousandKnown)->Iterations(1)->Unit(benchmark::kSecond);
void BM_PlayAmongKnown_Thousand(benchmark::State& s) { play(s, 1000, true); }
BENCHMARK(BM_PlayAmongKnown_Thousand)->Iterations(1)->Unit(benchmark::kSecond);
void BM_PlayAmongKnown_FiveThousand(benchmark::State& s) { play(s, 5000, true); }
BENCHMARK(BM_PlayAmongKnown_FiveThousand)->Iterations(1)->Unit(benchmark::kSecond);
void BM_PlayAmongKnown_TwentyThousand(benchmark::State& s) { play(s, 20000, true); }
BENCHMARK(BM_PlayAmongKnown_TwentyThousand)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace corvane
