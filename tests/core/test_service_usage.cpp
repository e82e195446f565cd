#include "core/platform/platform.h"
#include "core/platform/proc_stats_parser.h"
#include "core/service_usage.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <chrono>

#include <unistd.h>

// The /proc/<pid>/stat and statm readers on sample text, the per-service sampler on fixed readings,
// and the OS layer's figures for a real busy service and the owners of a real listening port.

Q_DECLARE_METATYPE(std::optional<ProcessStat>)

namespace {

using namespace std::chrono_literals;

const QString PYTHON = QStringLiteral("/usr/bin/python3");

// Started in a session of its own, as the runner starts a service; ended and reaped at the end.
struct ServiceProcess {
    QProcess process;
    explicit ServiceProcess(const QStringList &arguments)
    {
        process.setChildProcessModifier(&platform::start_own_process_group);
        process.start(PYTHON, arguments);
    }
    ~ServiceProcess()
    {
        if (process.processId() > 0)
            platform::end_process_tree(process.processId(), 3000);
        process.kill();
        process.waitForFinished(3000);
    }
};

// What ps says about the session `sid` leads: resident kB and whole seconds of processor time.
std::pair<std::uint64_t, std::uint64_t> ps_session(qint64 sid)
{
    QProcess ps;
    ps.start(QStringLiteral("ps"), {QStringLiteral("-s"), QString::number(sid), QStringLiteral("-o"),
                                    QStringLiteral("rss=,times=")});
    ps.waitForFinished(5000);
    std::uint64_t rss_kb = 0, seconds = 0;
    for (const QString &line : QString::fromLatin1(ps.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() == 2) {
            rss_kb += fields[0].toULongLong();
            seconds += fields[1].toULongLong();
        }
    }
    return {rss_kb, seconds};
}

} // namespace

class TestServiceUsage : public QObject {
    Q_OBJECT

private slots:
    void process_stat_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<std::optional<ProcessStat>>("expected");
        QTest::newRow("plain") << QByteArray("4242 (python3) S 4000 4242 4242 0 -1 4194560 1419 0 0 0 "
                                             "150 37 0 0 20 0 1 0 12345 20000000 1500 184467\n")
                               << std::optional(ProcessStat{4242, "python3", 'S', 4000, 4242, 4242, 150, 37});
        QTest::newRow("name with spaces and parentheses")
            << QByteArray("77 (my (odd) prog) ) R 1 77 70 34816 77 4194304 5 0 0 0 9 3 0 0 20 0 1 0 1 2 3")
            << std::optional(ProcessStat{77, "my (odd) prog) ", 'R', 1, 77, 70, 9, 3});
        QTest::newRow("negative terminal fields")
            << QByteArray("5 (kworker/0:0) I 2 0 0 -1 -1 69238880 0 0 0 0 "
                          "4 8 0 0")
            << std::optional(ProcessStat{5, "kworker/0:0", 'I', 2, 0, 0, 4, 8});
        QTest::newRow("cut before stime")
            << QByteArray("9 (sh) S 1 9 9 0 -1 0 0 0 0 0 12") << std::optional<ProcessStat>();
        QTest::newRow("no name") << QByteArray("9 sh S 1 9 9 0 -1 0 0 0 0 0 12 13")
                                 << std::optional<ProcessStat>();
        QTest::newRow("empty") << QByteArray() << std::optional<ProcessStat>();
    }
    void process_stat()
    {
        QFETCH(QByteArray, text);
        QFETCH(std::optional<ProcessStat>, expected);
        const std::optional<ProcessStat> got = parse_process_stat(std::string_view(text.data(), text.size()));
        QCOMPARE(got.has_value(), expected.has_value());
        if (!got)
            return;
        QCOMPARE(got->pid, expected->pid);
        QCOMPARE(QString::fromStdString(got->comm), QString::fromStdString(expected->comm));
        QCOMPARE(got->state, expected->state);
        QCOMPARE(got->ppid, expected->ppid);
        QCOMPARE(got->pgrp, expected->pgrp);
        QCOMPARE(got->session, expected->session);
        QCOMPARE(got->utime, expected->utime);
        QCOMPARE(got->stime, expected->stime);
    }

    void statm()
    {
        QCOMPARE(parse_statm_resident("5927 1021 812 1 0 263 0\n"), std::optional<std::uint64_t>(1021));
        QCOMPARE(parse_statm_resident("5927"), std::optional<std::uint64_t>());
        QCOMPARE(parse_statm_resident(""), std::optional<std::uint64_t>());
    }

    // Each reading covers the time since the previous one; the first since the start; a new root starts over.
    void sampler_intervals()
    {
        std::optional<platform::TreeUsage> next;
        ServiceUsageSampler sampler([&](std::int64_t) { return next; });
        const auto t0 = ServiceUsageSampler::Clock::time_point{} + 100s;
        QVERIFY(!sampler.read(QStringLiteral("a"), 10, t0).has_value()); // never announced
        sampler.started(QStringLiteral("a"), 10, t0);

        next = platform::TreeUsage{500'000'000, 8 << 20, 2}; // 0.5 s of processor time in 1 s
        std::optional<ServiceUsage> usage = sampler.read(QStringLiteral("a"), 10, t0 + 1s);
        QVERIFY(usage);
        QCOMPARE(usage->cpu_percent, 50.0);
        QCOMPARE(usage->memory_bytes, std::uint64_t(8 << 20));
        QCOMPARE(usage->processes, 2);

        // A reading right after another repeats the share, with the memory read anew.
        next = platform::TreeUsage{510'000'000, 9 << 20, 2};
        usage = sampler.read(QStringLiteral("a"), 10, t0 + 1s + 10ms);
        QCOMPARE(usage->cpu_percent, 50.0);
        QCOMPARE(usage->memory_bytes, std::uint64_t(9 << 20));

        next = platform::TreeUsage{4'500'000'000, 8 << 20, 2}; // two processors busy for 2 s
        usage = sampler.read(QStringLiteral("a"), 10, t0 + 3s);
        QCOMPARE(usage->cpu_percent, 200.0);

        next = platform::TreeUsage{1'000'000'000, 4 << 20, 1}; // a member ended and took its time with it
        QCOMPARE(sampler.read(QStringLiteral("a"), 10, t0 + 4s)->cpu_percent, 0.0);
        next = platform::TreeUsage{1'250'000'000, 4 << 20, 1};
        QCOMPARE(sampler.read(QStringLiteral("a"), 10, t0 + 5s)->cpu_percent, 25.0);

        QVERIFY(!sampler.read(QStringLiteral("a"), 11, t0 + 6s).has_value()); // another root
        next.reset();                                                         // the tree is gone
        QVERIFY(!sampler.read(QStringLiteral("a"), 10, t0 + 6s).has_value());
        sampler.forget(QStringLiteral("a"));
        next = platform::TreeUsage{1, 1, 1};
        QVERIFY(!sampler.read(QStringLiteral("a"), 10, t0 + 7s).has_value());
    }

    void formats_data()
    {
        QTest::addColumn<qulonglong>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("KB") << qulonglong(512 * 1024) << QStringLiteral("512 KB");
        QTest::newRow("MB") << qulonglong(34 * 1024 * 1024 + 200 * 1024) << QStringLiteral("34.2 MB");
        QTest::newRow("GB") << qulonglong(3ULL * 1024 * 1024 * 1024) << QStringLiteral("3.00 GB");
    }
    void formats()
    {
        QFETCH(qulonglong, bytes);
        QFETCH(QString, text);
        QCOMPARE(format_memory(bytes), text);
        QCOMPARE(format_cpu_percent(12.345), QStringLiteral("12.3 %"));
    }

    // A service of two busy processes holding 40 MB: the figures agree with ps for the same session.
    void busy_service()
    {
        ServiceProcess service({QStringLiteral(HALVEX_SOURCE_DIR "/tests/fixtures/usage/busy.py")});
        const auto started = ServiceUsageSampler::Clock::now();
        QVERIFY(service.process.waitForStarted(5000));
        const qint64 pid = service.process.processId();
        ServiceUsageSampler sampler;
        sampler.started(QStringLiteral("busy"), pid, started);
        // Until ps counts three whole seconds (both processes are busy then, the memory is taken), so that
        // its rounding to whole seconds matters little.
        QTRY_VERIFY_WITH_TIMEOUT(ps_session(pid).second >= 3, 30000);

        const std::optional<ServiceUsage> usage = sampler.read(QStringLiteral("busy"), pid);
        const auto [rss_kb, seconds] = ps_session(pid);
        const double elapsed_s =
            std::chrono::duration<double>(ServiceUsageSampler::Clock::now() - started).count();
        QVERIFY(usage);
        QCOMPARE(usage->processes, 2);
        const double ps_percent = 100.0 * double(seconds) / elapsed_s;
        qInfo("sampler %.1f %% %llu kB, ps %.1f %% %llu kB", usage->cpu_percent,
              static_cast<unsigned long long>(usage->memory_bytes / 1024), ps_percent,
              static_cast<unsigned long long>(rss_kb));
        QVERIFY(usage->cpu_percent > 0.0);
        QVERIFY(usage->cpu_percent < 2.0 * ps_percent + 50.0); // ps rounds down to whole seconds
        QVERIFY(usage->cpu_percent > ps_percent / 2.0);
        QVERIFY(usage->memory_bytes >= 40ULL << 20);
        QVERIFY(usage->memory_bytes / 1024 < 2 * rss_kb);
        QVERIFY(usage->memory_bytes / 1024 > rss_kb / 2);

        QVERIFY(platform::end_process_tree(pid, 5000));
        QVERIFY(!platform::read_tree_usage(pid).has_value());
    }

    // A listener started in a session of its own is named with its id; a free port names nothing.
    void port_holder()
    {
        ServiceProcess listener(
            {QStringLiteral("-c"), QStringLiteral("import socket,sys,time\n"
                                                  "s=socket.socket(); s.bind(('127.0.0.1',0)); s.listen()\n"
                                                  "print(s.getsockname()[1], flush=True)\n"
                                                  "time.sleep(600)\n")});
        QVERIFY(listener.process.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(listener.process.canReadLine(), 20000);
        const QByteArray port = listener.process.readLine().trimmed();
        const std::vector<platform::PortHolder> holders = platform::port_holders(port.toStdString());
        QCOMPARE(holders.size(), size_t(1));
        QCOMPARE(holders[0].pid, std::int64_t(listener.process.processId()));
        QCOMPARE(QString::fromStdString(holders[0].name), QStringLiteral("python3"));
        QVERIFY(platform::in_process_tree(listener.process.processId(), holders[0].pid));
        QVERIFY(!platform::in_process_tree(listener.process.processId(), ::getpid()));

        QVERIFY(platform::end_process_tree(listener.process.processId(), 5000));
        QTRY_VERIFY_WITH_TIMEOUT(platform::port_holders(port.toStdString()).empty(), 5000);
        QVERIFY(platform::port_holders("0").empty());
    }
};

QTEST_GUILESS_MAIN(TestServiceUsage)
#include "test_service_usage.moc"
