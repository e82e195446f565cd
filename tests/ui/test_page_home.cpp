/*
 * Exercises the home page through its public widgets: figures go in through a fake statistics
 * source, log entries go in through the runner's signal, and the checks read labels, bars and feed
 * rows back. Most tests build a page with `make_page`, push data with `say` or `refresh_stats`,
 * then compare. Feed rows appear only once the event loop runs, so checks on new rows wait, while
 * checks after `refresh_stats` follow directly. The runner and the language are process-wide
 * singletons, so `init` and `cleanup` give every test a new work directory, clean up the runner
 * and restore Turkish.
 */
#include "core/deployment_injector.h"
#include "core/language_manager.h"
#include "core/runner_manager.h"
#include "ui/views/home/home_rules.h"
#include "ui/views/home/info_card.h"
#include "ui/views/home/page_home.h"
#include "ui/views/console/page_console.h"
#include "ui/widgets/modern_icon.h"
#include "support/port_probe.h"
#include "support/service_fixture.h"
#include "support/temp_workdir.h"

#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

// The dashboard page with fixed statistics, real deployments and services under the real runner, and
// output delivered through the runner's own signal.

namespace {

// HALVEX_SOURCE_DIR has to be a string literal macro, because it is joined to the path at compile
// time.
const QString FIXTURES = QStringLiteral(HALVEX_SOURCE_DIR "/tests/fixtures/runner");

// Statistics the test sets; nothing while `figures` is empty.
class FixedStats : public SystemStatsSource {
public:
    // Read anew on each call, so a test can change what the page sees after the page has been
    // built.
    std::optional<SystemStats> figures;
    std::optional<SystemStats> read() override { return figures; }
};

// A page together with a way to reach the statistics source it owns.
struct Home {
    // Not owned: the source belongs to the page, so this pointer is valid only as long as `page`
    // lives. Moving a Home keeps it valid, since the source stays at the same heap address.
    FixedStats *stats = nullptr;
    std::unique_ptr<PageHome> page;
};

// Without an argument the source has nothing to report, which leaves the memory and processor
// cards at their starting texts.
Home make_page(std::optional<SystemStats> figures = std::nullopt)
{
    auto source = std::make_unique<FixedStats>();
    source->figures = figures;
    Home made;
    // Taken before the move below, after which `source` is null.
    made.stats = source.get();
    made.page = std::make_unique<PageHome>(std::move(source));
    return made;
}

// Looks the key up in the language set at the moment of the call, so expected texts follow the
// current language.
QString t(const char *key)
{
    return i18n::tr(QLatin1String(key));
}

// The rows on screen, top first, as "source|text".
QStringList rows(PageHome &page)
{
    QStringList shown;
    for (int i = 0; i < page.feed_layout->count(); ++i) {
        // Counts on each layout item being a row widget with both named labels. A spacer or
        // stretch in this layout would give a null widget here and crash the test.
        QWidget *row = page.feed_layout->itemAt(i)->widget();
        shown << row->findChild<QLabel *>(QStringLiteral("feed_source"))->text() + QLatin1Char('|') +
                     row->findChild<QLabel *>(QStringLiteral("feed_text"))->text();
    }
    return shown;
}

// Stands in for a running service: no process is needed and the path need not exist. The entry is
// gathered by the page and drawn later, so callers wait for the row.
void say(const QString &path, const QString &entry)
{
    emit RunnerManager::get().log_received(path, entry);
}

// Counts the rows that were ever put into the feed.
class RowsBuilt : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            // The event arrives while the child is being attached to its parent, so a row is
            // counted only if it got its object name before it was put into the frame.
            auto *child = static_cast<QChildEvent *>(event)->child();
            if (child->objectName() == QLatin1String("feed_row"))
                ++count;
        }
        // False lets the event go on to the frame, so that counting does not change how the page
        // behaves.
        return false;
    }
};

} // namespace

// Qt Test runs the private slots in the order they are declared, with `init` and `cleanup` around
// each test and around each data row, also when a test fails.
class TestPageHome : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Set before a service is started, so that child processes inherit it and programs looked
        // up by name are sought in /usr/bin first.
        qputenv("PATH", "/usr/bin:" + qgetenv("PATH"));
        LanguageManager::get().set_language(QStringLiteral("tr"));
    }

    void init()
    {
        _work = std::make_unique<TempWorkdir>();
        QVERIFY(_work->is_valid());
    }

    void cleanup()
    {
        // The runner is cleaned up first, while the work directory still exists.
        RunnerManager::get().cleanup();
        _work.reset();
        LanguageManager::get().set_language(QStringLiteral("tr"));
    }

    void cards_show_the_figures()
    {
        // 8470000000 bytes divided by 1024 three times is about 7.89, shown as 7.9 GB. The texts
        // round to one decimal (49.44 to 49.4, 12.76 to 12.8).
        Home home = make_page(SystemStats{8470000000ull, 49.44, 12.76});
        QCOMPARE(home.page->card_ram->lbl_val->text(), QStringLiteral("7.9 GB"));
        QCOMPARE(home.page->card_ram->lbl_sub->text(), QStringLiteral("49.4% ") + t("home.usage"));
        QCOMPARE(home.page->card_ram->bar->value(), 49);
        QCOMPARE(home.page->card_cpu->lbl_val->text(), QStringLiteral("12.8%"));
        QCOMPARE(home.page->card_cpu->lbl_sub->text(), t("home.instant_load"));
        QCOMPARE(home.page->card_cpu->bar->value(), 12); // the whole-number part, not rounded
        QVERIFY(!home.page->card_apps->bar);

        // The timer reads again every 2 seconds, whether the page is shown or not.
        QVERIFY(home.page->timer->isActive());
        QCOMPARE(home.page->timer->interval(), 2000);
        // No refresh is called here, so only the timer can bring the new figures in; 5 seconds
        // leave room for two ticks. 99.96 rounds up to 100.0 in the text while the bar keeps 99.
        home.stats->figures = SystemStats{1073741824ull, 99.96, 100.0};
        QTRY_COMPARE_WITH_TIMEOUT(home.page->card_ram->lbl_val->text(), QStringLiteral("1.0 GB"), 5000);
        QCOMPARE(home.page->card_ram->lbl_sub->text(), QStringLiteral("100.0% ") + t("home.usage"));
        QCOMPARE(home.page->card_ram->bar->value(), 99);
        QCOMPARE(home.page->card_cpu->lbl_val->text(), QStringLiteral("100.0%"));
    }

    void unreadable_figures_keep_what_the_cards_show()
    {
        Home home = make_page();
        QCOMPARE(home.page->card_ram->lbl_val->text(), QStringLiteral("..."));
        QCOMPARE(home.page->card_ram->lbl_sub->text(), t("home.analyzing"));
        QCOMPARE(home.page->card_cpu->lbl_val->text(), QStringLiteral("..."));

        // One good reading first, so that the failed one after it has real values to preserve
        // instead of the placeholders.
        home.stats->figures = SystemStats{2147483648ull, 25.0, 3.0};
        home.page->refresh_stats();
        home.stats->figures.reset();
        home.page->refresh_stats();
        QCOMPARE(home.page->card_ram->lbl_val->text(), QStringLiteral("2.0 GB"));
        QCOMPARE(home.page->card_cpu->lbl_val->text(), QStringLiteral("3.0%"));
        QCOMPARE(home.page->card_cpu->bar->value(), 3);
    }

    // The page's own sampler reads the machine: its first processor figure has nothing to compare
    // with, and the memory figure is a real one.
    void first_reading_shows_no_load()
    {
        PageHome page;
        QCOMPARE(page.card_cpu->lbl_val->text(), QStringLiteral("0.0%"));
        QCOMPARE(page.card_cpu->bar->value(), 0);
        QVERIFY(page.card_ram->lbl_val->text().endsWith(QLatin1String(" GB")));
        // The bar drops the fraction, so this needs at least 1% of the memory to be in use.
        QVERIFY(page.card_ram->bar->value() > 0);
    }

    void pill_and_services_card_follow_real_deployments()
    {
        // No deployments at all.
        Home home = make_page();
        // The big number counts running services and the small text counts deployed ones. The pill
        // compares the two: none running is idle, all running is active, and anything between is
        // "some stopped".
        QCOMPARE(home.page->card_apps->lbl_val->text(), QStringLiteral("0"));
        QCOMPARE(home.page->card_apps->lbl_sub->text(), t("home.total") + QStringLiteral(" 0"));
        QCOMPARE(home.page->sys_lbl->text(), t("home.system_idle"));
        QCOMPARE(home.page->sys_icon->color, QStringLiteral("#71717a"));

        // Three python services deployed, none running yet.
        std::vector<std::unique_ptr<ServiceFixture>> services;
        for (int i = 0; i < 3; ++i) {
            const int port = unused_port();
            // The same port goes into the command line and into the registration below, so the two
            // agree.
            services.push_back(std::make_unique<ServiceFixture>(
                QStringLiteral("/usr/bin/python3 '%1/server.py' --port %2").arg(FIXTURES).arg(port)));
            QVERIFY(services.back()->is_valid());
            DeploymentInjector::register_deployment({{"name", "app"},
                                                     {"path", to_utf8(services.back()->path())},
                                                     {"port", std::to_string(port)},
                                                     {"runtime", "Python Script"}});
        }
        home.page->refresh_stats();
        QCOMPARE(home.page->card_apps->lbl_val->text(), QStringLiteral("0"));
        QCOMPARE(home.page->card_apps->lbl_sub->text(), t("home.total") + QStringLiteral(" 3"));
        QCOMPARE(home.page->sys_lbl->text(), t("home.system_idle"));

        RunnerManager &runner = RunnerManager::get();
        // All are started before the first wait, so they come up side by side. The waits run the
        // event loop, and each service has up to 5 seconds.
        for (const auto &service : services)
            runner.start_service(service->path());
        for (const auto &service : services)
            QTRY_VERIFY_WITH_TIMEOUT(runner.is_running(service->path()), 5000);
        home.page->refresh_stats();
        QCOMPARE(home.page->card_apps->lbl_val->text(), QStringLiteral("3"));
        QCOMPARE(home.page->sys_lbl->text(), t("home.system_active"));
        QCOMPARE(home.page->sys_icon->color, QStringLiteral("#10b981"));

        runner.stop_service(services[0]->path());
        runner.stop_service(services[1]->path());
        // No wait comes before this: the check relies on a service no longer counting as running
        // once `stop_service` has returned.
        home.page->refresh_stats();
        QCOMPARE(home.page->card_apps->lbl_val->text(), QStringLiteral("1"));
        QCOMPARE(home.page->card_apps->lbl_sub->text(), t("home.total") + QStringLiteral(" 3"));
        QCOMPARE(home.page->sys_lbl->text(), t("home.some_stopped"));
        QCOMPARE(home.page->sys_icon->color, QStringLiteral("#f59e0b"));

        runner.stop_service(services[2]->path());
        home.page->refresh_stats();
        QCOMPARE(home.page->card_apps->lbl_val->text(), QStringLiteral("0"));
        QCOMPARE(home.page->sys_lbl->text(), t("home.system_idle"));
        QCOMPARE(home.page->sys_icon->color, QStringLiteral("#71717a"));
    }

    void feed_rows_follow_the_output()
    {
        Home home = make_page();
        PageHome &page = *home.page;
        // The surrounding blanks and the line break are trimmed from the row, and the source is
        // the last part of the path. The second entry is nothing but white space and must add no
        // row.
        say(QStringLiteral("/srv/apps/shop"), QStringLiteral("  GET / 200\n"));
        say(QStringLiteral("/srv/apps/shop"), QStringLiteral(" \r\n \n"));
        QTRY_COMPARE(rows(page), QStringList{QStringLiteral("shop|GET / 200")});

        // Outside text is shown as it is, never as markup.
        say(QStringLiteral("C:\\HalvexApps\\<i>blog"), QStringLiteral("<b>bold</b> & more"));
        // 150 characters: the cut after 100 keeps exactly the x part, so a single y in the row
        // would show a wrong limit.
        const QString long_line = QString(100, QLatin1Char('x')) + QString(50, QLatin1Char('y'));
        say(QStringLiteral("/srv/apps/shop"), long_line);
        QTRY_COMPARE(page.feed_layout->count(), 3);
        QCOMPARE(
            rows(page),
            (QStringList{QStringLiteral("shop|") + QString(100, QLatin1Char('x')) + QStringLiteral("..."),
                         QStringLiteral("<i>blog|<b>bold</b> & more"), QStringLiteral("shop|GET / 200")}));
        // Index 1 is the row with the markup, because the long line came later and took index 0.
        QWidget *top = page.feed_layout->itemAt(1)->widget();
        // A QLabel left at its default format guesses whether text is rich text, so each label
        // must be set to plain text explicitly.
        for (QLabel *label : top->findChildren<QLabel *>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
        // Parsing gives an invalid time if the label has another format.
        const QString time = top->findChild<QLabel *>(QStringLiteral("feed_time"))->text();
        QVERIFY2(QTime::fromString(time, QStringLiteral("HH:mm:ss")).isValid(), qPrintable(time));

        // Six more make nine: the oldest goes, the newest stays on top.
        for (int i = 1; i <= 6; ++i)
            say(QStringLiteral("/srv/apps/n%1").arg(i), QStringLiteral("line %1").arg(i));
        QTRY_COMPARE(rows(page).value(0), QStringLiteral("n6|line 6"));
        QCOMPARE(page.feed_layout->count(), 8);
        QCOMPARE(rows(page).last(), QStringLiteral("<i>blog|<b>bold</b> & more"));
    }

    // A flood of output builds no more rows than can be seen.
    void chatty_output_builds_only_the_newest_rows()
    {
        Home home = make_page();
        PageHome &page = *home.page;
        // Installed before the first entry, so that no row escapes the count.
        RowsBuilt built;
        page.feed_frame->installEventFilter(&built);
        // The loop does not return to the event loop, so the entries pile up before a row can be
        // drawn.
        for (int i = 0; i < 20000; ++i)
            say(QStringLiteral("/srv/chatty"), QStringLiteral("line %1\n").arg(i));
        QTRY_COMPARE(page.feed_layout->count(), 8);
        QStringList expected;
        // Runs from 19999 down to 19992: the eight newest, in the feed's own order.
        for (int i = 19999; i > 19991; --i)
            expected << QStringLiteral("chatty|line %1").arg(i);
        QCOMPARE(rows(page), expected);
        // The layout count alone could hide rows that were built and thrown away again; this shows
        // that only the visible eight were made.
        QCOMPARE(built.count, 8);
    }

    // A service writes one line of 50 MiB without a line break and then a short line, and ends, while
    // the dashboard is shown and a console follows the same service from its place in the window (as
    // after a visit to that console): the feed keeps up and shows the runner's word of the end soon,
    // and each row shows a short cut of its piece.
    void one_long_line_keeps_the_feed_going()
    {
        // 50 << 20 is 52428800 characters. The first "\n" of the second write is what ends the
        // long line. The program then finishes by itself, which leads to the runner's termination
        // entry that the test waits for.
        ServiceFixture service(
            QStringLiteral("/usr/bin/python3 -c 'import sys; o = sys.stdout; o.write(\"x\" * (50 << 20));"
                           " o.write(\"\\nafter the long line\\n\")'"));
        QVERIFY(service.is_valid());
        // The console was seen once at its full size and is hidden now, as in the window's page stack.
        PageConsole console;
        console.resize(1000, 700);
        console.show();
        QVERIFY(QTest::qWaitForWindowExposed(&console));
        console.set_target(service.path(), QStringLiteral("Long"));
        console.hide();
        Home home = make_page();
        PageHome &page = *home.page;
        page.resize(1000, 700);
        page.show();
        // Started last, with the console and the page already in place, so both are there for the
        // first output.
        RunnerManager::get().start_service(service.path());
        // Worked out by the same rule the page uses. In the wait below, `value(0)` gives an empty
        // string while the feed has no rows, so the condition simply stays false.
        const QString source = home_rules::source_name(service.path());
        // A deadline in real time: QTRY counts its steps and would not see a frozen event loop. Far
        // more than the few seconds the line takes to come through; far less than the minutes a view
        // that lays out the whole line in one block needs.
        QVERIFY(QTest::qWaitFor(
            [&] { return rows(page).value(0) == source + QStringLiteral("|System: Process terminated."); },
            120000));
        // The termination entry alone would not do: at least one row of other output has to remain
        // below it.
        QVERIFY(page.feed_layout->count() > 1);
        for (const QString &row : rows(page)) {
            // The longest row possible is the source, the separator (1), the cut text and the
            // three dots.
            QVERIFY2(row.size() <= source.size() + 1 + home_rules::feed_text_limit + 3,
                     qPrintable(row.left(200)));
            QVERIFY2(row.startsWith(source + QStringLiteral("|")), qPrintable(row.left(200)));
        }
        // The long line's pieces show as cut rows below the short line or the end.
        QVERIFY2(rows(page).contains(source + QLatin1Char('|') + QString(home_rules::feed_text_limit, u'x') +
                                     QStringLiteral("...")),
                 qPrintable(rows(page).join(u'\n')));
    }

    void language_change_empties_the_feed_and_shows_current_figures()
    {
        Home home = make_page(SystemStats{4294967296ull, 50.0, 5.0});
        PageHome &page = *home.page;
        say(QStringLiteral("/srv/shop"), QStringLiteral("before"));
        // Waits until the first entry is drawn. The next one is sent without returning to the
        // event loop, so it is still pending when the language changes.
        QTRY_COMPARE(page.feed_layout->count(), 1);
        say(QStringLiteral("/srv/shop"), QStringLiteral("gathered, not drawn yet"));

        // There is no `refresh_stats` after this, so seeing 3.0 GB below proves that
        // `retranslate_ui` takes a new reading itself.
        home.stats->figures = SystemStats{3221225472ull, 37.5, 62.5};
        LanguageManager::get().set_language(QStringLiteral("en"));
        page.retranslate_ui();
        QCOMPARE(page.feed_layout->count(), 0);
        QCOMPARE(page.card_ram->lbl_val->text(), QStringLiteral("3.0 GB"));
        // The English texts are written out here instead of going through `t`, so the check does
        // not depend on the lookup it is testing.
        QCOMPARE(page.card_ram->lbl_sub->text(), QStringLiteral("37.5% in use"));
        QCOMPARE(page.card_cpu->lbl_val->text(), QStringLiteral("62.5%"));
        QCOMPARE(page.card_cpu->lbl_sub->text(), QStringLiteral("Current load"));
        QCOMPARE(page.card_apps->lbl_sub->text(), QStringLiteral("Total 0"));
        QCOMPARE(page.sys_lbl->text(), QStringLiteral("System idle"));
        QCOMPARE(page.lbl_date->text(), home_rules::date_text(QDate::currentDate(), QStringLiteral("en")));
        // Only the greeting up to the comma is compared; what follows it is left open.
        QVERIFY(page.lbl_title->text().startsWith(
            i18n::tr(home_rules::greeting_key(QTime::currentTime().hour())) + QStringLiteral(", ")));

        say(QStringLiteral("/srv/shop"), QStringLiteral("after"));
        QTRY_COMPARE(page.feed_layout->count(), 1);
        // A single row also proves that the pending entry was dropped with the drawn one;
        // otherwise it would show up here below "after".
        QCOMPARE(rows(page), QStringList{QStringLiteral("shop|after")});
    }

    // Qt Test pairs this with the test of the same name by the `_data` suffix and runs that test
    // once for each row.
    void every_card_and_area_has_a_translated_name_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("tr") << "tr";
        QTest::newRow("en") << "en";
    }

    void every_card_and_area_has_a_translated_name()
    {
        QFETCH(QString, language);
        // Set before the page is built, so its names come out in this language without a call to
        // `retranslate_ui`.
        LanguageManager::get().set_language(language);
        Home home = make_page(SystemStats{1073741824ull, 10.0, 1.0});
        PageHome &page = *home.page;
        // A bar shares its card's key, because it can be reached on its own and must say what it
        // measures.
        const QList<std::pair<QWidget *, const char *>> named = {
            {page.card_ram, "a11y.home.card_ram"},   {page.card_ram->bar, "a11y.home.card_ram"},
            {page.card_cpu, "a11y.home.card_cpu"},   {page.card_cpu->bar, "a11y.home.card_cpu"},
            {page.card_apps, "a11y.home.card_apps"}, {page.pill_frame, "a11y.home.status"},
            {page.feed_frame, "a11y.home.feed"}};
        for (const auto &[widget, key] : named) {
            QCOMPARE(widget->accessibleName(), t(key));
            // If a lookup handed back the key itself, the comparison above would still match; this
            // one catches a missing translation.
            QVERIFY2(widget->accessibleName() != QLatin1String(key), key);
        }
        // The description has to repeat the visible texts, so that a screen reader gives the same
        // figures as the card.
        QCOMPARE(page.card_ram->accessibleDescription(),
                 page.card_ram->lbl_val->text() + QStringLiteral(", ") + page.card_ram->lbl_sub->text());
        QCOMPARE(page.pill_frame->accessibleDescription(), page.sys_lbl->text());
        say(QStringLiteral("/srv/shop"), QStringLiteral("hello"));
        QTRY_COMPARE(page.feed_layout->count(), 1);
        QVERIFY(
            page.feed_layout->itemAt(0)->widget()->accessibleName().endsWith(QLatin1String("shop: hello")));
    }

private:
    // Held here because `init` creates it and `cleanup` releases it; the tests do not use it
    // directly.
    std::unique_ptr<TempWorkdir> _work;
};

// The class has Q_OBJECT inside a .cpp file, so the moc output is included after it; without that
// the meta-object code would be missing at link time.
QTEST_MAIN(TestPageHome)
#include "test_page_home.moc"
