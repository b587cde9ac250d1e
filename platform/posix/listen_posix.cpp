/*
 * Tells callers that a listening address may be reused, unconditionally here.
 */
#include "platform/listen.h"

namespace corvane::platform {

bool reuseListenAddress() { return true; }

}  // namespace corvane::platform
