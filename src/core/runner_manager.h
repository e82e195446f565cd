#pragma once

#include "core/log_entry.h"
#include "core/records.h"
#include "core/service_usage.h"
#include "core/setting_keys.h"
#include "core/usage_monitor.h"

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QProcess;
class QProcessEnvironment;
class QTimer;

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
    // How long a stop waits for the process tree to end and then for the port to be left by the
    // service, and how long the clean-up at quit waits for each process still alive after that.
    static constexpr int STOP_WAIT_MS = 2000;
    static constexpr int CLEANUP_WAIT_MS = 1000;

    // A stop first asks the service to end and waits this long (the setting STOP_GRACE_SETTING, in
    // milliseconds; 0 ends it by force at once) before it ends the tree by force. The same holds for
    // what is left of a service's tree when its first process ends on its own.
    static constexpr int DEFAULT_STOP_GRACE_MS = 2000;
    static inline const QString &STOP_GRACE_SETTING = setting_keys::SERVICE_STOP_GRACE_MS;
    // Whether the services running at quit are started again at the next start (off by default), and
    // where the paths of those services are kept in between.
    static inline const QString &RESTORE_SETTING = setting_keys::RESTORE_SERVICES;
    static inline const QString &RUNNING_AT_QUIT_SETTING = setting_keys::SERVICES_RUNNING_AT_QUIT;

    // A service whose record asks for it is started again after it crashes (ends on its own with a
    // non-zero status or by a signal), after a back-off that doubles from RESTART_BACKOFF_MS up to
    // RESTART_BACKOFF_MAX_MS; the CRASH_LIMIT-th crash within CRASH_WINDOW_MS gives up.
    static constexpr int RESTART_BACKOFF_MS = 1000;
    static constexpr int RESTART_BACKOFF_MAX_MS = 30000;
    static constexpr int CRASH_LIMIT = 5;
    static constexpr int CRASH_WINDOW_MS = 60000;

    static RunnerManager &get();

    // Starts the deployment's service unless it is already starting or running.
    void start_service(const QString &path);
    // Ends the service and everything it started, then ends what of it still listens on its port.
    // Returns once the tree is gone and the port is left by the service, or the waits above have run
    // out. A process that is no part of the service is never signalled: one that holds the port is
    // named in the service's log instead.
    void stop_service(const QString &path);
    void stop_all();
    // Stops everything before the application quits.
    void cleanup();

    bool is_running(const QString &path) const;
    QStringList get_logs(const QString &path) const;
    // The same history as typed entries: when each piece arrived and from which stream.
    QList<LogEntry> get_entries(const QString &path) const;
    // Forgets the log history of the deployment.
    void clear_logs(const QString &path);
    // Sends `text` and a line feed (unless it ends in one) as UTF-8 to a running service's input.
    void write_input(const QString &path, const QString &text);
    bool has_active_services() const;

    // What the running service uses now (processor since the previous call, memory); nothing when it
    // does not run or the system does not tell.
    std::optional<ServiceUsage> usage(const QString &path);
    // The last figures of the runner's own sampler, refreshed on a thread of its own while services
    // run (usage_sampled says when): a look-up that never waits for the system. Nothing before the
    // first sample of the service's current start.
    std::optional<ServiceUsage> last_usage(const QString &path) const;

    // Who listens on TCP `port`: the program and its process id, and the deployment path when the
    // process belongs to a service this runner started. The name of the deployment is the caller's.
    struct PortHolder {
        qint64 pid = 0;
        QString program;
        QString deployment;
    };
    QList<PortHolder> port_holders(const QString &port) const;
    // "python3 (PID 4242)" for the first holder, the deployment named by `deployment_name`; empty when
    // nothing listens or the system does not tell who.
    QString port_holder_text(const QString &port,
                             const std::function<QString(const QString &path)> &deployment_name = {}) const;
    // A port that a service could not take now: `port` is a port number (tcp_port::parse) and
    // tcp_port::is_taken finds it held. `holder` is port_holder_text of it, empty when the system does
    // not tell who. None when the port is free or no port number at all.
    struct PortConflict {
        QString holder;
    };
    std::optional<PortConflict>
    port_conflict(const QString &port,
                  const std::function<QString(const QString &path)> &deployment_name = {}) const;

    // Starts again the services that were running when the program last quit, when the setting asks
    // for it; a service whose port is taken is left stopped and its console says why. Once only.
    void restore_services(const std::function<QString(const QString &path)> &deployment_name = {});

    // How the runner's own messages name a deployment (its display name); the folder name until set.
    void set_deployment_namer(std::function<QString(const QString &path)> namer)
    {
        _deployment_name = std::move(namer);
    }

    // For tests: the first back-off of a restart after a crash, in place of RESTART_BACKOFF_MS.
    void set_restart_backoff_ms(int base_ms) { _backoff_base_ms = base_ms; }

signals:
    void log_received(const QString &path, const QString &entry);
    // The same piece, typed; sent right after log_received.
    void entry_received(const QString &path, const LogEntry &entry);
    void status_changed(const QString &path, bool running);
    // Restart on crash gave up on the service after too many crashes in a short time.
    void restart_given_up(const QString &path);
    // New figures for last_usage().
    void usage_sampled();

private:
    explicit RunnerManager(QObject *parent);

    struct LogHistory {
        QList<LogEntry> entries;
        qsizetype bytes = 0;
    };

    // _launch runs the steps below it, in order.
    struct PhpRuntime;
    struct Launch;
    void _launch(const QString &path);
    PhpRuntime _find_php(const QString &path, bool php_service);
    // The system environment, the local PHP folder first on PATH, HOST, the variables of .env, PORT
    // and HALVEX_DEPLOYMENT_DIR.
    QProcessEnvironment _service_environment(const QString &path, const PhpRuntime &php, const QString &port);
    // Each of these tells the console why nothing can be started, and gives none, when the runtime or
    // program is missing.
    bool _php_present(const QString &path, const PhpRuntime &php, const QProcessEnvironment &environment);
    Launch _php_server_launch(const QString &path, QString doc_root, const QString &php_program,
                              const QString &port);
    std::optional<Launch> _shell_launch(const QString &path, QString command,
                                        const QProcessEnvironment &environment);
    std::optional<Launch> _custom_launch(const QString &path, const ServiceManifest &manifest,
                                         const QString &port, const QProcessEnvironment &environment);
    QProcess *_create_process(const QString &path, const QProcessEnvironment &environment);
    void _start_process(const QString &path, QProcess *process, const Launch &launch, const QString &port);

    void _on_output(const QString &path, const QString &text, LogStream stream);
    void _on_finished(const QString &path, QProcess *process);
    void _on_error(const QString &path, QProcess *process);
    // A message of the program about the service.
    void _log(const QString &path, const QString &entry);
    void _keep(const QString &path, LogEntry entry);
    // The force step of a stop: ends the process tree of the service and waits for it (bounded).
    void _kill_tree(QProcess *process, qint64 pid);
    // Ends the members of the tree rooted at `root` that still listen on `port`; names the other
    // listeners in the log of `path`.
    void _release_port(const QString &path, const QString &port, qint64 root);
    // What is left of the tree of a first process `root` that ended on its own: asked to end, then
    // ended by force, as a stop does (bounded).
    void _end_rest_of_tree(qint64 root);
    QString _holder_text(const PortHolder &holder,
                         const std::function<QString(const QString &path)> &deployment_name) const;
    // After a crash of a service whose record asks for it: schedules its restart or gives up.
    void _after_crash(const QString &path, const QString &reason);
    void _cancel_restart(const QString &path);

    QMap<QString, QProcess *> _procs;
    QMap<QString, LogHistory> _logs;
    QMap<QString, QString> _ports;
    QMap<QString, qint64> _roots;              // the first process of the last start
    QSet<QString> _stopping;                   // stops under way: their finish is no crash
    QMap<QString, QList<qint64>> _crash_times; // milliseconds since the epoch, within the window
    QMap<QString, QTimer *> _restart_timers;
    ServiceUsageSampler _usage;
    UsageMonitor *_monitor = nullptr;
    int _backoff_base_ms = RESTART_BACKOFF_MS;
    bool _quitting = false;
    std::function<QString(const QString &path)> _deployment_name;
};
