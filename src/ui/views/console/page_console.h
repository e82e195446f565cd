#pragma once

#include "core/runner_manager.h"
#include "ui/page.h"
#include "ui/widgets/elided_label.h"

#include <QString>
#include <QStringList>

#include <optional>

class ConsoleButton;
class FrameCoalescer;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

// The output of one deployed service, with start, stop and restart. It shows the runner's history
// of the service and appends what arrives. Output is gathered and drawn at most once a frame, at most
// FRAME_DRAW_CHARS of it in one frame; a line longer than a block may be is shown as several blocks
// (console_rules); the view keeps at most the runner's history cap of text: the oldest goes first.
// While the page is hidden nothing is drawn; what arrived meanwhile is drawn once it shows.
class PageConsole : public Page {
    Q_OBJECT

public:
    explicit PageConsole(QWidget *parent = nullptr);

    // Shows the deployment at `path` under `name`: its state and its whole history.
    void set_target(const QString &path, const QString &name = QStringLiteral("Konsol"));
    // Rebuilds the page in the current language; a target shown before is shown again, refilled.
    void retranslate_ui() override;

    void on_log(const QString &path, const QString &entry);
    void on_status(const QString &path, bool running);
    void clear_log(); // empties the view; the runner's history stays
    void go_back();   // asks for the services page
    void do_start();
    void do_stop();
    void do_restart();
    // Shows what the target service uses now (processor since the last reading, memory); hidden while
    // it does not run. Called every USAGE_REFRESH_MS while the page is shown, and at each status change.
    void update_usage();

    std::optional<QString> target() const { return _target; }
    QString view_text() const;    // the text the view shows (output waiting for a later frame is not in it)
    bool drawing_pending() const; // output is waiting for a later frame

    // The view never holds more text than the runner keeps of one deployment.
    static constexpr qsizetype VIEW_CAP_CHARS = RunnerManager::LOG_CAP_BYTES / qsizetype(sizeof(QChar));
    // What one frame draws at most; more waits for the next frames, while the runner goes on reading.
    static constexpr qsizetype FRAME_DRAW_CHARS = 256 * 1024;
    static constexpr int USAGE_REFRESH_MS = 2000;

    QPushButton *btn_back = nullptr;
    ElidedLabel *lbl_title = nullptr; // the deployment's name, cut with "…" where it does not fit
    QLabel *lbl_status = nullptr;
    QLabel *lbl_usage = nullptr;
    QLabel *lbl_address = nullptr; // the port and the named address
    ConsoleButton *btn_start = nullptr;
    ConsoleButton *btn_stop = nullptr;
    ConsoleButton *btn_restart = nullptr;
    ConsoleButton *btn_clear = nullptr;
    QPlainTextEdit *log_view = nullptr;

signals:
    void back_requested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void _build();
    void _update_status();
    // Adds `entry` to the output waiting for the next frame, each runner message on a line of its own
    // and a long line broken into blocks.
    void _queue(const QString &entry);
    // Draws one frame's worth of the waiting output and asks for another frame while some is left.
    void _flush();
    void _reset_view(); // empties the view and drops what waits

    std::optional<QString> _target;
    QString _name;
    QStringList _pending;          // output waiting to be drawn, oldest first, at most the cap
    qsizetype _drawn_of_first = 0; // how much of the first waiting piece is drawn already
    qsizetype _pending_chars = 0;  // waiting and not drawn yet
    bool _renew_view = false;      // what waits fills the view alone: the view's text goes at the next frame
    bool _at_line_start = true;
    qsizetype _column = 0; // the length of the open line of the output, for breaking long lines
    FrameCoalescer *_frame = nullptr;
    QTimer *_usage_timer = nullptr;
};
