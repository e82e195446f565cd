#include "core/log_entry.h"
#include "core/runner_manager.h"
#include "support/service_fixture.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

// The runner's log history as typed entries: each piece of a real service's output with the time it
// came and its stream, beside the program's own messages; the cap, the clearing.

namespace {

// Writes "to out" to standard output and "to err" to standard error, then `megabytes` MiB of lines
// to standard output and "done", and waits.
QString command(int megabytes = 0)
{
    return QStringLiteral("/usr/bin/python3 -u -c 'import sys\n"
                          "print(\"to out\", flush=True)\n"
                          "print(\"to err\", file=sys.stderr, flush=True)\n"
                          "line = \"x\" * 1023 + \"\\n\"\n"
                          "for i in range(%1 * 1024): sys.stdout.write(line)\n"
                          "print(\"done\", flush=True)\n"
                          "sys.stdin.read()'")
        .arg(megabytes);
}

// The text of the entries of `stream`, joined (the program's messages name the command, which holds
// every text the service writes).
QString joined(const QList<LogEntry> &entries, LogStream stream)
{
    QString all;
    for (const LogEntry &entry : entries) {
        if (entry.stream == stream)
            all += entry.text;
    }
    return all;
}

QString texts_of(const QList<LogEntry> &entries)
{
    QStringList texts;
    for (const LogEntry &entry : entries)
        texts << QStringLiteral("%1:%2").arg(int(entry.stream)).arg(entry.text.left(40));
    return texts.join(u'|');
}

} // namespace

class TestRunnerLog : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { RunnerManager::get().stop_all(); }

    void entries_are_typed_and_timed()
    {
        ServiceFixture service(command());
        QVERIFY(service.is_valid());
        RunnerManager &runner = RunnerManager::get();
        QSignalSpy typed(&runner, &RunnerManager::entry_received);
        QSignalSpy plain(&runner, &RunnerManager::log_received);
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        runner.start_service(service.path());
        QTRY_VERIFY_WITH_TIMEOUT(
            joined(runner.get_entries(service.path()), LogStream::Output).contains(QStringLiteral("done")),
            10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            joined(runner.get_entries(service.path()), LogStream::Error).contains(QStringLiteral("to err")),
            10000);
        const qint64 after = QDateTime::currentMSecsSinceEpoch();

        const QList<LogEntry> entries = runner.get_entries(service.path());
        int output = 0, errors = 0, program = 0;
        qint64 previous = before;
        for (const LogEntry &entry : entries) {
            QVERIFY(entry.time_ms >= previous && entry.time_ms <= after);
            previous = entry.time_ms;
            if (entry.text.startsWith(QLatin1String("System: "))) {
                QCOMPARE(entry.stream, LogStream::Program);
                ++program;
            } else if (entry.text.contains(QLatin1String("to err"))) {
                QCOMPARE(entry.stream, LogStream::Error);
                QVERIFY(!entry.text.contains(QLatin1String("to out")));
                ++errors;
            } else {
                QCOMPARE(entry.stream, LogStream::Output);
                ++output;
            }
        }
        QVERIFY2(
            output >= 1 && errors == 1 && program >= 2,
            qPrintable(
                QStringLiteral("%1 %2 %3 %4").arg(output).arg(errors).arg(program).arg(texts_of(entries))));

        // The untyped history and signal are the same pieces.
        QStringList texts;
        for (const LogEntry &entry : entries)
            texts << entry.text;
        QCOMPARE(runner.get_logs(service.path()), texts);
        QCOMPARE(typed.size(), plain.size());
        for (qsizetype i = 0; i < typed.size(); ++i) {
            QCOMPARE(typed.at(i).at(0).toString(), plain.at(i).at(0).toString());
            const auto entry = typed.at(i).at(1).value<LogEntry>();
            QCOMPARE(entry.text, plain.at(i).at(1).toString());
        }
        QCOMPARE(typed.constLast().at(1).value<LogEntry>().text, entries.constLast().text);

        runner.stop_service(service.path());
        const LogEntry last = runner.get_entries(service.path()).constLast();
        QCOMPARE(last.text, QStringLiteral("System: Process terminated."));
        QCOMPARE(last.stream, LogStream::Program);
    }

    // The cap counts the text of the typed entries as it counted the plain ones; clearing forgets
    // the history, and what comes after starts a new one.
    void the_cap_and_clearing()
    {
        ServiceFixture service(command(12));
        QVERIFY(service.is_valid());
        RunnerManager &runner = RunnerManager::get();
        runner.start_service(service.path());
        // Standard error is another pipe: its "to err" may be read after the last output. The output
        // ends with "done": print writes the word and its line break apart, and the two may arrive in
        // different reads, so the end is looked for across the last pieces.
        const auto output_done = [&] {
            const QList<LogEntry> entries = runner.get_entries(service.path());
            QString tail;
            for (auto it = entries.crbegin(); it != entries.crend() && tail.size() < 5; ++it) {
                if (it->stream == LogStream::Output)
                    tail.prepend(it->text);
            }
            return tail.endsWith(QStringLiteral("done\n"));
        };
        QTRY_VERIFY_WITH_TIMEOUT(output_done(), 60000);
        const QList<LogEntry> entries = runner.get_entries(service.path());
        qsizetype bytes = 0;
        for (const LogEntry &entry : entries)
            bytes += entry.text.size() * qsizetype(sizeof(QChar));
        QVERIFY2(bytes <= RunnerManager::LOG_CAP_BYTES, qPrintable(QString::number(bytes)));
        // Only the oldest went: what is left still nearly fills the cap (the pieces are reads of the
        // pipe, far smaller than a quarter of it).
        QVERIFY2(bytes > RunnerManager::LOG_CAP_BYTES / 4 * 3, qPrintable(QString::number(bytes)));
        QVERIFY(!joined(entries, LogStream::Output).contains(QStringLiteral("to out")));
        QCOMPARE(runner.get_logs(service.path()).size(), entries.size());

        runner.clear_logs(service.path());
        QVERIFY(runner.get_entries(service.path()).isEmpty());
        QVERIFY(runner.get_logs(service.path()).isEmpty());
        runner.stop_service(service.path());
        QCOMPARE(runner.get_logs(service.path()),
                 (QStringList{QStringLiteral("System: Stopping service..."),
                              QStringLiteral("System: Process terminated.")}));
    }
};

QTEST_GUILESS_MAIN(TestRunnerLog)
#include "test_runner_log.moc"
