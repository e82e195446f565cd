#include "support/demo_portal_process.h"

#include <QDeadlineTimer>
#include <QFile>

DemoPortalProcess::~DemoPortalProcess()
{
    if (_process.state() != QProcess::NotRunning) {
        _process.kill();
        _process.waitForFinished();
    }
}

bool DemoPortalProcess::start(QString *error)
{
    const QString program = QStringLiteral(HALVEX_BINARY_DIR "/halvex-demo-portal");
    if (!QFile::exists(program)) {
        *error = QStringLiteral("build the halvex-demo-portal target first");
        return false;
    }
    _process.start(program, {QStringLiteral("--port"), QStringLiteral("0")});
    if (!_process.waitForStarted()) {
        *error = _process.errorString();
        return false;
    }
    const QDeadlineTimer deadline(30000);
    while (!_process.canReadLine() && !deadline.hasExpired()) {
        if (!_process.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            break;
    }
    const QString line = QString::fromUtf8(_process.readLine()).trimmed();
    const QString prefix = QStringLiteral("listening on ");
    if (!line.startsWith(prefix + QStringLiteral("http://127.0.0.1:"))) {
        *error = QStringLiteral("unexpected first line: ") + line;
        return false;
    }
    _base = line.mid(prefix.size());
    return true;
}
