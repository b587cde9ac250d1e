#pragma once
// Every area of Corvane.exe, installed in area order: what the entry runs and what the wiring test
// checks.

namespace corvane {

class Program;

void installAreas(Program& program);

}  // namespace corvane
