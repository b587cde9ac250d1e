#pragma once
// The operating system's cryptographically secure random source.
#include <cstddef>

namespace corvane::platform {

// Fills out with size random bytes; false when the system source failed (out is then unspecified).
bool secureRandomBytes(void* out, std::size_t size);

}  // namespace corvane::platform
