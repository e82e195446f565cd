#include "ui/single_instance.h"

#include "core/console.h"
#include "core/settings_manager.h"
#include "ui/main_window.h"
#include "ui/window_activation.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace {

const QByteArray show_request = "show\n";
const QByteArray show_answer = "ok\n";

} // namespace

SingleInstance::SingleInstance(const QString &name, QObject *parent) : QObject(parent), _name(name)
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::server_name()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(folder).filePath(SettingsManager::organisation() + u'-' + SettingsManager::application() +
                                 QStringLiteral(".socket"));
}

SingleInstance::Start SingleInstance::start(int timeout_ms)
{
    const QDeadlineTimer deadline(timeout_ms);
    // The running program may be starting up (lock taken, not listening yet) or going away (lock
    // about to be free): keep trying both until the deadline.
    do {
        if (try_first())
            return Start::first;
        if (ask_running(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 1000))))
            return Start::handed_over;
    } while (!deadline.hasExpired());
    console_line(QStringLiteral("[System] Halvex is already running but does not answer."));
    return Start::failed;
}

bool SingleInstance::try_first()
{
    QDir().mkpath(QFileInfo(_name).absolutePath());
    _lock = std::make_unique<QLockFile>(_name + QStringLiteral(".lock"));
    // Never stale by age: only when its owner is gone.
    _lock->setStaleLockTime(0);
    if (!_lock->tryLock(0)) {
        _lock.reset();
        return false;
    }
    // A socket file left by a crashed program is in the way.
    QLocalServer::removeServer(_name);
    _server = new QLocalServer(this);
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server->listen(_name)) {
        console_line(QStringLiteral("[System] Later starts cannot reach this one: ") +
                     _server->errorString());
        return true;
    }
    connect(_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = _server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine())
                    return;
                if (socket->readLine() == show_request) {
                    emit activation_requested();
                    socket->write(show_answer);
                }
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}

bool SingleInstance::ask_running(int timeout_ms)
{
    const QDeadlineTimer deadline(std::max(timeout_ms, 1));
    QLocalSocket socket;
    socket.connectToServer(_name);
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime())))
        return false;
    socket.write(show_request);
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
        return false;
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
        answer += socket.readAll();
    return answer == show_answer;
}

namespace {

// A window of the program that the user handles: a top-level window or the splash. The
// notification-area icon is drawn in a top-level window of its own, which the window manager never
// handles (and which stays shown while the main window waits hidden): it is no such window.
bool user_window(const QWidget *window)
{
    const Qt::WindowType type = window->windowType();
    return (type == Qt::Window || type == Qt::SplashScreen) && !window->parentWidget() &&
           !window->windowFlags().testFlag(Qt::BypassWindowManagerHint);
}

} // namespace

void bring_program_forward()
{
    QWidget *target = nullptr;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (user_window(window) && window->isVisible()) {
            target = window;
            break;
        }
    }
    for (QWidget *window : windows) {
        if (!target && qobject_cast<MainWindow *>(window))
            target = window;
    }
    bring_forward(target);
    if (QWidget *modal = QApplication::activeModalWidget())
        bring_forward(modal);
}
