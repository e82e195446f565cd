/*
 * Both probes use short-lived sockets that close on return, so unused_port() does not reserve the
 * number it gives.
 */
#include "port_probe.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

int unused_port()
{
    QTcpServer server;
    server.listen(QHostAddress::AnyIPv4, 0);
    return server.serverPort();
}

bool accepts(int port, int timeout_ms)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    return socket.waitForConnected(timeout_ms);
}
