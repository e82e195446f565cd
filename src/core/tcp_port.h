#pragma once

#include "core/platform/tcp_port_text.h"

#include <cstdint>

// TCP ports of the deployed services: parse (from the operating-system layer) and the probe below.
namespace tcp_port {

// True when a service could not take `port` now, or a browser opening http://localhost:<port> could
// reach another program there: listening on it at 0.0.0.0 fails, or, where the machine has IPv6, at ::
// (which meets listeners on ::1 and on :: alone).
bool is_taken(std::uint16_t port);

} // namespace tcp_port
