#pragma once
// Handing memory back to the system.

namespace corvane::platform {

// Returns the heap's free pages to the system after a large, short-lived allocation (a store load):
// glibc keeps them otherwise. Nothing where the allocator returns them by itself (Windows).
void releaseFreeMemory();

// Makes the allocator give large blocks, and the freed tops of its heaps, back to the system when they
// are freed, for the rest of the process. Called once at start-up. glibc otherwise raises both limits
// each time a large block is freed, up to tens of megabytes, and a long-running program then keeps
// what its periodic work (a save, a copy of many records) freed: the ten-minute session grew by a
// quarter. Nothing where the allocator does this by itself (Windows).
void returnFreedMemoryPromptly();

}  // namespace corvane::platform
