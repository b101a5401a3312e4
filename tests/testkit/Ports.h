#pragma once
// Loopback ports for tests: a port nobody listens on right now, and a listening socket on an
// ephemeral port, so suites running side by side never pick the same one.
namespace skarvel::testkit {

// A port on 127.0.0.1 that was free a moment ago (bound to port 0, read back, released).
int FreePort();

// A socket listening on 127.0.0.1 at an ephemeral port (written to *port); -1 on failure.
int ListenLoopback(int* port, int backlog = 16);

}  // namespace skarvel::testkit
