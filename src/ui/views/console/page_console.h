#pragma once

#include "core/runner_manager.h"
#include "ui/page.h"

#include <QString>
#include <QStringList>

#include <optional>

class ConsoleButton;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

// The output of one deployed service, with start, stop and restart. It shows the runner's history
// of the service and appends what arrives. Output is gathered and drawn at most once a frame, and
// the view keeps at most the runner's history cap of text: the oldest goes first.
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

    std::optional<QString> target() const { return _target; }
    QString view_text() const; // the text the view shows (output waiting for the next frame is not in it)

    // The view never holds more text than the runner keeps of one deployment.
    static constexpr qsizetype VIEW_CAP_CHARS = RunnerManager::LOG_CAP_BYTES / qsizetype(sizeof(QChar));
    static constexpr int FRAME_MS = 16;

    QPushButton *btn_back = nullptr;
    QLabel *lbl_title = nullptr;
    QLabel *lbl_status = nullptr;
    ConsoleButton *btn_start = nullptr;
    ConsoleButton *btn_stop = nullptr;
    ConsoleButton *btn_restart = nullptr;
    ConsoleButton *btn_clear = nullptr;
    QPlainTextEdit *log_view = nullptr;

signals:
    void back_requested();

private:
    void _build();
    void _update_status();
    // Adds `entry` to the output waiting for the next frame, each runner message on a line of its own.
    void _queue(const QString &entry);
    void _flush();

    std::optional<QString> _target;
    QString _name;
    QStringList _pending; // output waiting for the next frame, at most about the cap
    qsizetype _pending_chars = 0;
    bool _at_line_start = true;
    QTimer *_frame = nullptr;
};
