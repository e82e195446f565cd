// The reference for the start-up and memory benchmark: a bare Qt Widgets program that shows one frameless
// 1280 x 800 window (the main window's size) and prints the same first-frame line as the program does with
// HALVEX_FRAME_TRACE.

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>

namespace {

class BareWindow : public QWidget {
protected:
    bool event(QEvent *event) override
    {
        const bool handled = QWidget::event(event);
        if (event->type() == QEvent::Paint && !_reported) {
            _reported = true;
            QTimer::singleShot(0, this, [] {
                const auto now = std::chrono::steady_clock::now().time_since_epoch();
                std::printf("[Startup] first frame bare %lld\n",
                            static_cast<long long>(
                                std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
                std::fflush(stdout);
            });
        }
        return handled;
    }

private:
    bool _reported = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    BareWindow window;
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.resize(1280, 800);
    window.setStyleSheet(QStringLiteral("background-color: #09090b;"));
    window.show();
    return app.exec();
}
