#include "core/runner_manager.h"

#include "core/asset_manager.h"
#include "core/command_line.h"
#include "core/deployment_injector.h"
#include "core/env_file.h"
#include "core/halvex_error.h"
#include "core/json_input.h"
#include "core/language_manager.h"
#include "core/platform/platform.h"
#include "core/records.h"
#include "core/runtime_lookup.h"
#include "core/settings_manager.h"
#include "core/tcp_port.h"
#include "core/utf8_stream_decoder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString manifest_port(const ServiceManifest &manifest)
{
    if (const std::optional<QString> port = DeploymentInjector::manifest_port(manifest))
        return *port;
    throw HalvexError(QStringLiteral("manifest.json: port is neither text nor a number"));
}

QString manifest_path(const QString &path)
{
    return QDir(path).filePath(QString::fromLatin1(DeploymentInjector::MANIFEST_FILE));
}

ServiceManifest read_manifest(const QString &file_path)
{
    QFile file(file_path);
    if (!file.open(QIODevice::ReadOnly))
        throw HalvexError(file.errorString());
    ServiceManifest manifest = JsonInput::parse(file.readAll());
    if (!manifest.is_object())
        throw HalvexError(QStringLiteral("manifest.json does not hold a JSON object"));
    return manifest;
}

// The argument list as it is logged: each argument in single quotes with its backslashes doubled.
QString argument_list(const QStringList &arguments)
{
    QStringList quoted;
    for (QString argument : arguments)
        quoted << QLatin1Char('\'') + argument.replace(QLatin1Char('\\'), QStringLiteral("\\\\")) +
                      QLatin1Char('\'');
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Where the system runs a hook in the new child before its program starts (POSIX), the child makes
// itself the root of a tree of its own there, so that a stop reaches everything the service starts,
// however it detaches. Elsewhere there is no such hook and nothing to do.
template <typename Process> void start_in_own_group(Process &process)
{
    if constexpr (requires { process.setChildProcessModifier(std::function<void()>()); })
        process.setChildProcessModifier(&platform::start_own_process_group);
}

// Where the system lets the creation flags be changed (Windows), the service is created with the flags
// the operating-system layer asks for, so that platform::adopt_service_process can hold its whole tree.
template <typename Process> void create_for_adoption(Process &process)
{
    if constexpr (requires { typename Process::CreateProcessArguments; })
        process.setCreateProcessArgumentsModifier([](typename Process::CreateProcessArguments *arguments) {
            arguments->flags |= platform::service_creation_flags();
        });
}

// The services running at quit as stored in the settings. QSettings writes an empty list as
// "@Invalid()": no service is stored as an empty text instead, which reads back as no path, as
// that older value does.
QVariant running_at_quit_value(const QStringList &paths)
{
    return paths.isEmpty() ? QVariant(QString()) : QVariant(paths);
}

QStringList running_at_quit_paths(const QVariant &value)
{
    QStringList paths = value.toStringList();
    paths.removeAll(QString());
    return paths;
}

// "System: " and the message, in the user's language, that `runtime` is missing and what to install.
QString missing_runtime_text(runtime_lookup::Runtime runtime)
{
#ifdef Q_OS_WIN
    const QString key = QStringLiteral("services.runtime_missing_download");
#else
    const QString key = QStringLiteral("services.runtime_missing");
#endif
    return QStringLiteral("System: ") +
           i18n::tr(key)
               .replace(QStringLiteral("{runtime}"), runtime_lookup::display_name(runtime))
               .replace(QStringLiteral("{package}"), runtime_lookup::install_hint(runtime));
}

QString interpreter_text(const runtime_lookup::Interpreter &interpreter)
{
    const QString version = runtime_lookup::version(interpreter);
    return QStringLiteral("System: Interpreter -> ") + interpreter.words.join(u' ') + QStringLiteral(" (") +
           native(interpreter.path) + (version.isEmpty() ? QString() : QStringLiteral(", ") + version) +
           QLatin1Char(')');
}

} // namespace

RunnerManager::RunnerManager(QObject *parent)
    : QObject(parent),
      _monitor(new UsageMonitor(platform::read_tree_usage, UsageMonitor::default_interval, this))
{
    connect(_monitor, &UsageMonitor::sampled, this, &RunnerManager::usage_sampled);
}

RunnerManager &RunnerManager::get()
{
    static QPointer<RunnerManager> instance;
    if (!instance)
        instance = new RunnerManager(QCoreApplication::instance());
    return *instance;
}

void RunnerManager::start_service(const QString &path)
{
    _cancel_restart(path);
    if (is_running(path))
        return;
    if (!QFileInfo::exists(manifest_path(path))) {
        _log(path, QStringLiteral("Error: Manifest not found at ") + manifest_path(path));
        return;
    }
    try {
        _launch(path);
    } catch (const HalvexError &error) {
        _log(path, QStringLiteral("System Error: ") + error.message());
    } catch (const std::exception &error) {
        _log(path, QStringLiteral("System Error: ") + QString::fromUtf8(error.what()));
    }
}

// Where the PHP runtime of a start comes from: a bin/php folder beside the program or in the working
// directory when it holds the executable (local), the search path otherwise.
struct RunnerManager::PhpRuntime {
    QString folder;
    QString program = QStringLiteral("php");
    bool local = false;
};

// What a start executes.
struct RunnerManager::Launch {
    QString program;
    QStringList arguments;
};

void RunnerManager::_launch(const QString &path)
{
    const ServiceManifest manifest = read_manifest(manifest_path(path));
    const QString command = record_text(manifest, "command");
    const QString port = manifest_port(manifest);
    _ports[path] = port;
    if (const std::optional<PortConflict> conflict = port_conflict(port)) {
        _log(path, QStringLiteral("System: Port ") + port +
                       (conflict->holder.isEmpty() ? QStringLiteral(" is already in use.")
                                                   : QStringLiteral(" is already in use by ") +
                                                         conflict->holder + QLatin1Char('.')));
    }

    const bool custom = record_text(manifest, "runtime") == command_line::CUSTOM_RUNTIME;
    const bool php_server = !custom && command.toLower().contains(QStringLiteral("php")) &&
                            command.contains(QStringLiteral("-S"));
    const PhpRuntime php = _find_php(path, php_server);
    const QProcessEnvironment environment = _service_environment(path, php, port);
    std::optional<Launch> launch;
    if (custom)
        launch = _custom_launch(path, manifest, port, environment);
    else if (php_server)
        launch = _php_present(path, php, environment)
                     ? std::optional<Launch>(_php_server_launch(
                           path, record_text(manifest, "doc_root", QStringLiteral("/")), php.program, port))
                     : std::nullopt;
    else
        launch = _shell_launch(path, command, environment);
    if (!launch) {
        // Told before the start, so no process and nothing running.
        emit status_changed(path, false);
        return;
    }
    _log(path, QStringLiteral("System: Executing -> ") + launch->program + QLatin1Char(' ') +
                   argument_list(launch->arguments));
    _start_process(path, _create_process(path, environment), *launch, port);
}

QProcessEnvironment RunnerManager::_service_environment(const QString &path, const PhpRuntime &php,
                                                        const QString &port)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (php.local)
        environment.insert(QStringLiteral("PATH"),
                           php.folder + QDir::listSeparator() + environment.value(QStringLiteral("PATH")));
    // Where the service should listen: loopback unless the user made it reachable from the network.
    environment.insert(QStringLiteral("HOST"), DeploymentInjector::listen_host(path));

    // The deployment's .env, read at every start so that an edit counts from the next one. Its values
    // are never logged: only line numbers and key names are. A HOST the user wrote there wins over the
    // one above: the user chose it for this service, knowing the network switch or not.
    QString text;
    try {
        text = DeploymentInjector::get_env(path);
    } catch (const HalvexError &error) {
        _log(path, QStringLiteral("System: ") + i18n::tr(QStringLiteral("services.env_not_read"))
                                                    .replace(QStringLiteral("{reason}"), error.message()));
    }
    const env_file::Parsed parsed = env_file::parse(text);
    for (const int line : parsed.skipped_lines)
        _log(path,
             QStringLiteral("System: ") + i18n::tr(QStringLiteral("services.env_line_skipped"))
                                              .replace(QStringLiteral("{line}"), QString::number(line)));
    bool other_port = false;
    for (const env_file::Variable &variable : parsed.variables) {
        environment.insert(variable.key, variable.value);
        if (variable.key == QLatin1String("PORT"))
            other_port = variable.value != port;
    }
    // PORT is the service's port whatever .env says, so the service listens where the runner looks.
    if (other_port)
        _log(path, QStringLiteral("System: ") + i18n::tr(QStringLiteral("services.env_port_differs"))
                                                    .replace(QStringLiteral("{port}"), port));
    environment.insert(QStringLiteral("PORT"), port);
    // The router script of the PHP server keeps the deployment's own files (manifest) from its visitors;
    // set after .env, which cannot move it elsewhere.
    environment.insert(QStringLiteral("HALVEX_DEPLOYMENT_DIR"), native(path));
    return environment;
}

bool RunnerManager::_php_present(const QString &path, const PhpRuntime &php,
                                 const QProcessEnvironment &environment)
{
    if (php.local)
        return true;
    const std::optional<runtime_lookup::Interpreter> found =
        runtime_lookup::find(runtime_lookup::Runtime::Php, environment.value(QStringLiteral("PATH")));
    if (!found) {
        _log(path, missing_runtime_text(runtime_lookup::Runtime::Php));
        return false;
    }
    _log(path, interpreter_text(*found));
    return true;
}

RunnerManager::PhpRuntime RunnerManager::_find_php(const QString &path, bool php_service)
{
    // A PHP runtime beside the program (asset root) or in the working directory wins over the one on
    // the search path, whatever the runtime of this service; where it was looked for is told to PHP
    // services only.
    PhpRuntime php;
    php.folder = native(QDir(AssetManager::get_root()).filePath(QStringLiteral("bin/php")));
    if (php_service)
        _log(path, QStringLiteral("Debug: Checking bundled PHP at: ") + php.folder);
    if (!QFileInfo::exists(php.folder)) {
        php.folder = native(QDir::current().absoluteFilePath(QStringLiteral("bin/php")));
        if (php_service)
            _log(path, QStringLiteral("Debug: Checking CWD PHP at: ") + php.folder);
    }
    const QString file = native(QDir(php.folder).filePath(from_utf8(platform::bundled_php_name())));
    php.local = QFileInfo(php.folder).isDir() && QFileInfo::exists(file);
    if (php.local) {
        php.program = file;
        if (php_service)
            _log(path, QStringLiteral("System: Bundled PHP detected at ") + php.program);
    }
    return php;
}

// The built-in server of `php_program` on `port`, serving the deployment's `doc_root` (the manifest's,
// whatever root the command text names), with the router script when it is there.
RunnerManager::Launch RunnerManager::_php_server_launch(const QString &path, QString doc_root,
                                                        const QString &php_program, const QString &port)
{
    doc_root.remove(QStringLiteral("./"));
    while (doc_root.startsWith(QLatin1Char('/')))
        doc_root.remove(0, 1);
    if (doc_root.isEmpty())
        doc_root = QStringLiteral(".");
    const QString absolute_root = native(QDir::cleanPath(QDir(path).absoluteFilePath(doc_root)));
    _log(path, QStringLiteral("System: Resolved Document Root -> ") + absolute_root);

    Launch launch{php_program,
                  {QStringLiteral("-S"), DeploymentInjector::listen_host(path) + u':' + port,
                   QStringLiteral("-t"), absolute_root}};
    const QFileInfo router(
        QDir(AssetManager::get_root()).filePath(QStringLiteral("src/core/resources/router.php")));
    if (router.exists()) {
        launch.arguments << native(router.absoluteFilePath());
        _log(path, QStringLiteral("System: PHP Router Injected."));
    }
    return launch;
}

std::optional<RunnerManager::Launch> RunnerManager::_shell_launch(const QString &path, QString command,
                                                                  const QProcessEnvironment &environment)
{
    // The stored forms "python server.py ..." and "node server.js ...": their first word becomes the
    // interpreter found on the service's search path (python3 where there is no python, nodejs where
    // there is no node), and a missing one is told instead of a shell's "not found" after the start.
    const QString first = command.section(u' ', 0, 0);
    if (const std::optional<runtime_lookup::Runtime> runtime = runtime_lookup::runtime_of(first)) {
        const std::optional<runtime_lookup::Interpreter> found =
            runtime_lookup::find(*runtime, environment.value(QStringLiteral("PATH")));
        if (!found) {
            _log(path, missing_runtime_text(*runtime));
            return std::nullopt;
        }
        _log(path, interpreter_text(*found));
        command.replace(0, first.size(), found->words.join(u' '));
    }
    const platform::CommandShell shell = platform::command_shell();
    return Launch{from_utf8(shell.program), {from_utf8(shell.option), command}};
}

std::optional<RunnerManager::Launch> RunnerManager::_custom_launch(const QString &path,
                                                                   const ServiceManifest &manifest,
                                                                   const QString &port,
                                                                   const QProcessEnvironment &environment)
{
    // The template keeps {port} and {dir}; manifests written by hand may hold the command only.
    const auto stored = manifest.find("command_template");
    const QString command_template = stored != manifest.end() && stored->is_string()
                                         ? from_utf8(stored->get<std::string>())
                                         : record_text(manifest, "command");
    const QString folder = native(QDir(path).absolutePath());
    std::optional<QStringList> words = command_line::words(command_template, port, folder);
    if (!words || words->isEmpty()) {
        _log(path, QStringLiteral("System: ") + i18n::tr(QStringLiteral("services.command_unreadable")));
        return std::nullopt;
    }
    // Run without a shell: the program is looked up here, on the search path the service gets, or,
    // when it names a folder, in the deployment folder.
    const QString program = words->takeFirst();
    QString found;
    if (program.contains(u'/') || program.contains(QDir::separator())) {
        const QFileInfo file(QDir(path).absoluteFilePath(program));
        if (file.isFile() && file.isExecutable())
            found = native(file.absoluteFilePath());
    } else {
        found = QStandardPaths::findExecutable(
            program,
            environment.value(QStringLiteral("PATH")).split(QDir::listSeparator(), Qt::SkipEmptyParts));
    }
    if (found.isEmpty()) {
        _log(path, QStringLiteral("System: ") + i18n::tr(QStringLiteral("services.command_missing"))
                                                    .replace(QStringLiteral("{program}"), program));
        return std::nullopt;
    }
    return Launch{native(found), *words};
}

QProcess *RunnerManager::_create_process(const QString &path, const QProcessEnvironment &environment)
{
    auto *process = new QProcess(this);
    process->setProcessEnvironment(environment);
    process->setWorkingDirectory(path);
    start_in_own_group(*process);
    create_for_adoption(*process);

    // One decoder per channel, so that a character split between two reads survives.
    auto out = std::make_shared<Utf8StreamDecoder>();
    auto err = std::make_shared<Utf8StreamDecoder>();
    connect(process, &QProcess::readyReadStandardOutput, this, [this, path, process, out] {
        _on_output(path, out->decode(process->readAllStandardOutput()), LogStream::Output);
    });
    connect(process, &QProcess::readyReadStandardError, this, [this, path, process, err] {
        _on_output(path, err->decode(process->readAllStandardError()), LogStream::Error);
    });
    connect(process, &QProcess::finished, this, [this, path, process] { _on_finished(path, process); });
    connect(process, &QProcess::errorOccurred, this, [this, path, process] { _on_error(path, process); });
    return process;
}

void RunnerManager::_start_process(const QString &path, QProcess *process, const Launch &launch,
                                   const QString &port)
{
    if (QProcess *earlier = _procs.value(path))
        earlier->deleteLater();
    _procs.insert(path, process);
    process->start(launch.program, launch.arguments);
    if (process->processId() > 0)
        platform::adopt_service_process(process->processId());
    _roots.insert(path, process->processId());
    // Only until the program is executed, not until the service is up: a launch that fails outright
    // is then known here, and reported (by _on_error) instead of announced.
    process->waitForStarted(START_WAIT_MS);
    if (process->state() == QProcess::NotRunning)
        return;
    const auto started = ServiceUsageSampler::Clock::now();
    _usage.started(path, process->processId(), started);
    _monitor->watch(path, process->processId(), started);
    emit status_changed(path, true);
    _log(path, QStringLiteral("System: Starting service on Port ") + port + QStringLiteral("..."));
}

void RunnerManager::_on_output(const QString &path, const QString &text, LogStream stream)
{
    if (!text.isEmpty())
        _keep(path, LogEntry{QDateTime::currentMSecsSinceEpoch(), stream, text});
}

void RunnerManager::_on_finished(const QString &path, QProcess *process)
{
    const bool current = _procs.value(path) == process;
    // The first process ended on its own: what it started would keep the service's port and go on
    // out of reach of a stop, so it goes too before the end is reported or the service restarted.
    const bool on_its_own = current && !_quitting && !_stopping.contains(path);
    if (on_its_own)
        _end_rest_of_tree(_roots.value(path));
    const QString reason =
        command_line::end_reason(process->exitStatus() == QProcess::CrashExit, process->exitCode());
    if (on_its_own)
        _log(path, QStringLiteral("System: Process ") + reason + QLatin1Char('.'));
    _log(path, QStringLiteral("System: Process terminated."));
    emit status_changed(path, false);
    if (current && process->state() == QProcess::NotRunning) {
        _procs.remove(path);
        process->deleteLater();
    }
    _usage.forget(path);
    if (current)
        _monitor->forget(path);
    if (!current || _quitting || _stopping.contains(path))
        return;
    if (process->exitStatus() == QProcess::CrashExit)
        _after_crash(path, reason);
    else if (process->exitCode() != 0)
        _after_crash(path, QStringLiteral("exit code ") + QString::number(process->exitCode()));
}

void RunnerManager::_after_crash(const QString &path, const QString &reason)
{
    bool wanted = false;
    try {
        wanted = DeploymentInjector::restart_on_crash(path);
    } catch (const std::exception &) {
        wanted = false;
    }
    if (!wanted)
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QList<qint64> &times = _crash_times[path];
    times.removeIf([now](qint64 at) { return now - at > CRASH_WINDOW_MS; });
    times.append(now);
    if (times.size() >= CRASH_LIMIT) {
        _crash_times.remove(path);
        _log(path, QStringLiteral("System: Restart on crash gave up after ") + QString::number(CRASH_LIMIT) +
                       QStringLiteral(" crashes within ") + QString::number(CRASH_WINDOW_MS / 1000) +
                       QStringLiteral(" seconds."));
        emit restart_given_up(path);
        return;
    }
    const qint64 delay =
        std::min<qint64>(qint64(_backoff_base_ms) << (times.size() - 1), RESTART_BACKOFF_MAX_MS);
    _log(path, QStringLiteral("System: Service crashed (") + reason + QStringLiteral("); restarting in ") +
                   QString::number(double(delay) / 1000.0) + QStringLiteral(" s..."));
    _cancel_restart(path);
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, path, timer] {
        _restart_timers.remove(path);
        timer->deleteLater();
        start_service(path);
    });
    _restart_timers.insert(path, timer);
    timer->start(int(delay));
}

void RunnerManager::_cancel_restart(const QString &path)
{
    if (QTimer *timer = _restart_timers.take(path)) {
        timer->stop();
        timer->deleteLater();
    }
}

void RunnerManager::_on_error(const QString &path, QProcess *process)
{
    // Only a launch that never happened is reported here; a crash arrives as a finish.
    if (process->error() != QProcess::FailedToStart)
        return;
    _log(path, QStringLiteral("System Error: ") + process->errorString());
    emit status_changed(path, false);
}

void RunnerManager::stop_service(const QString &path)
{
    _cancel_restart(path);
    _crash_times.remove(path);
    QProcess *process = _procs.value(path);
    if (!process)
        return;
    _stopping.insert(path);
    _log(path, QStringLiteral("System: Stopping service..."));
    // The process id is gone from the process object once it has finished.
    const qint64 pid = process->processId();
    const int grace = SettingsManager::get().get_setting(STOP_GRACE_SETTING, DEFAULT_STOP_GRACE_MS).toInt();
    if (grace > 0 && pid > 0 && process->state() == QProcess::Running) {
        // Asked first, so that a service can finish what it is writing; the force step below then
        // collects the root's finish, or ends what is left.
        platform::ask_process_tree_to_end(pid, grace);
    }
    _kill_tree(process, pid);
    if (_ports.contains(path))
        _release_port(path, _ports.value(path), pid);
    _stopping.remove(path);
    emit status_changed(path, false);
}

void RunnerManager::_kill_tree(QProcess *process, qint64 pid)
{
    if (pid > 0)
        platform::end_process_tree(pid, STOP_WAIT_MS);
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(STOP_WAIT_MS); // the finish handler runs in here
    }
}

void RunnerManager::_release_port(const QString &path, const QString &port, qint64 root)
{
    // The tree is gone by now, unless its end ran out of time; a listener that is no member (a program
    // of the user's that held the port before the service started) is left alone.
    const QDeadlineTimer deadline(STOP_WAIT_MS);
    QList<PortHolder> others;
    for (;;) {
        others.clear();
        bool members_left = false;
        for (const PortHolder &holder : port_holders(port)) {
            if (root > 0 && holder.pid != QCoreApplication::applicationPid() &&
                platform::in_process_tree(root, holder.pid)) {
                members_left = true;
                platform::end_process_tree(holder.pid, int(deadline.remainingTime()));
            } else {
                others.append(holder);
            }
        }
        if (!members_left || deadline.hasExpired())
            break;
    }
    for (const PortHolder &holder : others)
        _log(path, QStringLiteral("System: ") +
                       i18n::tr(QStringLiteral("services.port_kept_by"))
                           .replace(QStringLiteral("{port}"), port)
                           .replace(QStringLiteral("{holder}"), _holder_text(holder, _deployment_name)));
}

void RunnerManager::_end_rest_of_tree(qint64 root)
{
    if (root <= 0)
        return;
    const int grace = SettingsManager::get().get_setting(STOP_GRACE_SETTING, DEFAULT_STOP_GRACE_MS).toInt();
    if (grace > 0 && platform::ask_process_tree_to_end(root, grace))
        return;
    platform::end_process_tree(root, STOP_WAIT_MS);
}

void RunnerManager::stop_all()
{
    const QStringList paths = _procs.keys();
    for (const QString &path : paths)
        stop_service(path);
}

void RunnerManager::cleanup()
{
    _quitting = true;
    QStringList running;
    for (auto it = _procs.cbegin(); it != _procs.cend(); ++it) {
        if (it.value()->state() != QProcess::NotRunning)
            running << it.key();
    }
    SettingsManager::get().set_setting(RUNNING_AT_QUIT_SETTING, running_at_quit_value(running));
    for (const QString &path : _restart_timers.keys())
        _cancel_restart(path);
    stop_all();
    const QList<QProcess *> remaining = _procs.values();
    for (QProcess *process : remaining) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(CLEANUP_WAIT_MS);
        }
    }
    _procs.clear();
    _quitting = false;
}

bool RunnerManager::is_running(const QString &path) const
{
    const QProcess *process = _procs.value(path);
    return process && process->state() != QProcess::NotRunning;
}

QStringList RunnerManager::get_logs(const QString &path) const
{
    const auto found = _logs.constFind(path);
    if (found == _logs.constEnd())
        return {};
    QStringList texts;
    texts.reserve(found->entries.size());
    for (const LogEntry &entry : found->entries)
        texts.append(entry.text);
    return texts;
}

QList<LogEntry> RunnerManager::get_entries(const QString &path) const
{
    return _logs.value(path).entries;
}

void RunnerManager::clear_logs(const QString &path)
{
    _logs.remove(path);
}

void RunnerManager::write_input(const QString &path, const QString &text)
{
    QProcess *process = _procs.value(path);
    if (!process || process->state() != QProcess::Running)
        return;
    process->write((text.endsWith(QLatin1Char('\n')) ? text : text + QLatin1Char('\n')).toUtf8());
}

bool RunnerManager::has_active_services() const
{
    for (const QProcess *process : _procs) {
        if (process->state() != QProcess::NotRunning)
            return true;
    }
    return false;
}

void RunnerManager::_log(const QString &path, const QString &entry)
{
    _keep(path, LogEntry{QDateTime::currentMSecsSinceEpoch(), LogStream::Program, entry});
}

void RunnerManager::_keep(const QString &path, LogEntry entry)
{
    LogHistory &history = _logs[path];
    history.bytes += entry.text.size() * qsizetype(sizeof(QChar));
    history.entries.append(entry);
    while (history.bytes > LOG_CAP_BYTES && history.entries.size() > 1) {
        history.bytes -= history.entries.constFirst().text.size() * qsizetype(sizeof(QChar));
        history.entries.removeFirst();
    }
    emit log_received(path, entry.text);
    emit entry_received(path, entry);
}

std::optional<ServiceUsage> RunnerManager::usage(const QString &path)
{
    const QProcess *process = _procs.value(path);
    if (!process || process->state() != QProcess::Running)
        return std::nullopt;
    return _usage.read(path, process->processId());
}

std::optional<ServiceUsage> RunnerManager::last_usage(const QString &path) const
{
    return is_running(path) ? _monitor->last(path) : std::nullopt;
}

QList<RunnerManager::PortHolder> RunnerManager::port_holders(const QString &port) const
{
    QList<PortHolder> holders;
    for (const platform::PortHolder &found : platform::port_holders(to_utf8(port))) {
        PortHolder holder{found.pid, from_utf8(found.name), {}};
        for (auto it = _procs.cbegin(); it != _procs.cend(); ++it) {
            const qint64 root = it.value()->processId();
            if (root > 0 && platform::in_process_tree(root, found.pid)) {
                holder.deployment = it.key();
                break;
            }
        }
        holders.append(holder);
    }
    return holders;
}

QString
RunnerManager::port_holder_text(const QString &port,
                                const std::function<QString(const QString &path)> &deployment_name) const
{
    const QList<PortHolder> holders = port_holders(port);
    if (holders.isEmpty())
        return {};
    return _holder_text(holders.constFirst(), deployment_name);
}

std::optional<RunnerManager::PortConflict>
RunnerManager::port_conflict(const QString &port,
                             const std::function<QString(const QString &path)> &deployment_name) const
{
    const std::optional<std::uint16_t> number = tcp_port::parse(to_utf8(port));
    if (!number || !tcp_port::is_taken(*number))
        return std::nullopt;
    return PortConflict{port_holder_text(port, deployment_name)};
}

QString RunnerManager::_holder_text(const PortHolder &holder,
                                    const std::function<QString(const QString &path)> &deployment_name) const
{
    QString name = holder.program;
    if (!holder.deployment.isEmpty())
        name = deployment_name    ? deployment_name(holder.deployment)
               : _deployment_name ? _deployment_name(holder.deployment)
                                  : QFileInfo(holder.deployment).fileName();
    if (name.isEmpty())
        name = QStringLiteral("?");
    return name + QStringLiteral(" (PID ") + QString::number(holder.pid) + QLatin1Char(')');
}

void RunnerManager::restore_services(const std::function<QString(const QString &path)> &deployment_name)
{
    SettingsManager &settings = SettingsManager::get();
    const QStringList paths = running_at_quit_paths(settings.get_setting(RUNNING_AT_QUIT_SETTING));
    if (paths.isEmpty())
        return;
    settings.set_setting(RUNNING_AT_QUIT_SETTING, running_at_quit_value({}));
    if (!settings.get_setting(RESTORE_SETTING, false).toBool())
        return;
    QSet<QString> deployed;
    for (const DeploymentRecord &record : DeploymentInjector::get_deployments())
        deployed.insert(record_text(record, "path"));
    for (const QString &path : paths) {
        if (!deployed.contains(path) || is_running(path))
            continue;
        QString port;
        try {
            port = manifest_port(read_manifest(manifest_path(path)));
        } catch (const std::exception &) {
            // start_service reports what is wrong with the manifest.
        }
        if (const std::optional<PortConflict> conflict = port_conflict(port, deployment_name)) {
            _log(path, QStringLiteral("System: Not started again after the restart: port ") + port +
                           (conflict->holder.isEmpty()
                                ? QStringLiteral(" is in use.")
                                : QStringLiteral(" is in use by ") + conflict->holder + QLatin1Char('.')));
            continue;
        }
        _log(path, QStringLiteral("System: Starting again: it was running when the program quit."));
        start_service(path);
    }
}
