/*
 * Runs caddy as a child process and keeps its hosts in step with the deployments. A start writes a
 * configuration into a temporary folder, launches the program and polls the admin socket; once
 * that answers, changes of hosts go out over the same socket as PATCH requests, one at a time.
 * _routes holds what is wanted, _applied what the router last took, and _stale marks changed page
 * text; comparing them decides whether to send. stop and _on_finished both undo a start, the first
 * on request, the second when the process ends by itself.
 */
#include "core/address_router.h"

#include "core/deployment_injector.h"
#include "core/host_name.h"
#include "core/platform/platform.h"
#include "core/runner_manager.h"
#include "core/settings_manager.h"
#include "core/tcp_port.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

namespace {

constexpr int POLL_INTERVAL_MS = 50;
constexpr int ADMIN_WAIT_MS = 5000;
// This name is the server's key in the configuration and also a segment of ROUTES_TARGET. Change
// both together, or the PATCH addresses a server that the configuration does not have.
const char *SERVER_NAME = "halvex";
const char *ROUTES_TARGET = "/config/apps/http/servers/halvex/routes";

// Binds a throwaway listener to ::1, where port 0 lets the system pick a free one; the probe
// closes on return. Without this check a machine without IPv6 would give caddy an address it
// cannot bind, and caddy would not start.
bool has_ipv6_loopback()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHostIPv6, 0);
}

// A page in the program's look, for a stopped service or an unknown name. Only attributes carry the
// style: the router reads "{...}" in a body as a placeholder.
QString page(const QString &title, const QString &line)
{
    const QString body_style =
        QStringLiteral("margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
                       "background:#09090b;color:#ffffff;font-family:Outfit,DejaVu Sans,sans-serif");
    const QString card_style = QStringLiteral(
        "background:#121215;border:1px solid #27272a;border-radius:16px;padding:32px 40px;text-align:center");
    // One arg call fills all four slots in a single pass, so a "%2" inside a title stays text
    // instead of being taken for the next slot.
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                          "<body style=\"%3\"><div style=\"%4\">"
                          "<div style=\"color:#3b82f6;font-weight:700;letter-spacing:2px\">HALVEX</div>"
                          "<h1 style=\"font-size:24px;margin:16px 0 8px\">%1</h1>"
                          "<p style=\"color:#a1a1aa;margin:0\">%2</p></div></body></html>")
        .arg(title.toHtmlEscaped(), line.toHtmlEscaped(), body_style, card_style);
}

Record static_page(int status, const QString &html)
{
    // Header values are lists because caddy allows several per name. With no-store the browser
    // asks again on a reload, so a stopped page does not outlive the service's return.
    return {{"handler", "static_response"},
            {"status_code", status},
            {"headers", {{"Content-Type", {"text/html; charset=utf-8"}}, {"Cache-Control", {"no-store"}}}},
            {"body", to_utf8(html)}};
}

} // namespace

AddressRouter &AddressRouter::get()
{
    // Built on the first call, which needs an existing application object to act as parent. That
    // parent deletes the router, so the static holds only a pointer and nothing is destroyed a
    // second time at exit.
    static AddressRouter *instance = [] {
        auto *router = new AddressRouter(QCoreApplication::instance());
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, router,
                         &AddressRouter::stop);
        return router;
    }();
    return *instance;
}

AddressRouter::AddressRouter(QObject *parent) : QObject(parent)
{
    _ready_timer = new QTimer(this);
    _ready_timer->setInterval(POLL_INTERVAL_MS);
    connect(_ready_timer, &QTimer::timeout, this, &AddressRouter::_poll_ready);
}

AddressRouter::~AddressRouter()
{
    // The timer that stop uses is a child object and still exists here, as QObject deletes its
    // children only after this body has run.
    stop();
}

QString AddressRouter::find_program()
{
    const QString name = QStringLiteral("caddy");
    QString found = QStandardPaths::findExecutable(name);
    // When PATH has no match, the folder of this program's own executable is searched, on whatever
    // platform.
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(name, {QCoreApplication::applicationDirPath()});
    return found;
}

bool AddressRouter::enabled()
{
    return SettingsManager::get().get_setting(ENABLED_SETTING, true).toBool() && !find_program().isEmpty();
}

quint16 AddressRouter::configured_port()
{
    // The setting may be text or a number, so both go through text: an absent setting gives 8480,
    // then "8480", then the port 8480.
    const QString text = SettingsManager::get().get_setting(PORT_SETTING, DEFAULT_PORT).toString();
    return tcp_port::parse(text.trimmed().toStdString()).value_or(DEFAULT_PORT);
}

void AddressRouter::apply_settings()
{
    if (!enabled()) {
        stop();
        return;
    }
    // The hosts are set before the start so that the first configuration already holds them. If
    // the router is already up, this call sends any change itself and the start returns at once.
    sync_with_services();
    start(configured_port());
}

QString AddressRouter::address_of(const QString &host) const
{
    return _ready ? host_name::address(host, _port) : QString();
}

std::optional<AddressRouter::Route> AddressRouter::route_for(const QString &path) const
{
    // deployment_routes gives at most one route per path, so the first match is the only one for
    // lists made there.
    for (const Route &route : _routes) {
        if (route.path == path)
            return route;
    }
    return std::nullopt;
}

QString AddressRouter::address_for(const QString &path) const
{
    const std::optional<Route> route = route_for(path);
    return route ? address_of(route->host) : QString();
}

QString AddressRouter::admin_socket() const
{
    return _folder ? _folder->filePath(QStringLiteral("admin.sock")) : QString();
}

// Builds one entry per host plus a last one without a matcher, which answers 404 for names that no
// earlier entry took. The order matters: caddy tries routes from first to last, so the catch-all
// must stay at the end.
QByteArray AddressRouter::route_list(const QList<Route> &routes) const
{
    Record list = Record::array();
    for (const Route &route : routes) {
        const std::string host = to_utf8(route.host + QStringLiteral(".localhost"));
        Record handler;
        if (route.running) {
            // The negative flush interval makes caddy pass response data on as it arrives, which
            // streamed answers need.
            handler = {{"handler", "reverse_proxy"},
                       {"flush_interval", -1},
                       {"upstreams", {{{"dial", to_utf8(QStringLiteral("127.0.0.1:%1").arg(route.port))}}}}};
        } else {
            QString line = _stopped_text;
            line.replace(QStringLiteral("{name}"), route.host);
            handler = static_page(503, page(line, route.host + QStringLiteral(".localhost")));
        }
        list.push_back({{"match", {{{"host", {host}}}}}, {"handle", {handler}}, {"terminal", true}});
    }
    list.push_back(
        {{"handle",
          {static_page(404, page(QStringLiteral("404"), QStringLiteral("No service has this name")))}}});
    return QByteArray::fromStdString(list.dump());
}

// Needs _folder and _port to be set, as start does before calling it: the admin socket and the
// storage both lie in that folder.
QByteArray AddressRouter::configuration(const QList<Route> &routes) const
{
    Record listen = {to_utf8(QStringLiteral("127.0.0.1:%1").arg(_port))};
    if (has_ipv6_loopback())
        listen.push_back(to_utf8(QStringLiteral("[::1]:%1").arg(_port)));
    // The routes come from route_list, parsed back, so the start and a later PATCH describe the
    // hosts in the same form. Automatic HTTPS is off because the router serves plain HTTP on its
    // one port.
    Record server = {{"listen", listen},
                     {"automatic_https", {{"disable", true}}},
                     {"routes", Record::parse(route_list(routes).toStdString())}};
    Record config = {
        {"admin",
         {{"listen", to_utf8(QStringLiteral("unix/") + admin_socket())}, {"config", {{"persist", false}}}}},
        {"storage",
         {{"module", "file_system"}, {"root", to_utf8(_folder->filePath(QStringLiteral("data")))}}},
        {"apps", {{"http", {{"servers", {{SERVER_NAME, server}}}}}}}};
    return QByteArray::fromStdString(config.dump(4));
}

qint64 AddressRouter::process_id() const
{
    return _process ? _process->processId() : 0;
}

QList<AddressRouter::Route>
AddressRouter::deployment_routes(const QList<DeploymentRecord> &records,
                                 const std::function<bool(const QString &path)> &running)
{
    const QMap<QString, QString> names = host_name::assign(records);
    QList<Route> routes;
    QSet<QString> seen;
    for (const DeploymentRecord &record : records) {
        const QString path = record_text(record, "path");
        // The first record of a path decides. The path is marked as seen before the port is
        // checked, so a later duplicate is skipped even when the first one had no usable port.
        if (!names.contains(path) || seen.contains(path))
            continue;
        seen.insert(path);
        const auto member = record.find("port");
        QString text;
        // A port may be stored as text or as an integer; 3000 and "3000" both reach the parser as
        // "3000". A value of another type leaves the text empty.
        if (member != record.end() && member->is_string())
            text = from_utf8(member->get<std::string>());
        else if (member != record.end() && member->is_number_integer())
            text = QString::number(member->get<qint64>());
        const auto port = tcp_port::parse(text.toStdString());
        if (!port)
            continue;
        routes << Route{names.value(path), *port, running(path), path};
    }
    return routes;
}

void AddressRouter::sync_with_services()
{
    const RunnerManager &runner = RunnerManager::get();
    set_routes(deployment_routes(DeploymentInjector::get_deployments(),
                                 [&runner](const QString &path) { return runner.is_running(path); }));
}

void AddressRouter::follow_services()
{
    // The unique connection makes repeated calls harmless: a status change still leads to one
    // update.
    connect(&RunnerManager::get(), &RunnerManager::status_changed, this, &AddressRouter::sync_with_services,
            Qt::UniqueConnection);
}

bool AddressRouter::start(quint16 port)
{
    if (_process)
        return true;
    const QString program = find_program();
    if (program.isEmpty()) {
        _fail(QStringLiteral("System: The router program (caddy) was not found."));
        return false;
    }
    // Port 0 is no port number, so it has no conflict, yet the router cannot take it either.
    const std::optional<RunnerManager::PortConflict> conflict =
        RunnerManager::get().port_conflict(QString::number(port));
    if (port == 0 || conflict) {
        const QString holder = conflict ? conflict->holder : QString();
        _fail(QStringLiteral("System: Port %1 is in use%2.")
                  .arg(port)
                  .arg(holder.isEmpty() ? QString() : QStringLiteral(" by ") + holder));
        return false;
    }

    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    // QTemporaryDir makes the folder with mode 0700.
    _folder = std::make_unique<QTemporaryDir>(runtime + QStringLiteral("/halvex-router-XXXXXX"));
    if (!_folder->isValid()) {
        _folder.reset();
        _fail(QStringLiteral("System: No folder for the router: ") + runtime);
        return false;
    }
    // configuration reads _port, so it is set before the file is written.
    _port = port;
    const QString config_path = _folder->filePath(QStringLiteral("router.json"));
    QFile config(config_path);
    if (!config.open(QIODevice::WriteOnly) || config.write(configuration(_routes)) < 0) {
        _fail(QStringLiteral("System: Cannot write ") + config_path);
        _folder.reset();
        return false;
    }
    // Closing flushes the buffered text to disk before caddy is launched to read it.
    config.close();

    _process = new QProcess(this);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Whatever the router keeps stays in its own folder.
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        environment.insert(QLatin1String(name), _folder->path());
    _process->setProcessEnvironment(environment);
    _process->setWorkingDirectory(_folder->path());
    // Error output joins standard output, so the one read handler below collects both.
    _process->setProcessChannelMode(QProcess::MergedChannels);
    // The router goes with this program even when it is killed, so no router is left holding the port.
    const qint64 parent = QCoreApplication::applicationPid();
    // On Unix the modifier runs in the forked child before caddy replaces it, so the parent's id
    // is taken beforehand and handed in by value.
    _process->setChildProcessModifier([parent] { platform::end_with_parent(parent); });
    // Logs whole lines only, which also keeps a UTF-8 character from being cut between two reads.
    // With "a\nb" pending, the last newline is at 1, so "a\n" is logged and "b" waits for more.
    connect(_process, &QProcess::readyRead, this, [this] {
        _pending_output += _process->readAll();
        const qsizetype end = _pending_output.lastIndexOf('\n');
        if (end < 0)
            return;
        _log(QString::fromUtf8(_pending_output.left(end + 1)));
        _pending_output.remove(0, end + 1);
    });
    connect(_process, &QProcess::finished, this, &AddressRouter::_on_finished);
    // A process that fails to start never emits finished, so this error is passed on by hand. A
    // crash emits finished as well and needs nothing here.
    connect(_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            _on_finished();
    });
    const QStringList arguments = {QStringLiteral("run"), QStringLiteral("--config"), config_path};
    _log(QStringLiteral("System: Executing -> %1 %2").arg(program, arguments.join(u' ')));
    // The file just written holds these routes and the current page text. Recording that now lets
    // _poll_ready notice changes that arrive while the router is still starting.
    _applied = _routes;
    _stale = false;
    _process->start(program, arguments);
    _ready_deadline = QDateTime::currentMSecsSinceEpoch() + READY_WAIT_MS;
    _ready_timer->start();
    return true;
}

void AddressRouter::_poll_ready()
{
    // The timer ticks every 50 ms, but only one request is open at a time. The deadline is checked
    // only between requests, so an unanswered one can delay the failure: 15000 ms plus up to 5000
    // ms.
    if (_polling || !_process)
        return;
    if (QDateTime::currentMSecsSinceEpoch() > _ready_deadline) {
        _ready_timer->stop();
        const QString reason = QStringLiteral("System: The router did not answer in time.");
        // Stopping comes before the report, so listeners of start_failed find the router already
        // ended. As _ready is still false, stop does not emit stopped.
        stop();
        _fail(reason);
        return;
    }
    // Set before the request, because a refused connection may call back before _admin_request
    // returns; set afterwards, the flag would stay true and end the polling.
    _polling = true;
    _admin_request("GET", "/config/admin", {}, [this](int status, const QByteArray &) {
        _polling = false;
        // A status other than 200 changes nothing, and the next tick asks again.
        if (status != 200 || !_process || _ready)
            return;
        _ready_timer->stop();
        // The router makes its socket 0755; the folder (0700) kept it closed to others until now.
        QFile::setPermissions(admin_socket(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        _ready = true;
        _log(QStringLiteral("System: Router listening on port %1.").arg(_port));
        emit started();
        // Sends what changed between writing the configuration and this first answer.
        if (_stale || _applied != _routes)
            _send_routes();
    });
}

void AddressRouter::stop()
{
    _ready_timer->stop();
    if (!_process)
        return;
    QProcess *process = _process;
    // Disconnected first, since waitForFinished delivers signals and _on_finished would otherwise
    // run in the middle of this method and report an unexpected end.
    process->disconnect(this);
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        // The wait blocks the caller, for 3000 ms after the polite request and at most 3000 ms
        // more after the kill.
        if (!process->waitForFinished(STOP_WAIT_MS)) {
            process->kill();
            process->waitForFinished(STOP_WAIT_MS);
        }
    }
    _pending_output += process->readAll();
    _process = nullptr;
    process->deleteLater();
    // Logs the remaining output even without a closing newline, and empties the buffer so that the
    // next start does not inherit it.
    if (!_pending_output.isEmpty())
        _log(QString::fromUtf8(std::exchange(_pending_output, {})));
    _log(QStringLiteral("System: Router stopped."));
    const bool was_ready = _ready;
    _ready = false;
    _sending = false;
    _polling = false;
    // Deletes the folder with its configuration, data and socket, which must wait until the
    // process has ended.
    _folder.reset();
    if (was_ready)
        emit stopped();
}

void AddressRouter::_on_finished()
{
    if (!_process)
        return;
    QProcess *process = _process;
    // Output that arrived with the exit is collected before the process object is given up.
    _pending_output += process->readAll();
    _ready_timer->stop();
    const bool was_ready = _ready;
    const QString reason =
        process->error() == QProcess::FailedToStart
            ? QStringLiteral("System: The router could not be started: ") + process->errorString()
            : QStringLiteral("System: The router ended (exit code %1).").arg(process->exitCode());
    process->disconnect(this);
    process->deleteLater();
    _process = nullptr;
    if (!_pending_output.isEmpty())
        _log(QString::fromUtf8(std::exchange(_pending_output, {})));
    _ready = false;
    _sending = false;
    _polling = false;
    _folder.reset();
    // After a successful start the end is reported as stopped; before it, as start_failed. Each
    // start thus gets one outcome that fits what listeners have already been told.
    if (was_ready) {
        _log(reason);
        emit stopped();
    } else {
        _fail(reason);
    }
}

void AddressRouter::set_stopped_text(const QString &text)
{
    if (text == _stopped_text)
        return;
    _stopped_text = text;
    // The text is not part of a Route, so comparing the lists would miss this change; the flag
    // makes the next set_routes send even equal hosts.
    _stale = true;
}

void AddressRouter::set_routes(const QList<Route> &routes)
{
    _routes = routes;
    // While a request is open only _routes is replaced. The reply handler compares again, so
    // several changes in that time become one further request.
    if (_ready && !_sending && (_stale || _applied != _routes))
        _send_routes();
}

void AddressRouter::_send_routes()
{
    // The reply is matched with this copy, as _routes may have moved on by then.
    const QList<Route> sent = _routes;
    _sending = true;
    _stale = false;
    _admin_request("PATCH", ROUTES_TARGET, route_list(sent),
                   [this, sent](int status, const QByteArray &body) {
                       // The router ended while the request was open; stop or _on_finished has
                       // already reset the flags.
                       if (!_ready)
                           return;
                       _sending = false;
                       if (status == 200) {
                           _applied = sent;
                       } else {
                           _log(QStringLiteral("System: The router refused the addresses (%1): %2")
                                    .arg(status)
                                    .arg(QString::fromUtf8(body)));
                       }
                       // Sends again only after a success. Repeating after a refusal could loop
                       // without end on a list the router does not accept.
                       if ((_stale || _applied != _routes) && status == 200)
                           _send_routes();
                       else
                           emit routes_applied();
                   });
}

void AddressRouter::_admin_request(const QByteArray &method, const QByteArray &target, const QByteArray &body,
                                   std::function<void(int, const QByteArray &)> done)
{
    auto *socket = new QLocalSocket(this);
    auto reply = std::make_shared<QByteArray>();
    auto finished = std::make_shared<bool>(false);
    auto *timer = new QTimer(socket);
    timer->setSingleShot(true);
    // Timeout, error and disconnect can each end a request, and more than one may occur. The
    // shared flag lets only the first call done. The socket is deleted later because this runs
    // inside one of its own signals.
    const auto finish = [socket, reply, finished, done](int status, const QByteArray &answer) {
        if (*finished)
            return;
        *finished = true;
        socket->deleteLater();
        done(status, answer);
    };
    connect(timer, &QTimer::timeout, socket, [finish] { finish(0, {}); });
    connect(socket, &QLocalSocket::connected, socket, [socket, method, target, body] {
        // The admin API accepts a request over its socket only with an empty Host header.
        QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: \r\nConnection: close\r\n";
        if (!body.isEmpty())
            request += "Content-Type: application/json\r\n";
        request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        socket->write(request);
    });
    connect(socket, &QLocalSocket::readyRead, socket, [socket, reply] { *reply += socket->readAll(); });
    connect(socket, &QLocalSocket::disconnected, socket, [socket, reply, finish] {
        *reply += socket->readAll();
        // "HTTP/1.1 200 OK\r\n...\r\n\r\nbody"
        const QList<QByteArray> status_line = reply->left(reply->indexOf("\r\n")).split(' ');
        // "HTTP/1.1 200 OK" splits into three parts, and the second gives 200. An empty reply has
        // a single part and gives 0, the same as no answer.
        const int status = status_line.size() > 1 ? status_line.at(1).toInt() : 0;
        const qsizetype split = reply->indexOf("\r\n\r\n");
        finish(status, split < 0 ? QByteArray() : reply->mid(split + 4));
    });
    // A closed connection ends in `disconnected` above; anything else means no answer.
    connect(socket, &QLocalSocket::errorOccurred, socket, [finish](QLocalSocket::LocalSocketError error) {
        if (error != QLocalSocket::PeerClosedError)
            finish(0, {});
    });
    timer->start(ADMIN_WAIT_MS);
    // Comes last because a local connection can succeed or fail within this call, when the
    // handlers must already be in place.
    socket->connectToServer(admin_socket());
}

void AddressRouter::_fail(const QString &reason)
{
    // Logged before the signal, so a listener that reads the log finds the reason there.
    _log(reason);
    emit start_failed(reason);
}

void AddressRouter::_log(const QString &entry)
{
    _logs << entry;
    _log_bytes += entry.size() * qsizetype(sizeof(QChar));
    // Sizes count two bytes per UTF-16 unit, so the cap of 1048576 bytes holds 524288 of them. The
    // newest entry stays even when it alone is larger.
    while (_logs.size() > 1 && _log_bytes > LOG_CAP_BYTES)
        _log_bytes -= _logs.takeFirst().size() * qsizetype(sizeof(QChar));
    emit log_received(entry);
}
