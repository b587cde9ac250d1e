#include "platform/memory.h"

#include <cstdlib>  // defines __GLIBC__ where it applies

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace corvane::platform {

void releaseFreeMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void returnFreedMemoryPromptly() {
#if defined(__GLIBC__)
  // glibc's own starting values; setting them at all stops it from raising them.
  constexpr int kLimit = 128 * 1024;
  mallopt(M_MMAP_THRESHOLD, kLimit);
  mallopt(M_TRIM_THRESHOLD, kLimit);
#endif
}

}  // namespace corvane::platform
