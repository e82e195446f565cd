/*
 * Drives the one RunnerManager through real child processes: a typical test makes a deployment
 * folder, writes its manifest, starts the service, and checks the log, the status signals, the
 * port and the processes. The tests share that runner, the process environment and the settings,
 * so cleanup() stops the services before it drops the folders they run in. A start may return
 * before the service listens, so tests poll for the port with the QTRY macros; a stop is expected
 * to be complete when it returns and is checked at once. The scripts from the fixtures folder
 * report by HTTP and by log lines.
 */
#include "core/asset_manager.h"
#include "core/language_manager.h"
#include "core/records.h"
#include "core/runner_manager.h"
#include "core/settings_manager.h"
#include "core/tcp_port.h"
#include "support/files.h"
#include "support/live_processes.h"
#include "support/port_probe.h"
#include "support/service_fixture.h"
#include "support/temp_workdir.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <csignal>
#include <unistd.h>

// Real services under the real runner: python, node and the PHP built-in server, started from
// deployment folders with a manifest.json as the deployer writes it.

namespace {

// The source folder is joined in at compile time, so the fixtures are found whatever directory the
// test is run from.
const QString FIXTURES = QStringLiteral(HALVEX_SOURCE_DIR "/tests/fixtures/runner");

// A pointer, because QSignalSpy and connect take one.
RunnerManager *runner()
{
    return &RunnerManager::get();
}

// The body of a GET for `target`, or nothing when the service did not answer.
std::optional<QByteArray> http_get(int port, const QByteArray &target)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    if (!socket.waitForConnected(2000))
        return std::nullopt;
    // In HTTP/1.0 without keep-alive the server closes the connection after its reply, so the end
    // of the connection is the end of the body and no length or chunks have to be read.
    socket.write("GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray reply;
    // Ends when the server closes the connection, or when five seconds pass without a new byte; in
    // the second case what has come so far is still used.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        reply += socket.readAll();
    // The last bytes and the close can arrive together: the state has then changed, the loop ends,
    // and the rest is still in the socket's buffer.
    reply += socket.readAll();
    // The first blank line ends the headers, and the 4 skips its two line breaks: in "HTTP/1.0 200
    // OK", a blank line and "hi", split is 15 and the body begins at 19. The status code is not
    // looked at, so an error page gives its body too, which the PHP test relies on for "Not
    // Found".
    const qsizetype split = reply.indexOf("\r\n\r\n");
    if (!reply.startsWith("HTTP/") || split < 0)
        return std::nullopt;
    return reply.mid(split + 4);
}

// Drops any folder part of `name`, so the copy lies directly in `folder`. QFile::copy does not
// overwrite: an existing target gives false.
bool copy_file(const QString &name, const QString &folder)
{
    return QFile::copy(FIXTURES + QLatin1Char('/') + name, QDir(folder).filePath(QFileInfo(name).fileName()));
}

// A "Custom Command" deployment as the deployer writes it: the template, and the command as typed,
// which the runner fills in from the template.
ManifestFields custom_command(int port, const QString &command_template)
{
    return {.runtime = QStringLiteral("Custom Command"),
            .port = port,
            .command = command_template,
            .command_template = command_template};
}

// The PHP built-in server on `port` with the deployment's public folder as its document root.
ManifestFields php_public(int port)
{
    return {.runtime = QStringLiteral("PHP Native"),
            .port = port,
            .doc_root = QStringLiteral("/public"),
            .command = QStringLiteral("php -S 0.0.0.0:%1 -t \"./public\"").arg(port)};
}

// What env_server.py was started with, from its answer on `port`.
QJsonObject started_with(int port)
{
    // No answer and an answer that is no JSON object both give an empty object, so a value looked
    // up in it is undefined and the caller's comparison fails.
    const std::optional<QByteArray> body = http_get(port, "/");
    return body ? QJsonDocument::fromJson(*body).object() : QJsonObject();
}

// PATH set to `value` until the guard goes.
auto path_set_to(const QByteArray &value)
{
    // The old value is copied into the guard, which outlives this function. The caller must keep
    // the returned guard in a named variable, or PATH is put back at once.
    const QByteArray before = qgetenv("PATH");
    qputenv("PATH", value);
    return qScopeGuard([before] { qputenv("PATH", before); });
}

// `extra` follows the port with nothing between, so it has to bring its own leading space.
QString python_command(int port, const QString &extra = {})
{
    return QStringLiteral("python server.py --port %1%2").arg(port).arg(extra);
}

// The state letter of a process from /proc/<pid>/stat, its parent and its session; state 0 when it
// is not there.
struct ProcessState {
    char state = 0;
    qint64 ppid = 0;
    qint64 session = 0;
};

ProcessState process_state(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    // The program's name stands in parentheses and may itself hold spaces and parentheses, so the
    // fields are counted from the last closing one. From "42 (a) b) S 1 42 42 0" this leaves S, 1,
    // 42, 42, 0: the state at 0, the parent at 1, the group at 2 and the session at 3.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // A process can go between the open and the read, which leaves an empty line; the session at
    // index 3 needs four fields.
    if (fields.size() < 4)
        return {};
    return {fields.at(0).at(0), fields.at(1).toLongLong(), fields.at(3).toLongLong()};
}

// A killed process stays in /proc as a zombie (Z) until its parent collects it. It runs nothing
// any more, so it counts as ended, like one in state X.
bool is_alive(qint64 pid)
{
    const char state = process_state(pid).state;
    return state != 0 && state != 'Z' && state != 'X';
}

// The first process of a service: the one in its folder that this test program started.
qint64 service_root(const QString &folder)
{
    // What the service starts has the service, its shell or an adopting process as its parent, so
    // the parent's id singles out the root. This holds only while the folder has no other child of
    // this program, as in the test that uses it.
    for (const qint64 pid : live_processes_in(folder)) {
        if (process_state(pid).ppid == QCoreApplication::applicationPid())
            return pid;
    }
    return 0;
}

// The processes a service reports as left behind: its "detached <pid>" lines.
QList<qint64> detached_pids(const QString &path)
{
    // The whole history is read, so after a second start the list holds the process ids of both
    // runs.
    QList<qint64> pids;
    // The line break is part of the pattern: a piece that ends in "detached 12", with "34" still
    // to come, must not be taken for process 12. The entries are joined first for the same reason,
    // as a line may be spread over two.
    const QRegularExpression line(QStringLiteral("detached (\\d+)\n"));
    for (auto it = line.globalMatch(runner()->get_logs(path).join(QString())); it.hasNext();)
        pids << it.next().captured(1).toLongLong();
    return pids;
}

// A service whose shell leaves a sleeper in a session of its own, then serves on the port (%1).
const QString SHELL_DETACHING =
    QStringLiteral("setsid sleep 600 & echo \"detached $!\"; exec python server.py --port %1");

// Counts as the cap does, in the two-byte units of QString: "abc" is 6 bytes here, though the
// service wrote 3.
qsizetype stored_bytes(const QStringList &entries)
{
    qsizetype bytes = 0;
    for (const QString &entry : entries)
        bytes += entry.size() * qsizetype(sizeof(QChar));
    return bytes;
}

// For texts that may be spread over several entries: an entry is what one read brought, and a read
// can end in the middle of a line.
QString joined_logs(const QString &path)
{
    return runner()->get_logs(path).join(QString());
}

// The spy records the signals of all services. This keeps those of `path` in the order they came,
// so a test can compare the whole sequence and notice one too many.
QList<bool> statuses(const QSignalSpy &spy, const QString &path)
{
    QList<bool> out;
    for (const QList<QVariant> &call : spy) {
        if (call.at(0).toString() == path)
            out << call.at(1).toBool();
    }
    return out;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and takes the rows for a slot
// from the one with _data added to its name. A test that is not declared among these slots is not
// run.
class TestRunnerManager : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void service_starts_talks_and_stops_data();
    void service_starts_talks_and_stops();
    void php_server_serves_files_and_front_controller();
    void php_document_root_data();
    void php_document_root();
    void php_search_data();
    void php_search();
    void start_while_running_and_missing_manifest_are_quiet();
    void failed_launch_reports_not_running();
    void crash_removes_the_entry();
    void stop_ends_the_whole_tree_and_frees_the_port_data();
    void stop_ends_the_whole_tree_and_frees_the_port();
    void stop_ends_what_left_the_group_data();
    void stop_ends_what_left_the_group();
    void stop_ends_a_service_that_keeps_detaching();
    void stop_spares_other_services_and_the_users_processes();
    void cleanup_stops_every_service();
    void restart_appends_to_the_same_log();
    void split_character_is_kept_and_invalid_bytes_dropped();
    void log_history_is_bounded();
    void port_probe_follows_the_listener();
    void service_gets_its_environment();
    void custom_command_through_a_node_modules_link();
    void custom_command_runs_without_a_shell();
    void python3_when_there_is_no_python();
    void missing_runtime_is_told_before_the_start_data();
    void missing_runtime_is_told_before_the_start();
    void end_of_a_service_says_why_data();
    void end_of_a_service_says_why();

private:
    // A deployment folder of its own for each test, with server.py, server.js and the PHP app.
    QString make_deployment(const QString &name);

    // Empty until a test asks for its first deployment, and emptied again by cleanup(), so each
    // row of a table starts with a fresh directory.
    std::optional<TempWorkdir> _work;
};

void TestRunnerManager::initTestCase()
{
    // "python" must be Debian's interpreter, not a version manager's shim in front of it.
    qputenv("PATH", "/usr/bin:" + qgetenv("PATH"));
    // A failure in initTestCase keeps the tests from running. Without this check a wrong fixtures
    // path would show only later, as services that do not start, because make_deployment does not
    // look at the results of its copies.
    QVERIFY(QFileInfo::exists(FIXTURES + QStringLiteral("/server.py")));
    // These are the stops by force; the stop that asks first and waits a grace (where a service
    // and its shell may print on the way out) is tested in test_runner_recovery.
    SettingsManager::get().set_setting(RunnerManager::STOP_GRACE_SETTING, 0);
}

void TestRunnerManager::cleanup()
{
    // Comes before the working directory is dropped, since running services have their folders in
    // it.
    runner()->cleanup();
    QVERIFY(!runner()->has_active_services());
    // Some tests point the asset root at a QTemporaryDir of their own, which is already deleted
    // here, so the next test must not go on looking there.
    AssetManager::set_root_for_testing({});
    _work.reset();
}

QString TestRunnerManager::make_deployment(const QString &name)
{
    // Further calls in the same test use the same directory, so the deployments of one test lie
    // side by side.
    if (!_work)
        _work.emplace();
    const QString folder = _work->path(name);
    // Makes the deployment folder along with public, and the folders above it when `name` holds a
    // slash.
    QDir().mkpath(folder + QStringLiteral("/public"));
    copy_file(QStringLiteral("server.py"), folder);
    copy_file(QStringLiteral("server.js"), folder);
    for (const QString &file : {QStringLiteral("detach.py"), QStringLiteral("detach.js"),
                                QStringLiteral("supervisor.py"), QStringLiteral("env_server.py")})
        copy_file(file, folder);
    // The PHP files go one level down, into the folder that php_public names as the document root.
    for (const QString &file : {QStringLiteral("index.php"), QStringLiteral("static.txt")})
        QFile::copy(FIXTURES + QStringLiteral("/php-app/public/") + file,
                    folder + QStringLiteral("/public/") + file);
    return folder;
}

void TestRunnerManager::service_starts_talks_and_stops_data()
{
    QTest::addColumn<QString>("folder_name");
    QTest::addColumn<QString>("runtime");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QByteArray>("greeting");

    QTest::newRow("python") << "app"
                            << "Python Script"
                            << "python server.py" << QByteArray("hello from python\n");
    QTest::newRow("node") << "app"
                          << "Node.js"
                          << "node server.js" << QByteArray("hello from node\n");
    // Two folder levels, spaces and a letter outside Latin-1: the path has to come through
    // unharmed as the service's folder and as the key of its log.
    QTest::newRow("python, path with spaces") << "Halvex Apps/my app ş"
                                              << "Python Script"
                                              << "python server.py" << QByteArray("hello from python\n");
}

void TestRunnerManager::service_starts_talks_and_stops()
{
    QFETCH(QString, folder_name);
    QFETCH(QString, runtime);
    QFETCH(QString, script);
    QFETCH(QByteArray, greeting);

    const QString path = make_deployment(folder_name);
    const int port = unused_port();
    const QString command = QStringLiteral("%1 --port %2").arg(script).arg(port);
    QVERIFY(write_manifest(path, {.runtime = runtime, .port = port, .command = command}));

    // The spy has to exist before the start, because the first signal is sent while start_service
    // is still running; the next check finds it without waiting.
    QSignalSpy status(runner(), &RunnerManager::status_changed);
    runner()->start_service(path);
    QCOMPARE(statuses(status, path), QList<bool>{true});
    QVERIFY(runner()->is_running(path));
    QVERIFY(runner()->has_active_services());
    // The command goes to the shell as one argument, exactly as the manifest has it.
    QVERIFY(runner()->get_logs(path).contains(
        QStringLiteral("System: Executing -> /bin/sh ['-c', '%1']").arg(command)));
    // What the service itself prints is added later, so the runner's own message is still the last
    // entry.
    QCOMPARE(runner()->get_logs(path).constLast(),
             QStringLiteral("System: Starting service on Port %1...").arg(port));

    QTRY_VERIFY_WITH_TIMEOUT(accepts(port), 15000);
    QCOMPARE(http_get(port, "/"), std::optional<QByteArray>(greeting));
    QVERIFY(tcp_port::is_taken(port));

    // Each channel gives entries of its own.
    QTRY_VERIFY(runner()->get_logs(path).contains(QStringLiteral("ready\n")));
    QTRY_VERIFY(joined_logs(path).contains(QStringLiteral("listening on %1\n").arg(port)));

    runner()->write_input(path, QStringLiteral("grüße"));
    // The first input had no line break and this one has its own, yet each comes back as one line:
    // write_input adds the break only where it is missing.
    runner()->write_input(path, QStringLiteral("second\n"));
    QTRY_VERIFY(joined_logs(path).contains(QStringLiteral("echo: grüße\necho: second\n")));

    status.clear();
    runner()->stop_service(path);
    // One stop reports "not running" twice, both times before stop_service returns, so whoever
    // listens to the signal has to cope with the repeat.
    QCOMPARE(statuses(status, path), (QList<bool>{false, false}));
    QVERIFY(!runner()->is_running(path));
    // Asked without waiting: when the stop returns, the port has to be free and the processes
    // gone.
    QVERIFY(!tcp_port::is_taken(port));
    QVERIFY(live_processes_in(path).isEmpty());
    const QStringList logs = runner()->get_logs(path);
    const qsizetype stopping = logs.indexOf(QStringLiteral("System: Stopping service..."));
    QVERIFY(stopping > 0);
    // The two messages follow each other directly. A service that was asked to stop gets no line
    // about its exit status, unlike one that ends by itself.
    QCOMPARE(logs.indexOf(QStringLiteral("System: Process terminated."), stopping), stopping + 1);

    // Nothing reaches a stopped service, and a second stop has nothing to do.
    const qsizetype entries = runner()->get_logs(path).size();
    runner()->write_input(path, QStringLiteral("ignored"));
    runner()->stop_service(path);
    QCOMPARE(runner()->get_logs(path).size(), entries);
}

void TestRunnerManager::php_server_serves_files_and_front_controller()
{
    const QString path = make_deployment(QStringLiteral("php app"));
    const int port = unused_port();
    QVERIFY(write_manifest(path, php_public(port)));

    runner()->start_service(path);
    const QString root = QDir(path).filePath(QStringLiteral("public"));
    // No asset root was set for this test, so the router is expected from the resources in the
    // source tree.
    const QString router = QStringLiteral(HALVEX_SOURCE_DIR "/src/core/resources/router.php");
    const QStringList logs = runner()->get_logs(path);
    QVERIFY(logs.contains(QStringLiteral("System: Resolved Document Root -> ") + root));
    QVERIFY(logs.contains(QStringLiteral("System: PHP Router Injected.")));
    QVERIFY(logs.contains(QStringLiteral("System: Executing -> php ['-S', '127.0.0.1:%1', '-t', '%2', '%3']")
                              .arg(port)
                              .arg(root, router)));

    QTRY_VERIFY_WITH_TIMEOUT(accepts(port), 15000);
    // The file holds PHP code, and it has to come back as text: an existing file that is not a
    // script is sent as it is.
    QCOMPARE(http_get(port, "/static.txt"),
             std::optional<QByteArray>("<?php echo \"this must not run\"; ?>\nstatic text\n"));
    // No such file exists, so the request goes to index.php with its path and query intact.
    const auto routed = http_get(port, "/shop/item?id=7");
    QVERIFY(routed);
    QVERIFY2(routed->startsWith("front controller saw /shop/item?id=7\n"), routed->constData());
    // http_get sends the target as written, without folding the dots, so it is the service that
    // has to refuse the path.
    QCOMPARE(http_get(port, "/../../etc/passwd"), std::optional<QByteArray>("Not Found\n"));
    // The built-in server reports each connection on its standard error.
    QTRY_VERIFY(joined_logs(path).contains(QStringLiteral(" Accepted")));

    runner()->stop_service(path);
    QVERIFY(!tcp_port::is_taken(port));
    QVERIFY(live_processes_in(path).isEmpty());
}

void TestRunnerManager::php_document_root_data()
{
    QTest::addColumn<QString>("doc_root");
    QTest::addColumn<QString>("folder"); // relative to the deployment

    QTest::newRow("/public") << "/public"
                             << "public";
    QTest::newRow("./src") << "./src"
                           << "src";
    // The leading slash means the deployment folder, not the root of the file system, so the
    // document root is the deployment itself.
    QTest::newRow("/") << "/"
                       << "";
}

void TestRunnerManager::php_document_root()
{
    QFETCH(QString, doc_root);
    QFETCH(QString, folder);

    const QString path = make_deployment(QStringLiteral("php root"));
    const QString root = QDir::cleanPath(QDir(path).filePath(folder));
    // The page names its own folder, so the answer shows which root is served. In the row "/" the
    // name is empty and the answer is "root " with the space at its end.
    QVERIFY(write_file(root + QStringLiteral("/index.php"), "<?php echo 'root " + folder.toUtf8() + "';"));
    const int port = unused_port();
    // The command text names another root: the manifest's doc_root decides.
    QVERIFY(
        write_manifest(path, {.runtime = QStringLiteral("PHP Native"),
                              .port = port,
                              .doc_root = doc_root,
                              .command = QStringLiteral("php -S 0.0.0.0:%1 -t \"./elsewhere\"").arg(port)}));

    runner()->start_service(path);
    QVERIFY(runner()->get_logs(path).contains(QStringLiteral("System: Resolved Document Root -> ") + root));
    QTRY_VERIFY_WITH_TIMEOUT(accepts(port), 15000);
    QCOMPARE(http_get(port, "/"), std::optional<QByteArray>("root " + folder.toUtf8()));
}

void TestRunnerManager::php_search_data()
{
    QTest::addColumn<bool>("asset_php_folder"); // bin/php under the asset root, without a php in it
    QTest::addColumn<bool>("work_php");         // bin/php/php under the working directory

    QTest::newRow("empty bin/php beside the program hides the working directory's") << true << true;
    QTest::newRow("working directory's bin/php") << false << true;
}

void TestRunnerManager::php_search()
{
    QFETCH(bool, asset_php_folder);
    QFETCH(bool, work_php);

    const QString path = make_deployment(QStringLiteral("php search"));
    QTemporaryDir assets;
    if (asset_php_folder)
        QVERIFY(QDir(assets.path()).mkpath(QStringLiteral("bin/php")));
    AssetManager::set_root_for_testing(assets.path());
    const QString work_php_dir = QDir::current().absoluteFilePath(QStringLiteral("bin/php"));
    if (work_php) {
        const QString wrapper = work_php_dir + QStringLiteral("/php");
        // exec puts PHP in the place of the shell, so no extra process stays in between, and the
        // quoted argument list keeps a path with a space, such as this deployment's, in one piece.
        QVERIFY(write_file(wrapper, "#!/bin/sh\nexec /usr/bin/php \"$@\"\n"));
        QVERIFY(QFile::setPermissions(wrapper, QFile::permissions(wrapper) | QFileDevice::ExeOwner));
    }
    const int port = unused_port();
    QVERIFY(write_manifest(path, php_public(port)));

    runner()->start_service(path);
    const QStringList logs = runner()->get_logs(path);
    QCOMPARE(logs.first(),
             QStringLiteral("Debug: Checking bundled PHP at: ") + assets.path() + QStringLiteral("/bin/php"));
    // The folder beside the program decides, not a php inside it: where bin/php exists, even
    // empty, the working directory is not searched, and the plain php from PATH is used.
    QCOMPARE(logs.contains(QStringLiteral("Debug: Checking CWD PHP at: ") + work_php_dir), !asset_php_folder);
    const QString php = asset_php_folder ? QStringLiteral("php") : work_php_dir + QStringLiteral("/php");
    QCOMPARE(logs.contains(QStringLiteral("System: Bundled PHP detected at ") + php), !asset_php_folder);
    // No router beside this asset root: four arguments.
    QVERIFY(!logs.contains(QStringLiteral("System: PHP Router Injected.")));
    QVERIFY(logs.contains(QStringLiteral("System: Executing -> %1 ['-S', '127.0.0.1:%2', '-t', '%3']")
                              .arg(php)
                              .arg(port)
                              .arg(QDir(path).filePath(QStringLiteral("public")))));

    QTRY_VERIFY_WITH_TIMEOUT(accepts(port), 15000);
    const auto page = http_get(port, "/");
    QVERIFY(page);
    // A bundled PHP comes first on the search path of the service it runs.
    QCOMPARE(page->contains(QByteArray("path " + work_php_dir.toUtf8() + ":")), !asset_php_folder);
    // The wrapper lies in the working directory, where a later PHP start would find it.
    QDir(work_php_dir).removeRecursively();
}

void TestRunnerManager::start_while_running_and_missing_manifest_are_quiet()
{
    const QString path = make_deployment(QStringLiteral("twice"));
    const int port = unused_port();
    QVERIFY(write_manifest(path, {.port = port, .command = python_command(port)}));
    runner()->start_service(path);
    QVERIFY(runner()->is_running(path));

    // Made after the first start, so the spies hold only what comes from here on.
    QSignalSpy status(runner(), &RunnerManager::status_changed);
    QSignalSpy logged(runner(), &RunnerManager::log_received);
    runner()->start_service(path); // still starting or running: ignored
    QTRY_VERIFY_WITH_TIMEOUT(accepts(port), 15000);
    runner()->start_service(path);
    QVERIFY(status.isEmpty());
    // The running service goes on printing during the wait and its output comes through the same
    // signal, so only the runner's own messages must be absent.
    for (const QList<QVariant> &call : logged)
        QVERIFY(!call.at(1).toString().startsWith(QStringLiteral("System")));

    const QString bare = _work->path(QStringLiteral("no manifest"));
    QVERIFY(QDir().mkpath(bare));
    runner()->start_service(bare);
    // The whole history is compared: one entry, kept under the path of a folder that never had a
    // service. No status is sent either, unlike for a missing runtime.
    QCOMPARE(runner()->get_logs(bare), QStringList{QStringLiteral("Error: Manifest not found at ") + bare +
                                                   QStringLiteral("/manifest.json")});
    QVERIFY(status.isEmpty());
    QVERIFY(!runner()->is_running(bare));

    // A manifest that does not parse is reported, and nothing starts.
    QVERIFY(write_file(QDir(bare).filePath(QStringLiteral("manifest.json")), "{\"command\": "));
    runner()->start_service(bare);
    // The entry of the first attempt is still in the history, so only the newest one is looked at.
    QVERIFY(runner()->get_logs(bare).constLast().startsWith(QStringLiteral("System Error: ")));
    QVERIFY(status.isEmpty());
    QVERIFY(!runner()->is_running(bare));
}

void TestRunnerManager::failed_launch_reports_not_running()
{
    // A bundled PHP that cannot be executed: the launch fails outright.
    QTemporaryDir assets;
    // An empty file without the right to execute: unlike the empty folder in php_search, it is
    // taken as the bundled PHP, and only the launch shows that it cannot run.
    QVERIFY(write_file(assets.path() + QStringLiteral("/bin/php/php"), QByteArray()));
    AssetManager::set_root_for_testing(assets.path());

    const QString path = make_deployment(QStringLiteral("no php"));
    const int port = unused_port();
    QVERIFY(write_manifest(path, {.runtime = QStringLiteral("PHP Native"),
                                  .port = port,
                                  .command = QStringLiteral("php -S 0.0.0.0:%1 -t \".\"").arg(port)}));
    QSignalSpy status(runner(), &RunnerManager::status_changed);
    runner()->start_service(path);

    // The failure may be reported after start_service has returned, so it is waited for.
    QTRY_VERIFY(!statuses(status, path).isEmpty());
    // A single false with no true before it: the service never counted as running.
    QCOMPARE(statuses(status, path), QList<bool>{false});
    const QStringList logs = runner()->get_logs(path);
    QVERIFY2(logs.constLast().startsWith(QStringLiteral("System Error: ")), qPrintable(logs.constLast()));
    // The port message belongs to a launch that succeeded, so it must not appear here.
    QVERIFY(!logs.contains(QStringLiteral("System: Starting service on Port %1...").arg(port)));
    QVERIFY(!runner()->is_running(path));
    QVERIFY(!runner()->has_active_services());
    runner()->write_input(path, QStringLiteral("nobody listens"));
    QCOMPARE(runner()->get_logs(path), logs);
}

void TestRunnerManager::crash_removes_the_entry()
{
    const QString path = make_deployment(QStringLiteral("crash"));
    const int port = unused_port();
    QVERIFY(write_manifest(path, {.port = port, .command = python_command(port)}));
    // The script has to be up before it is told to crash, or the test would end a service that is
    // still starting.
    QVERIFY(start_until_logged(path, QStringLiteral("listening on")));

    QSignalSpy status(runner(), &RunnerManager::status_changed);
    runner()->write_input(path, QStringLiteral("crash"));
    // A service that ends by itself reports false once, where a stop reports it twice.
    QTRY_COMPARE(statuses(status, path), QList<bool>{false});
    QCOMPARE(runner()->get_logs(path).constLast(), QStringLiteral("System: Process terminated."));
    QVERIFY(!runner()->is_running(path));
    QVERIFY(!runner()->has_active_services());
    // The entry is gone: a stop has nothing to do.
    runner()->stop_service(path);
    // A stop that found an entry would have logged at least "Stopping service...", so an unchanged
    // last line shows that it did nothing.
    QCOMPARE(runner()->get_logs(path).constLast(), QStringLiteral("System: Process terminated."));
}

void TestRunnerManager::stop_ends_the_whole_tree_and_frees_the_port_data()
{
    QTest::addColumn<QString>("shell_command"); // %1: the port
    // The shell counts as well, since it stays in its wait: shell, server and sleeper are 3, shell
    // and server are 2.
    QTest::addColumn<int>("processes");

    // The shell waits for a background server that holds the port and for a sleeper that holds nothing.
    QTest::newRow("grandchildren in the service's group")
        << "python server.py --port %1 & sleep 600 & wait" << 3;
    // The server leaves the group and the session.
    QTest::newRow("grandchild in a session of its own")
        << "python server.py --port %1 --new-session & wait" << 2;
}

void TestRunnerManager::stop_ends_the_whole_tree_and_frees_the_port()
{
    QFETCH(QString, shell_command);
    QFETCH(int, processes);

    const QString path = make_deployment(QStringLiteral("tree"));
    const int port = unused_port();
    QVERIFY(write_manifest(path, {.port = port, .command = shell_command.arg(port)}));
    runner()->start_service(path);
    QTRY_VERIFY_WITH_TIMEOUT(accepts(port), 15000);
    // The whole tree has to be there before the stop. If the sleeper had not started yet, finding
    // nothing afterwards would prove little.
    QTRY_COMPARE(live_processes_in(path).size(), processes);

    runner()->stop_service(path);
    QVERIFY(!runner()->is_running(path));
    QCOMPARE(live_processes_in(path), QList<qint64>{});
    QVERIFY(!tcp_port::is_taken(port));
    // Binding the port is the stricter proof, and it is what another start would have to do.
    QTcpServer again;
    QVERIFY(again.listen(QHostAddress::AnyIPv4, static_cast<quint16>(port)));
}

void TestRunnerManager::stop_ends_what_left_the_group_data()
{
    QTest::addColumn<QString>("command"); // %1: the port

    QTest::newRow("shell: setsid sleep &") << SHELL_DETACHING;
    QTest::newRow("python: Popen with start_new_session") << "python detach.py --port %1";
    QTest::newRow("node: spawn detached") << "node detach.js --port %1";
    // It restarts its server on the port as soon as that is killed, and has left the folder.
    QTest::newRow("supervisor: double fork, output to /dev/null") << "python supervisor.py --port %1";
}

void TestRunnerManager::stop_ends_what_left_the_group()
{
    QFETCH(QString, command);

    const QString path = make_deployment(QStringLiteral("detaching"));
    const int port = unused_port();
    // The runtime has no real name, and the command still runs through the shell, which the row
    // with setsid and & needs.
    QVERIFY(
        write_manifest(path, {.runtime = QStringLiteral("any"), .port = port, .command = command.arg(port)}));
    runner()->start_service(path);
    QTRY_VERIFY_WITH_TIMEOUT(accepts(port), 15000);
    // The line with the process id and the open port come in no fixed order, so both are waited
    // for.
    QTRY_VERIFY_WITH_TIMEOUT(!detached_pids(path).isEmpty(), 15000);
    const QList<qint64> detached = detached_pids(path);
    // Looked up while the service runs: after the stop there is no root left to compare sessions
    // with.
    const qint64 root = service_root(path);
    QVERIFY(root > 0);
    for (const qint64 pid : detached) {
        // If a process had already ended by itself, its absence after the stop would say nothing
        // about the stop.
        QVERIFY(is_alive(pid));
        // Out of the root's session, so that neither its group nor its session reaches it.
        QVERIFY(process_state(pid).session != process_state(root).session);
    }

    runner()->stop_service(path);
    QVERIFY(!runner()->is_running(path));
    // Checked one by one, since the supervisor has left the folder and a search by folder would
    // not find it.
    for (const qint64 pid : detached)
        QVERIFY2(!is_alive(pid), qPrintable(QStringLiteral("pid %1 is still there").arg(pid)));
    QCOMPARE(live_processes_in(path), QList<qint64>{});
    QVERIFY(!tcp_port::is_taken(port));

    // Nothing is left to take the port back: a second start serves on it.
    const qsizetype entries = runner()->get_logs(path).size();
    runner()->start_service(path);
    QVERIFY(runner()->is_running(path));
    QTRY_VERIFY_WITH_TIMEOUT(accepts(port), 15000);
    // The log is kept across starts, so the ids of the first run are still in it: 1 before the
    // second start means 2 now.
    QTRY_VERIFY_WITH_TIMEOUT(detached_pids(path).size() == 2 * detached.size(), 15000);
    QVERIFY(http_get(port, "/").has_value());
    // Only the entries after the second start count, because the stop of the first run left this
    // same message before them.
    QVERIFY(!runner()->get_logs(path).mid(entries).contains(QStringLiteral("System: Process terminated.")));
}

void TestRunnerManager::stop_ends_a_service_that_keeps_detaching()
{
    // A loop that starts one detached sleeper after another, as fast as the shell can, while the
    // service serves: whatever it starts while the stop runs must go too.
    const QString path = make_deployment(QStringLiteral("storm"));
    const int port = unused_port();
    // The loop runs in a subshell in the background, while exec turns the first shell into the
    // server; the loop is then a child of the server that never ends by itself.
    QVERIFY(write_manifest(
        path, {.runtime = QStringLiteral("any"),
               .port = port,
               .command = QStringLiteral("(while :; do setsid sleep 600 & echo \"detached $!\"; done) & "
                                         "exec python server.py --port %1")
                              .arg(port)}));
    runner()->start_service(path);
    QTRY_VERIFY_WITH_TIMEOUT(accepts(port), 15000);
    // Waits until the loop is in full swing, so that the stop meets processes that are just being
    // started.
    QTRY_VERIFY_WITH_TIMEOUT(detached_pids(path).size() >= 20, 15000);

    runner()->stop_service(path);
    QCOMPARE(live_processes_in(path), QList<qint64>{});
    // The ids are read again after the stop, so those printed while it was running are checked
    // too.
    for (const qint64 pid : detached_pids(path))
        QVERIFY2(!is_alive(pid), qPrintable(QStringLiteral("pid %1 is still there").arg(pid)));
    QVERIFY(!tcp_port::is_taken(port));
}

void TestRunnerManager::stop_spares_other_services_and_the_users_processes()
{
    const QString first = make_deployment(QStringLiteral("first"));
    const QString second = make_deployment(QStringLiteral("second"));
    const int first_port = unused_port();
    const int second_port = unused_port();
    QVERIFY(write_manifest(
        first,
        {.runtime = QStringLiteral("any"), .port = first_port, .command = SHELL_DETACHING.arg(first_port)}));
    QVERIFY(write_manifest(second, {.runtime = QStringLiteral("any"),
                                    .port = second_port,
                                    .command = SHELL_DETACHING.arg(second_port)}));

    // The user's own processes, started in the first service's folder: one a child of this program as
    // the services are, one detached in a session of its own as the services' sleepers are.
    QProcess user_child;
    user_child.setWorkingDirectory(first);
    user_child.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    QVERIFY(user_child.waitForStarted());
    qint64 user_detached = 0;
    // These processes are started before the services and in the same folder, so neither the
    // folder nor being a child of this program is enough to tell that a process belongs to the
    // service.
    QVERIFY(QProcess::startDetached(QStringLiteral("sleep"), {QStringLiteral("601")}, first, &user_detached));
    // Runs on every way out, including a check that fails half way, which returns from the
    // function. The detached process is no child of this program, so it can be ended only by its
    // id.
    const auto end_users_processes = qScopeGuard([&] {
        user_child.kill();
        user_child.waitForFinished();
        ::kill(static_cast<pid_t>(user_detached), SIGKILL);
    });

    runner()->start_service(first);
    runner()->start_service(second);
    QTRY_VERIFY_WITH_TIMEOUT(accepts(first_port) && accepts(second_port), 15000);
    // Both sleepers have to be known before the stop: one must go with its service, the other must
    // stay.
    QTRY_VERIFY_WITH_TIMEOUT(detached_pids(first).size() == 1 && detached_pids(second).size() == 1, 15000);
    const qint64 first_sleeper = detached_pids(first).constFirst();
    const qint64 second_sleeper = detached_pids(second).constFirst();

    runner()->stop_service(first);
    QVERIFY(!is_alive(first_sleeper));
    QVERIFY(!tcp_port::is_taken(first_port));

    // A process that was killed but not yet collected would still be in /proc; is_alive does not
    // count it, so this would notice the kill.
    QVERIFY(is_alive(user_child.processId()));
    QCOMPARE(user_child.state(), QProcess::Running);
    QVERIFY(is_alive(user_detached));
    QVERIFY(runner()->is_running(second));
    QVERIFY(is_alive(second_sleeper));
    QCOMPARE(http_get(second_port, "/"), std::optional<QByteArray>("hello from python\n"));
}

void TestRunnerManager::cleanup_stops_every_service()
{
    struct Service {
        QString path;
        int port;
    };
    QList<Service> services;
    // A server behind a waiting shell, a node server and a PHP server, so one cleanup has to end
    // trees of different shapes.
    const QStringList commands = {QStringLiteral("python server.py --port %1 & wait"),
                                  QStringLiteral("node server.js --port %1"),
                                  QStringLiteral("php -S 0.0.0.0:%1 -t \"./public\"")};
    for (const QString &command : commands) {
        // The number comes from the list so far, which gives the folders "service 0", "service 1"
        // and "service 2".
        const QString path = make_deployment(QStringLiteral("service %1").arg(services.size()));
        const int port = unused_port();
        QVERIFY(write_manifest(path, {.runtime = QStringLiteral("any"),
                                      .port = port,
                                      .doc_root = QStringLiteral("/public"),
                                      .command = command.arg(port)}));
        runner()->start_service(path);
        services.append({path, port});
    }
    // Waited for only after all have been started, so they run at the same time when cleanup
    // comes.
    for (const Service &service : services)
        QTRY_VERIFY_WITH_TIMEOUT(accepts(service.port), 15000);

    runner()->cleanup();
    QVERIFY(!runner()->has_active_services());
    for (const Service &service : services) {
        QVERIFY(!runner()->is_running(service.path));
        QVERIFY(!tcp_port::is_taken(service.port));
        QCOMPARE(live_processes_in(service.path), QList<qint64>{});
        // The histories outlive the services: cleanup() of the runner ends the processes but keeps
        // the logs readable.
        QVERIFY(runner()->get_logs(service.path).contains(QStringLiteral("System: Stopping service...")));
    }
}

void TestRunnerManager::restart_appends_to_the_same_log()
{
    const QString path = make_deployment(QStringLiteral("restart"));
    const int port = unused_port();
    QVERIFY(write_manifest(path, {.port = port, .command = python_command(port)}));
    runner()->start_service(path);
    QTRY_VERIFY_WITH_TIMEOUT(accepts(port), 15000);
    runner()->stop_service(path);
    const QStringList first = runner()->get_logs(path);

    runner()->start_service(path);
    QTRY_VERIFY_WITH_TIMEOUT(accepts(port), 15000);
    const QStringList both = runner()->get_logs(path);
    // The old entries, those of the stop included, have to be the unchanged beginning of the new
    // history.
    QCOMPARE(both.mid(0, first.size()), first);
    QCOMPARE(both.count(QStringLiteral("System: Starting service on Port %1...").arg(port)), 2);
}

void TestRunnerManager::split_character_is_kept_and_invalid_bytes_dropped()
{
    const QString path = make_deployment(QStringLiteral("utf8"));
    const int port = unused_port();
    QVERIFY(write_manifest(path, {.port = port, .command = python_command(port)}));
    QVERIFY(start_until_logged(path, QStringLiteral("listening on")));

    // "A" and the first two bytes of the euro sign, then its last byte, an invalid byte and "B".
    runner()->write_input(path, QStringLiteral("half1"));
    // Waiting here makes the halves arrive in separate reads, without which no character would be
    // split. The entry is just "A": the two bytes of the unfinished character are held back until
    // the rest comes.
    QTRY_VERIFY(runner()->get_logs(path).contains(QStringLiteral("A")));
    runner()->write_input(path, QStringLiteral("half2"));
    // The held bytes and the new one give the euro sign. The invalid byte leaves nothing behind,
    // not even a replacement character, or the entry would differ.
    QTRY_VERIFY(runner()->get_logs(path).contains(QStringLiteral("\u20ACB\n")));
}

void TestRunnerManager::log_history_is_bounded()
{
    const QString path = make_deployment(QStringLiteral("chatty"));
    const int port = unused_port();
    QVERIFY(write_manifest(path, {.port = port, .command = python_command(port)}));
    // Counts characters, not the bytes that the cap counts.
    qsizetype received = 0;
    const auto counting =
        connect(runner(), &RunnerManager::log_received, this, [&](const QString &from, const QString &entry) {
            if (from == path)
                received += entry.size();
        });
    QVERIFY(start_until_logged(path, QStringLiteral("listening on")));
    const QString first_entry = runner()->get_logs(path).constFirst();

    // Three times the cap, in MiB of text: a cap of 4 MiB would give 12. Each character takes two
    // bytes in the history, so that flood would need 24 MiB there, six times what is kept.
    const int mebibytes = 3 * RunnerManager::LOG_CAP_BYTES / (1024 * 1024);
    runner()->write_input(path, QStringLiteral("flood %1").arg(mebibytes));
    QTRY_VERIFY_WITH_TIMEOUT(runner()->get_logs(path).constLast().endsWith(QStringLiteral("FLOOD DONE\n")),
                             60000);
    // The connected function writes to a local variable of this test, so the connection must not
    // outlive it.
    disconnect(counting);

    // Everything was broadcast, only the newest part is kept, and the oldest went first.
    QVERIFY(received >= qsizetype(mebibytes) * 1024 * 1024);
    const QStringList kept = runner()->get_logs(path);
    QVERIFY(stored_bytes(kept) <= RunnerManager::LOG_CAP_BYTES);
    // Whole entries are dropped, so the rest can fall short of the cap by part of an entry; 256
    // KiB is the room left for that.
    QVERIFY(stored_bytes(kept) > RunnerManager::LOG_CAP_BYTES - 256 * 1024);
    QVERIFY(kept.constFirst() != first_entry);
    QVERIFY(!kept.contains(QStringLiteral("System: Starting service on Port %1...").arg(port)));
}

void TestRunnerManager::port_probe_follows_the_listener()
{
    QTcpServer server;
    // Port 0 lets the system choose a free port, which is then read back from the server.
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const int port = server.serverPort();
    QVERIFY(tcp_port::is_taken(port));
    server.close();
    QVERIFY(!tcp_port::is_taken(port));
    // A number past the range is no port: the probe is never asked about it.
    QVERIFY(!tcp_port::parse("70000"));
}

void TestRunnerManager::service_gets_its_environment()
{
    const QString path = make_deployment(QStringLiteral("env"));
    const int port = unused_port();
    QVERIFY(write_manifest(
        path, {.port = port, .command = QStringLiteral("python env_server.py --port %1").arg(port)}));
    // An older PORT, quoted values, export, CR LF, comments, a line of no form holding a secret.
    QVERIFY(write_file(QDir(path).filePath(QStringLiteral(".env")),
                       "PORT=1\r\n"
                       "# a comment\r\n"
                       "\r\n"
                       "PLAIN=value with = sign\r\n"
                       "SINGLE='it is $HOME \\n'\r\n"
                       "DOUBLE=\"two\\nlines \\\"q\\\"\"\r\n"
                       "export EXPORTED=yes # trailing comment\r\n"
                       "not a variable s3cr3t\r\n"
                       "BROKEN='unclosed hidden\r\n"
                       "HOST=192.0.2.7\r\n"
                       "HALVEX_DEPLOYMENT_DIR=/elsewhere\r\n"));

    runner()->start_service(path);
    QTRY_VERIFY_WITH_TIMEOUT(accepts(port), 15000);
    const QJsonObject env = started_with(port).value(QStringLiteral("env")).toObject();
    // The first = ends the name; the later one belongs to the value.
    QCOMPARE(env.value(QStringLiteral("PLAIN")).toString(), QStringLiteral("value with = sign"));
    // Nothing is replaced inside single quotes: $HOME is not expanded, and the backslash and the n
    // stay two characters.
    QCOMPARE(env.value(QStringLiteral("SINGLE")).toString(), QStringLiteral("it is $HOME \\n"));
    // Inside double quotes the backslash and the n become a line break, and an escaped quote
    // becomes a plain one.
    QCOMPARE(env.value(QStringLiteral("DOUBLE")).toString(), QStringLiteral("two\nlines \"q\""));
    QCOMPARE(env.value(QStringLiteral("EXPORTED")).toString(), QStringLiteral("yes"));
    // The manifest's port wins over the PORT=1 in the file, and the deployment folder below wins
    // in the same way.
    QCOMPARE(env.value(QStringLiteral("PORT")).toString(), QString::number(port));
    // This line follows the one with the unclosed quote, so it also shows that an open quote does
    // not swallow the lines after it.
    QCOMPARE(env.value(QStringLiteral("HOST")).toString(), QStringLiteral("192.0.2.7"));
    QCOMPARE(env.value(QStringLiteral("HALVEX_DEPLOYMENT_DIR")).toString(), path);
    QVERIFY(env.contains(QStringLiteral("HOME"))); // the system environment as well
    QVERIFY(!env.contains(QStringLiteral("not a variable s3cr3t")));

    // The skipped lines are named by number; no value reaches the log.
    const QString logs = joined_logs(path);
    QVERIFY2(logs.contains(QStringLiteral("System: ") +
                           i18n::tr(QStringLiteral("services.env_line_skipped"))
                               .replace(QStringLiteral("{line}"), QStringLiteral("9"))),
             qPrintable(logs));
    QVERIFY2(logs.contains(QStringLiteral("System: ") +
                           i18n::tr(QStringLiteral("services.env_line_skipped"))
                               .replace(QStringLiteral("{line}"), QStringLiteral("8"))),
             qPrintable(logs));
    // Covers the values of lines that were accepted as well as the contents of the two that were
    // skipped.
    for (const QString &secret :
         {QStringLiteral("s3cr3t"), QStringLiteral("hidden"), QStringLiteral("value with"),
          QStringLiteral("192.0.2.7"), QStringLiteral("two")})
        QVERIFY2(!logs.contains(secret), qPrintable(secret));
    // Where PHP would be found is no concern of a Python service.
    QVERIFY(!logs.contains(QStringLiteral("Debug: Checking")));

    // An edit of .env counts from the next start.
    runner()->stop_service(path);
    QVERIFY(write_file(QDir(path).filePath(QStringLiteral(".env")), "PLAIN=changed\n"));
    runner()->start_service(path);
    QTRY_VERIFY_WITH_TIMEOUT(accepts(port), 15000);
    QCOMPARE(started_with(port)["env"].toObject().value(QStringLiteral("PLAIN")).toString(),
             QStringLiteral("changed"));
    runner()->stop_service(path);
    QVERIFY(live_processes_in(path).isEmpty());
    QVERIFY(!tcp_port::is_taken(port));
}

void TestRunnerManager::custom_command_through_a_node_modules_link()
{
    const QString path = make_deployment(QStringLiteral("node tool"));
    QVERIFY(QDir(path).mkpath(QStringLiteral("node_modules/.bin")));
    QVERIFY(QDir(path).mkpath(QStringLiteral("node_modules/tool")));
    const QString cli = QDir(path).filePath(QStringLiteral("node_modules/tool/cli.js"));
    QVERIFY(QFile::copy(FIXTURES + QStringLiteral("/cli-tool/cli.js"), cli));
    // With no shell in between, the file is executed directly and needs the right to be, whatever
    // rights the fixture has in the source tree.
    QVERIFY(QFile::setPermissions(cli, QFile::permissions(cli) | QFileDevice::ExeOwner));
    // As package managers link it: relative to the .bin folder.
    QVERIFY(::symlink("../tool/cli.js",
                      QDir(path).filePath(QStringLiteral("node_modules/.bin/tool")).toUtf8()) == 0);
    const int port = unused_port();
    QVERIFY(
        write_manifest(path, custom_command(port, QStringLiteral("node_modules/.bin/tool --port {port}"))));

    runner()->start_service(path);
    QVERIFY2(runner()->is_running(path), qPrintable(joined_logs(path)));
    // The relative program is made absolute against the deployment folder, but the link is not
    // followed: the log names .bin/tool and not cli.js.
    QVERIFY(runner()->get_logs(path).contains(
        QStringLiteral("System: Executing -> %1 ['--port', '%2']")
            .arg(QDir(path).filePath(QStringLiteral("node_modules/.bin/tool")))
            .arg(port)));
    QTRY_VERIFY_WITH_TIMEOUT(accepts(port), 15000);
    QCOMPARE(http_get(port, "/"), std::optional<QByteArray>("tool in " + path.toUtf8() + "\n"));
    runner()->stop_service(path);
    QVERIFY(live_processes_in(path).isEmpty());
    QVERIFY(!tcp_port::is_taken(port));
}

void TestRunnerManager::custom_command_runs_without_a_shell()
{
    // Shell characters in the folder name, in the command and in the values it is filled with.
    const QString name = QStringLiteral("a $(touch from_folder) ; b 'c\" `touch tick`");
    const QString path = make_deployment(name);
    const int port = unused_port();
    // One case of each kind: quoted words, a placeholder that is a word by itself, one inside a
    // word, and a redirection that has no meaning without a shell.
    const QString command_template = QStringLiteral(
        "python3 env_server.py --port {port} '$(touch from_command)' \"a;b\" {dir} x{port}y > out.txt");
    QVERIFY(write_manifest(path, custom_command(port, command_template)));

    runner()->start_service(path);
    QVERIFY2(runner()->is_running(path), qPrintable(joined_logs(path)));
    QTRY_VERIFY_WITH_TIMEOUT(accepts(port), 15000);
    const QJsonObject seen = started_with(port);
    const QStringList argv = seen.value(QStringLiteral("argv")).toVariant().toStringList();
    // The quotes are gone and their words are whole. {dir} stays one argument although the path
    // has spaces and quotes in it, so the values do not get split into words after they are filled
    // in. The > arrives as an ordinary argument.
    QCOMPARE(argv,
             (QStringList{QStringLiteral("--port"), QString::number(port),
                          QStringLiteral("$(touch from_command)"), QStringLiteral("a;b"), path,
                          QStringLiteral("x%1y").arg(port), QStringLiteral(">"), QStringLiteral("out.txt")}));
    QCOMPARE(seen.value(QStringLiteral("cwd")).toString(), path);
    runner()->stop_service(path);
    QVERIFY(live_processes_in(path).isEmpty());

    // Nothing was run by a shell anywhere: no file made by touch, no redirection.
    const QString top = QFileInfo(path).absolutePath();
    // The places where a stray shell could have left a file: the folder above the deployment, the
    // deployment itself and this program's working directory.
    for (const QString &folder : {top, path, QDir::currentPath()}) {
        const QStringList files = QDir(folder).entryList(
            {QStringLiteral("from_*"), QStringLiteral("tick"), QStringLiteral("out.txt")}, QDir::Files);
        QVERIFY2(files.isEmpty(), qPrintable(folder + QStringLiteral(": ") + files.join(u',')));
    }
}

void TestRunnerManager::python3_when_there_is_no_python()
{
    QTemporaryDir bin;
    // The only entry of the PATH used below, so python3 can be found and python cannot.
    QVERIFY(QFile::link(QStringLiteral("/usr/bin/python3"), bin.filePath(QStringLiteral("python3"))));
    const QString path = make_deployment(QStringLiteral("no python"));
    const int port = unused_port();
    QVERIFY(write_manifest(path, {.port = port, .command = python_command(port)}));
    QProcess version;
    version.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("--version")});
    QVERIFY(version.waitForFinished(10000));
    const QString expected_version = QString::fromUtf8(version.readAll()).trimmed();
    QVERIFY(expected_version.startsWith(QStringLiteral("Python 3.")));

    {
        // PATH is narrowed for the start alone: the guard puts it back at the end of the block,
        // before the rest of the test runs.
        const auto restore = path_set_to(bin.path().toUtf8());
        runner()->start_service(path);
    }
    QVERIFY2(runner()->is_running(path), qPrintable(joined_logs(path)));
    const QStringList logs = runner()->get_logs(path);
    // The interpreter is named by the path where it was found, which is the link and not its
    // target.
    QVERIFY2(logs.contains(QStringLiteral("System: Interpreter -> python3 (%1, %2)")
                               .arg(bin.filePath(QStringLiteral("python3")), expected_version)),
             qPrintable(logs.join(u'\n')));
    // The first word of the command is changed from python to python3 before the shell gets it.
    // The shell is named by its full path, so the narrow PATH does not matter to it.
    QVERIFY(logs.contains(
        QStringLiteral("System: Executing -> /bin/sh ['-c', 'python3 server.py --port %1']").arg(port)));
    QTRY_VERIFY_WITH_TIMEOUT(accepts(port), 15000);
    QCOMPARE(http_get(port, "/"), std::optional<QByteArray>("hello from python\n"));
    runner()->stop_service(path);
    QVERIFY(live_processes_in(path).isEmpty());
    QVERIFY(!tcp_port::is_taken(port));
}

void TestRunnerManager::missing_runtime_is_told_before_the_start_data()
{
    QTest::addColumn<QString>("runtime");
    QTest::addColumn<QString>("command"); // %1: the port
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("package");

    QTest::newRow("python") << "Python Script"
                            << "python server.py --port %1"
                            << "Python"
                            << "python3";
    QTest::newRow("node") << "Node.js"
                          << "node server.js --port %1"
                          << "Node.js"
                          << "nodejs";
    QTest::newRow("php") << "PHP Native"
                         << "php -S 127.0.0.1:%1 -t \"./public\""
                         << "PHP"
                         << "php-cli";
}

void TestRunnerManager::missing_runtime_is_told_before_the_start()
{
    QFETCH(QString, runtime);
    QFETCH(QString, command);
    QFETCH(QString, name);
    QFETCH(QString, package);

    QTemporaryDir assets; // no bin/php beside the program
    // Keeps a PHP beside the program from being found, which would let the php row start.
    AssetManager::set_root_for_testing(assets.path());
    QTemporaryDir empty;
    const QString path = make_deployment(QStringLiteral("missing"));
    const int port = unused_port();
    QVERIFY(write_manifest(path, {.runtime = runtime, .port = port, .command = command.arg(port)}));

    QSignalSpy status(runner(), &RunnerManager::status_changed);
    {
        const auto restore = path_set_to(empty.path().toUtf8());
        runner()->start_service(path);
    }
    QVERIFY(!runner()->is_running(path));
    // Nothing was launched, but a false is still sent, so a listener that expects the start to
    // succeed learns that it did not.
    QCOMPARE(statuses(status, path), QList<bool>{false});
    const QStringList logs = runner()->get_logs(path);
    const QString told = QStringLiteral("System: ") + i18n::tr(QStringLiteral("services.runtime_missing"))
                                                          .replace(QStringLiteral("{runtime}"), name)
                                                          .replace(QStringLiteral("{package}"), package);
    // Makes sure that the translated text really has a place for the package; otherwise the
    // comparison below would hold without naming it.
    QVERIFY(told.contains(package));
    QCOMPARE(logs.constLast(), told);
    QVERIFY(!joined_logs(path).contains(QStringLiteral("Executing")));
    // These words are how a shell reports a missing program, so the runner has to find out before
    // it gets that far.
    QVERIFY(!joined_logs(path).contains(QStringLiteral("not found")));
}

void TestRunnerManager::end_of_a_service_says_why_data()
{
    QTest::addColumn<QString>("command_template");
    QTest::addColumn<QString>("reason");

    QTest::newRow("exit status") << "python3 -c \"raise SystemExit(1)\""
                                 << "System: Process exited with status 1.";
    // The process sends itself the signal, and the message names it instead of giving an exit
    // status.
    QTest::newRow("signal") << "python3 -c \"import os, signal; os.kill(os.getpid(), signal.SIGSEGV)\""
                            << "System: Process ended by SIGSEGV.";
    // An end without an error is told as well, since the service is no longer running although
    // nobody stopped it.
    QTest::newRow("clean end") << "python3 -c pass"
                               << "System: Process exited with status 0.";
}

void TestRunnerManager::end_of_a_service_says_why()
{
    QFETCH(QString, command_template);
    QFETCH(QString, reason);

    const QString path = make_deployment(QStringLiteral("ends"));
    QVERIFY(write_manifest(path, custom_command(unused_port(), command_template)));
    QSignalSpy status(runner(), &RunnerManager::status_changed);
    runner()->start_service(path);
    // Two reports make the full life of the service: true for the start and false for its end.
    // Waiting for both leaves the log complete.
    QTRY_VERIFY_WITH_TIMEOUT(statuses(status, path).size() == 2, 15000);
    const QStringList logs = runner()->get_logs(path);
    QCOMPARE(logs.constLast(), QStringLiteral("System: Process terminated."));
    // The reason comes directly before the closing message, which is the same for every kind of
    // end.
    QCOMPARE(logs.at(logs.size() - 2), reason);
}

// The tests need an application object for the event loop that QProcess and the waits use, but no
// display.
QTEST_GUILESS_MAIN(TestRunnerManager)
#include "test_runner_manager.moc"
