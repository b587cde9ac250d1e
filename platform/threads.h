#pragma once
// The program's own threads: naming them, their processor time, and dumping their stacks for diagnostics
// (the watchdog of the game-line consumer). Best effort: what the system lets a process see of itself.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace corvane::platform {

// Names the calling thread (shown in stack dumps and debuggers; the system may cut long names).
void nameThisThread(std::string_view name);

// The processor time the calling thread has used so far, user and system; zero where the system does not
// tell. Less than the wall time that passed while the thread was off the processor.
std::chrono::nanoseconds thisThreadCpuTime();

// A text dump of the stacks of every thread of this process, one block per thread, cut at limit bytes.
// May be called from any thread; one dump runs at a time. Threads that do not answer within a short
// time are listed without frames.
std::string dumpThreadStacks(std::size_t limit);

}  // namespace corvane::platform
