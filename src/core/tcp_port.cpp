#include "core/tcp_port.h"

#include <QHostAddress>
#include <QTcpServer>

namespace tcp_port {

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
