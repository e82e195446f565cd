#include "core/deployment_injector.h"
#include "core/halvex_error.h"
#include "support/files.h"
#include "support/temp_workdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_LINUX
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#endif

// A clean install removes the target folder before copying. These are the folders it must never
// remove, whatever the user typed.

namespace {

// The refusal's text, or "<allowed>".
QString refusal(const QString &source, const QString &target)
{
    try {
        DeploymentInjector::check_overwrite_target(source, target);
    } catch (const HalvexError &error) {
        return error.message();
    }
    return QStringLiteral("<allowed>");
}

// The second path of a folder lives in a mount namespace of its own: this program runs itself again
// under unshare(1) with these variables set, bind-mounts BIND_FROM at BIND_AT there and judges TARGET,
// so no mount is ever seen outside it.
constexpr const char *BIND_FROM = "HALVEX_GUARD_BIND_FROM";
constexpr const char *BIND_AT = "HALVEX_GUARD_BIND_AT";
constexpr const char *TARGET = "HALVEX_GUARD_TARGET";
constexpr const char *EXPECTED = "HALVEX_GUARD_EXPECTED"; // the refusal looked for, or "<allowed>"
constexpr const char *DEPLOY = "HALVEX_GUARD_DEPLOY";     // "1": deploy with overwrite afterwards
constexpr int NO_MOUNT = 77;

// Prints the check's answer on the first line and, when it is the one expected and DEPLOY is set, the
// deployment's outcome ("<deployed>" or its error) on the second. A deployment is only tried once the
// check answered as expected, so a guard that fails to refuse never empties the folder under test.
int run_in_namespace()
{
    QTextStream out(stdout);
#ifdef Q_OS_LINUX
    const QByteArray from = qgetenv(BIND_FROM);
    const QByteArray at = qgetenv(BIND_AT);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(from.constData(), at.constData(), nullptr, MS_BIND, nullptr) != 0) {
        out << "mount: " << std::strerror(errno) << Qt::endl;
        return NO_MOUNT;
    }
#else
    out << "mount: bind mounts are a Linux test here" << Qt::endl;
    return NO_MOUNT;
#endif
    const QString target = qEnvironmentVariable(TARGET);
    const QString answer = refusal(QStringLiteral("blog"), target);
    out << answer << Qt::endl;
    if (answer != qEnvironmentVariable(EXPECTED) || qgetenv(DEPLOY) != "1")
        return 0;
    try {
        DeploymentInjector::deploy(QStringLiteral("blog"), target, QStringLiteral("PHP Native"),
                                   QStringLiteral("8000"), QString(), true, QStringLiteral("/public"));
        out << "<deployed>" << Qt::endl;
    } catch (const HalvexError &error) {
        out << error.message() << Qt::endl;
    }
    return 0;
}

// How to enter a mount namespace of one's own here: "unshare -m" as root, "unshare -rm" (with a user
// namespace) otherwise; empty with the reason in `why` when neither works.
QStringList unshare_command(QString &why)
{
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty()) {
        why = QStringLiteral("unshare(1) is not installed");
        return {};
    }
    for (const QString &option : {QStringLiteral("-m"), QStringLiteral("-rm")}) {
        QProcess probe;
        probe.start(unshare, {option, QStringLiteral("true")});
        if (probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit &&
            probe.exitCode() == 0)
            return {unshare, option};
        why = QString::fromLocal8Bit(probe.readAllStandardError()).trimmed();
    }
    why = QStringLiteral("mount namespaces are not available: ") + why;
    return {};
}

} // namespace

class TestOverwriteGuard : public QObject {
    Q_OBJECT

private slots:
    void roots_are_refused()
    {
        QVERIFY(refusal(QStringLiteral("blog"), QStringLiteral("/")).contains(QStringLiteral("kökü")));
        QVERIFY(refusal(QStringLiteral("blog"), QStringLiteral("/tmp/..")).contains(QStringLiteral("kökü")));
        QVERIFY(refusal(QString(), QDir::rootPath()).contains(QStringLiteral("kökü")));
    }

    // Each guarded target with a file in it: deploy with overwrite refuses before removing anything,
    // and the installed application is still whole.
    void guarded_targets_are_kept_data()
    {
        QTest::addColumn<QString>("target"); // {home}, {top}, {work}, {root} are filled in
        QTest::addColumn<QString>("reason");
        QTest::newRow("home") << QStringLiteral("{home}") << QStringLiteral("ev klasörünüz");
        QTest::newRow("home with a trailing slash")
            << QStringLiteral("{home}/") << QStringLiteral("ev klasörünüz");
        QTest::newRow("contains home")
            << QStringLiteral("{home}/..") << QStringLiteral("ev klasörünüzü içeriyor");
        QTest::newRow("link to home") << QStringLiteral("{top}/to-home") << QStringLiteral("ev klasörünüz");
        QTest::newRow("working directory") << QStringLiteral("{work}") << QStringLiteral("çalışma klasörü");
        QTest::newRow("working directory, relative")
            << QStringLiteral(".") << QStringLiteral("çalışma klasörü");
        QTest::newRow("contains the working directory")
            << QStringLiteral("{top}") << QStringLiteral("çalışma klasörünü içeriyor");
        QTest::newRow("systems root") << QStringLiteral("{root}") << QStringLiteral("uygulamalar klasörü");
        QTest::newRow("systems root, relative")
            << QStringLiteral("../sistemler") << QStringLiteral("uygulamalar");
        QTest::newRow("source app") << QStringLiteral("{root}/blog")
                                    << QStringLiteral("kaynak uygulamanın klasörü");
        QTest::newRow("source app, other spelling")
            << QStringLiteral("{work}/../sistemler/./blog") << QStringLiteral("kaynak uygulamanın klasörü");
        QTest::newRow("inside the source app")
            << QStringLiteral("{root}/blog/public") << QStringLiteral("kaynak uygulamanın klasörünün içinde");
        QTest::newRow("link into the source app")
            << QStringLiteral("{top}/to-blog") << QStringLiteral("kaynak uygulamanın klasörü");
    }

    void guarded_targets_are_kept()
    {
        QFETCH(QString, target);
        QFETCH(QString, reason);
        TempWorkdir work;
        QVERIFY(work.is_valid());
        const QString root = work.systems_root();
        QVERIFY(write_file(root + QStringLiteral("/blog/public/index.php")));
        QVERIFY(write_file(QDir::home().filePath(QStringLiteral("notes.txt"))));
        QVERIFY(QFile::link(QDir::homePath(), work.path(QStringLiteral("to-home"))));
        QVERIFY(QFile::link(root + QStringLiteral("/blog"), work.path(QStringLiteral("to-blog"))));
        target.replace(QStringLiteral("{home}"), QDir::homePath())
            .replace(QStringLiteral("{top}"), work.top())
            .replace(QStringLiteral("{work}"), work.work())
            .replace(QStringLiteral("{root}"), root);

        const QString direct = refusal(QStringLiteral("blog"), target);
        QVERIFY2(direct.contains(reason), qPrintable(direct));
        try {
            DeploymentInjector::deploy(QStringLiteral("blog"), target, QStringLiteral("PHP Native"),
                                       QStringLiteral("8000"), QString(), true, QStringLiteral("/public"));
            QFAIL("the deployment went ahead");
        } catch (const HalvexError &error) {
            QCOMPARE(error.message(), direct);
        }
        QVERIFY(QFileInfo::exists(root + QStringLiteral("/blog/public/index.php")));
        QVERIFY(QFileInfo::exists(QDir::home().filePath(QStringLiteral("notes.txt"))));
        QVERIFY(QFileInfo(work.path(QStringLiteral("to-home"))).isSymLink());
        QVERIFY(!QFileInfo::exists(QStringLiteral("deployments.json")));
    }

    // Ordinary folders, also beside the source app, inside the home folder or the working directory,
    // are cleaned and deployed into.
    void ordinary_targets_are_replaced_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("beside the work folder") << QStringLiteral("{top}/site");
        QTest::newRow("in the home folder") << QStringLiteral("{home}/HalvexApps/blog");
        QTest::newRow("in the working directory") << QStringLiteral("{work}/site");
        QTest::newRow("name starting like the source") << QStringLiteral("{top}/blog2");
    }

    void ordinary_targets_are_replaced()
    {
        QFETCH(QString, target);
        TempWorkdir work;
        QVERIFY(work.is_valid());
        QVERIFY(write_file(work.systems_root() + QStringLiteral("/blog/public/index.php")));
        target.replace(QStringLiteral("{home}"), QDir::homePath())
            .replace(QStringLiteral("{top}"), work.top())
            .replace(QStringLiteral("{work}"), work.work());
        QVERIFY(write_file(target + QStringLiteral("/old.txt")));
        QCOMPARE(refusal(QStringLiteral("blog"), target), QStringLiteral("<allowed>"));
        DeploymentInjector::deploy(QStringLiteral("blog"), target, QStringLiteral("PHP Native"),
                                   QStringLiteral("8000"), QString(), true, QStringLiteral("/public"));
        QVERIFY(!QFileInfo::exists(target + QStringLiteral("/old.txt")));
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/public/index.php")));
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/manifest.json")));
    }

    // A guarded folder reached through a bind mount has a path of its own, which no link resolution
    // leads back to: the guard still refuses it, and nothing inside is removed. An ordinary folder
    // reached the same way is still replaced (inside the mount: a mount point itself cannot be removed).
    void bind_mounts_data()
    {
        QTest::addColumn<QString>("from"); // bind-mounted at {mnt}; {home}, {top}, {work}, {root} as above
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("reason"); // empty: allowed
        QTest::addColumn<bool>("deploy");
        QTest::newRow("home") << QStringLiteral("{home}") << QStringLiteral("{mnt}")
                              << QStringLiteral("Hedef ev klasörünüz") << true;
        QTest::newRow("a folder holding home") << QStringLiteral("{top}") << QStringLiteral("{mnt}")
                                               << QStringLiteral("Hedef ev klasörünüzü içeriyor") << true;
        QTest::newRow("working directory") << QStringLiteral("{work}") << QStringLiteral("{mnt}")
                                           << QStringLiteral("Hedef programın çalışma klasörü") << true;
        QTest::newRow("systems root") << QStringLiteral("{root}") << QStringLiteral("{mnt}")
                                      << QStringLiteral("Hedef uygulamalar klasörü") << true;
        QTest::newRow("source app") << QStringLiteral("{root}/blog") << QStringLiteral("{mnt}")
                                    << QStringLiteral("Hedef kaynak uygulamanın klasörü") << true;
        QTest::newRow("inside the source app")
            << QStringLiteral("{root}/blog") << QStringLiteral("{mnt}/public")
            << QStringLiteral("Hedef kaynak uygulamanın klasörünün içinde") << true;
        // Judged only: a deployment there would empty the whole file system if the guard let it through.
        QTest::newRow("file system root") << QStringLiteral("/") << QStringLiteral("{mnt}")
                                          << QStringLiteral("Hedef bir sürücü kökü") << false;
        QTest::newRow("ordinary folder")
            << QStringLiteral("{top}/outer") << QStringLiteral("{mnt}/site") << QString() << true;
    }

    void bind_mounts()
    {
        QFETCH(QString, from);
        QFETCH(QString, target);
        QFETCH(QString, reason);
        QFETCH(bool, deploy);
        QString why;
        const QStringList unshare = unshare_command(why);
        if (unshare.isEmpty())
            QSKIP(qPrintable(why));
        TempWorkdir work;
        QVERIFY(work.is_valid());
        QTemporaryDir mount_point;
        QVERIFY(mount_point.isValid());
        // A home of the test's own inside the temporary folder, so the child never reaches a real one.
        const QString home = work.path(QStringLiteral("home"));
        const QString root = work.systems_root();
        QVERIFY(write_file(root + QStringLiteral("/blog/public/index.php")));
        QVERIFY(write_file(home + QStringLiteral("/notes.txt")));
        QVERIFY(write_file(work.work() + QStringLiteral("/notes.txt")));
        QVERIFY(write_file(work.path(QStringLiteral("outer/site/old.txt"))));
        for (QString *text : {&from, &target}) {
            text->replace(QStringLiteral("{home}"), home)
                .replace(QStringLiteral("{top}"), work.top())
                .replace(QStringLiteral("{work}"), work.work())
                .replace(QStringLiteral("{root}"), root)
                .replace(QStringLiteral("{mnt}"), mount_point.path());
        }
        const QString expected = reason.isEmpty() ? QStringLiteral("<allowed>")
                                                  : reason + QStringLiteral("; temiz kurulum için silinmez.");

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QString::fromLatin1(BIND_FROM), from);
        environment.insert(QString::fromLatin1(BIND_AT), mount_point.path());
        environment.insert(QString::fromLatin1(TARGET), target);
        environment.insert(QString::fromLatin1(EXPECTED), expected);
        environment.insert(QString::fromLatin1(DEPLOY), deploy ? QStringLiteral("1") : QStringLiteral("0"));
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(unshare.at(0), {unshare.at(1), QCoreApplication::applicationFilePath()});
        QVERIFY2(child.waitForFinished(60000), qPrintable(child.errorString()));
        const QStringList lines =
            QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
        if (child.exitCode() == NO_MOUNT)
            QSKIP(qPrintable(QStringLiteral("bind mounts are not available: ") + lines.value(0)));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(errors));
        QCOMPARE(lines.value(0), expected);
        if (deploy)
            QCOMPARE(lines.value(1), reason.isEmpty() ? QStringLiteral("<deployed>") : expected);

        // Nothing guarded was touched through the second path.
        QVERIFY(QFileInfo::exists(root + QStringLiteral("/blog/public/index.php")));
        QVERIFY(QFileInfo::exists(home + QStringLiteral("/notes.txt")));
        QVERIFY(QFileInfo::exists(work.work() + QStringLiteral("/notes.txt")));
        // The ordinary folder was replaced and registered through it (its contents are the mount's).
        QCOMPARE(QFileInfo::exists(QStringLiteral("deployments.json")), reason.isEmpty());
        const QString site = work.path(QStringLiteral("outer/site"));
        QCOMPARE(QFileInfo::exists(site + QStringLiteral("/old.txt")), !reason.isEmpty());
        QCOMPARE(QFileInfo::exists(site + QStringLiteral("/public/index.php")), reason.isEmpty());
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(BIND_FROM))
        return run_in_namespace();
    TestOverwriteGuard test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_overwrite_guard.moc"
