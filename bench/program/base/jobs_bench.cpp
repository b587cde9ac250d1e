// What long work costs as jobs: a hundred jobs waiting on the clock (threads, memory, CPU while they
// idle), and starting and joining one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>

#include "program/base/clock.h"
#include "program/base/jobs.h"
#include "program/base/program.h"

namespace {

using namespace std::chrono_literals;

// A field of /proc/self/status in its own unit (kB for memory).
long statusField(const std::string& name) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(name + ":")) return std::stol(line.substr(name.size() + 1));
  return -1;
}

double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Each iteration: 100 jobs start and wait on the clock (as a ride or a visit waits between its ticks),
// the process idles for one second of real time, then the program stops and joins them. The counters
// are what the 100 waiting jobs cost beyond the process without them.
void BM_HundredWaitingJobs(benchmark::State& state) {
  const int jobs = static_cast<int>(state.range(0));
  double threads = 0, rssKb = 0, cpuMsPerSecond = 0;
  for (auto _ : state) {
    corvane::Program program;
    const long threadsBefore = statusField("Threads"), rssBefore = statusField("VmRSS");
    for (int i = 0; i < jobs; ++i)
      (void)corvane::startJob("waiting", [](std::stop_token stop) {
        while (corvane::clock().sleepFor(1500ms, stop)) {
        }
      });
    while (program.jobs().running() < jobs) std::this_thread::yield();
    const double cpuBefore = processCpuSeconds();
    std::this_thread::sleep_for(1s);  // idle: what the waiting jobs cost while nothing happens
    cpuMsPerSecond = (processCpuSeconds() - cpuBefore) * 1000;
    threads = static_cast<double>(statusField("Threads") - threadsBefore);
    rssKb = static_cast<double>(statusField("VmRSS") - rssBefore);
    program.stop();
  }
  state.counters["threads"] = threads;
  state.counters["rss_kb"] = rssKb;
  state.counters["rss_kb_per_job"] = rssKb / jobs;
  state.counters["cpu_ms_per_s_idle"] = cpuMsPerSecond;
}
BENCHMARK(BM_HundredWaitingJobs)->Arg(100)->Iterations(3)->Unit(benchmark::kMillisecond);

// Starting a job that returns at once and joining it (the next start joins the one before).
void BM_StartAJob(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(corvane::startJob("short", [](std::stop_token) {}));
}
BENCHMARK(BM_StartAJob)->Unit(benchmark::kMicrosecond);

}  // namespace
