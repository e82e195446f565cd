#pragma once

#include "paired_rounds.h"
#include "ui/application_setup.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Tells when a change to a page is on the screen: every pass of the event loop that polished, laid
// out, moved, resized, painted or deleted a widget counts as busy, and the change is on screen once
// the last busy pass has returned (the frame is then painted and handed to the window system). One
// processEvents() is not enough for that: what is posted while it runs (the scroll area growing its
// container after the container's layout asked for more room, the repaint that follows, the window
// system's answer to a resize) waits for the next pass.
class UiSettle : public QObject {
public:
    struct Result {
        double on_screen_ms = 0; // from the start of the clock to the end of the last busy pass
        int paints = 0;          // paint events of any widget
        int layouts = 0;         // layout requests handled
        int passes = 0;          // busy passes
    };

    UiSettle() { QCoreApplication::instance()->installEventFilter(this); }
    ~UiSettle() override { QCoreApplication::instance()->removeEventFilter(this); }
    UiSettle(const UiSettle &) = delete;
    UiSettle &operator=(const UiSettle &) = delete;

    // Runs the event loop until `quiet_ms` pass without a busy pass (long enough for a refresh that
    // waits for the next frame) and reports the figures since `clock` was started.
    Result wait(const QElapsedTimer &clock, int quiet_ms = 50)
    {
        Result result;
        _paints = 0;
        _layouts = 0;
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < quiet_ms) {
            _busy = false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (_busy) {
                result.on_screen_ms = clock.nsecsElapsed() / 1e6;
                ++result.passes;
                quiet.restart();
            }
        }
        result.paints = _paints;
        result.layouts = _layouts;
        return result;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Paint:
            ++_paints;
            _busy = true;
            break;
        case QEvent::LayoutRequest:
            ++_layouts;
            _busy = true;
            break;
        case QEvent::UpdateRequest:
        case QEvent::Polish:
        case QEvent::PolishRequest:
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::DeferredDelete:
            _busy = true;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool _busy = false;
    int _paints = 0;
    int _layouts = 0;
};

// The program's fonts and style sheet, as the program starts with them: its assets (the source tree's)
// are linked into the working folder `work`, where a development run looks for them. Without the
// program's font a page measures another font's shaping and metrics: the benchmark stops instead.
inline void apply_program_look(QApplication &app, const QString &work)
{
    const QString fonts = QStringLiteral(HALVEX_SOURCE_DIR "/assets/fonts");
    if (QDir(fonts).entryList({QStringLiteral("*.ttf")}, QDir::Files).isEmpty()) {
        std::fprintf(stderr, "no fonts in %s: fetch them first (scripts/setup.sh)\n", qPrintable(fonts));
        std::exit(2);
    }
    QFile::link(QStringLiteral(HALVEX_SOURCE_DIR "/assets"), work + QStringLiteral("/assets"));
    application_setup::apply(app);
    if (QApplication::font().family() != QLatin1String("Outfit")) {
        std::fprintf(stderr, "the program's font did not load (the application font is %s)\n",
                     qPrintable(QApplication::font().family()));
        std::exit(2);
    }
}

// "12.3 ms [10.1-15.0]": the median and the range of `values`.
inline QString spread(const std::vector<double> &values)
{
    if (values.empty())
        return QStringLiteral("n/a");
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return QStringLiteral("%1 ms [%2-%3]")
        .arg(PairedRounds::median(values), 0, 'f', 1)
        .arg(*low, 0, 'f', 1)
        .arg(*high, 0, 'f', 1);
}

// Shows `page` as the window the user looks at, with the mouse outside it (a card under the pointer
// would run its hover animation and repaint during the measurement), and waits until it is drawn.
inline void show_for_bench(QWidget &page, int width, int height)
{
    page.setGeometry(100, 100, width, height);
    // Out of the way before the page appears: under the pointer a card would start its hover
    // animation and end it again once the pointer left.
    QCursor::setPos(page.geometry().bottomRight() + QPoint(50, 50));
    page.show();
    UiSettle settle;
    QElapsedTimer clock;
    clock.start();
    settle.wait(clock);
}

inline double median(const std::vector<double> &values)
{
    return PairedRounds::median(values);
}

inline double longest(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}
