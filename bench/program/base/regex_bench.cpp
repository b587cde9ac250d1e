// The regular-expression engine on 1 MB subjects: the shapes that take a backtracking matcher into deep
// recursion or exponential time, trigger-like patterns, the program's own reply patterns, and the
// worst case found (a counted lazy repetition alive at every position). Each run is one search over the
// whole subject; the time of one iteration is the time of that search.
#include <benchmark/benchmark.h>

#include <string>

#include "program/base/regex.h"

namespace {

using corvane::Regex;

constexpr std::size_t kMegabyte = 1u << 20;

std::string repeated(std::string_view piece) {
  std::string out;
  while (out.size() < kMegabyte) out += piece;
  out.resize(kMegabyte);
  return out;
}

struct Subject {
  const char* name;
  std::string text;
};

const Subject& subject(int which) {
  static const Subject subjects[] = {
      {"letters", std::string(kMegabyte, 'a')},
      {"x-run", std::string(kMegabyte, 'x')},
      {"a-then-blanks", "a" + std::string(kMegabyte - 1, ' ')},
      {"prose", repeated("Well, I'm not sure about that, bro. Maybe later? Call me at 305 555 0147. ")},
      {"utf8", repeated("caf\xC3\xA9 \xE2\x80\x94 na\xC3\xAFve \xE2\x80\xA6 ")},
  };
  return subjects[which];
}

const char* const kPatterns[] = {
    "a.*b",
    "x*x*x*x*x*y",
    "(x+x+)+y",
    "(?:a|aa)*b",
    "(?i)\\b(i'?m|i am|my name'?s|my name is|call me|name'?s)\\s+[a-z]",
    "(?:\\(\\b|\\b)\\d{3}\\)?[-. ]?\\d{3}[-. ]?\\d{4}\\b",
    "(?i)(,\\s*)?\\bliterally\\b(\\s*,)?",
    "([.!?]|\\x{2026})\\s+([A-Za-z]+)\\.?\\s*$",
    "\\w+\\s+\\w+$",
    "[A-Za-z][A-Za-z \\-]{0,30}?x",
};

// Arguments: the pattern, the subject, and whether the groups are tracked (search) or not (find).
void BM_RegexOnAMegabyte(benchmark::State& state) {
  const char* pattern = kPatterns[state.range(0)];
  const Subject& s = subject(static_cast<int>(state.range(1)));
  const bool groups = state.range(2) != 0;
  Regex re(pattern);
  for (auto _ : state) {
    if (groups) benchmark::DoNotOptimize(re.search(s.text));
    else benchmark::DoNotOptimize(re.find(s.text));
  }
  state.SetLabel(std::string(pattern) + " on " + s.name + (groups ? ", groups" : ""));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.text.size()));
}
BENCHMARK(BM_RegexOnAMegabyte)
    ->ArgsProduct({benchmark::CreateDenseRange(0, std::size(kPatterns) - 1, 1), {0, 1, 2, 3, 4}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// Every match replaced, over a megabyte of prose (the guardrails' tidy-up patterns).
void BM_RegexReplaceAllOnAMegabyte(benchmark::State& state) {
  static const char* const patterns[] = {"\\s{2,}", "\\s+([,.!?])", "(?i)\\bbro\\b"};
  const Subject& s = subject(3);
  Regex re(patterns[state.range(0)]);
  for (auto _ : state) benchmark::DoNotOptimize(re.replaceAll(s.text, "$1"));
  state.SetLabel(patterns[state.range(0)]);
}
BENCHMARK(BM_RegexReplaceAllOnAMegabyte)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_RegexCompile(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Regex::compile(kPatterns[state.range(0)]));
  state.SetLabel(kPatterns[state.range(0)]);
}
BENCHMARK(BM_RegexCompile)->DenseRange(0, std::size(kPatterns) - 1);

}  // namespace
