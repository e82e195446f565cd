#pragma once

#include "core/records.h"
#include "core/setting_keys.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QLocalSocket;
class QProcess;
class QTemporaryDir;
class QTimer;

// The router in front of the services: a reverse proxy (the program `caddy`) run as a child of this
// program, listening on 127.0.0.1 and [::1] on one port, that sends a request for
// <name>.localhost to the service of that name. It is configured through its admin API on a Unix
// socket of mode 0600 in a folder of mode 0700 in the user's runtime folder; the admin API never
// listens on a network interface. What the router prints is kept like a service's output.
class AddressRouter : public QObject {
    Q_OBJECT

public:
    static constexpr int DEFAULT_PORT = 8480;
    static inline const QString &PORT_SETTING = setting_keys::ROUTER_PORT;
    // Whether the services get named addresses: on by default when the router program is found.
    static inline const QString &ENABLED_SETTING = setting_keys::NAMED_ADDRESSES;
    // The name the router's output goes under (its console), and the path that stands for the router
    // where a deployment path is expected: no folder has it.
    static inline const QString CONSOLE_NAME = QStringLiteral("Router");
    static inline const QString CONSOLE_PATH = QStringLiteral("halvex:router");

    // How long a start waits for the admin API to answer, and a stop for the router to end.
    static constexpr int READY_WAIT_MS = 15000;
    static constexpr int STOP_WAIT_MS = 3000;
    // The router's output history holds at most this many bytes of text, the oldest dropped first.
    static constexpr qsizetype LOG_CAP_BYTES = 1024 * 1024;

    // One host: while `running`, requests for <host>.localhost go to 127.0.0.1:<port>; otherwise they
    // get a small page that says the service is stopped.
    struct Route {
        QString host;
        quint16 port = 0;
        bool running = false;
        QString path; // the deployment, when the host is one's
        bool operator==(const Route &) const = default;
    };

    // The one instance of the program, a child of the application object; it stops the router when the
    // application is about to quit. Tests make instances of their own.
    static AddressRouter &get();
    explicit AddressRouter(QObject *parent = nullptr);
    ~AddressRouter() override;

    // The router program on PATH (on Windows also beside this program); empty when there is none.
    static QString find_program();
    // Whether named addresses are asked for: the setting ENABLED_SETTING, on when absent; never
    // without the router program.
    static bool enabled();
    // The setting PORT_SETTING when it is a port, else DEFAULT_PORT.
    static quint16 configured_port();
    // Starts the router on configured_port() with the services' hosts when enabled(), else stops it.
    void apply_settings();
    // The named address of `host` while the router runs; empty otherwise.
    QString address_of(const QString &host) const;
    // The named address of the deployment at `path` while the router runs and has a host for it;
    // empty otherwise.
    QString address_for(const QString &path) const;
    // The host of the deployment at `path` among those last set.
    std::optional<Route> route_for(const QString &path) const;

    // Starts the router on `port`, unless it runs already. False, with the reason in the router's
    // output and in start_failed, when the program is missing or something holds the port; otherwise
    // started (or start_failed) follows once the admin API answers.
    bool start(quint16 port);
    // Ends the router and waits for it (bounded). Nothing happens when it does not run.
    void stop();
    // True from started until the router ends.
    bool is_running() const { return _ready; }
    quint16 port() const { return _port; }
    // The admin API's socket while the router runs.
    QString admin_socket() const;

    // Replaces the hosts; sent to the router at once when it runs, else at its start. Changes that
    // arrive while one is being sent are sent together after it.
    void set_routes(const QList<Route> &routes);
    QList<Route> routes() const { return _routes; }
    // True when the router has the hosts last set.
    bool routes_current() const { return _ready && !_sending && !_stale && _applied == _routes; }

    // The text of the page for a stopped service, "{name}" standing for its host name.
    // Sent with the next change of hosts (or sync_with_services).
    void set_stopped_text(const QString &text);

    QStringList get_logs() const { return _logs; }
    // The router's process id while it runs, else 0.
    qint64 process_id() const;

    // The hosts of the deployments in `records`: each under its host_name::assign name, to the port of
    // its record, running as `running` says. A record whose port is no port is left out.
    static QList<Route> deployment_routes(const QList<DeploymentRecord> &records,
                                          const std::function<bool(const QString &path)> &running);
    // Sets the hosts of the deployments in the registry, running as the runner says.
    void sync_with_services();
    // From now on, every start and stop of a service updates the hosts (sync_with_services).
    void follow_services();

    // The router's configuration for `routes` (JSON), as the start writes it.
    QByteArray configuration(const QList<Route> &routes) const;
    // The router's list of routes for `routes` (JSON), as a change sends it.
    QByteArray route_list(const QList<Route> &routes) const;

signals:
    void started();
    void start_failed(const QString &reason);
    // The router ended: stopped, or on its own.
    void stopped();
    // The router took a set of hosts (routes_current() tells whether it is the last one set).
    void routes_applied();
    void log_received(const QString &entry);

private:
    void _log(const QString &entry);
    void _fail(const QString &reason);
    void _poll_ready();
    void _send_routes();
    // One request to the admin API; `done` gets the HTTP status (0 when there was no answer).
    void _admin_request(const QByteArray &method, const QByteArray &target, const QByteArray &body,
                        std::function<void(int status, const QByteArray &body)> done);
    void _on_finished();

    QProcess *_process = nullptr;
    std::unique_ptr<QTemporaryDir> _folder;
    QTimer *_ready_timer = nullptr;
    qint64 _ready_deadline = 0;
    bool _polling = false;
    bool _ready = false;
    bool _sending = false;
    bool _stale = false; // the router's pages are older than the texts
    quint16 _port = 0;
    QList<Route> _routes;
    QList<Route> _applied;
    QString _stopped_text = QStringLiteral("{name} is stopped");
    QStringList _logs;
    qsizetype _log_bytes = 0;
    QByteArray _pending_output;
};
