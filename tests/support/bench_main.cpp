// The main of every benchmark program: one program for the whole run and the allocator set, as
// Corvane.exe has them.
#include <benchmark/benchmark.h>

#include "platform/memory.h"
#include "program/base/program.h"

int main(int argc, char** argv) {
  corvane::platform::returnFreedMemoryPromptly();  // the allocator as Corvane.exe sets it
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  corvane::Program program;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
