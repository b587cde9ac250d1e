/*
 * Reports a constant false for reusing a listen address, without consulting the system.
 */
#include "platform/listen.h"

namespace corvane::platform {

bool reuseListenAddress() { return false; }

}  // namespace corvane::platform
