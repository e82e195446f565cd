/*
 * Checks how the working folder is taken from the command line, first on plain argument lists and
 * then on the built program. The list rows compare the folder found with the expected one. The
 * program rows start halvex in a temporary start folder, then poll its /proc entry until its
 * current directory is the expected one, so they need a system with /proc and an already built
 * binary.
 */
#include "core/workdir_option.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestWorkdirOption : public QObject {
    Q_OBJECT

private slots:
    void finds_the_folder_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("folder"); // "<none>": no option
        QTest::newRow("none") << QStringList{"halvex"} << QStringLiteral("<none>");
        QTest::newRow("folder with spaces")
            << QStringList{"halvex", "--workdir", "C:\\Users\\Gökhan Şahin\\Apps"}
            << QStringLiteral("C:\\Users\\Gökhan Şahin\\Apps");
        QTest::newRow("after other arguments")
            << QStringList{"halvex", "-x", "--workdir", "/srv/a"} << QStringLiteral("/srv/a");
        QTest::newRow("first one counts")
            << QStringList{"halvex", "--workdir", "/a", "--workdir", "/b"} << QStringLiteral("/a");
        QTest::newRow("no folder after it") << QStringList{"halvex", "--workdir"} << QStringLiteral("<none>");
        // The first element is the program itself and is not searched, so --workdir there is no
        // option even with x after it.
        QTest::newRow("the program's own name") << QStringList{"--workdir", "x"} << QStringLiteral("<none>");
    }

    void finds_the_folder()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, folder);
        const std::optional<QString> found = workdir_option::find(arguments);
        // An empty result is turned into the marker text, so one string column can hold both
        // outcomes.
        QCOMPARE(found.value_or(QStringLiteral("<none>")), folder);
    }

    // The real program, started elsewhere with the option, works in the given folder.
    void the_program_works_in_the_folder_data()
    {
        QTest::addColumn<QString>("given"); // relative to a temporary folder; empty: no option
        QTest::addColumn<QString>("expected");
        QTest::newRow("given") << QStringLiteral("Ayşe'nin uygulamaları")
                               << QStringLiteral("Ayşe'nin uygulamaları");
        QTest::newRow("missing folder stays where started")
            << QStringLiteral("gone") << QStringLiteral("start");
    }

    void the_program_works_in_the_folder()
    {
        QFETCH(QString, given);
        QFETCH(QString, expected);
        const QString program = QStringLiteral(HALVEX_BINARY_DIR "/halvex");
        QVERIFY2(QFileInfo(program).isExecutable(), "build the halvex target first");
        QTemporaryDir top;
        QVERIFY(top.isValid());
        QVERIFY(QDir(top.path()).mkpath(QStringLiteral("start")));
        if (given != QLatin1String("gone"))
            QVERIFY(QDir(top.path()).mkpath(given));
        // The /proc link shows a path with symbolic links resolved, so the expected one is made
        // canonical too; that needs the folder to exist, hence after mkpath.
        const QString expected_path = QFileInfo(top.filePath(expected)).canonicalFilePath();

        QProcess halvex;
        halvex.setWorkingDirectory(top.filePath(QStringLiteral("start")));
        halvex.start(program, {QStringLiteral("--workdir"), top.filePath(given)});
        QVERIFY(halvex.waitForStarted());
        const QString cwd = QStringLiteral("/proc/%1/cwd").arg(halvex.processId());
        // A folder that cannot be entered is said on the console, and the program stays where it started.
        const QString refusal = QStringLiteral("[System] Cannot work in ") + top.filePath(given);
        // In the gone row the program is in the expected folder from the start, so the directory
        // alone proves nothing; the refusal text must appear as well.
        const bool refused = expected == QLatin1String("start");
        QString output;
        const bool reached = QTest::qWaitFor(
            [&] {
                halvex.waitForReadyRead(50);
                output += QString::fromUtf8(halvex.readAllStandardOutput());
                return QFile::symLinkTarget(cwd) == expected_path && (!refused || output.contains(refusal));
            },
            20000);
        // Read before the kill, since the /proc entry goes away with the process and the failure
        // message needs it.
        const QString target = QFile::symLinkTarget(cwd);
        halvex.kill();
        halvex.waitForFinished(5000);
        QVERIFY2(reached, qPrintable(target + QLatin1Char('\n') + output));
    }
};

QTEST_GUILESS_MAIN(TestWorkdirOption)
#include "test_workdir_option.moc"
