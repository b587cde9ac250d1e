#pragma once
// POSIX only: the children bound to this program, ended at its exit (process_posix.cpp).
#include <sys/types.h>

namespace corvane::platform::posix {

// A bound child that has been waited for: its id may be reused, so the exit must not signal it.
void forgetBoundChild(pid_t pid);

}  // namespace corvane::platform::posix
