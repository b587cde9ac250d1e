// The main of every benchmark program: one program for the whole run, as Corvane.exe has.
#include <benchmark/benchmark.h>

#include "program/base/program.h"

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  corvane::Program program;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
