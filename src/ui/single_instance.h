#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

// One program at a time per user. The first start holds a lock file and listens on a local socket
// beside it; a later start finds the lock taken, asks the running program through the socket to
// bring its window forward, and exits. A lock left by a program that crashed is taken over (the
// lock file names its owner's process, which is checked), so it never blocks a start.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Start {
        first,       // this process is the program; it answers later starts from now on
        handed_over, // another one runs and has brought its window forward
        failed,      // another one holds the lock but did not answer in time
    };

    explicit SingleInstance(const QString &name = server_name(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // The per-user socket: the settings' organisation and application name (so a development run and
    // a release build never meet) in the user's runtime folder ($XDG_RUNTIME_DIR on Linux).
    static QString server_name();

    Start start(int timeout_ms = 5000);

signals:
    // A later start asked for the window.
    void activation_requested();

private:
    bool try_first();
    bool ask_running(int timeout_ms);

    QString _name;
    std::unique_ptr<QLockFile> _lock;
    QLocalServer *_server = nullptr;
};

// Brings the program's window to the user: the window shown now (also when minimised), else the main
// window waiting in the notification area; an open modal dialog stays on top.
void bring_program_forward();
