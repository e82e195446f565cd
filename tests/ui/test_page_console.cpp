#include "core/deployment_injector.h"
#include "core/language_manager.h"
#include "core/runner_manager.h"
#include "support/port_probe.h"
#include "support/process_memory.h"
#include "support/service_fixture.h"
#include "support/temp_workdir.h"
#include "support/ui/accessible_names.h"
#include "support/ui/modal_answer.h"
#include "ui/dialogs/toast.h"
#include "ui/views/console/console_button.h"
#include "ui/views/console/console_model.h"
#include "ui/views/console/console_rules.h"
#include "ui/views/console/page_console.h"
#include "ui/widgets/modern_icon.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QListView>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

// The console page over a real python service: history, new output, a crash, restart, and a service
// that writes far more than any screen can show.

namespace {

const QString FIXTURES = QStringLiteral(HALVEX_SOURCE_DIR "/tests/fixtures/runner");

// A python deployment made by the deployer; its manifest starts server.py on a free port.
QString deploy_python(const TempWorkdir &work, const QString &folder)
{
    const QString app = work.systems_root() + QStringLiteral("/pyapp");
    QDir().mkpath(app);
    QFile::copy(FIXTURES + QStringLiteral("/server.py"), app + QStringLiteral("/server.py"));
    const QString target = work.path(folder);
    const QString port = QString::number(DeploymentInjector::find_available_port(unused_port()));
    DeploymentInjector::deploy(QStringLiteral("pyapp"), target, QStringLiteral("Python Script"), port,
                               QString());
    return target;
}

// A service that writes one line of 50 MiB with no line break, then a short line, and stays up.
const QString LONG_LINE_SERVICE =
    QStringLiteral("/usr/bin/python3 -c 'import sys; o = sys.stdout; o.write(\"x\" * (50 << 20));"
                   " o.write(\"\\nafter the long line\\n\"); o.flush(); sys.stdin.read()'");

// Far more than the few seconds the line takes to come through; far less than the minutes a view
// that lays out the whole line in one block needs.
constexpr int LONG_LINE_WAIT_MS = 120000;

// The page at 900 x 600, shown, with its texts in the interface language.
void show_page(PageConsole &page)
{
    page.resize(900, 600);
    page.show();
    page.retranslate_ui();
}

QString status_colour(const PageConsole &page)
{
    return page.lbl_status->styleSheet();
}

// A service that writes each line of its input back to both streams: "out <line>" to standard
// output, "err <line>" to standard error, the two of them in that order; "bare <text>" it writes
// as <text> alone, with no line end, to standard output.
const QString BOTH_STREAMS_SCRIPT = QStringLiteral("import sys\n"
                                                   "print('ready out', flush=True)\n"
                                                   "print('ready err', file=sys.stderr, flush=True)\n"
                                                   "for line in sys.stdin:\n"
                                                   "    word = line.strip()\n"
                                                   "    if word.startswith('bare '):\n"
                                                   "        sys.stdout.write(word[5:])\n"
                                                   "        sys.stdout.flush()\n"
                                                   "        continue\n"
                                                   "    print('out ' + word, flush=True)\n"
                                                   "    print('err ' + word, file=sys.stderr, flush=True)\n");

// The script above as a file of `folder`, and the command that runs it.
QString both_streams_command(const QTemporaryDir &folder)
{
    const QString script = folder.filePath(QStringLiteral("both.py"));
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(BOTH_STREAMS_SCRIPT.toUtf8());
    return QStringLiteral("/usr/bin/python3 -u ") + script;
}

// Each row shown as "<stream>:<text>" with o, e or p for the stream.
QStringList coded_rows(const PageConsole &page)
{
    QStringList rows;
    const ConsoleModel *model = page.model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const auto stream = LogStream(model->index(row).data(ConsoleModel::StreamRole).toInt());
        const char kind = stream == LogStream::Error ? 'e' : stream == LogStream::Program ? 'p' : 'o';
        rows << QLatin1Char(kind) + QStringLiteral(":") + model->index(row).data().toString();
    }
    return rows;
}

// Sends `word` to the service and waits until both of its answers are held.
bool say(PageConsole &page, const QString &path, const QString &word)
{
    RunnerManager::get().write_input(path, word);
    return QTest::qWaitFor(
        [&] {
            const QStringList rows = coded_rows(page);
            return rows.contains(QStringLiteral("o:out ") + word) &&
                   rows.contains(QStringLiteral("e:err ") + word);
        },
        10000);
}

} // namespace

class TestPageConsole : public QObject {
    Q_OBJECT

private slots:
    void init() { LanguageManager::get().load_language(QStringLiteral("en")); }
    void cleanup() { RunnerManager::get().stop_all(); }

    void before_a_target_and_for_one_never_started()
    {
        PageConsole page;
        page.retranslate_ui();
        QCOMPARE(page.lbl_title->text(), QStringLiteral("Console"));
        QCOMPARE(page.lbl_status->text(), QStringLiteral("..."));
        for (ConsoleButton *button : {page.btn_start, page.btn_stop, page.btn_restart, page.btn_clear}) {
            QVERIFY(button->isEnabled());
            QCOMPARE(button->icon_widget()->color, QStringLiteral("#a1a1aa"));
        }
        page.do_start(); // without a target: nothing
        QVERIFY(!RunnerManager::get().has_active_services());

        page.set_target(QStringLiteral("/nowhere/never-started"), QStringLiteral("Blog <b>1</b>"));
        QCOMPARE(page.lbl_title->text(), QStringLiteral("Blog <b>1</b>"));
        QCOMPARE(page.lbl_title->textFormat(), Qt::PlainText);
        QCOMPARE(page.lbl_status->text(), QStringLiteral("● Disconnected"));
        QVERIFY(status_colour(page).contains(QStringLiteral("#52525b")));
        QVERIFY(page.view_text().isEmpty());
        QVERIFY(page.btn_start->is_active() && page.btn_start->isEnabled());
        QCOMPARE(page.btn_start->icon_widget()->color, QStringLiteral("#22c55e"));
        QVERIFY(!page.btn_stop->isEnabled() && !page.btn_restart->isEnabled());
        QCOMPARE(page.btn_stop->icon_widget()->color, QStringLiteral("#52525b"));
        QVERIFY(page.btn_clear->isEnabled());

        QSignalSpy back(&page, &PageConsole::back_requested);
        QTest::mouseClick(page.btn_back, Qt::LeftButton);
        QCOMPARE(back.count(), 1);
        QCOMPARE(page.btn_back->accessibleName(), QStringLiteral("Back to services"));
        QCOMPARE(page.log_view->accessibleName(), QStringLiteral("Output of Blog <b>1</b>"));
    }

    // History first, then new output; runner messages on lines of their own; another service's
    // output never shows; a crash turns the status to disconnected; restart brings it back.
    void follows_a_real_service()
    {
        TempWorkdir work;
        const QString path = deploy_python(work, QStringLiteral("svc"));
        const QString other = deploy_python(work, QStringLiteral("other"));
        RunnerManager &runner = RunnerManager::get();
        QVERIFY(start_until_logged(path, QStringLiteral("listening on")));

        PageConsole page;
        show_page(page);
        page.set_target(path, QStringLiteral("Svc"));
        QCOMPARE(page.lbl_status->text(), QStringLiteral("● Connected"));
        QVERIFY(status_colour(page).contains(QStringLiteral("#10b981")));
        QVERIFY(!page.btn_start->isEnabled() && page.btn_stop->isEnabled() && page.btn_restart->isEnabled());
        QCOMPARE(page.btn_stop->icon_widget()->color, QStringLiteral("#ef4444"));
        QVERIFY(page.view_text().contains(QStringLiteral("listening on")));
        // The header shows what the service uses; refreshed by the page's own timer.
        QVERIFY(!page.lbl_usage->isHidden());
        QVERIFY2(page.lbl_usage->text().contains(
                     QRegularExpression(QStringLiteral("^CPU \\d+\\.\\d % • Memory \\d+(\\.\\d+)? [KMG]B$"))),
                 qPrintable(page.lbl_usage->text()));
        QCOMPARE(page.lbl_usage->textFormat(), Qt::PlainText);
        // Each runner message stands on its own line, also before the service's first output.
        const QStringList lines = page.view_text().split(u'\n');
        const QString port = record_text(DeploymentInjector::get_deployments().first(), "port");
        QVERIFY(lines.contains(QStringLiteral("System: Starting service on Port %1...").arg(port)));
        QVERIFY(lines.contains(QStringLiteral("listening on %1").arg(port)));
        for (const QString &line : lines) {
            if (line.contains(QStringLiteral("System: ")))
                QVERIFY2(line.startsWith(QStringLiteral("System: ")), qPrintable(line));
        }

        runner.write_input(path, QStringLiteral("<b>not markup</b>"));
        QTRY_VERIFY_WITH_TIMEOUT(page.view_text().contains(QStringLiteral("echo: <b>not markup</b>")), 10000);
        QVERIFY(start_until_logged(other, QStringLiteral("listening")));
        QVERIFY(!page.view_text().contains(other));

        // Clear asks first; answered no, nothing goes.
        answer_next_modal(&page, QStringLiteral("DialogCancel"));
        page.clear_log();
        QVERIFY(page.view_text().contains(QStringLiteral("echo: <b>not markup</b>")));
        QVERIFY(!runner.get_logs(path).isEmpty());
        // Answered yes, it empties the view and the history: setting the target again shows only
        // what came after.
        answer_next_modal(&page, QStringLiteral("DialogOk"));
        QTest::mouseClick(page.btn_clear, Qt::LeftButton);
        QVERIFY(page.view_text().isEmpty());
        QVERIFY(runner.get_logs(path).isEmpty());
        runner.write_input(path, QStringLiteral("<b>not markup</b>"));
        QTRY_VERIFY_WITH_TIMEOUT(page.view_text().contains(QStringLiteral("echo: <b>not markup</b>")), 10000);
        page.set_target(path, QStringLiteral("Svc"));
        QCOMPARE(page.view_text(), QStringLiteral("echo: <b>not markup</b>\n"));

        // A language change keeps the target and its name and refills the view.
        LanguageManager::get().load_language(QStringLiteral("tr"));
        page.retranslate_ui();
        QCOMPARE(page.lbl_title->text(), QStringLiteral("Svc"));
        QCOMPARE(page.lbl_status->text(), QStringLiteral("● Bağlı"));
        QVERIFY(page.view_text().contains(QStringLiteral("echo: <b>not markup</b>")));
        LanguageManager::get().load_language(QStringLiteral("en"));

        runner.write_input(path, QStringLiteral("crash"));
        QTRY_COMPARE_WITH_TIMEOUT(page.lbl_status->text(), QStringLiteral("● Disconnected"), 10000);
        QVERIFY(page.lbl_usage->isHidden());
        QTRY_VERIFY(page.view_text().endsWith(QStringLiteral("System: Process terminated.\n")));
        QVERIFY(page.btn_start->isEnabled() && !page.btn_stop->isEnabled());

        QTest::mouseClick(page.btn_start, Qt::LeftButton);
        QCOMPARE(page.lbl_status->text(), QStringLiteral("● Connected"));
        // The history was cleared above: the first start's line is gone.
        QTRY_VERIFY_WITH_TIMEOUT(page.view_text().count(QStringLiteral("listening on")) == 1, 15000);

        QTest::mouseClick(page.btn_restart, Qt::LeftButton);
        QCOMPARE(page.lbl_status->text(), QStringLiteral("● Connected"));
        QTRY_VERIFY_WITH_TIMEOUT(page.view_text().count(QStringLiteral("listening on")) == 2, 15000);
        QVERIFY(page.view_text().contains(QStringLiteral("System: Stopping service...\n")));
        const QList<Toast *> toasts = page.findChildren<Toast *>();
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first()->message(), QStringLiteral("The service was restarted."));

        QTest::mouseClick(page.btn_stop, Qt::LeftButton);
        QCOMPARE(page.lbl_status->text(), QStringLiteral("● Disconnected"));
        QVERIFY(!RunnerManager::get().is_running(path));
    }

    // A service that writes hundreds of MiB while the page shows it: the view never holds more than
    // the runner keeps, memory stays bounded, and the event loop keeps running throughout.
    void chatty_service_stays_bounded()
    {
        TempWorkdir work;
        const QString path = deploy_python(work, QStringLiteral("chatty"));
        RunnerManager &runner = RunnerManager::get();
        PageConsole page;
        show_page(page);
        page.set_target(path, QStringLiteral("Chatty"));
        runner.start_service(path);
        QTRY_VERIFY_WITH_TIMEOUT(page.view_text().contains(QStringLiteral("listening on")), 15000);

        const qint64 rss_before = resident_kib();
        qsizetype largest = 0;
        int ticks = 0;
        QTimer probe;
        probe.setInterval(20);
        connect(&probe, &QTimer::timeout, this, [&] {
            ++ticks;
            largest = std::max<qsizetype>(largest, page.held_chars());
        });
        probe.start();
        constexpr int MIB = 300;
        runner.write_input(path, QStringLiteral("flood %1").arg(MIB));
        // The last line of the view, read without copying the whole text at every try.
        QTRY_COMPARE_WITH_TIMEOUT(page.last_line(), QStringLiteral("FLOOD DONE"), 240000);
        probe.stop();
        const qint64 rss_after = resident_kib();

        QVERIFY2(largest <= PageConsole::VIEW_CAP_CHARS, qPrintable(QString::number(largest)));
        QVERIFY(page.view_text().size() <= PageConsole::VIEW_CAP_CHARS);
        QVERIFY(page.view_text().size() > PageConsole::VIEW_CAP_CHARS / 2);
        // 300 MiB went through; the view holds 4 MiB of text and the runner as much again.
        QVERIFY2(rss_after - rss_before < 96 * 1024,
                 qPrintable(QStringLiteral("%1 KiB more").arg(rss_after - rss_before)));
        // The page kept answering: its timers ran while the output poured in.
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        answer_next_modal(&page, QStringLiteral("DialogOk"));
        QTest::mouseClick(page.btn_clear, Qt::LeftButton);
        QVERIFY(page.view_text().isEmpty());
        QCOMPARE(page.held_chars(), 0);
    }

    // One line of 50 MiB: the page goes on taking output and shows the short line after it soon, and
    // no block of the view is longer than a display block may be; the line's text is all kept.
    void one_long_line_keeps_the_console_going()
    {
        ServiceFixture service(LONG_LINE_SERVICE);
        QVERIFY(service.is_valid());
        PageConsole page;
        show_page(page);
        page.set_target(service.path(), QStringLiteral("Long"));
        RunnerManager::get().start_service(service.path());
        // A deadline in real time: QTRY counts its steps and would not see a frozen event loop.
        QVERIFY(QTest::qWaitFor([&] { return page.last_line() == QLatin1String("after the long line"); },
                                LONG_LINE_WAIT_MS));

        qsizetype longest = 0;
        const console_rules::ConsoleLines &lines = page.model()->lines();
        for (qint64 number = lines.first_number(); number < lines.end_number(); ++number)
            longest = std::max<qsizetype>(longest, lines.line(number).text.size());
        QVERIFY2(longest <= console_rules::max_block_chars, qPrintable(QString::number(longest)));
        QVERIFY(page.held_chars() <= PageConsole::VIEW_CAP_CHARS);
        // The tail of the long line is there whole, only broken into blocks.
        QString joined = page.view_text();
        joined.remove(u'\n');
        QVERIFY(joined.endsWith(QString(PageConsole::VIEW_CAP_CHARS / 2, u'x') +
                                QStringLiteral("after the long line")));
    }

    // Output that comes while the page is hidden waits, bounded, and shows once the page does.
    void a_hidden_page_draws_once_shown()
    {
        ServiceFixture service;
        QVERIFY(service.is_valid());
        RunnerManager &runner = RunnerManager::get();
        runner.start_service(service.path());
        QTRY_VERIFY_WITH_TIMEOUT(!runner.get_logs(service.path()).isEmpty(), 10000);
        const QString first_entry = runner.get_logs(service.path()).constFirst();

        PageConsole page;
        page.resize(900, 600);
        page.retranslate_ui();
        // The history goes to the view at once when shown; hidden, it waits for the page to show.
        page.set_target(service.path(), QStringLiteral("Hidden"));
        QVERIFY(page.drawing_pending());
        QVERIFY(page.view_text().isEmpty());
        page.show();
        QTRY_VERIFY(!page.drawing_pending());
        QVERIFY2(page.view_text().startsWith(first_entry), qPrintable(page.view_text()));

        page.hide();
        page.on_entry(service.path(),
                      LogEntry{0, LogStream::Output, QString(PageConsole::VIEW_CAP_CHARS, u'y')});
        page.on_entry(service.path(), LogEntry{0, LogStream::Output, QStringLiteral("\nlater\n")});
        QTRY_VERIFY(page.drawing_pending()); // a frame has passed while hidden: nothing was drawn
        page.show();
        QTRY_VERIFY(!page.drawing_pending());
        // What waited was held to the cap: the oldest went, and the view never held more.
        QVERIFY(page.held_chars() <= PageConsole::VIEW_CAP_CHARS);
        QVERIFY(page.view_text().startsWith(u'y'));
        QVERIFY(page.view_text().endsWith(QStringLiteral("y\nlater\n")));
    }

    // A name too long for the header is cut with "…" where the buttons begin, cut again at each
    // resize, and given whole in the tooltip and the accessible name.
    void a_long_name_is_cut_to_the_header()
    {
        const QString name = QStringLiteral("A deployment with a very long name ") + QString(60, u'W');
        PageConsole page;
        show_page(page);
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.set_target(QStringLiteral("/nowhere/long-name"), name);
        QTRY_VERIFY(page.lbl_title->text().endsWith(QStringLiteral("…")));
        const QString cut = page.lbl_title->text();
        QVERIFY(name.startsWith(cut.chopped(1)));
        QCOMPARE(page.lbl_title->toolTip(), name);
        QCOMPARE(page.lbl_title->accessibleName(), name);
        const QFontMetrics metrics = page.lbl_title->fontMetrics();
        QVERIFY(metrics.horizontalAdvance(cut) <= page.lbl_title->contentsRect().width());
        // The buttons keep their place inside the page.
        const QPoint clear_right = page.btn_clear->mapTo(&page, page.btn_clear->rect().topRight());
        QVERIFY2(clear_right.x() < page.width(), qPrintable(QString::number(clear_right.x())));
        QVERIFY(page.lbl_title->mapTo(&page, page.lbl_title->rect().topRight()).x() <
                page.btn_start->mapTo(&page, QPoint(0, 0)).x());

        page.resize(metrics.horizontalAdvance(name) + 600, 600);
        QTRY_COMPARE(page.lbl_title->text(), name);
        page.resize(700, 600);
        QTRY_VERIFY(page.lbl_title->text().endsWith(QStringLiteral("…")));
        QVERIFY(page.lbl_title->text().size() < cut.size());
        QCOMPARE(page.lbl_title->accessibleName(), name);
    }

    // Every line carries its stream: output, error output, the program's messages, each in its
    // colour; a filter shows one of them, and new output of the others stays out of sight.
    void streams_are_typed_and_filtered()
    {
        QTemporaryDir folder;
        ServiceFixture service(both_streams_command(folder));
        QVERIFY(service.is_valid());
        RunnerManager &runner = RunnerManager::get();
        runner.start_service(service.path());
        PageConsole page;
        show_page(page);
        page.set_target(service.path(), QStringLiteral("Both"));
        QTRY_VERIFY_WITH_TIMEOUT(coded_rows(page).contains(QStringLiteral("e:ready err")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(coded_rows(page).contains(QStringLiteral("o:ready out")), 10000);
        const QStringList rows = coded_rows(page);
        QVERIFY2(
            rows.filter(QRegularExpression(QStringLiteral("^p:System: Starting service on Port"))).size() ==
                1,
            qPrintable(rows.join(u'|')));
        // Only the program's messages are typed as such, not output that looks like one.
        QVERIFY(say(page, service.path(), QStringLiteral("System: fake")));
        QVERIFY(coded_rows(page).contains(QStringLiteral("o:out System: fake")));

        QTest::mouseClick(page.btn_errors, Qt::LeftButton);
        QVERIFY(page.btn_errors->isChecked() && !page.btn_all->isChecked());
        QCOMPARE(page.view_text(), QStringLiteral("ready err\nerr System: fake\n"));
        runner.write_input(service.path(), QStringLiteral("one"));
        QTRY_COMPARE_WITH_TIMEOUT(page.view_text(), QStringLiteral("ready err\nerr System: fake\nerr one\n"),
                                  10000);
        QTest::mouseClick(page.btn_output, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(page.view_text(), QStringLiteral("ready out\nout System: fake\nout one\n"),
                                  10000);
        QTest::mouseClick(page.btn_program, Qt::LeftButton);
        for (const QString &row : coded_rows(page))
            QVERIFY2(row.startsWith(QStringLiteral("p:System: ")), qPrintable(row));
        QVERIFY(!coded_rows(page).isEmpty());
        QTest::mouseClick(page.btn_all, Qt::LeftButton);
        for (const char *line : {"o:out one", "e:err one", "o:ready out", "e:ready err"})
            QVERIFY2(coded_rows(page).contains(QLatin1String(line)), line);

        // Times, when shown, go before each line of what is copied; the text itself stays.
        const QString plain = page.copy_text();
        QCOMPARE(plain, page.view_text());
        QTest::mouseClick(page.btn_times, Qt::LeftButton);
        QVERIFY(page.btn_times->isChecked());
        const QStringList timed = page.copy_text().split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(timed.size(), page.model()->rowCount());
        const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d "));
        for (const QString &line : timed)
            QVERIFY2(time.match(line).hasMatch(), qPrintable(line));
        QCOMPARE(page.view_text(), plain);

        // Output that looks like one of the program's messages, even with no line end, is output.
        runner.write_input(service.path(), QStringLiteral("bare System: fake"));
        QTRY_VERIFY_WITH_TIMEOUT(coded_rows(page).contains(QStringLiteral("o:System: fake")), 10000);
    }

    // The find bar over a real service: opened with Ctrl+F, counting matches of plain text (a
    // pattern only with the switch on), moving between them, following new output, closed with
    // Escape.
    void find_bar_finds_and_follows()
    {
        QTemporaryDir folder;
        ServiceFixture service(both_streams_command(folder));
        QVERIFY(service.is_valid());
        RunnerManager::get().start_service(service.path());
        PageConsole page;
        show_page(page);
        QApplication::setActiveWindow(&page);
        QVERIFY(QTest::qWaitForWindowActive(&page));
        page.set_target(service.path(), QStringLiteral("Find"));
        for (const char *word : {"Alpha", "alpha", "q.z", "qxz"})
            QVERIFY(say(page, service.path(), QLatin1String(word)));
        // More than the view shows after them: the matches are out of sight at first.
        for (int i = 0; i < 300; ++i)
            page.on_entry(service.path(),
                          LogEntry{0, LogStream::Output, QStringLiteral("filler %1\n").arg(i)});
        QTRY_VERIFY(!page.drawing_pending());
        QVERIFY(page.find_bar->isHidden());
        const auto current_shown = [&] {
            const std::optional<console_rules::Finder::Hit> hit = page.current_match();
            const int row = hit ? page.model()->row_of(hit->line) : -1;
            return row >= 0 && page.log_view->viewport()->rect().intersects(
                                   page.log_view->visualRect(page.model()->index(row)));
        };

        QTest::keyClick(page.log_view, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(page.find_bar->isVisible());
        QTRY_VERIFY(page.find_field->hasFocus());
        QTest::keyClicks(page.find_field, QStringLiteral("alpha"));
        QTRY_VERIFY(page.find_done());
        // Both streams, either case; the newest match is the current one.
        QCOMPARE(page.find_count(), 4);
        QCOMPARE(page.lbl_find_count->text(), QStringLiteral("4 / 4"));
        QVERIFY(current_shown());
        QTest::keyClick(page.find_field, Qt::Key_Return);
        QCOMPARE(page.lbl_find_count->text(), QStringLiteral("1 / 4"));
        QTest::keyClick(page.find_field, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(page.lbl_find_count->text(), QStringLiteral("4 / 4"));
        QTest::keyClick(page.find_field, Qt::Key_F3);
        QCOMPARE(page.lbl_find_count->text(), QStringLiteral("1 / 4"));
        QTest::mouseClick(page.btn_find_next, Qt::LeftButton);
        QCOMPARE(page.lbl_find_count->text(), QStringLiteral("2 / 4"));
        QTest::mouseClick(page.btn_find_previous, Qt::LeftButton);
        QCOMPARE(page.lbl_find_count->text(), QStringLiteral("1 / 4"));
        // The view shows the current match; it stopped following the newest line to do so.
        QVERIFY(current_shown());
        QVERIFY(!page.following());
        QVERIFY(page.current_match()->start == 4);

        QTest::mouseClick(page.btn_find_case, Qt::LeftButton);
        QTRY_VERIFY(page.find_done());
        QCOMPARE(page.find_count(), 2);

        // Plain text: the dot is a dot. Only standard output, so that no path of the program's
        // messages can match by chance.
        page.set_filter(console_rules::StreamFilter::Output);
        QVERIFY(page.btn_output->isChecked());
        page.find_field->setText(QStringLiteral("q.z"));
        QTRY_VERIFY(page.find_done());
        QCOMPARE(page.find_count(), 1);
        QTest::mouseClick(page.btn_find_regex, Qt::LeftButton);
        QTRY_VERIFY(page.find_done());
        QCOMPARE(page.find_count(), 2);
        // A bad pattern says so and finds nothing; the page goes on.
        page.find_field->setText(QStringLiteral("q(z"));
        QVERIFY(page.lbl_find_error->isVisible());
        QVERIFY2(page.lbl_find_error->text().startsWith(QStringLiteral("Invalid pattern: ")),
                 qPrintable(page.lbl_find_error->text()));
        QCOMPARE(page.find_count(), 0);
        QVERIFY(!page.lbl_find_count->isVisible());
        QTest::mouseClick(page.btn_find_regex, Qt::LeftButton);
        QVERIFY(!page.lbl_find_error->isVisible());

        // Output that comes while the bar is open is counted as it comes.
        page.set_filter(console_rules::StreamFilter::All);
        page.find_field->setText(QStringLiteral("tick"));
        QTRY_VERIFY(page.find_done());
        QCOMPARE(page.find_count(), 0);
        qsizetype current = -1;
        for (int i = 1; i <= 3; ++i) {
            QVERIFY(say(page, service.path(), QStringLiteral("tick")));
            QTRY_COMPARE(page.find_count(), 2 * i);
            if (i == 1)
                current = page.find_current();
        }
        // The current match stays the one it was; the count follows.
        QVERIFY(current >= 0);
        QCOMPARE(page.find_current(), current);
        QCOMPARE(page.lbl_find_count->text(), QStringLiteral("%1 / 6").arg(current + 1));
        // A filter counts only what it shows.
        QTest::mouseClick(page.btn_errors, Qt::LeftButton);
        QTRY_VERIFY(page.find_done());
        QCOMPARE(page.find_count(), 3);

        QTest::keyClick(page.find_field, Qt::Key_Escape);
        QVERIFY(page.find_bar->isHidden());
        QCOMPARE(page.find_count(), 0);
        // Reopened from the header's button, it looks for the same text again.
        QTest::mouseClick(page.btn_find, Qt::LeftButton);
        QVERIFY(page.find_bar->isVisible());
        QTRY_VERIFY(page.find_done());
        QCOMPARE(page.find_count(), 3);
    }

    // A costly pattern over long lines is looked for a step at a time: the event loop keeps
    // running, and the answer comes.
    void a_costly_pattern_is_answered_in_steps()
    {
        PageConsole page;
        show_page(page);
        const QString path = QStringLiteral("/nowhere/costly");
        page.set_target(path, QStringLiteral("Costly"));
        for (int i = 0; i < 200; ++i)
            page.on_entry(path, LogEntry{0, LogStream::Output, QString(4000, u'a') + QStringLiteral("!\n")});
        QTRY_VERIFY(!page.drawing_pending());
        QCOMPARE(page.model()->rowCount(), 200);
        page.open_find();
        page.btn_find_regex->setChecked(true);
        int ticks = 0;
        QTimer probe;
        probe.setInterval(0);
        connect(&probe, &QTimer::timeout, this, [&] { ++ticks; });
        probe.start();
        page.find_field->setText(QStringLiteral("(a|aa)+$"));
        QVERIFY(!page.find_done()); // not in one go
        QTRY_VERIFY_WITH_TIMEOUT(page.find_done(), 60000);
        QCOMPARE(page.find_count(), 0);
        QVERIFY2(ticks > 1, qPrintable(QString::number(ticks)));
    }

    // The view follows the newest line until the user scrolls up; then the row at the top stays
    // while output comes and older rows go at the cap, and the follow button brings the newest back.
    void follows_unless_scrolled_up()
    {
        PageConsole page;
        show_page(page);
        const QString path = QStringLiteral("/nowhere/follow");
        page.set_target(path, QStringLiteral("Follow"));
        // Lines of 4,000 characters: about 520 of them fill the cap.
        const QString tail = QString(3990, u'.') + u'\n';
        const auto add = [&](int from, int to) {
            for (int i = from; i < to; ++i)
                page.on_entry(path, LogEntry{0, LogStream::Output, QStringLiteral("line %1 ").arg(i) + tail});
            QTRY_VERIFY(!page.drawing_pending());
        };
        const auto top_line = [&] {
            return page.log_view->indexAt(QPoint(2, 2)).data().toString().section(u' ', 0, 1);
        };
        add(0, 500);
        QScrollBar *bar = page.log_view->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QVERIFY(page.following());
        QVERIFY(page.btn_follow->isChecked());
        QCOMPARE(bar->value(), bar->maximum());
        add(500, 600);
        QTRY_COMPARE(bar->value(), bar->maximum());
        const auto last_row_shown = [&] {
            const QModelIndex last = page.model()->index(page.model()->rowCount() - 1);
            const QRect row = page.log_view->visualRect(last); // wider than the view: only its height counts
            return row.top() >= 0 && row.bottom() <= page.log_view->viewport()->height();
        };
        QVERIFY(last_row_shown());

        bar->setValue(bar->maximum() / 2); // the user scrolls up
        QVERIFY(!page.following());
        QVERIFY(!page.btn_follow->isChecked());
        const QString top = top_line();
        QVERIFY(top.startsWith(QStringLiteral("line ")));
        const qint64 first_before = page.model()->lines().first_number();
        add(600, 700);
        QVERIFY(page.model()->lines().first_number() > first_before + 50); // rows went at the front
        QVERIFY(page.held_chars() <= PageConsole::VIEW_CAP_CHARS);
        QTRY_COMPARE(top_line(), top);
        QVERIFY(bar->value() < bar->maximum());
        QVERIFY(!page.following());

        QTest::mouseClick(page.btn_follow, Qt::LeftButton);
        QVERIFY(page.following());
        QVERIFY(page.btn_follow->isChecked());
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(last_row_shown());
        add(700, 800);
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(last_row_shown());
        QCOMPARE(page.last_line(), QStringLiteral("line 799 ") + tail.chopped(1));
    }

    // Copy takes the selected rows, or all rows shown; Save writes the rows shown as UTF-8, with
    // their times when shown, whole or not at all.
    void copy_and_save()
    {
        PageConsole page;
        show_page(page);
        const QString path = QStringLiteral("/nowhere/copy");
        page.set_target(path, QStringLiteral("Çay/Shop"));
        page.on_entry(path, LogEntry{0, LogStream::Output, QStringLiteral("çay ☕ one\ntwo\n")});
        page.on_entry(path, LogEntry{0, LogStream::Error, QStringLiteral("<b>three</b>\n")});
        page.on_entry(path, LogEntry{0, LogStream::Program, QStringLiteral("System: four")});
        QTRY_VERIFY(!page.drawing_pending());
        QCOMPARE(page.view_text(), QStringLiteral("çay ☕ one\ntwo\n<b>three</b>\nSystem: four\n"));

        page.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), page.view_text());
        // The selection, in the order of the rows whatever the order of selecting.
        QItemSelectionModel *selection = page.log_view->selectionModel();
        selection->select(page.model()->index(2), QItemSelectionModel::Select);
        selection->select(page.model()->index(0), QItemSelectionModel::Select);
        QTest::mouseClick(page.btn_copy, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("çay ☕ one\n<b>three</b>\n"));
        QGuiApplication::clipboard()->clear();
        page.log_view->setFocus();
        QTest::keySequence(page.log_view, QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("çay ☕ one\n<b>three</b>\n"));
        selection->clearSelection();
        // Only what the filter shows.
        page.set_filter(console_rules::StreamFilter::Errors);
        QCOMPARE(page.copy_text(), QStringLiteral("<b>three</b>\n"));
        page.set_filter(console_rules::StreamFilter::All);

        // The default file: the Documents folder, the name made safe, the time.
        const QFileInfo suggested(page.default_save_path());
        QCOMPARE(suggested.absolutePath(),
                 QFileInfo(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                     .absoluteFilePath());
        QVERIFY2(QRegularExpression(QStringLiteral("^Çay_Shop-\\d{8}-\\d{6}\\.log$"))
                     .match(suggested.fileName())
                     .hasMatch(),
                 qPrintable(suggested.fileName()));

        QTemporaryDir out;
        const QString file = out.filePath(QStringLiteral("saved.log"));
        QVERIFY(page.save_to(file));
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), page.view_text().toUtf8());
        saved.close();
        page.set_times_shown(true);
        QVERIFY(page.save_to(file));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(saved.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines.at(0).endsWith(QStringLiteral(" çay ☕ one")), qPrintable(lines.at(0)));
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} System: four$"))
                     .match(lines.at(3))
                     .hasMatch(),
                 qPrintable(lines.at(3)));
        saved.close();
        // A folder that is not there: nothing written, the user is told.
        const QString nowhere = out.filePath(QStringLiteral("missing/saved.log"));
        QVERIFY(!page.save_to(nowhere));
        QVERIFY(!QFile::exists(nowhere));
        QTRY_VERIFY(!page.findChildren<Toast *>().isEmpty());
    }

    void every_button_has_a_name()
    {
        LanguageManager::get().load_language(QStringLiteral("tr"));
        PageConsole page;
        page.retranslate_ui();
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.open_find();
        const AccessibleNames names = accessible_names(&page, {QAccessible::Button, QAccessible::CheckBox,
                                                               QAccessible::EditableText, QAccessible::List});
        QVERIFY2(names.nameless.isEmpty(), qPrintable(names.nameless.join(u' ')));
        // The header's 6, the 4 filters, times, follow, copy, save; the find bar's field and 5
        // buttons; the rows.
        QCOMPARE(names.controls, 21);
        QCOMPARE(page.btn_errors->accessibleName(), QStringLiteral("Yalnızca hata çıktısını göster"));
        QCOMPARE(page.btn_find_regex->accessibleName(), QStringLiteral("Düzenli ifade"));
        QCOMPARE(page.btn_restart->accessibleName(), QStringLiteral("Servisi yeniden başlat"));
    }
};

QTEST_MAIN(TestPageConsole)
#include "test_page_console.moc"
