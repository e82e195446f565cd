#include "ui/frame_trace.h"

#include "core/console.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <chrono>

namespace {

// "[Startup] <event> <steady clock in ns>", read by the start-up benchmark.
void start_up_line(const QString &event)
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    console_line(QStringLiteral("[Startup] %1 %2")
                     .arg(event)
                     .arg(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
}

class FrameTrace : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        // A window drawn off screen (grab, render) is not on screen yet.
        if (!widget->isWindow() || !widget->isVisible() || _seen.contains(widget))
            return false;
        _seen.insert(widget);
        // Reported from the next turn of the event loop: by then the painted frame has been flushed.
        QTimer::singleShot(0, this, [name = widget->objectName()] {
            start_up_line(QStringLiteral("first frame ") + (name.isEmpty() ? QStringLiteral("-") : name));
        });
        return false;
    }

private:
    QSet<QObject *> _seen;
};

} // namespace

void trace_start_up(const char *event)
{
    if (!qEnvironmentVariableIsEmpty("HALVEX_FRAME_TRACE"))
        start_up_line(QString::fromUtf8(event));
}

void install_frame_trace(QCoreApplication &app)
{
    if (qEnvironmentVariableIsEmpty("HALVEX_FRAME_TRACE"))
        return;
    app.installEventFilter(new FrameTrace(&app));
}
