#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// TCP ports of the deployed services. No Qt in this header: the operating-system layer reads it too.
namespace tcp_port {

// The port written in `text`, when that is a whole number from 1 to 65535 in decimal digits only
// (leading zeros allowed). Port 0 would let the system pick a random port, and nothing else may end up
// in a start command.
std::optional<std::uint16_t> parse(std::string_view text);

// True when a service could not take `port` now, or a browser opening http://localhost:<port> could
// reach another program there: listening on it at 0.0.0.0 fails, or, where the machine has IPv6, at ::
// (which meets listeners on ::1 and on :: alone).
bool is_taken(std::uint16_t port);

} // namespace tcp_port
