/*
 * Paints the start window by hand and runs its progress bar by the clock. Each timeout of the
 * timer goes to catch_up, which calls tick as often as the elapsed time demands. Once the count
 * has reached 80, the next tick goes to finish_loading, which jumps to 100, stops the timer, emits
 * finished and closes the window. Painting takes the bar's length from the same progress value.
 */
#include "ui/views/splash.h"

#include "core/asset_manager.h"
#include "ui/theme.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScreen>
#include <QSvgRenderer>

#include <utility>

namespace {
constexpr int splash_width = 700;
constexpr int splash_height = 450;
// 250 plus half of the bar's 200 is 350, the middle of the 700 wide window.
constexpr int bar_x = 250;
constexpr int bar_y = 360;
constexpr int bar_width = 200;
constexpr int bar_height = 3;
constexpr int step_ms = 20;
} // namespace

Splash::Splash(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("splash"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(splash_width, splash_height);

    connect(&timer, &QTimer::timeout, this, &Splash::catch_up);
    _clock.start();
    timer.start(step_ms);

    // Without a logo path svg stays null, and paintEvent then leaves the picture out.
    if (auto logo = AssetManager::get_path(QStringLiteral("logo.svg")))
        svg = std::make_unique<QSvgRenderer>(*logo);

    center_on_screen();
}

Splash::~Splash() = default;

int Splash::fill_width() const
{
    // Integer arithmetic: progress 80 gives 200 * 80 / 100 = 160 pixels, and 100 gives the full
    // 200.
    return bar_width * _progress / 100;
}

void Splash::catch_up()
{
    // Rounded to the nearest step: a coarse timer may fire a little early.
    const qint64 due = (_clock.elapsed() + step_ms / 2) / step_ms;
    // At 95 ms, (95 + 10) / 20 makes 5 steps due. The timer check ends the loop once a tick has
    // finished the count: after a stall of 5 s, 250 steps are due, but the 81st stops the timer.
    while (_steps < due && timer.isActive())
        tick();
}

void Splash::tick()
{
    ++_steps;
    if (_progress < 80) {
        ++_progress;
        update();
        return;
    }
    finish_loading();
}

void Splash::finish_loading()
{
    // True once the count has completed, so a second call, even from a slot of finished, emits
    // nothing more.
    if (!timer.isActive() && _progress == 100)
        return;
    _progress = 100;
    update();
    timer.stop();
    // Emitted before close, so a directly connected slot can show its window first; by Qt's
    // default, closing the last visible window ends the application.
    emit finished();
    close();
}

void Splash::center_on_screen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    move((available.width() - splash_width) / 2, (available.height() - splash_height) / 2);
}

void Splash::showEvent(QShowEvent *event)
{
    center_on_screen();
    activateWindow();
    raise();
    QWidget::showEvent(event);
}

void Splash::paintEvent(QPaintEvent *)
{
    // The exchange lets the first paint through and no later one, though every step of the bar
    // repaints.
    if (!std::exchange(_painted, true))
        QTimer::singleShot(0, this, &Splash::painted);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF whole = rect();

    QLinearGradient background(0, 0, 0, height());
    background.setColorAt(0, QColor(Theme::BG));
    background.setColorAt(1, QColor(0, 0, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(whole, 16, 16);

    QRadialGradient glow(QPointF(350, 225), 450);
    glow.setColorAt(0, QColor(59, 130, 246, 30));
    glow.setColorAt(1, QColor(0, 0, 0, 0));
    painter.setBrush(glow);
    painter.drawRoundedRect(whole, 16, 16);

    if (svg)
        svg->render(&painter, QRectF(290, 110, 120, 120));

    painter.setPen(QPen(Qt::white, 1));
    QFont title_font = painter.font();
    title_font.setPixelSize(32);
    title_font.setBold(true);
    painter.setFont(title_font);
    painter.drawText(QRect(0, 250, 700, 50), Qt::AlignCenter, QStringLiteral("Halvex"));

    painter.setBrush(QColor(Theme::BORDER));
    painter.drawRoundedRect(QRectF(bar_x, bar_y, bar_width, bar_height), 1.5, 1.5);
    painter.setBrush(QColor(Theme::ACCENT));
    painter.drawRoundedRect(QRectF(bar_x, bar_y, fill_width(), bar_height), 1.5, 1.5);
}
