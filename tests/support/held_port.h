#pragma once

#include <QProcess>
#include <QString>

// A TCP port held by another program: tests/fixtures/ports/holder.py run by Debian's python3 (which the
// system names "python3"), listening on `host` ("::1", "::" with IPV6_V6ONLY, "127.0.0.1", "0.0.0.0")
// at `port`, or at a port the system picks when it is 0. The holder is ended and waited for with the
// fixture or by release().
class HeldPort {
public:
    explicit HeldPort(const QString &host, int port = 0);
    ~HeldPort();
    HeldPort(const HeldPort &) = delete;
    HeldPort &operator=(const HeldPort &) = delete;

    bool is_valid() const { return _port > 0; }
    QString error() const { return _error; } // why it is not valid
    int port() const { return _port; }
    qint64 pid() const { return _process.processId(); }
    bool is_running() const { return _process.state() == QProcess::Running; }

    // Ends the holder and waits until it is gone, its socket with it.
    void release();

private:
    QProcess _process;
    int _port = 0;
    QString _error;
};

// True when this machine can listen on the IPv6 loopback address ::1.
bool has_ipv6_loopback();
