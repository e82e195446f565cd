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
    QTcpServer ipv4;
    if (!ipv4.listen(QHostAddress(QHostAddress::AnyIPv4), port))
        return true;
    // Both families: a browser opening http://localhost:<port> usually tries ::1 first, so a program
    // that listens on ::1 only, or on :: with IPV6_V6ONLY, takes the port from the user as surely as
    // one on 127.0.0.1. Qt listens on AnyIPv6 with IPV6_V6ONLY on, so this meets the IPv6 listeners
    // only, beside the IPv4 one still held above.
    QTcpServer ipv6;
    if (ipv6.listen(QHostAddress(QHostAddress::AnyIPv6), port))
        return false;
    // A machine without IPv6 has nothing there to collide with.
    switch (ipv6.serverError()) {
    case QAbstractSocket::UnsupportedSocketOperationError: // no IPv6 sockets (protocol not supported)
    case QAbstractSocket::SocketAddressNotAvailableError:  // no IPv6 address
        return false;
    default:
        return true;
    }
}

} // namespace tcp_port
