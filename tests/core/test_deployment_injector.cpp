/*
 * Runs the deployer against a real temporary folder tree and judges it by what it leaves on disk:
 * the copied application, .env, manifest.json and the deployments.json registry. A new TempWorkdir
 * is made before each test and each data row, so no record or folder carries over. The usual path
 * is to put an application in the systems root, deploy or register it, then read the files back as
 * bytes or as records. Port tests open real sockets on ports the system picks. Refusals are
 * expected as HalvexError, mostly followed by a check of what had to stay untouched.
 */
#include "core/deployment_injector.h"
#include "core/halvex_error.h"
#include "core/manifest_manager.h"
#include "core/tcp_port.h"

#include "support/files.h"
#include "support/stdout_capture.h"
#include "support/temp_workdir.h"
#include "support/undeletable_entry.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The keys come out in the order the record iterates them, so comparing this list with an expected
// one checks the order of the fields as well as their names.
QStringList keys_of(const Record &object)
{
    QStringList keys;
    for (const auto &item : object.items())
        keys << QString::fromStdString(item.key());
    return keys;
}

// QFileInfo::exists follows links and reports a dangling one as absent. The second test catches
// that case, so a leftover link counts as an entry too.
bool entry_exists(const QString &path)
{
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

// The fallback is a text no test expects, so a missing field can be told from an empty one. The
// unknown-runtime rows rely on this: they want a command that is there and empty.
QString text(const Record &record, const char *key)
{
    return record_text(record, key, QStringLiteral("<absent>"));
}

// True when /proc/net/tcp holds a connection in TIME_WAIT (state 06) whose local port is `port`.
bool has_time_wait_on(quint16 port)
{
    // This table is Linux's list of IPv4 sockets. Where it cannot be opened the answer is false,
    // and a test waiting for TIME_WAIT runs into its timeout.
    QFile file(QStringLiteral("/proc/net/tcp"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The table writes ports as four upper-case hex digits after a colon: 8080 becomes ":1F90" and
    // 80 becomes ":0050". Without the padding, low ports would not match.
    const QByteArray local = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray &line : file.readAll().split('\n')) {
        // After simplified() field 1 is the local address and field 3 the state. The size check
        // covers the empty piece after the last newline, which has a single field.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields[1].endsWith(local) && fields[3] == "06")
            return true;
    }
    return false;
}

} // namespace

// Qt Test runs all the test functions on one instance, so state that belongs to a single test sits
// in _dir, which init replaces. A new member would need the same treatment.
class TestDeploymentInjector : public QObject {
    Q_OBJECT

    std::unique_ptr<TempWorkdir> _dir;

    // Built on each call because _dir is a different folder in each test.
    QString registry() const { return _dir->work() + QStringLiteral("/deployments.json"); }

    // An installed application with `files` (relative path -> content) in the systems root.
    void make_app(const QString &name,
                  const QMap<QString, QByteArray> &files = {{"index.php", "<?php echo 1;"}})
    {
        // The folder is made first so that an application with an empty file map still exists. A
        // failed QVERIFY below returns from make_app only: the test is marked as failed, but its
        // body goes on.
        QDir().mkpath(_dir->systems_root() + u'/' + name);
        for (auto it = files.begin(); it != files.end(); ++it)
            QVERIFY(write_file(_dir->systems_root() + u'/' + name + u'/' + it.key(), it.value()));
    }

    // The port is a Record and not a text, so a test can store either "8000" or the number 8001.
    // The fields are set in the order deploy writes them, which keeps hand-made records comparable
    // with real ones.
    static Record record(const QString &name, const QString &path, const Record &port)
    {
        Record r = Record::object();
        r["name"] = to_utf8(name);
        r["path"] = to_utf8(path);
        r["port"] = port;
        r["runtime"] = "PHP Native";
        r["doc_root"] = "/";
        r["status"] = "stopped";
        return r;
    }

private slots:
    // Qt Test calls this before each test function and before each data row. When the check fails,
    // the test function itself is not run.
    void init()
    {
        _dir = std::make_unique<TempWorkdir>();
        QVERIFY(_dir->is_valid());
    }

    // Called after each test, failed ones included, so the old folder object is gone before init
    // makes the next.
    void cleanup() { _dir.reset(); }

    void deploy_writes_manifest_env_and_registry_byte_for_byte()
    {
        const QString app = QStringLiteral("Güneş Paneli");
        make_app(app, {{"public/index.php", "<?php echo 'merhaba';"}});
        // The target has spaces, non-ASCII letters and a parent folder that does not exist yet, so
        // the copy has to create the whole chain.
        const QString target = _dir->top() + QStringLiteral("/Dağıtımlar ve Denemeler/güneş 1");

        DeploymentInjector::deploy(app, target, QStringLiteral("PHP Native"), QStringLiteral("8000"),
                                   QStringLiteral("APP_NAME=Güneş\nDEBUG=true"), false,
                                   QStringLiteral("/public"));

        // The doc root is stored as entered, "/public", while the command gets it as "./public" in
        // quotes, which the JSON text escapes.
        QCOMPARE(read_file(target + QStringLiteral("/manifest.json")),
                 QByteArray("{\n"
                            "    \"name\": \"G\\u00fcne\\u015f Paneli\",\n"
                            "    \"runtime\": \"PHP Native\",\n"
                            "    \"port\": \"8000\",\n"
                            "    \"doc_root\": \"/public\",\n"
                            "    \"command\": \"php -S 127.0.0.1:8000 -t \\\"./public\\\"\"\n"
                            "}"));
        // The text passed in has no PORT line, so deploy puts one in front. The text itself is
        // left as it was, with no newline added at its end.
        QCOMPARE(read_file(target + QStringLiteral("/.env")),
                 QStringLiteral("PORT=8000\nAPP_NAME=Güneş\nDEBUG=true").toUtf8());
        // The temporary folder's own path goes into the expected bytes unescaped, so the
        // comparison holds only while that path is ASCII and has nothing that JSON must escape.
        QCOMPARE(read_file(registry()),
                 QByteArray("[\n"
                            "    {\n"
                            "        \"name\": \"G\\u00fcne\\u015f Paneli\",\n"
                            "        \"path\": \"") +
                     _dir->top().toUtf8() +
                     QByteArray("/Da\\u011f\\u0131t\\u0131mlar ve Denemeler/g\\u00fcne\\u015f 1\",\n"
                                "        \"port\": \"8000\",\n"
                                "        \"runtime\": \"PHP Native\",\n"
                                "        \"doc_root\": \"/public\",\n"
                                "        \"status\": \"stopped\"\n"
                                "    }\n"
                                "]"));
        QCOMPARE(read_file(target + QStringLiteral("/public/index.php")),
                 QByteArray("<?php echo 'merhaba';"));
    }

    // Each row gives a runtime, a doc root and the start command that must come out for port 8000.
    // The doc root shows up in the PHP command alone; the Node.js row passes "/dist" and its
    // command does not mention it.
    void start_command_data()
    {
        QTest::addColumn<QString>("runtime");
        QTest::addColumn<QString>("doc_root");
        QTest::addColumn<QString>("command");
        QTest::newRow("php public") << "PHP Native"
                                    << "/public"
                                    << "php -S 127.0.0.1:8000 -t \"./public\"";
        QTest::newRow("php slash") << "PHP Native"
                                   << "/"
                                   << "php -S 127.0.0.1:8000 -t \".\"";
        // An empty doc root means the deployment folder, the same as "/": both give ".".
        QTest::newRow("php empty root") << "PHP Native"
                                        << ""
                                        << "php -S 127.0.0.1:8000 -t \".\"";
        // The root is taken relative to the deployment with or without a leading slash: "web"
        // gives "./web" just as "/public" gives "./public".
        QTest::newRow("php relative root") << "PHP Native"
                                           << "web"
                                           << "php -S 127.0.0.1:8000 -t \"./web\"";
        QTest::newRow("python") << "Python Script"
                                << "/"
                                << "python server.py --port 8000";
        QTest::newRow("node") << "Node.js"
                              << "/dist"
                              << "node server.js --port 8000";
        // A runtime the deployer does not know is no error: the deployment is made and its command
        // is left empty.
        QTest::newRow("unknown runtime") << "Ruby on Rails"
                                         << "/"
                                         << "";
        // Runtime names are compared exactly, so a name in the wrong case is treated as unknown.
        QTest::newRow("case matters") << "php native"
                                      << "/"
                                      << "";
    }

    void start_command()
    {
        QFETCH(QString, runtime);
        QFETCH(QString, doc_root);
        QFETCH(QString, command);
        make_app(QStringLiteral("app"));
        const QString target = _dir->path(QStringLiteral("deployed"));
        DeploymentInjector::deploy(QStringLiteral("app"), target, runtime, QStringLiteral("8000"), QString(),
                                   false, doc_root);
        const Record manifest = read_json(target + QStringLiteral("/manifest.json"));
        QCOMPARE(text(manifest, "command"), command);
        // The manifest keeps the doc root as it was passed, even where the command uses another
        // form of it, such as "." for an empty one.
        QCOMPARE(text(manifest, "doc_root"), doc_root);
        // With an empty text, .env is the PORT line alone, ending in a newline.
        QCOMPARE(read_file(target + QStringLiteral("/.env")), QByteArray("PORT=8000\n"));
    }

    void deploy_copies_the_tree_and_keeps_the_path_as_entered()
    {
        // A dot file and a nested folder are included because a plain directory listing leaves out
        // hidden entries and does not descend.
        make_app(QStringLiteral("app"), {{"index.php", "x"}, {".hidden", "h"}, {"lib/deep/util.php", "u"}});
        const QString source_file = _dir->systems_root() + QStringLiteral("/app/lib/deep/util.php");
        // A time far in the past, so a copy that stamped its files with the current time could not
        // pass.
        const QDateTime old_time(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
        {
            // setFileTime needs an open file, and the inner scope closes it again before the
            // deployment reads it.
            QFile file(source_file);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(old_time, QFileDevice::FileModificationTime));
        }
        // Adds the owner's execute bit, which a copy of the content alone would lose.
        QVERIFY(QFile::setPermissions(_dir->systems_root() + QStringLiteral("/app/index.php"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        // Entered with a "./" step and a trailing slash in a folder whose parents do not exist yet.
        const QString entered = _dir->top() + QStringLiteral("/new/./parents/site/");
        // The same place without the "./" step and the trailing slash: the files are looked for
        // here, while the registry must hold the text in `entered`.
        const QString folder = _dir->top() + QStringLiteral("/new/parents/site");
        DeploymentInjector::deploy(QStringLiteral("app"), entered, QStringLiteral("Python Script"),
                                   QStringLiteral("8001"), QStringLiteral("A=1"));

        QCOMPARE(read_file(folder + QStringLiteral("/index.php")), QByteArray("x"));
        QCOMPARE(read_file(folder + QStringLiteral("/.hidden")), QByteArray("h"));
        QCOMPARE(read_file(folder + QStringLiteral("/lib/deep/util.php")), QByteArray("u"));
        QCOMPARE(QFileInfo(folder + QStringLiteral("/lib/deep/util.php")).lastModified().toUTC(), old_time);
        QVERIFY(QFileInfo(folder + QStringLiteral("/index.php")).permissions() & QFile::ExeOwner);
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/manifest.json")));

        const QList<DeploymentRecord> records = DeploymentInjector::get_deployments();
        QCOMPARE(records.size(), 1);
        // delete_deployment finds a record by this exact text, so the path has to be stored as
        // entered and not in its tidied form.
        QCOMPARE(text(records[0], "path"), entered);
        QCOMPARE(keys_of(records[0]), (QStringList{"name", "path", "port", "runtime", "doc_root", "status"}));
        QVERIFY(DeploymentInjector::is_installed(QStringLiteral("app")));
        // Installed means that a record with this name exists, and the case of the letters counts.
        QVERIFY(!DeploymentInjector::is_installed(QStringLiteral("App")));
    }

    // Without the overwrite flag an existing folder stops the deployment before it writes
    // anything, whoever made the folder.
    void existing_target_without_overwrite_changes_nothing()
    {
        make_app(QStringLiteral("app"));
        const QString target = _dir->path(QStringLiteral("site"));
        QVERIFY(write_file(target + QStringLiteral("/mine.txt"), "keep me"));
        // A registry is put there beforehand in a layout of its own, so the byte comparison at the
        // end would show even a rewrite with the same meaning.
        QVERIFY(write_file(registry(), "[]"));

        // A try block and not QVERIFY_THROWS_EXCEPTION, because the text shown to the user is
        // checked too. QFAIL is reached only when nothing was thrown.
        try {
            DeploymentInjector::deploy(QStringLiteral("app"), target, QStringLiteral("PHP Native"),
                                       QStringLiteral("8000"), QString());
            QFAIL("deploy into an existing folder succeeded");
        } catch (const HalvexError &error) {
            QCOMPARE(error.message(), QStringLiteral("Hedef klasör zaten var!"));
        }
        QCOMPARE(read_file(target + QStringLiteral("/mine.txt")), QByteArray("keep me"));
        QVERIFY(!QFileInfo::exists(target + QStringLiteral("/manifest.json")));
        QCOMPARE(read_file(registry()), QByteArray("[]"));
    }

    void overwrite_replaces_the_folder_and_its_record()
    {
        make_app(QStringLiteral("app"), {{"index.php", "new"}});
        const QString target = _dir->path(QStringLiteral("site"));
        DeploymentInjector::deploy(QStringLiteral("app"), target, QStringLiteral("PHP Native"),
                                   QStringLiteral("8000"), QString());
        // A file that only the old deployment has: it must vanish, which shows that the folder is
        // replaced and not merged. Being read-only, it must not stop the removal either.
        QVERIFY(write_file(target + QStringLiteral("/stale/old.txt"), "old"));
        QVERIFY(QFile::setPermissions(target + QStringLiteral("/stale/old.txt"), QFile::ReadOwner));
        // Added to the application after the first deployment, so it can reach the target only
        // through the second copy.
        QVERIFY(write_file(_dir->systems_root() + QStringLiteral("/app/added.txt"), "added"));
        // The registry now reads site, other. The overwrite drops the old site record and appends
        // a new one, so the order afterwards is other, site, still with two records.
        DeploymentInjector::register_deployment(
            record(QStringLiteral("other"), QStringLiteral("elsewhere"), "9"));

        DeploymentInjector::deploy(QStringLiteral("app"), target, QStringLiteral("Node.js"),
                                   QStringLiteral("8100"), QString(), true);

        QVERIFY(!QFileInfo::exists(target + QStringLiteral("/stale")));
        QCOMPARE(read_file(target + QStringLiteral("/added.txt")), QByteArray("added"));
        const QList<DeploymentRecord> records = DeploymentInjector::get_deployments();
        QCOMPARE(records.size(), 2);
        QCOMPARE(text(records[0], "path"), QStringLiteral("elsewhere"));
        QCOMPARE(text(records[1], "path"), target);
        QCOMPARE(text(records[1], "port"), QStringLiteral("8100"));
        QCOMPARE(text(read_json(target + QStringLiteral("/manifest.json")), "command"),
                 QStringLiteral("node server.js --port 8100"));
    }

    // A source that does not exist surfaces with the system's own error text. The systems root is
    // created first, so only the application's folder is missing.
    void deploy_reports_a_missing_source()
    {
        QDir().mkpath(_dir->systems_root());
        try {
            DeploymentInjector::deploy(QStringLiteral("nothing"), _dir->path(QStringLiteral("site")),
                                       QStringLiteral("PHP Native"), QStringLiteral("8000"), QString());
            QFAIL("deploy of a missing application succeeded");
        } catch (const HalvexError &error) {
            QVERIFY2(error.message().contains(QStringLiteral("No such file or directory")),
                     qPrintable(error.message()));
        }
        // The record is written only after a successful copy, so a failed one leaves no registry
        // behind.
        QVERIFY(!QFileInfo::exists(registry()));
        QVERIFY(!QFileInfo::exists(_dir->path(QStringLiteral("site/manifest.json"))));
    }

    // The accepted range is 1 to 65535 in plain digits. The text goes into the start command,
    // which is why blanks, signs, letters and shell characters are refused and not trimmed away.
    void invalid_ports_are_refused_data()
    {
        QTest::addColumn<QString>("port");
        QTest::newRow("zero") << "0";
        QTest::newRow("too big") << "65536";
        QTest::newRow("negative") << "-80";
        QTest::newRow("empty") << "";
        QTest::newRow("spaces") << " 8080";
        QTest::newRow("shell") << "8080 & del /q *";
        QTest::newRow("letters") << "80a";
        // Too large even for an unsigned 64-bit integer, so a conversion that wrapped round could
        // turn it into some valid port.
        QTest::newRow("huge") << "99999999999999999999";
    }

    // Tests each bad port twice: on a first deployment, which must create nothing, and on a
    // settings change, which must leave all three files as they were.
    void invalid_ports_are_refused()
    {
        QFETCH(QString, port);
        make_app(QStringLiteral("app"));
        const QString target = _dir->path(QStringLiteral("site"));
        QVERIFY_THROWS_EXCEPTION(HalvexError,
                                 DeploymentInjector::deploy(QStringLiteral("app"), target,
                                                            QStringLiteral("PHP Native"), port, QString()));
        QVERIFY(!entry_exists(target));
        QVERIFY(!QFileInfo::exists(registry()));
        // check_port answers false for a malformed port where the other two calls throw.
        QVERIFY(!DeploymentInjector::check_port(port));

        // Uses the same target without the overwrite flag, so it works only if the refused attempt
        // left no folder behind.
        DeploymentInjector::deploy(QStringLiteral("app"), target, QStringLiteral("PHP Native"),
                                   QStringLiteral("8000"), QStringLiteral("A=1"));
        const QByteArray manifest = read_file(target + QStringLiteral("/manifest.json"));
        const QByteArray registry_before = read_file(registry());
        QVERIFY_THROWS_EXCEPTION(HalvexError,
                                 DeploymentInjector::update_deployment(target, port, QStringLiteral("B=2")));
        QCOMPARE(read_file(target + QStringLiteral("/manifest.json")), manifest);
        QCOMPARE(read_file(target + QStringLiteral("/.env")), QByteArray("PORT=8000\nA=1"));
        QCOMPARE(read_file(registry()), registry_before);
    }

    // Reading a damaged registry gives an empty list. Writing sets the damaged file aside under a
    // new name and starts a new one, so its bytes are not lost.
    void corrupt_registry_is_kept_then_replaced()
    {
        make_app(QStringLiteral("app"));
        QVERIFY(write_file(registry(), "[{\"name\": \"half"));
        QCOMPARE(DeploymentInjector::get_deployments().size(), 0);
        QVERIFY(!DeploymentInjector::is_installed(QStringLiteral("half")));

        // The capture has to start before the deployment, since the notice about the set-aside
        // file is printed while deploy runs.
        StdoutCapture output;
        DeploymentInjector::deploy(QStringLiteral("app"), _dir->path(QStringLiteral("site")),
                                   QStringLiteral("PHP Native"), QStringLiteral("8000"), QString());
        const QString printed = output.finish();

        const QStringList backups =
            QDir(_dir->work()).entryList({QStringLiteral("deployments.json.corrupt-*")}, QDir::Files);
        QCOMPARE(backups.size(), 1);
        // The suffix is a timestamp of eight digits, a T, six digits and a Z. The name carries no
        // colons, which some file systems do not allow.
        QVERIFY2(QRegularExpression(QStringLiteral("^deployments\\.json\\.corrupt-\\d{8}T\\d{6}Z$"))
                     .match(backups[0])
                     .hasMatch(),
                 qPrintable(backups[0]));
        QCOMPARE(read_file(_dir->work() + u'/' + backups[0]), QByteArray("[{\"name\": \"half"));
        QVERIFY2(printed.startsWith(QStringLiteral("[Deployer] ")) && printed.contains(backups[0]),
                 qPrintable(printed));
        // Nothing is rescued from the damaged text: the new registry holds the new deployment
        // alone.
        const QList<DeploymentRecord> records = DeploymentInjector::get_deployments();
        QCOMPARE(records.size(), 1);
        QCOMPARE(text(records[0], "name"), QStringLiteral("app"));
    }

    // A settings change does not set a bad registry aside as deploy does: it throws and keeps the
    // file. Here the file is valid JSON, but an object where a list is needed.
    void update_reports_an_unreadable_registry_and_keeps_it()
    {
        const QString target = _dir->path(QStringLiteral("plain"));
        // The folder exists but has no manifest, so the only things left to write are .env and the
        // registry, and the failure can come only from the registry.
        QDir().mkpath(target);
        QVERIFY(write_file(registry(), "{\"not\": \"a list\"}"));
        QVERIFY_THROWS_EXCEPTION(HalvexError, DeploymentInjector::update_deployment(
                                                  target, QStringLiteral("8081"), QStringLiteral("A=1")));
        QCOMPARE(read_file(registry()), QByteArray("{\"not\": \"a list\"}"));
        // The steps before the registry have run, as the order of the operation says.
        QCOMPARE(read_file(target + QStringLiteral("/.env")), QByteArray("A=1"));
    }

    void register_appends_in_order()
    {
        DeploymentInjector::register_deployment(record(QStringLiteral("a"), QStringLiteral("p1"), "8000"));
        DeploymentInjector::register_deployment(record(QStringLiteral("b"), QStringLiteral("p2"), 8001));
        const QList<DeploymentRecord> records = DeploymentInjector::get_deployments();
        QCOMPARE(records.size(), 2);
        QCOMPARE(text(records[0], "path"), QStringLiteral("p1"));
        // Compared as a Record and not through text(), so the stored type counts: the port must
        // still be the number 8001 and not the text "8001".
        QVERIFY(records[1]["port"] == Record(8001));
        QVERIFY(DeploymentInjector::is_installed(QStringLiteral("b")));
    }

    void check_port_against_records_and_listeners()
    {
        // Port 0 lets the system choose a free port, so the test does not depend on a fixed number
        // being unused.
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
        const int busy = listener.serverPort();
        QVERIFY(!DeploymentInjector::check_port(QString::number(busy)));
        // No connection was ever made, so closing the listener frees the port at once and nothing
        // is left in TIME_WAIT.
        listener.close();
        QVERIFY(DeploymentInjector::check_port(QString::number(busy)));

        // The registry compares text: the number 8080 blocks the text 8080, not the text 08080.
        DeploymentInjector::register_deployment(record(QStringLiteral("a"), QStringLiteral("p"), busy));
        // The listener is closed by now, so only the record can make this port unavailable.
        QVERIFY(!DeploymentInjector::check_port(QString::number(busy)));
        QVERIFY(DeploymentInjector::check_port(u'0' + QString::number(busy)));
    }

    // The check follows the registry file at once, however it changes: rewritten in place with a
    // record of the same size, changed by the deployer, removed.
    void check_port_follows_the_registry_file()
    {
        // Both ports come from the range above 31000 and have five digits, so swapping one for the
        // other leaves the size of the file unchanged. The comparison below checks this.
        const int first = DeploymentInjector::find_available_port(31000);
        const int second = DeploymentInjector::find_available_port(first + 1);
        QCOMPARE(QString::number(first).size(), QString::number(second).size());
        // ReadWrite creates the file when it is missing and does not truncate it when it exists.
        // The second call therefore overwrites the same file with as many bytes, a change that a
        // look at the size alone would miss.
        const auto write_in_place = [](int port) {
            QFile file(QString::fromLatin1(DeploymentInjector::DEPLOYMENTS_FILE));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(0));
            QVERIFY(file.write(
                        QStringLiteral(R"([{"name": "x", "path": "/x", "port": "%1"}])").arg(port).toUtf8()) >
                    0);
        };
        // Asked before any registry exists, so that an answer remembered from this call would be
        // exposed by the next check.
        QVERIFY(DeploymentInjector::check_port(QString::number(first)));
        write_in_place(first);
        QVERIFY(!DeploymentInjector::check_port(QString::number(first)));
        QVERIFY(DeploymentInjector::check_port(QString::number(second)));
        write_in_place(second);
        QVERIFY(DeploymentInjector::check_port(QString::number(first)));
        QVERIFY(!DeploymentInjector::check_port(QString::number(second)));
        // The search tests its starting port too: this one is taken by the record, so the result
        // must lie above it.
        QVERIFY(DeploymentInjector::find_available_port(second) > second);

        // Without the second argument only the record goes; no files are touched.
        DeploymentInjector::delete_deployment(QStringLiteral("/x"));
        QVERIFY(DeploymentInjector::check_port(QString::number(second)));
        DeploymentInjector::register_deployment(record(QStringLiteral("y"), QStringLiteral("/y"), first));
        QVERIFY(!DeploymentInjector::check_port(QString::number(first)));
        // A missing registry counts as one without records, so the port is free again as soon as
        // the file is gone.
        QVERIFY(QFile::remove(QString::fromLatin1(DeploymentInjector::DEPLOYMENTS_FILE)));
        QVERIFY(DeploymentInjector::check_port(QString::number(first)));
    }

    void find_available_port_skips_records_and_listeners()
    {
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
        // Three neighbouring ports are blocked in three ways. With a start of 40000, the listener
        // holds 40000, one record has the text "40001" and the other the number 40002, so the
        // first possible answer is 40003.
        const int start = listener.serverPort();
        // Leaves room above the start for the two recorded ports and for some that other programs
        // may hold.
        if (start > 65000)
            QSKIP("the system gave a port too close to the end of the range");
        DeploymentInjector::register_deployment(
            record(QStringLiteral("a"), QStringLiteral("p1"), QString::number(start + 1).toStdString()));
        DeploymentInjector::register_deployment(record(QStringLiteral("b"), QStringLiteral("p2"), start + 2));

        // Only a lower bound is checked, because another program may be using the next port;
        // check_port then confirms whichever port came back.
        const int found = DeploymentInjector::find_available_port(start);
        QVERIFY2(found > start + 2, qPrintable(QString::number(found)));
        QVERIFY(DeploymentInjector::check_port(QString::number(found)));
        // 0 means that no port was found. A start of 65535 already gives it, and so does a start
        // beyond the valid range.
        QCOMPARE(DeploymentInjector::find_available_port(65535), 0);
        QCOMPARE(DeploymentInjector::find_available_port(70000), 0);
    }

    void update_deployment_follows_the_port_data()
    {
        QTest::addColumn<QString>("runtime");
        QTest::addColumn<QString>("command");
        QTest::newRow("php") << "PHP Native"
                             << "php -S 127.0.0.1:9000 -t \"./public\"";
        QTest::newRow("python") << "Python Script"
                                << "python server.py --port 9000";
        QTest::newRow("node") << "Node.js"
                              << "node server.js --port 9000";
    }

    // Moves a deployment from 8080 to 9000 and checks that the command, the manifest, .env and the
    // record agree afterwards.
    void update_deployment_follows_the_port()
    {
        QFETCH(QString, runtime);
        QFETCH(QString, command);
        make_app(QStringLiteral("app"));
        const QString target = _dir->path(QStringLiteral("site"));
        // A second deployment on the same port 8080. Its record must keep that port, which shows
        // that the update picks the record by path and not by port.
        DeploymentInjector::register_deployment(record(QStringLiteral("x"), QStringLiteral("other"), "8080"));
        DeploymentInjector::deploy(QStringLiteral("app"), target, runtime, QStringLiteral("8080"), QString(),
                                   false, QStringLiteral("/public"));

        // The PORT line does not hold the old port 8080, so it counts as the user's own and is
        // written unchanged.
        DeploymentInjector::update_deployment(target, QStringLiteral("9000"),
                                              QStringLiteral("PORT=whatever\nX=ç"));

        const Record manifest = read_json(target + QStringLiteral("/manifest.json"));
        QCOMPARE(text(manifest, "command"), command);
        QCOMPARE(text(manifest, "port"), QStringLiteral("9000"));
        // The update changes values in place: no field is added, lost or moved.
        QCOMPARE(keys_of(manifest), (QStringList{"name", "runtime", "port", "doc_root", "command"}));
        QVERIFY(read_file(target + QStringLiteral("/manifest.json")).contains("\n    \"port\": \"9000\",\n"));
        QCOMPARE(DeploymentInjector::get_env(target), QStringLiteral("PORT=whatever\nX=ç"));
        const QList<DeploymentRecord> records = DeploymentInjector::get_deployments();
        QCOMPARE(records.size(), 2);
        QCOMPARE(text(records[0], "port"), QStringLiteral("8080"));
        QCOMPARE(text(records[1], "port"), QStringLiteral("9000"));
    }

    // A missing manifest is no error, but an unreadable one is, and it must be found before
    // anything is written.
    void update_deployment_without_manifest_and_with_a_broken_one()
    {
        const QString target = _dir->path(QStringLiteral("plain"));
        QDir().mkpath(target);
        DeploymentInjector::register_deployment(record(QStringLiteral("x"), target, "8080"));
        DeploymentInjector::update_deployment(target, QStringLiteral("8081"), QStringLiteral("A=1"));
        QCOMPARE(DeploymentInjector::get_env(target), QStringLiteral("A=1"));
        QCOMPARE(text(DeploymentInjector::get_deployments()[0], "port"), QStringLiteral("8081"));
        // The update does not create a manifest for a folder that had none.
        QVERIFY(!QFileInfo::exists(target + QStringLiteral("/manifest.json")));

        // The manifest is read before .env and the registry are written. That is why both still
        // hold the values of the first update, A=1 and 8081, after this failure.
        QVERIFY(write_file(target + QStringLiteral("/manifest.json"), "{broken"));
        QVERIFY_THROWS_EXCEPTION(HalvexError, DeploymentInjector::update_deployment(
                                                  target, QStringLiteral("8082"), QStringLiteral("B=2")));
        QCOMPARE(DeploymentInjector::get_env(target), QStringLiteral("A=1"));
        QCOMPARE(text(DeploymentInjector::get_deployments()[0], "port"), QStringLiteral("8081"));
    }

    // Reading and writing differ for a folder that does not exist: get_env gives an empty text,
    // while update_deployment throws.
    void get_env_of_a_folder_without_one()
    {
        QCOMPARE(DeploymentInjector::get_env(_dir->path(QStringLiteral("none"))), QString());
        QVERIFY_THROWS_EXCEPTION(HalvexError,
                                 DeploymentInjector::update_deployment(_dir->path(QStringLiteral("none")),
                                                                       QStringLiteral("8000"), QString()));
    }

    void delete_deployment_matches_the_exact_path()
    {
        const QString folder = _dir->path(QStringLiteral("site"));
        QVERIFY(write_file(folder + QStringLiteral("/index.php"), "x"));
        DeploymentInjector::register_deployment(record(QStringLiteral("a"), folder, "8000"));
        // Names the same folder on disk, but the text differs by a trailing slash, so it counts as
        // another record.
        DeploymentInjector::register_deployment(record(QStringLiteral("a"), folder + u'/', "8001"));
        const QByteArray before = read_file(registry());

        DeploymentInjector::delete_deployment(_dir->path(QStringLiteral("unknown")));
        QCOMPARE(read_file(registry()), before);

        // Called without the flag for deleting files, so only the first record goes and index.php
        // stays.
        DeploymentInjector::delete_deployment(folder);
        const QList<DeploymentRecord> records = DeploymentInjector::get_deployments();
        QCOMPARE(records.size(), 1);
        QCOMPARE(text(records[0], "path"), folder + u'/');
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/index.php")));

        // A folder without a record still goes when its files are to be deleted.
        DeploymentInjector::delete_deployment(folder, true);
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(DeploymentInjector::get_deployments().size(), 1);
    }

    // Deleting a record throws for none of these registries: a missing one becomes an empty list,
    // and one that cannot be used stays as it is.
    void delete_deployment_registry_failures_leave_the_file()
    {
        DeploymentInjector::delete_deployment(QStringLiteral("x"));
        QCOMPARE(read_file(registry()), QByteArray("[]"));

        QVERIFY(write_file(registry(), "not json"));
        DeploymentInjector::delete_deployment(QStringLiteral("x"));
        QCOMPARE(read_file(registry()), QByteArray("not json"));

        // The first entry has no path, and that is enough to leave the whole file alone, although
        // the second entry would match. The one-line layout would change if the file were written
        // again.
        QVERIFY(write_file(registry(), "[{\"name\": \"no path\"}, {\"path\": \"x\"}]"));
        DeploymentInjector::delete_deployment(QStringLiteral("x"));
        QCOMPARE(read_file(registry()), QByteArray("[{\"name\": \"no path\"}, {\"path\": \"x\"}]"));
    }

    void removal_of_read_only_and_open_files()
    {
        const QString folder = _dir->path(QStringLiteral("site"));
        QVERIFY(write_file(folder + QStringLiteral("/locked/readonly.txt"), "r"));
        QVERIFY(write_file(folder + QStringLiteral("/open.log"), "o"));
        QVERIFY(QFile::setPermissions(folder + QStringLiteral("/locked/readonly.txt"), QFile::ReadOwner));
        // On Unix, deleting a file needs write permission on its folder, not on the file. The
        // removal therefore has to give this folder the permission back before it can empty it.
        QVERIFY(
            QFile::setPermissions(folder + QStringLiteral("/locked"), QFile::ReadOwner | QFile::ExeOwner));
        // Stays open during the deletion. Unix lets an open file be unlinked, so the folder can
        // still go completely.
        QFile held(folder + QStringLiteral("/open.log"));
        QVERIFY(held.open(QIODevice::ReadWrite));

        DeploymentInjector::delete_deployment(folder, true);
        QVERIFY(!QFileInfo::exists(folder));
    }

    // A folder that cannot be removed is tried again for some seconds, then the system's error is
    // reported. The test is slow for this reason.
    void undeletable_folder_fails_after_the_retries()
    {
        const QString folder = _dir->path(QStringLiteral("site"));
        QVERIFY(write_file(folder + QStringLiteral("/index.php"), "x"));
        DeploymentInjector::register_deployment(record(QStringLiteral("a"), folder, "8000"));
        UndeletableEntry lock(folder);
        // Not every file system supports the lock, and without it the deletion would succeed and
        // the test would mean nothing.
        if (!lock.is_locked())
            QSKIP("this file system cannot make an entry undeletable");

        // Fifty attempts have 49 pauses between them, 4.9 s in all. The limit of 4500 ms checked
        // below leaves room for timer inaccuracy.
        QElapsedTimer clock;
        clock.start();
        try {
            DeploymentInjector::delete_deployment(folder, true);
            QFAIL("removal of an undeletable folder succeeded");
        } catch (const HalvexError &error) {
            QVERIFY2(error.message().contains(QStringLiteral("not permitted")) ||
                         error.message().contains(QStringLiteral("denied")),
                     qPrintable(error.message()));
        }
        // 50 attempts with 0.1 s between them.
        QVERIFY2(clock.elapsed() >= 4500, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(QFileInfo::exists(folder));
        // The record goes first and does not come back when the files cannot be deleted, so the
        // folder stays on disk without a record.
        QCOMPARE(DeploymentInjector::get_deployments().size(), 0);
    }

    void deploy_over_an_undeletable_folder_reports_access_denied()
    {
        make_app(QStringLiteral("app"));
        const QString folder = _dir->path(QStringLiteral("site"));
        QVERIFY(write_file(folder + QStringLiteral("/index.php"), "x"));
        UndeletableEntry lock(folder);
        if (!lock.is_locked())
            QSKIP("this file system cannot make an entry undeletable");
        QVERIFY_THROWS_EXCEPTION(HalvexError, DeploymentInjector::deploy(
                                                  QStringLiteral("app"), folder, QStringLiteral("PHP Native"),
                                                  QStringLiteral("8000"), QString(), true));
        // The old folder has to be gone before the new deployment is recorded, so a failure at
        // that point leaves no registry.
        QVERIFY(!QFileInfo::exists(registry()));
    }

    void links_are_copied_and_removed_as_links()
    {
        // Outside the application: a folder the links point at, which must survive everything.
        const QString outside = _dir->path(QStringLiteral("outside"));
        QVERIFY(write_file(outside + QStringLiteral("/precious.txt"), "precious"));
        QVERIFY(write_file(outside + QStringLiteral("/secret.env"), "SECRET=1"));
        make_app(QStringLiteral("app"), {{"sub/file.txt", "inner"}});
        const QString app = _dir->systems_root() + QStringLiteral("/app");
        // An absolute link to a folder. Following it would pull foreign files into the copy and,
        // on deletion, reach the originals.
        QVERIFY(QFile::link(outside, app + QStringLiteral("/out")));
        // A relative link, which keeps its text when copied. In the deployment it therefore
        // resolves to the deployment's own sub/file.txt.
        QVERIFY(QFile::link(QStringLiteral("sub/file.txt"), app + QStringLiteral("/inner")));
        // The application brings .env as a link. Writing the new text through the copied link
        // would overwrite the file outside, so the link must be replaced by a real file.
        QVERIFY(QFile::link(outside + QStringLiteral("/secret.env"), app + QStringLiteral("/.env")));
        // A link without a target has to be copied as well; code that checks for existence through
        // the link would skip it or fail.
        QVERIFY(QFile::link(QStringLiteral("missing-target"), app + QStringLiteral("/dangling")));
        // A link's own time, set apart from its target's: the copy keeps it, as `cp -a` does.
        const struct timespec link_times[2] = {{0, UTIME_OMIT}, {1600000000, 500000000}};
        // AT_SYMLINK_NOFOLLOW sets the time on the link and not on the file behind it, and
        // UTIME_OMIT leaves the access time alone.
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(app + QStringLiteral("/inner")).constData(),
                             link_times, AT_SYMLINK_NOFOLLOW),
                 0);

        const QString target = _dir->path(QStringLiteral("site"));
        DeploymentInjector::deploy(QStringLiteral("app"), target, QStringLiteral("PHP Native"),
                                   QStringLiteral("8000"), QStringLiteral("A=1"));

        QCOMPARE(QFileInfo(target + QStringLiteral("/out")).symLinkTarget(), outside);
        QVERIFY(QFileInfo(target + QStringLiteral("/out")).isSymLink());
        QVERIFY(QFileInfo(target + QStringLiteral("/inner")).isSymLink());
        // lstat describes the link itself. The time is compared down to the nanoseconds, so a copy
        // that kept whole seconds only would fail on the half second.
        struct stat inner {};
        QCOMPARE(::lstat(QFile::encodeName(target + QStringLiteral("/inner")).constData(), &inner), 0);
        QCOMPARE(inner.st_mtim.tv_sec, 1600000000);
        QCOMPARE(inner.st_mtim.tv_nsec, 500000000);
        // The file behind the link must keep its own, recent time. An older one would mean that
        // the copy set the link's time through the link.
        QVERIFY(QFileInfo(target + QStringLiteral("/sub/file.txt")).lastModified().toSecsSinceEpoch() >
                1600000000);
        QCOMPARE(read_file(target + QStringLiteral("/inner")), QByteArray("inner"));
        QVERIFY(QFileInfo(target + QStringLiteral("/dangling")).isSymLink());
        // The environment file is written as a file of the deployment, not through the link.
        QVERIFY(!QFileInfo(target + QStringLiteral("/.env")).isSymLink());
        QCOMPARE(read_file(target + QStringLiteral("/.env")), QByteArray("PORT=8000\nA=1"));
        QCOMPARE(read_file(outside + QStringLiteral("/secret.env")), QByteArray("SECRET=1"));

        // The deployment holds a link to the outside folder when it is removed, so the removal
        // must unlink it and not descend into it.
        DeploymentInjector::delete_deployment(target, true);
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(read_file(outside + QStringLiteral("/precious.txt")), QByteArray("precious"));
        QCOMPARE(read_file(app + QStringLiteral("/sub/file.txt")), QByteArray("inner"));

        // A deployment folder that is itself a link: the link goes, not what it points at.
        QVERIFY(QFile::link(outside, _dir->path(QStringLiteral("linked"))));
        // QFileInfo::exists would follow the link, so the check after this call asks isSymLink
        // whether the link itself has gone.
        DeploymentInjector::delete_deployment(_dir->path(QStringLiteral("linked")), true);
        QVERIFY(!QFileInfo(_dir->path(QStringLiteral("linked"))).isSymLink());
        QCOMPARE(read_file(outside + QStringLiteral("/precious.txt")), QByteArray("precious"));
    }

    // The target lies inside the folder being copied. The copy must leave its own output out, or
    // it would go on copying what it had just written.
    void deploy_into_a_folder_inside_the_source()
    {
        make_app(QStringLiteral("app"), {{"a/file.txt", "f"}});
        const QString target = _dir->systems_root() + QStringLiteral("/app/a/copy");
        DeploymentInjector::deploy(QStringLiteral("app"), target, QStringLiteral("PHP Native"),
                                   QStringLiteral("8000"), QString());
        QCOMPARE(read_file(target + QStringLiteral("/a/file.txt")), QByteArray("f"));
        // The copied "a" must not hold another "copy", which shows that the target itself was
        // skipped.
        QVERIFY(!QFileInfo::exists(target + QStringLiteral("/a/copy")));
    }

    void targets_are_normalised_for_every_file_data()
    {
        QTest::addColumn<QString>("entered");
        QTest::addColumn<QString>("folder"); // relative to the temporary folder
        QTest::newRow("trailing dot step") << QStringLiteral("site/.") << QStringLiteral("site");
        QTest::newRow("dot steps and separators") << QStringLiteral("./site//./") << QStringLiteral("site");
        // A backslash separates only on Windows: elsewhere it is part of the folder's name, for the
        // copy and for the files written into the copy alike.
        QTest::newRow("trailing backslash")
            << QStringLiteral("site\\") << QString(QDir::separator() == u'\\' ? "site" : "site\\");
    }

    // Takes one path text through deploy, read, update, delete and a second deploy. If one of
    // these steps tidied the path differently, files would land in another folder or not be found.
    void targets_are_normalised_for_every_file()
    {
        QFETCH(QString, entered);
        QFETCH(QString, folder);
        make_app(QStringLiteral("app"), {{"index.php", "x"}});
        const QString path = _dir->top() + u'/' + entered;
        DeploymentInjector::deploy(QStringLiteral("app"), path, QStringLiteral("PHP Native"),
                                   QStringLiteral("8000"), QStringLiteral("A=1"));

        // The whole deployment sits in the one folder, and nothing else was made beside it.
        const QString absolute = _dir->top() + u'/' + folder;
        // QDir::Hidden is needed for .env, since the listing leaves out dot files otherwise.
        QCOMPARE(QDir(absolute).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{".env", "index.php", "manifest.json"}));
        QStringList beside =
            QDir(_dir->top()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        // These two entries do not come from the deployment. With them taken out, the target must
        // be the only thing left in the temporary folder.
        beside.removeAll(QStringLiteral("work"));
        beside.removeAll(QStringLiteral("sistemler"));
        QCOMPARE(beside, QStringList{folder});
        QCOMPARE(text(DeploymentInjector::get_deployments().value(0), "path"), path);
        QCOMPARE(DeploymentInjector::get_env(path), QStringLiteral("PORT=8000\nA=1"));

        // Settings change and deletion find the same folder.
        DeploymentInjector::update_deployment(path, QStringLiteral("9000"), QStringLiteral("B=2"));
        // The new text has no PORT line, and a settings change does not add one, unlike a first
        // deployment.
        QCOMPARE(read_file(absolute + QStringLiteral("/.env")), QByteArray("B=2"));
        QVERIFY(read_file(absolute + QStringLiteral("/manifest.json")).contains("127.0.0.1:9000"));
        DeploymentInjector::delete_deployment(path, true);
        QVERIFY(!entry_exists(absolute));
        QVERIFY(DeploymentInjector::get_deployments().isEmpty());

        // A retry into the same target works again: no empty folder was left behind to block it.
        DeploymentInjector::deploy(QStringLiteral("app"), path, QStringLiteral("PHP Native"),
                                   QStringLiteral("8000"), QString());
        QVERIFY(QFileInfo::exists(absolute + QStringLiteral("/manifest.json")));
    }

    // The rules for tidying a path: "." steps, doubled separators and trailing separators go, and
    // the rest of the text stays.
    void folder_path_forms_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::newRow("plain") << QStringLiteral("/x/site") << QStringLiteral("/x/site");
        QTest::newRow("dot at the end") << QStringLiteral("/x/site/.") << QStringLiteral("/x/site");
        QTest::newRow("separators at the end") << QStringLiteral("/x/site//") << QStringLiteral("/x/site");
        QTest::newRow("dot steps inside") << QStringLiteral("/x/./site") << QStringLiteral("/x/site");
        // A ".." step is not worked out from the text, because the step before it may be a link
        // and the result would then name another folder.
        QTest::newRow("dot-dot steps stay") << QStringLiteral("/x/../site/.") << QStringLiteral("/x/../site");
        // A relative path stays relative; it is not joined to the current folder.
        QTest::newRow("relative") << QStringLiteral("./site/") << QStringLiteral("site");
        // Trimming stops before it empties the path: the root stays "/" and the current folder
        // becomes ".", while an empty text remains empty.
        QTest::newRow("the root") << QStringLiteral("/.") << QStringLiteral("/");
        QTest::newRow("current folder") << QStringLiteral("./") << QStringLiteral(".");
        QTest::newRow("empty") << QString() << QString();
    }

    void folder_path_forms()
    {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QCOMPARE(DeploymentInjector::folder_path(path), folder);
    }

    // The deployer and the runner ask the same question about a port. A port whose last connection
    // still waits to close (TIME_WAIT) is one a service can listen on again, so both call it free; the
    // deployer's earlier bare bind called it taken while the runner called it free.
    void port_with_a_closing_connection_is_free_for_deployer_and_runner()
    {
        QTcpServer listener;
        // Listening on IPv4 only puts the connection into the table that has_time_wait_on reads.
        QVERIFY(listener.listen(QHostAddress::AnyIPv4, 0));
        const quint16 port = listener.serverPort();
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(listener.waitForNewConnection(5000));
        QTcpSocket *accepted = listener.nextPendingConnection();
        QVERIFY(client.waitForConnected(5000));
        // Stops listening before the connection ends, so that afterwards only the closing
        // connection still refers to the port. The accepted socket stays open.
        listener.close();
        // The side that closes first keeps the port's end in TIME_WAIT.
        accepted->disconnectFromHost();
        // The QTRY macros run the event loop while they wait, which lets the client notice the
        // close and finish its own side.
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), QAbstractSocket::UnconnectedState, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(has_time_wait_on(port), 5000);

        // The first half: TIME_WAIT alone must not count as taken, for either of the two callers.
        QVERIFY(!tcp_port::is_taken(port));
        QVERIFY(DeploymentInjector::check_port(QString::number(port)));

        // The listener gets the same port while the old connection may still be waiting, which
        // shows that it really can be used. Once it is held, both calls must report it as taken.
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::LocalHost, port));
        QVERIFY(tcp_port::is_taken(port));
        QVERIFY(!DeploymentInjector::check_port(QString::number(port)));
    }

    // The name ".." would lead to the folder above the systems root. That folder exists, so the
    // refusal must come from the name itself and not from a missing source.
    void source_names_stay_inside_the_systems_root()
    {
        make_app(QStringLiteral("app"));
        QVERIFY_THROWS_EXCEPTION(HalvexError, DeploymentInjector::deploy(QStringLiteral(".."),
                                                                         _dir->path(QStringLiteral("site")),
                                                                         QStringLiteral("PHP Native"),
                                                                         QStringLiteral("8000"), QString()));
        // Refused before the copy starts, so not even an empty target folder is left.
        QVERIFY(!QFileInfo::exists(_dir->path(QStringLiteral("site"))));
    }
};

// The guiless main sets up a QCoreApplication, enough for the event loop the socket tests need, so
// no display is required. The .moc include follows because a Q_OBJECT class defined in a source
// file needs its generated code in the same file.
QTEST_GUILESS_MAIN(TestDeploymentInjector)
#include "test_deployment_injector.moc"
