#pragma once
// The actions area: the action registry, its rule language and files, running a chosen action, the ACT
// command and the built-in actions of this area. Installs the areas it builds on first.

namespace corvane {
class Program;
}

namespace corvane::actions {

void install(Program& program);

}  // namespace corvane::actions
