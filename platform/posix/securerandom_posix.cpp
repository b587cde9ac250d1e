/*
 * Fills a buffer from the kernel's getrandom, looping because one call may return fewer bytes than
 * asked or be interrupted by a signal.
 */
#include "platform/securerandom.h"

#include <cerrno>
#include <sys/random.h>

namespace corvane::platform {

bool secureRandomBytes(void* out, std::size_t size) {
  auto* p = static_cast<unsigned char*>(out);
  while (size > 0) {
    ssize_t n = ::getrandom(p, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace corvane::platform
