#pragma once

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

    void tick();
    void finish_loading();
    void center_on_screen();

signals:
    void finished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    int _progress = 0;
    QTimer timer;
    std::unique_ptr<QSvgRenderer> svg;
};
