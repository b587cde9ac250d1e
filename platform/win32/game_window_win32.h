#pragma once
// The game's window as the screen capture and the overlay find it: the largest visible top-level window
// of the game's process. Shared by the two backends. Any thread.
#include <windows.h>

#include <cstdint>

namespace corvane::platform {

HWND findGameWindow(std::int64_t gamePid);

}  // namespace corvane::platform
