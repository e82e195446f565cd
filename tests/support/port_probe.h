#pragma once

// Small TCP probes for tests and benchmarks on loopback.

// A TCP port that nothing listens on at the moment of the call.
int unused_port();

// True when something on 127.0.0.1 accepts a connection to `port` within `timeout_ms`.
bool accepts(int port, int timeout_ms = 200);
