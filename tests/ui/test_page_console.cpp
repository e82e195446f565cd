#include "core/deployment_injector.h"
#include "core/language_manager.h"
#include "core/runner_manager.h"
#include "support/port_probe.h"
#include "support/process_memory.h"
#include "support/service_fixture.h"
#include "support/temp_workdir.h"
#include "support/ui/accessible_names.h"
#include "ui/dialogs/toast.h"
#include "ui/views/console/console_button.h"
#include "ui/views/console/console_rules.h"
#include "ui/views/console/page_console.h"
#include "ui/widgets/modern_icon.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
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

QString status_colour(const PageConsole &page)
{
    return page.lbl_status->styleSheet();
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
        runner.start_service(path);
        QTRY_VERIFY_WITH_TIMEOUT(
            runner.get_logs(path).join(QString()).contains(QStringLiteral("listening on")), 15000);

        PageConsole page;
        page.resize(900, 600);
        page.show();
        page.retranslate_ui();
        page.set_target(path, QStringLiteral("Svc"));
        QCOMPARE(page.lbl_status->text(), QStringLiteral("● Connected"));
        QVERIFY(status_colour(page).contains(QStringLiteral("#22c55e")));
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
        runner.start_service(other);
        QTRY_VERIFY_WITH_TIMEOUT(runner.get_logs(other).join(QString()).contains(QStringLiteral("listening")),
                                 15000);
        QVERIFY(!page.view_text().contains(other));

        // Clear empties the view only; setting the target again shows the whole history.
        page.clear_log();
        QVERIFY(page.view_text().isEmpty());
        page.set_target(path, QStringLiteral("Svc"));
        QVERIFY(page.view_text().contains(QStringLiteral("echo: <b>not markup</b>")));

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
        QTRY_VERIFY_WITH_TIMEOUT(page.view_text().count(QStringLiteral("listening on")) == 2, 15000);

        QTest::mouseClick(page.btn_restart, Qt::LeftButton);
        QCOMPARE(page.lbl_status->text(), QStringLiteral("● Connected"));
        QTRY_VERIFY_WITH_TIMEOUT(page.view_text().count(QStringLiteral("listening on")) == 3, 15000);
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
        page.resize(900, 600);
        page.show();
        page.retranslate_ui();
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
            largest = std::max<qsizetype>(largest, page.log_view->document()->characterCount() - 1);
        });
        probe.start();
        constexpr int MIB = 300;
        runner.write_input(path, QStringLiteral("flood %1").arg(MIB));
        // The last line of the view, read without copying the whole text at every try.
        QTRY_COMPARE_WITH_TIMEOUT(page.log_view->document()->lastBlock().previous().text(),
                                  QStringLiteral("FLOOD DONE"), 240000);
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
        QTest::mouseClick(page.btn_clear, Qt::LeftButton);
        QVERIFY(page.view_text().isEmpty());
    }

    // One line of 50 MiB: the page goes on taking output and shows the short line after it soon, and
    // no block of the view is longer than a display block may be; the line's text is all kept.
    void one_long_line_keeps_the_console_going()
    {
        ServiceFixture service(LONG_LINE_SERVICE);
        QVERIFY(service.is_valid());
        PageConsole page;
        page.resize(900, 600);
        page.show();
        page.retranslate_ui();
        page.set_target(service.path(), QStringLiteral("Long"));
        RunnerManager::get().start_service(service.path());
        QTextDocument *document = page.log_view->document();
        // A deadline in real time: QTRY counts its steps and would not see a frozen event loop.
        QVERIFY(QTest::qWaitFor(
            [&] { return document->lastBlock().previous().text() == QLatin1String("after the long line"); },
            LONG_LINE_WAIT_MS));

        qsizetype longest = 0;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            longest = std::max<qsizetype>(longest, block.text().size());
        QVERIFY2(longest <= console_rules::max_block_chars, qPrintable(QString::number(longest)));
        QVERIFY(document->characterCount() - 1 <= PageConsole::VIEW_CAP_CHARS);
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
        page.on_log(service.path(), QString(PageConsole::VIEW_CAP_CHARS, u'y'));
        page.on_log(service.path(), QStringLiteral("\nlater\n"));
        QTRY_VERIFY(page.drawing_pending()); // a frame has passed while hidden: nothing was drawn
        page.show();
        QTRY_VERIFY(!page.drawing_pending());
        // What waited was held to the cap: the oldest went, and the view never held more.
        QVERIFY(page.log_view->document()->characterCount() - 1 <= PageConsole::VIEW_CAP_CHARS);
        QVERIFY(page.view_text().startsWith(u'y'));
        QVERIFY(page.view_text().endsWith(QStringLiteral("y\nlater\n")));
    }

    // A name too long for the header is cut with "…" where the buttons begin, cut again at each
    // resize, and given whole in the tooltip and the accessible name.
    void a_long_name_is_cut_to_the_header()
    {
        const QString name = QStringLiteral("A deployment with a very long name ") + QString(60, u'W');
        PageConsole page;
        page.resize(900, 600);
        page.show();
        page.retranslate_ui();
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

    void every_button_has_a_name()
    {
        LanguageManager::get().load_language(QStringLiteral("tr"));
        PageConsole page;
        page.retranslate_ui();
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const AccessibleNames names =
            accessible_names(&page, {QAccessible::Button, QAccessible::EditableText});
        QVERIFY2(names.nameless.isEmpty(), qPrintable(names.nameless.join(u' ')));
        QCOMPARE(names.controls, 6);
        QCOMPARE(page.btn_restart->accessibleName(), QStringLiteral("Servisi yeniden başlat"));
    }
};

QTEST_MAIN(TestPageConsole)
#include "test_page_console.moc"
