#pragma once
// A loopback port for a server a test starts on a port of its own choosing.

namespace corvane::test {

// A port no listener holds and no other test process of this machine is handed while this one runs. It
// lies below the kernel's range for outgoing connections: a port from that range, once let go, is soon
// the local end of some other test's connection, and the server started on it then fails to bind.
int freePort();

}  // namespace corvane::test
