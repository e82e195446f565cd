#pragma once

#include <QProcess>
#include <QString>

// The demo portal (build/halvex-demo-portal --port 0) as a child process of the test, on a free
// loopback port. It is stopped when the object goes.
class DemoPortalProcess {
public:
    DemoPortalProcess() = default;
    ~DemoPortalProcess();
    DemoPortalProcess(const DemoPortalProcess &) = delete;
    DemoPortalProcess &operator=(const DemoPortalProcess &) = delete;

    // Starts it and waits for the line with its address; false with `error` set when that fails.
    bool start(QString *error);

    // "http://127.0.0.1:<port>"; empty before a successful start.
    QString base_url() const { return _base; }

private:
    QProcess _process;
    QString _base;
};
