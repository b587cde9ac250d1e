#pragma once
// Handing memory back to the system.

namespace corvane::platform {

// Returns the heap's free pages to the system after a large, short-lived allocation (a store load):
// glibc keeps them otherwise. Nothing where the allocator returns them by itself (Windows).
void releaseFreeMemory();

}  // namespace corvane::platform
