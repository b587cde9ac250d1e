#pragma once

namespace corvane::platform {

// Makes the process per-monitor DPI aware where the system supports it; failures are ignored.
void enableDpiAwareness();

}  // namespace corvane::platform
