#pragma once
// Listening sockets of the program's own servers.

namespace corvane::platform {

// Whether a listener should take its address back while the connections it closed last linger
// (SO_REUSEADDR): on POSIX that is all it does, so a program started again at once keeps its port; on
// Windows it would let two programs listen on one port, so there it stays off.
bool reuseListenAddress();

}  // namespace corvane::platform
