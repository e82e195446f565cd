#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <memory>

class QSvgRenderer;

// The first window of every start: logo, name and a progress bar that fills for about 1.6 s.
class Splash : public QWidget {
    Q_OBJECT

public:
    explicit Splash(QWidget *parent = nullptr);
    ~Splash() override;

    int progress() const { return _progress; }
    // Width in pixels of the progress fill for the current progress.
    int fill_width() const;

    // One step of the count: the bar grows by one until 80, and the step after that completes.
    void tick();
    void finish_loading();
    void center_on_screen();

signals:
    // Once, on the event-loop turn after the first frame was painted.
    void painted();
    void finished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Takes the steps that are due by the clock: a step per 20 ms since construction, also when the
    // event loop was busy and timer events were dropped, so the count ends on time.
    void catch_up();

    int _progress = 0;
    int _steps = 0;
    bool _painted = false;
    QElapsedTimer _clock;
    QTimer timer;
    std::unique_ptr<QSvgRenderer> svg;
};
