/*
 * Starts a helper that holds a port and learns the number from the first line it prints; the
 * destructor ends it through release().
 */
#include "held_port.h"

#include <QHostAddress>
#include <QTcpServer>

HeldPort::HeldPort(const QString &host, int port)
{
    _process.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(HALVEX_SOURCE_DIR "/tests/fixtures/ports/holder.py"), host, QString::number(port)});
    // Output may come in pieces, so this waits for a whole line and stops when the helper exits or
    // 30 s pass without output.
    while (!_process.canReadLine() && _process.waitForReadyRead(30000)) {
    }
    bool number = false;
    const int held = _process.readLine().trimmed().toInt(&number);
    if (number && held > 0)
        _port = held;
    else
        _error = QString::fromLocal8Bit(_process.readAllStandardError()) + _process.errorString();
}

HeldPort::~HeldPort()
{
    release();
}

void HeldPort::release()
{
    if (_process.state() == QProcess::NotRunning)
        return;
    _process.kill();
    _process.waitForFinished(30000);
}

bool has_ipv6_loopback()
{
    QTcpServer server;
    return server.listen(QHostAddress(QHostAddress::LocalHostIPv6), 0);
}
