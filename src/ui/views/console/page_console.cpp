#include "ui/views/console/page_console.h"

#include "core/language_manager.h"
#include "core/runner_manager.h"
#include "ui/layouts.h"
#include "ui/dialogs/modern_dialog.h"
#include "ui/theme.h"
#include "ui/views/console/console_button.h"
#include "ui/widgets/icons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString t(const char *key)
{
    return i18n::tr(QString::fromLatin1(key));
}

// The runner's own messages carry no line end; output from the service usually does.
bool is_runner_message(const QString &entry)
{
    static const QString prefixes[] = {QStringLiteral("System: "), QStringLiteral("System Error: "),
                                       QStringLiteral("Debug: "), QStringLiteral("Error: ")};
    if (entry.contains(u'\n'))
        return false;
    for (const QString &prefix : prefixes) {
        if (entry.startsWith(prefix))
            return true;
    }
    return false;
}

// Keeps the newest `cap` characters of `text`.
void keep_tail(QString &text, qsizetype cap)
{
    if (text.size() > cap)
        text.remove(0, text.size() - cap);
}

} // namespace

PageConsole::PageConsole(QWidget *parent) : Page(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _frame = new QTimer(this);
    _frame->setSingleShot(true);
    _frame->setInterval(FRAME_MS);
    connect(_frame, &QTimer::timeout, this, &PageConsole::_flush);
    _build();

    RunnerManager &runner = RunnerManager::get();
    connect(&runner, &RunnerManager::log_received, this, &PageConsole::on_log);
    connect(&runner, &RunnerManager::status_changed, this, &PageConsole::on_status);
}

void PageConsole::_build()
{
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("console_content"));
    content->setStyleSheet(QStringLiteral("#console_content { background: transparent; }"
                                          "QLabel { background: transparent; border: none; }"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(30, 20, 30, 30);
    column->setSpacing(24);

    auto *header = new QFrame(content);
    header->setObjectName(QStringLiteral("console_header"));
    header->setFixedHeight(80);
    header->setStyleSheet(QStringLiteral("#console_header { background: transparent; border: none; }"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);

    btn_back = new QPushButton(QStringLiteral("←"), header);
    btn_back->setObjectName(QStringLiteral("console_back"));
    btn_back->setAccessibleName(t("a11y.console.back"));
    btn_back->setFixedSize(40, 40);
    btn_back->setCursor(Qt::PointingHandCursor);
    btn_back->setStyleSheet(QStringLiteral("QPushButton { font-size: 18px; font-weight: bold; color: %1;"
                                           " background-color: #18181b; border-radius: 8px; border: none; }"
                                           "QPushButton:hover { color: white; background-color: #27272a; }")
                                .arg(Theme::TEXT_MUTED));
    connect(btn_back, &QPushButton::clicked, this, &PageConsole::go_back);
    row->addWidget(btn_back);
    row->addSpacing(10);

    auto *texts = new QVBoxLayout();
    texts->setSpacing(4);
    texts->setAlignment(Qt::AlignVCenter);
    lbl_title = new QLabel(t("console.title"), header);
    lbl_title->setObjectName(QStringLiteral("console_title"));
    lbl_title->setTextFormat(Qt::PlainText);
    lbl_title->setStyleSheet(QStringLiteral("color: white; font-size: 28px; font-weight: 700;"));
    texts->addWidget(lbl_title);
    lbl_status = new QLabel(QStringLiteral("..."), header);
    lbl_status->setObjectName(QStringLiteral("console_status"));
    lbl_status->setStyleSheet(
        QStringLiteral("color: %1; font-size: 13px; font-weight: 500;").arg(Theme::TEXT_MUTED));
    texts->addWidget(lbl_status);
    row->addLayout(texts);
    row->addStretch();

    const auto add_button = [&](const char *name, const QString &icon, const char *tooltip, const char *a11y,
                                const QString &colour, void (PageConsole::*action)()) {
        auto *button = new ConsoleButton(icon, t(tooltip), colour, header);
        button->setObjectName(QString::fromLatin1(name));
        button->setAccessibleName(t(a11y));
        connect(button, &QPushButton::clicked, this, action);
        row->addWidget(button);
        return button;
    };
    btn_start = add_button("console_start", Icons::PLAY, "services.start", "a11y.console.start",
                           QStringLiteral("#22c55e"), &PageConsole::do_start);
    btn_stop = add_button("console_stop", Icons::STOP, "services.stop", "a11y.console.stop",
                          QStringLiteral("#ef4444"), &PageConsole::do_stop);
    btn_restart = add_button("console_restart", Icons::REFRESH, "services.restart", "a11y.console.restart",
                             QStringLiteral("#3b82f6"), &PageConsole::do_restart);
    btn_clear = add_button("console_clear", Icons::TRASH, "console.clear", "a11y.console.clear",
                           QStringLiteral("#71717a"), &PageConsole::clear_log);
    column->addWidget(header);

    log_view = new QPlainTextEdit(content);
    log_view->setObjectName(QStringLiteral("console_log"));
    log_view->setAccessibleName(t("a11y.console.log").replace(QStringLiteral("{name}"), t("console.title")));
    log_view->setReadOnly(true);
    log_view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The view is a window on a stream: nothing of it needs undoing, and an undo history would keep
    // every piece of text that the cap drops.
    log_view->document()->setUndoRedoEnabled(false);
    log_view->setStyleSheet(QStringLiteral(
        "QPlainTextEdit { background-color: #09090b; color: #d4d4d8; font-family: Consolas, Menlo, Monaco,"
        " \"DejaVu Sans Mono\", monospace; font-size: 13px; border: none; border-radius: 12px; padding: 20px;"
        " selection-background-color: #3b82f6; }"));
    column->addWidget(log_view, 1);

    layout()->addWidget(content);
}

void PageConsole::retranslate_ui()
{
    layouts::clear(layout());
    _build();
    if (_target)
        set_target(*_target, _name);
}

void PageConsole::set_target(const QString &path, const QString &name)
{
    _target = path;
    _name = name;
    lbl_title->setText(name);
    log_view->setAccessibleName(t("a11y.console.log").replace(QStringLiteral("{name}"), name));
    _frame->stop();
    _pending.clear();
    _pending_chars = 0;
    log_view->clear();
    _at_line_start = true;
    _update_status();
    for (const QString &entry : RunnerManager::get().get_logs(path))
        _queue(entry);
    _flush();
}

void PageConsole::on_log(const QString &path, const QString &entry)
{
    if (!_target || path != *_target)
        return;
    _queue(entry);
    if (!_frame->isActive())
        _frame->start();
}

void PageConsole::on_status(const QString &path, bool)
{
    if (_target && path == *_target)
        _update_status();
}

void PageConsole::_update_status()
{
    const bool running = _target && RunnerManager::get().is_running(*_target);
    lbl_status->setText(QStringLiteral("● ") + t(running ? "console.connected" : "console.disconnected"));
    lbl_status->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-weight: 600;")
                                  .arg(running ? QStringLiteral("#22c55e") : QStringLiteral("#52525b")));
    btn_start->set_active(!running, QStringLiteral("#22c55e"));
    btn_stop->set_active(running, QStringLiteral("#ef4444"));
    btn_restart->set_active(running, QStringLiteral("#3b82f6"));
    btn_clear->set_active(true, QStringLiteral("#71717a"));
}

void PageConsole::_queue(const QString &entry)
{
    if (entry.isEmpty())
        return;
    QString piece;
    if (is_runner_message(entry)) {
        piece = (_at_line_start ? QString() : QStringLiteral("\n")) + entry + u'\n';
        _at_line_start = true;
    } else {
        piece = entry;
        _at_line_start = entry.endsWith(u'\n');
    }
    _pending_chars += piece.size();
    _pending.append(std::move(piece));
    // Output beyond the cap would only push itself out of the view again: whole pieces go from the
    // front while what stays still fills the cap.
    while (_pending.size() > 1 && _pending_chars - _pending.constFirst().size() >= VIEW_CAP_CHARS) {
        _pending_chars -= _pending.constFirst().size();
        _pending.removeFirst();
    }
}

void PageConsole::_flush()
{
    if (_pending.isEmpty())
        return;
    QString text = _pending.size() == 1 ? _pending.constFirst() : _pending.join(QString());
    _pending.clear();
    _pending_chars = 0;
    keep_tail(text, VIEW_CAP_CHARS);
    QTextDocument *document = log_view->document();
    // Room first, so the view never holds more than the cap, not even for a moment.
    const qsizetype held = document->characterCount() - 1;
    const qsizetype excess = held + text.size() - VIEW_CAP_CHARS;
    QTextCursor cursor(document);
    if (excess >= held) {
        log_view->clear();
    } else if (excess > 0) {
        cursor.movePosition(QTextCursor::Start);
        cursor.setPosition(static_cast<int>(excess), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    log_view->verticalScrollBar()->setValue(log_view->verticalScrollBar()->maximum());
}

QString PageConsole::view_text() const
{
    return log_view->toPlainText();
}

void PageConsole::clear_log()
{
    _frame->stop();
    _pending.clear();
    _pending_chars = 0;
    log_view->clear();
    _at_line_start = true;
}

void PageConsole::go_back()
{
    emit back_requested();
}

void PageConsole::do_start()
{
    if (_target)
        RunnerManager::get().start_service(*_target);
}

void PageConsole::do_stop()
{
    if (_target)
        RunnerManager::get().stop_service(*_target);
}

void PageConsole::do_restart()
{
    if (!_target)
        return;
    RunnerManager &runner = RunnerManager::get();
    runner.stop_service(*_target);
    runner.start_service(*_target);
    ModernDialog::alert(window(), t("dialogs.info"), t("console.restarted_msg"), QStringLiteral("success"));
}
