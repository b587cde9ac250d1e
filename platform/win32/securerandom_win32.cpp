/*
 * Fills a buffer from the system's preferred generator in chunks, since a size_t can exceed the
 * ULONG length; on false, the buffer may be partly filled.
 */
#include "platform/securerandom.h"

#include <windows.h>
#include <bcrypt.h>

namespace corvane::platform {

bool secureRandomBytes(void* out, std::size_t size) {
  auto* p = static_cast<unsigned char*>(out);
  while (size > 0) {
    ULONG chunk = size > 0x10000000 ? 0x10000000 : static_cast<ULONG>(size);
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, p, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return false;
    p += chunk;
    size -= chunk;
  }
  return true;
}

}  // namespace corvane::platform
