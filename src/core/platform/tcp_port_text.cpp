/*
 * Turns port text into a number, or into nothing when it is unacceptable.
 */
#include "core/platform/tcp_port_text.h"

#include <charconv>

namespace tcp_port {

std::optional<std::uint16_t> parse(std::string_view text)
{
    // "0080" gives 80; "65536" passes here and fails the range check below. Ten digits can
    // overflow a 32-bit unsigned long, which from_chars reports as an error.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

} // namespace tcp_port
