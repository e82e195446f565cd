#include "core/deployment_injector.h"
#include "core/halvex_error.h"
#include "support/temp_workdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

// A clean install removes the target folder before copying. These are the folders it must never
// remove, whatever the user typed.

namespace {

void make_file(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write("keep");
}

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
        make_file(root + QStringLiteral("/blog/public/index.php"));
        make_file(QDir::home().filePath(QStringLiteral("notes.txt")));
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
        make_file(work.systems_root() + QStringLiteral("/blog/public/index.php"));
        target.replace(QStringLiteral("{home}"), QDir::homePath())
            .replace(QStringLiteral("{top}"), work.top())
            .replace(QStringLiteral("{work}"), work.work());
        make_file(target + QStringLiteral("/old.txt"));
        QCOMPARE(refusal(QStringLiteral("blog"), target), QStringLiteral("<allowed>"));
        DeploymentInjector::deploy(QStringLiteral("blog"), target, QStringLiteral("PHP Native"),
                                   QStringLiteral("8000"), QString(), true, QStringLiteral("/public"));
        QVERIFY(!QFileInfo::exists(target + QStringLiteral("/old.txt")));
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/public/index.php")));
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/manifest.json")));
    }
};

QTEST_GUILESS_MAIN(TestOverwriteGuard)
#include "test_overwrite_guard.moc"
