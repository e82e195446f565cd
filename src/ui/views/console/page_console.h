#pragma once

#include "core/log_entry.h"
#include "core/runner_manager.h"
#include "ui/page.h"
#include "ui/views/console/console_rules.h"
#include "ui/widgets/elided_label.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class ConsoleButton;
class ConsoleDelegate;
class ConsoleModel;
class FrameCoalescer;
class QButtonGroup;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QTimer;
class QVBoxLayout;

// The output of one deployed service, with start, stop and restart. It shows the runner's history
// of the service and appends what arrives, one row a line (ConsoleModel), error output and the
// program's own messages in their colours; a filter shows one stream only, times can be shown, the
// view follows the newest line unless the user scrolled up. A find bar marks and counts the matches
// of a text or a pattern, looked for a budget at a time; the rows shown can be copied and saved.
// Output is gathered and taken in at most once a frame, at most FRAME_DRAW_CHARS of it in one frame;
// a line longer than a row may be is shown as several rows (console_rules); the page holds at most
// the runner's history cap of text whatever the filter: the oldest goes first. While the page is
// hidden nothing is taken in; what arrived meanwhile is taken in once it shows.
class PageConsole : public Page {
    Q_OBJECT

public:
    explicit PageConsole(QWidget *parent = nullptr);

    // Shows the deployment at `path` under `name`: its state and its whole history.
    void set_target(const QString &path, const QString &name = QStringLiteral("Konsol"));
    // Rebuilds the page in the current language; a target shown before is shown again, refilled.
    void retranslate_ui() override;

    void on_entry(const QString &path, const LogEntry &entry);
    // Output of the router's console: untyped, its own messages told by their prefix.
    void on_router_log(const QString &entry);
    void on_status(const QString &path, bool running);
    void clear_log();     // asks, then empties the view and the history kept of the target
    void clear_history(); // empties the view and the history kept of the target, without asking
    void go_back();       // asks for the services page
    void do_start();
    void do_stop();
    void do_restart();
    // Shows what the target service uses now (processor since the last reading, memory); hidden while
    // it does not run. Called every USAGE_REFRESH_MS while the page is shown, and at each status change.
    void update_usage();

    // The find bar: opened (Ctrl+F, the search button) with the field focused; closed (Escape).
    void open_find();
    void close_find();
    void find_next();
    void find_previous();
    bool find_done() const; // every line held is looked at
    qsizetype find_count() const;
    // The index of the current match among all, or -1.
    qsizetype find_current() const;
    std::optional<console_rules::Finder::Hit> current_match() const { return _current; }

    void set_filter(console_rules::StreamFilter filter);
    void set_times_shown(bool shown);
    bool following() const { return _follow; }
    void follow(); // shows the newest line and keeps it shown

    // The rows shown as text (with their times while shown): the selected ones, or all when none is.
    QString copy_text() const;
    void copy();
    QString default_save_path() const; // in the Documents folder
    void save_as();                    // asks for a file, then save_to
    bool save_to(const QString &file); // the rows shown, UTF-8, written whole or not at all

    std::optional<QString> target() const { return _target; }
    QString
    view_text() const; // the rows shown, each with a line end (output waiting for a later frame is not in it)
    QString last_line() const;    // the text of the last row shown
    qsizetype held_chars() const; // what the page holds, each line counted with its line end
    bool drawing_pending() const; // output is waiting for a later frame
    ConsoleModel *model() const { return _model; }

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
    ConsoleButton *btn_find = nullptr;
    ConsoleButton *btn_clear = nullptr;
    QPushButton *btn_all = nullptr;
    QPushButton *btn_output = nullptr;
    QPushButton *btn_errors = nullptr;
    QPushButton *btn_program = nullptr;
    QPushButton *btn_times = nullptr;
    QPushButton *btn_follow = nullptr;
    QPushButton *btn_copy = nullptr;
    QPushButton *btn_save = nullptr;
    QWidget *find_bar = nullptr;
    QLineEdit *find_field = nullptr;
    QLabel *lbl_find_count = nullptr;
    QLabel *lbl_find_error = nullptr;
    QPushButton *btn_find_previous = nullptr;
    QPushButton *btn_find_next = nullptr;
    QPushButton *btn_find_case = nullptr;
    QPushButton *btn_find_regex = nullptr;
    QPushButton *btn_find_close = nullptr;
    QListView *log_view = nullptr;

    // What one step of the find looks for at most before the event loop gets its turn.
    static constexpr int FIND_STEP_MS = 8;

signals:
    void back_requested();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Builds the page's widgets, in the steps below, top to bottom.
    void _build();
    QFrame *_build_header(QWidget *parent);
    QVBoxLayout *_build_header_texts(QWidget *header); // the name, the state, the address and the usage
    void _build_service_buttons(QWidget *header, QHBoxLayout *row);
    QWidget *_build_tools(QWidget *parent);
    QWidget *_build_find_bar(QWidget *parent);
    QListView *_build_log_view(QWidget *parent);
    void _update_status();
    // Adds `entry` to the output waiting for the next frame.
    void _queue(const LogEntry &entry);
    // Takes in one frame's worth of the waiting output and asks for another frame while some is left.
    void _flush();
    void _reset_view(); // empties the view and drops what waits
    void _scroll_to_end();
    void _find_restart(); // the find bar's text or switches changed
    void _find_step();    // looks on for a budget, then shows the count
    void _show_find_state();
    void _go_to_match(qsizetype index);
    void _update_follow_button();

    std::optional<QString> _target;
    QString _name;
    QList<LogEntry> _pending;      // output waiting to be taken in, oldest first, at most the cap
    qsizetype _drawn_of_first = 0; // how much of the first waiting piece is taken in already
    qsizetype _pending_chars = 0;  // waiting and not taken in yet
    bool _renew_view = false;      // what waits fills the view alone: the view's rows go at the next frame
    bool _follow = true;
    bool _scrolling = false; // the page itself moves the view
    ConsoleModel *_model = nullptr;
    ConsoleDelegate *_delegate = nullptr;
    QButtonGroup *_filters = nullptr;
    console_rules::Finder _finder;
    std::optional<console_rules::Finder::Hit> _current; // the current match
    bool _find_open = false;
    QTimer *_find_timer = nullptr;
    FrameCoalescer *_frame = nullptr;
    QTimer *_usage_timer = nullptr;
};
