// Library page benchmark, run on demand:
//
//     cmake --build build --target bench_library && xvfb-run -a ./build/bench/bench_library
//
// 1. Refresh with 300 installed apps (each with its "halvex.json", read again at each refresh), grid
//    and list, with the program's font (the benchmark stops when the fonts are missing) and style
//    sheet, until the page is on screen (laid out at its final size and painted: see page_bench.h):
//    the first, cold one (the page's construction, or the switch to the list) apart, then 20 more,
//    median [min-max]. Goal: on screen in under 30 ms, cold included.
// 2. A word typed into the search field, one key every 40 ms, and the window widened 4 px every 4 ms
//    from 1100 to 1700 px: the longest stall of the event loop (the largest gap between two ticks of
//    a 1 ms timer) and how many refreshes ran against how many frames passed. Refreshes are coalesced:
//    at most one runs per 16 ms frame.
//
// 3. The first visit as a user makes it: the main window shown on the dashboard, then the library
//    opened from the sidebar; the time until the page paints for the first time (the slide that
//    brings it in goes on after that). The page is built on this first visit.
//
// Uses the window system of the display (xcb under xvfb-run), the offscreen platform without one; runs
// in a temporary folder (TMPDIR is honoured) removed at the end.

#include "ui/views/library/page_library.h"

#include "page_bench.h"
#include "ui/main_window.h"
#include "ui/routes.h"
#include "support/temp_workdir.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int APP_COUNT = 300;
constexpr int ROUNDS = 20;

void make_apps(const QString &root)
{
    const char *categories[] = {"Web", "Database", "Tool", "Data Tools", "SQL Store"};
    for (int i = 0; i < APP_COUNT; ++i) {
        const QString folder = QStringLiteral("app-%1").arg(i, 3, 10, QLatin1Char('0'));
        QDir().mkpath(root + u'/' + folder);
        QFile file(root + u'/' + folder + QStringLiteral("/halvex.json"));
        file.open(QIODevice::WriteOnly);
        file.write(QStringLiteral(R"({"id": "%1", "name": "Uygulama %2", "description": "Örnek açıklama %2: )"
                                  R"(küçük bir web uygulaması", "category": "%3", "author": "Kormen"})")
                       .arg(folder)
                       .arg(i)
                       .arg(QLatin1String(categories[i % 5]))
                       .toUtf8());
    }
}

struct Figures {
    double cold = 0;          // the first refresh, until on screen
    std::vector<double> warm; // the later ones
    UiSettle::Result last;
};

// Until `change` is on screen.
double timed(const std::function<void()> &change, UiSettle::Result *last = nullptr)
{
    UiSettle settle;
    QElapsedTimer timer;
    timer.start();
    change();
    const UiSettle::Result result = settle.wait(timer);
    if (last)
        *last = result;
    return result.on_screen_ms;
}

// `cold` until on screen, then ROUNDS refreshes.
Figures time_refreshes(PageLibrary &page, double cold)
{
    Figures figures;
    figures.cold = cold;
    for (int i = 0; i < ROUNDS; ++i)
        figures.warm.push_back(timed([&] { page.refresh(); }, &figures.last));
    return figures;
}

void print(const char *mode, const char *cold_what, const Figures &figures)
{
    std::printf("refresh, %d apps, %s, until on screen (goal < 30 ms): cold (%s) %.1f ms; then %s; last "
                "round: %d paint events, %d layout requests, %d busy passes\n",
                APP_COUNT, mode, cold_what, figures.cold, qPrintable(spread(figures.warm)),
                figures.last.paints, figures.last.layouts, figures.last.passes);
}

// Runs `step` every `interval_ms` for `steps` steps while a 1 ms ticker measures the event loop.
struct Stall {
    double longest_gap_ms = 0;
    double elapsed_ms = 0;
};

template <typename Step> Stall measure(int steps, int interval_ms, Step step)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last_tick = clock.nsecsElapsed();
    double longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, (now - last_tick) / 1e6);
        last_tick = now;
    });
    ticker.start();
    for (int i = 0; i < steps; ++i) {
        step(i);
        const qint64 until = clock.nsecsElapsed() + qint64(interval_ms) * 1000000;
        while (clock.nsecsElapsed() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    // Let the last coalesced refresh run.
    const qint64 until = clock.nsecsElapsed() + 100 * 1000000LL;
    while (clock.nsecsElapsed() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return {longest, clock.nsecsElapsed() / 1e6};
}

// When the widget named `name` starts its first paint, on the clock started at construction (the
// frame goes to the window system when that pass ends, a moment later).
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QString name) : _name(std::move(name))
    {
        _clock.start();
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~FirstPaint() override { QCoreApplication::instance()->removeEventFilter(this); }
    qint64 at_ns = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (at_ns < 0 && event->type() == QEvent::Paint && watched->objectName() == _name)
            at_ns = _clock.nsecsElapsed();
        return QObject::eventFilter(watched, event);
    }

private:
    QString _name;
    QElapsedTimer _clock;
};

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TempWorkdir dir;
    if (!dir.is_valid())
        return 1;
    apply_program_look(app, dir.work());
    make_apps(dir.systems_root());

    std::printf("platform %s, page 1200 x 800 px, font %s\n", qPrintable(QGuiApplication::platformName()),
                qPrintable(QApplication::font().family()));
    // The cold grid: the page built (it reads the apps and fills the grid) and shown for the first time.
    std::unique_ptr<PageLibrary> made;
    const double cold_grid = timed([&] {
        made = std::make_unique<PageLibrary>();
        made->setGeometry(100, 100, 1200, 800);
        // Out of the way before the page appears (a card under the pointer would animate).
        QCursor::setPos(made->geometry().bottomRight() + QPoint(50, 50));
        made->show();
    });
    PageLibrary &page = *made;
    print("grid", "construction and first show", time_refreshes(page, cold_grid));
    const double cold_list = timed([&] { page.set_view_mode(QStringLiteral("list")); });
    print("list", "the switch to the list", time_refreshes(page, cold_list));
    page.set_view_mode(QStringLiteral("grid"));

    const QString word = QStringLiteral("uygulama 1");
    int before = page.coalesced_refreshes();
    const Stall typing = measure(static_cast<int>(word.size()), 40,
                                 [&](int i) { QTest::keyClick(page.inp_search, word.at(i).toLatin1()); });
    std::printf("typing \"%s\" (%lld keys, 40 ms apart): longest stall %.1f ms; %d refreshes in %.0f ms (%d "
                "frames)\n",
                qPrintable(word), static_cast<long long>(word.size()), typing.longest_gap_ms,
                page.coalesced_refreshes() - before, typing.elapsed_ms,
                static_cast<int>(typing.elapsed_ms / 16));

    page.inp_search->clear();
    QCoreApplication::processEvents();
    before = page.coalesced_refreshes();
    const int widths = (1700 - 1100) / 4;
    const Stall widening = measure(widths, 4, [&](int i) { page.resize(1100 + 4 * i, 800); });
    std::printf(
        "widening 1100 -> 1700 px (%d resizes, 4 ms apart): longest stall %.1f ms; %d refreshes in %.0f ms "
        "(%d frames)\n",
        widths, widening.longest_gap_ms, page.coalesced_refreshes() - before, widening.elapsed_ms,
        static_cast<int>(widening.elapsed_ms / 16));

    made.reset();
    MainWindow window;
    window.move(100, 100);
    QCursor::setPos(window.geometry().bottomRight() + QPoint(50, 50));
    window.show();
    {
        UiSettle settle;
        QElapsedTimer clock;
        clock.start();
        settle.wait(clock);
    }
    FirstPaint library_painted(QStringLiteral("page_library"));
    QElapsedTimer clock;
    clock.start();
    window.router->navigate(routes::library);
    while (library_painted.at_ns < 0 && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    std::printf("first visit from the dashboard, until the library first paints: %.1f ms\n",
                library_painted.at_ns < 0 ? -1.0 : library_painted.at_ns / 1e6);
    return 0;
}
