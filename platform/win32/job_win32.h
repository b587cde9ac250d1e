#pragma once
// Windows only: the program's kill-on-close job object, which ends its helpers with it (process_win32.cpp).
#include <windows.h>

namespace corvane::platform::win32 {

// The job, made on first use; null when the system refused to make one (the next call tries again).
HANDLE programJob();

}  // namespace corvane::platform::win32
