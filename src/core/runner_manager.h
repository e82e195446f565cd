#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

class QProcess;

// Starts and stops deployed services as child processes and keeps what they print. A service is
// named by its deployment path, exactly as the deployment registry stores it. The one instance is
// created by get() as a child of the application object, so it goes with the application and never
// outlives it.
class RunnerManager : public QObject {
    Q_OBJECT

public:
    // The log history of one deployment holds at most this many bytes of text (UTF-16, as stored);
    // when an entry would go past it, the oldest entries are dropped first. The newest entry is kept
    // even when it alone is larger.
    static constexpr qsizetype LOG_CAP_BYTES = 4 * 1024 * 1024;

    // How long a start waits for the program to be executed (not for the service to come up).
    static constexpr int START_WAIT_MS = 2000;
    // How long a stop waits for the process tree to end and then for the port to be free, and how
    // long the clean-up at quit waits for each process still alive after that.
    static constexpr int STOP_WAIT_MS = 2000;
    static constexpr int CLEANUP_WAIT_MS = 1000;

    static RunnerManager &get();

    // Starts the deployment's service unless it is already starting or running.
    void start_service(const QString &path);
    // Ends the service and everything it started, then frees its port. Returns once the tree is gone
    // and the port is free, or the waits above have run out.
    void stop_service(const QString &path);
    void stop_all();
    // Stops everything before the application quits.
    void cleanup();

    bool is_running(const QString &path, const QString &port = {}) const;
    QStringList get_logs(const QString &path) const;
    // True when something holds TCP `port`: taking it at 0.0.0.0 fails.
    static bool is_port_open(int port);
    // Sends `text` and a line feed (unless it ends in one) as UTF-8 to a running service's input.
    void write_input(const QString &path, const QString &text);
    bool has_active_services() const;

signals:
    void log_received(const QString &path, const QString &entry);
    void status_changed(const QString &path, bool running);

private:
    explicit RunnerManager(QObject *parent);

    struct LogHistory {
        QStringList entries;
        qsizetype bytes = 0;
    };

    // _launch runs the steps below it, in order.
    struct PhpRuntime;
    struct Launch;
    void _launch(const QString &path);
    PhpRuntime _find_php(const QString &path);
    Launch _php_server_launch(const QString &path, QString doc_root, const QString &php_program,
                              const QString &port);
    static Launch _shell_launch(const QString &command);
    QProcess *_create_process(const QString &path, const PhpRuntime &php);
    void _start_process(const QString &path, QProcess *process, const Launch &launch, const QString &port);

    void _on_output(const QString &path, const QString &text);
    void _on_finished(const QString &path, QProcess *process);
    void _on_error(const QString &path, QProcess *process);
    void _log(const QString &path, const QString &entry);
    // The force step of a stop: ends the process tree of the service and waits for it (bounded).
    void _kill_tree(QProcess *process);
    void _kill_port(const QString &port);

    QMap<QString, QProcess *> _procs;
    QMap<QString, LogHistory> _logs;
    QMap<QString, QString> _ports;
};
