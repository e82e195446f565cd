#include "core/runner_manager.h"

#include "core/asset_manager.h"
#include "core/deployment_injector.h"
#include "core/halvex_error.h"
#include "core/json_input.h"
#include "core/platform/platform.h"
#include "core/records.h"
#include "core/tcp_port.h"
#include "core/utf8_stream_decoder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>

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

} // namespace

RunnerManager::RunnerManager(QObject *parent) : QObject(parent)
{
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

    const PhpRuntime php = _find_php(path);
    const bool php_server =
        command.toLower().contains(QStringLiteral("php")) && command.contains(QStringLiteral("-S"));
    const Launch launch =
        php_server ? _php_server_launch(path, record_text(manifest, "doc_root", QStringLiteral("/")),
                                        php.program, port)
                   : _shell_launch(command);
    _log(path, QStringLiteral("System: Executing -> ") + launch.program + QLatin1Char(' ') +
                   argument_list(launch.arguments));
    _start_process(path, _create_process(path, php), launch, port);
}

RunnerManager::PhpRuntime RunnerManager::_find_php(const QString &path)
{
    // A PHP runtime beside the program (asset root) or in the working directory wins over the one on
    // the search path, whatever the runtime of this service.
    PhpRuntime php;
    php.folder = native(QDir(AssetManager::get_root()).filePath(QStringLiteral("bin/php")));
    _log(path, QStringLiteral("Debug: Checking bundled PHP at: ") + php.folder);
    if (!QFileInfo::exists(php.folder)) {
        php.folder = native(QDir::current().absoluteFilePath(QStringLiteral("bin/php")));
        _log(path, QStringLiteral("Debug: Checking CWD PHP at: ") + php.folder);
    }
    const QString file = native(QDir(php.folder).filePath(from_utf8(platform::bundled_php_name())));
    php.local = QFileInfo(php.folder).isDir() && QFileInfo::exists(file);
    if (php.local) {
        php.program = file;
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

    Launch launch{
        php_program,
        {QStringLiteral("-S"), QStringLiteral("0.0.0.0:") + port, QStringLiteral("-t"), absolute_root}};
    const QFileInfo router(
        QDir(AssetManager::get_root()).filePath(QStringLiteral("src/core/resources/router.php")));
    if (router.exists()) {
        launch.arguments << native(router.absoluteFilePath());
        _log(path, QStringLiteral("System: PHP Router Injected."));
    }
    return launch;
}

RunnerManager::Launch RunnerManager::_shell_launch(const QString &command)
{
    const platform::CommandShell shell = platform::command_shell();
    return {from_utf8(shell.program), {from_utf8(shell.option), command}};
}

QProcess *RunnerManager::_create_process(const QString &path, const PhpRuntime &php)
{
    auto *process = new QProcess(this);
    if (php.local) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"),
                           php.folder + QDir::listSeparator() + environment.value(QStringLiteral("PATH")));
        process->setProcessEnvironment(environment);
    }
    process->setWorkingDirectory(path);
    start_in_own_group(*process);
    create_for_adoption(*process);

    // One decoder per channel, so that a character split between two reads survives.
    auto out = std::make_shared<Utf8StreamDecoder>();
    auto err = std::make_shared<Utf8StreamDecoder>();
    connect(process, &QProcess::readyReadStandardOutput, this,
            [this, path, process, out] { _on_output(path, out->decode(process->readAllStandardOutput())); });
    connect(process, &QProcess::readyReadStandardError, this,
            [this, path, process, err] { _on_output(path, err->decode(process->readAllStandardError())); });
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
    // Only until the program is executed, not until the service is up: a launch that fails outright
    // is then known here, and reported (by _on_error) instead of announced.
    process->waitForStarted(START_WAIT_MS);
    if (process->state() == QProcess::NotRunning)
        return;
    emit status_changed(path, true);
    _log(path, QStringLiteral("System: Starting service on Port ") + port + QStringLiteral("..."));
}

void RunnerManager::_on_output(const QString &path, const QString &text)
{
    if (!text.isEmpty())
        _log(path, text);
}

void RunnerManager::_on_finished(const QString &path, QProcess *process)
{
    _log(path, QStringLiteral("System: Process terminated."));
    emit status_changed(path, false);
    if (_procs.value(path) == process && process->state() == QProcess::NotRunning) {
        _procs.remove(path);
        process->deleteLater();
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
    QProcess *process = _procs.value(path);
    if (!process)
        return;
    _log(path, QStringLiteral("System: Stopping service..."));
    _kill_tree(process);
    if (_ports.contains(path))
        _kill_port(_ports.value(path));
    emit status_changed(path, false);
}

void RunnerManager::_kill_tree(QProcess *process)
{
    const qint64 pid = process->processId();
    if (pid > 0)
        platform::end_process_tree(pid, STOP_WAIT_MS);
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(STOP_WAIT_MS); // the finish handler runs in here
    }
}

void RunnerManager::_kill_port(const QString &port)
{
    platform::free_port(to_utf8(port), STOP_WAIT_MS);
}

void RunnerManager::stop_all()
{
    const QStringList paths = _procs.keys();
    for (const QString &path : paths)
        stop_service(path);
}

void RunnerManager::cleanup()
{
    stop_all();
    const QList<QProcess *> remaining = _procs.values();
    for (QProcess *process : remaining) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(CLEANUP_WAIT_MS);
        }
    }
    _procs.clear();
}

bool RunnerManager::is_running(const QString &path, const QString &) const
{
    const QProcess *process = _procs.value(path);
    return process && process->state() != QProcess::NotRunning;
}

QStringList RunnerManager::get_logs(const QString &path) const
{
    return _logs.value(path).entries;
}

bool RunnerManager::is_port_open(int port)
{
    if (port < 0 || port > 65535)
        return true;
    return tcp_port::is_taken(static_cast<quint16>(port));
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
    LogHistory &history = _logs[path];
    history.entries.append(entry);
    history.bytes += entry.size() * qsizetype(sizeof(QChar));
    while (history.bytes > LOG_CAP_BYTES && history.entries.size() > 1) {
        history.bytes -= history.entries.constFirst().size() * qsizetype(sizeof(QChar));
        history.entries.removeFirst();
    }
    emit log_received(path, entry);
}
