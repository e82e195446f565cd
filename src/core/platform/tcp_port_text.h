#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The Qt-free half of tcp_port (core/tcp_port.h), which the operating-system layer reads too.
namespace tcp_port {

// The port written in `text`, when that is a whole number from 1 to 65535 in decimal digits only
// (leading zeros allowed). Port 0 would let the system pick a random port, and nothing else may end up
// in a start command.
std::optional<std::uint16_t> parse(std::string_view text);

} // namespace tcp_port
