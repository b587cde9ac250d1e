#pragma once
// Runs a Python jinja2 peer script once per benchmark iteration and reports its renders per second.
// The script prints "renders_per_second output_bytes" and times itself, so Python's start is not counted.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace corvane::templates::bench {

inline void runJinja2Peer(benchmark::State& state, const std::string& command) {
  double rate = 0, bytes = 0;
  for (auto _ : state) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe || std::fscanf(pipe, "%lf %lf", &rate, &bytes) != 2) {
      if (pipe) pclose(pipe);
      state.SkipWithError("python3 with jinja2 did not answer (scripts/deps installs python3-jinja2)");
      return;
    }
    pclose(pipe);
  }
  state.counters["renders_per_s"] = rate;
  state.counters["output_bytes"] = bytes;
}

}  // namespace corvane::templates::bench
