#include "platform/memory.h"

namespace corvane::platform {

// The Windows heap decommits large free blocks by itself.
void releaseFreeMemory() {}
void returnFreedMemoryPromptly() {}

}  // namespace corvane::platform
