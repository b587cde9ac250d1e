#pragma once
// The simulated desktop behind the POSIX keyboard service, shared with the other in-process services.

namespace corvane::platform {

// Whether the game's window is in front on the simulated desktop (it is, unless a test put another
// program in front). Any thread.
bool simulatedGameInFront();

}  // namespace corvane::platform
