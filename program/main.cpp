// Corvane.exe: one program, every area installed in area order, then the entry.
#include "platform/memory.h"
#include "program/areas.h"
#include "program/base/startup.h"

int main(int argc, char** argv) {
  corvane::platform::returnFreedMemoryPromptly();  // before the first allocation of the store's load
  corvane::Program program;  // owns every store, task and worker; all are gone before main returns
  corvane::installAreas(program);
  return corvane::runProgram(program, argc, argv);
}
