#pragma once
// The package task: once a second on the program's clock the stacks follow their people, the
// companions are reconciled with the game, the riders in the player's car are noted and the packages
// that are due are removed (each removal with its full reactions).
#include <stop_token>

namespace corvane::companions {

// One pass of the task, on the current snapshot. The package task's thread only (tests call it there).
void packagesTick();
// The long-running task: a pass every second until stop; a failing pass is logged and the next one runs.
void runPackages(std::stop_token stop);

}  // namespace corvane::companions
