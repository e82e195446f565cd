#include "core/tcp_port.h"

#include <QHostAddress>
#include <QTcpServer>

#include <charconv>

namespace tcp_port {

std::optional<std::uint16_t> parse(std::string_view text)
{
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

bool is_taken(std::uint16_t port)
{
    // The one probe for the runner and the deployer: a listen, not a bare bind. The services (PHP's
    // built-in server, Python's and Node's servers) take their port by listening with address reuse
    // on, and a Qt server socket does the same, so this probe meets the rules the service will meet: a
    // listener on any address of the port counts, while connections of a stopped service still waiting
    // to close (TIME_WAIT) do not, as they would not stop the service from starting. A bare bind
    // without address reuse counted those too and called a port taken that the service could use.
    QTcpServer server;
    return !server.listen(QHostAddress(QHostAddress::AnyIPv4), port);
}

} // namespace tcp_port
