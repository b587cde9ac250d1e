#pragma once
// Every area of Corvane.exe, installed in area order: what the entry runs and what the wiring test
// checks.
#include <span>
#include <string_view>

namespace corvane {

class Program;

// One area: its install name and its install step.
struct Area {
  std::string_view name;
  void (*install)(Program& program);
};

// The areas in install order, lowest first.
std::span<const Area> programAreas();

void installAreas(Program& program);

}  // namespace corvane
