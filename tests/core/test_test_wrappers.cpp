#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <cerrno>
#include <csignal>

namespace {

// Runs a wrapper script of the test set-up around `inner` (a shell command) and returns its output.
QString run_wrapped(const QString &wrapper, const QString &inner,
                    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("sh"), {QStringLiteral(HALVEX_SOURCE_DIR "/tests/support/") + wrapper,
                                         QStringLiteral("sh"), QStringLiteral("-c"), inner});
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The numbers of the "uint32 <n>" answers of dbus-send in `printed`, in order.
QList<qint64> numbers_in(const QString &printed)
{
    static const QRegularExpression number(QStringLiteral(R"(uint32 (\d+))"));
    QList<qint64> numbers;
    for (auto match = number.globalMatch(printed); match.hasNext();)
        numbers << match.next().captured(1).toLongLong();
    return numbers;
}

bool alive(qint64 pid)
{
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

} // namespace

// The wrappers that give each test its X server, bus and Secret Service end every helper they start
// and wait for it, so no helper outlives the test that needed it.
class TestTestWrappers : public QObject {
    Q_OBJECT

private slots:
    void x_server_is_gone_when_the_wrapper_returns()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            QSKIP("Xvfb is not installed");
        const QString printed =
            run_wrapped(QStringLiteral("with_xvfb.sh"), QStringLiteral("cat /tmp/.X${DISPLAY#:}-lock"));
        const qint64 pid = printed.trimmed().toLongLong();
        QVERIFY2(pid > 0, qPrintable(printed));
        QVERIFY2(!alive(pid), "the X server still runs");
    }

    void bus_and_secret_service_are_gone_when_the_wrapper_returns()
    {
        const QString ask = QStringLiteral(
            "dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
            "org.freedesktop.DBus.GetConnectionUnixProcessID string:%1");
        const QString printed =
            run_wrapped(QStringLiteral("isolated_run.sh"),
                        ask.arg(QStringLiteral("org.freedesktop.DBus")) + QStringLiteral(" && ") +
                            ask.arg(QStringLiteral("org.freedesktop.secrets")));
        const QList<qint64> pids = numbers_in(printed);
        QCOMPARE(pids.size(), 2);
        for (const qint64 pid : pids)
            QVERIFY2(!alive(pid), qPrintable(QStringLiteral("process %1 still runs").arg(pid)));
    }

    // HALVEX_TEST_SECRET_SERVICE=none: a bus with no Secret Service on it, where asking for one starts
    // nothing; the bus is gone afterwards all the same.
    void bus_without_secret_service_starts_none()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HALVEX_TEST_SECRET_SERVICE"), QStringLiteral("none"));
        const QString bus = QStringLiteral("dbus-send --session --print-reply --dest=org.freedesktop.DBus "
                                           "/org/freedesktop/DBus org.freedesktop.DBus.");
        const QString printed = run_wrapped(
            QStringLiteral("isolated_run.sh"),
            bus + QStringLiteral("GetConnectionUnixProcessID string:org.freedesktop.DBus && ") + bus +
                QStringLiteral("NameHasOwner string:org.freedesktop.secrets && { ") + bus +
                QStringLiteral("StartServiceByName string:org.freedesktop.secrets uint32:0 2>&1 || true; }"),
            environment);
        QVERIFY2(printed.contains(QStringLiteral("boolean false")), qPrintable(printed));
        QVERIFY2(printed.contains(QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown")),
                 qPrintable(printed));
        const QList<qint64> pids = numbers_in(printed);
        QCOMPARE(pids.size(), 1);
        const qint64 pid = pids.first();
        QVERIFY2(!alive(pid), qPrintable(QStringLiteral("the bus %1 still runs").arg(pid)));
    }
};

QTEST_GUILESS_MAIN(TestTestWrappers)
#include "test_test_wrappers.moc"
