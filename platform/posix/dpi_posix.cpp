#include "platform/dpi.h"

namespace corvane::platform {

// There is no per-process DPI mode to set on POSIX desktops.
void enableDpiAwareness() {}

}  // namespace corvane::platform
