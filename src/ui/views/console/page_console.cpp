#include "ui/views/console/page_console.h"

#include "core/address_router.h"
#include "core/language_manager.h"
#include "core/runner_manager.h"
#include "core/service_usage.h"
#include "ui/layouts.h"
#include "ui/dialogs/modern_dialog.h"
#include "ui/frame_coalescer.h"
#include "ui/theme.h"
#include "ui/views/console/console_button.h"
#include "ui/views/console/console_rules.h"
#include "ui/widgets/elided_label.h"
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
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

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

} // namespace

PageConsole::PageConsole(QWidget *parent) : Page(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _frame = new FrameCoalescer([this] { _flush(); }, this);
    _usage_timer = new QTimer(this);
    _usage_timer->setInterval(USAGE_REFRESH_MS);
    connect(_usage_timer, &QTimer::timeout, this, [this] {
        if (isVisible())
            update_usage();
    });
    _usage_timer->start();
    _build();

    RunnerManager &runner = RunnerManager::get();
    connect(&runner, &RunnerManager::log_received, this, &PageConsole::on_log);
    connect(&runner, &RunnerManager::status_changed, this, &PageConsole::on_status);
    // The router's output has a console of its own, as a service's has.
    AddressRouter &address_router = AddressRouter::get();
    connect(&address_router, &AddressRouter::log_received, this,
            [this](const QString &entry) { on_log(AddressRouter::CONSOLE_PATH, entry); });
    for (const auto signal :
         {&AddressRouter::started, &AddressRouter::stopped, &AddressRouter::routes_applied})
        connect(&address_router, signal, this, [this] { on_status(AddressRouter::CONSOLE_PATH, false); });
    connect(&address_router, &AddressRouter::routes_applied, this, [this] {
        if (_target)
            on_status(*_target, false);
    });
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
    lbl_title = new ElidedLabel(t("console.title"), header);
    lbl_title->setObjectName(QStringLiteral("console_title"));
    lbl_title->setStyleSheet(QStringLiteral("color: white; font-size: 28px; font-weight: 700;"));
    texts->addWidget(lbl_title);
    lbl_status = new QLabel(QStringLiteral("..."), header);
    lbl_status->setObjectName(QStringLiteral("console_status"));
    lbl_status->setStyleSheet(
        QStringLiteral("color: %1; font-size: 13px; font-weight: 500;").arg(Theme::TEXT_MUTED));
    auto *status_row = new QHBoxLayout();
    status_row->setSpacing(14);
    status_row->addWidget(lbl_status);
    // The port and, while the router has it, the named address.
    lbl_address = new QLabel(header);
    lbl_address->setObjectName(QStringLiteral("console_address"));
    lbl_address->setTextFormat(Qt::PlainText);
    lbl_address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lbl_address->setStyleSheet(
        QStringLiteral("color: %1; font-size: 12px; font-weight: 500;").arg(Theme::TEXT_MUTED));
    status_row->addWidget(lbl_address);
    lbl_usage = new QLabel(header);
    lbl_usage->setObjectName(QStringLiteral("console_usage"));
    lbl_usage->setTextFormat(Qt::PlainText);
    lbl_usage->setAccessibleName(t("a11y.console.usage"));
    lbl_usage->setStyleSheet(
        QStringLiteral("color: %1; font-size: 12px; font-weight: 500;").arg(Theme::TEXT_MUTED));
    status_row->addWidget(lbl_usage);
    status_row->addStretch();
    texts->addLayout(status_row);
    // The column takes the room the buttons leave; a long name is cut in it rather than push them out.
    row->addLayout(texts, 1);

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
    lbl_title->set_full_text(name);
    log_view->setAccessibleName(t("a11y.console.log").replace(QStringLiteral("{name}"), name));
    _reset_view();
    _update_status();
    const QStringList history = path == AddressRouter::CONSOLE_PATH ? AddressRouter::get().get_logs()
                                                                    : RunnerManager::get().get_logs(path);
    for (const QString &entry : history)
        _queue(entry);
    _flush(); // the first frame's worth at once, the rest in the frames after it
}

void PageConsole::on_log(const QString &path, const QString &entry)
{
    if (!_target || path != *_target)
        return;
    _queue(entry);
    _frame->request();
}

void PageConsole::on_status(const QString &path, bool)
{
    if (_target && path == *_target)
        _update_status();
}

void PageConsole::update_usage()
{
    const std::optional<ServiceUsage> usage =
        _target ? RunnerManager::get().usage(*_target) : std::optional<ServiceUsage>();
    lbl_usage->setVisible(usage.has_value());
    if (usage)
        lbl_usage->setText(t("console.usage")
                               .replace(QStringLiteral("{cpu}"), format_cpu_percent(usage->cpu_percent))
                               .replace(QStringLiteral("{memory}"), format_memory(usage->memory_bytes)));
}

void PageConsole::_update_status()
{
    update_usage();
    const bool router = _target == AddressRouter::CONSOLE_PATH;
    const bool running =
        router ? AddressRouter::get().is_running() : _target && RunnerManager::get().is_running(*_target);
    const std::optional<AddressRouter::Route> route =
        _target ? AddressRouter::get().route_for(*_target) : std::nullopt;
    const quint16 port = router ? AddressRouter::get().port() : route ? route->port : 0;
    QString address = port ? QStringLiteral("Port %1").arg(port) : QString();
    const QString named = _target && !router ? AddressRouter::get().address_for(*_target) : QString();
    if (!named.isEmpty())
        address += QStringLiteral(" • ") + QUrl(named).authority();
    lbl_address->setText(address);
    lbl_address->setVisible(!address.isEmpty());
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
    piece = console_rules::break_long_lines(piece, _column);
    _pending_chars += piece.size();
    _pending.append(std::move(piece));
    // Output beyond the cap would only push itself out of the view again: whole pieces go from the
    // front while what stays still fills the cap, and the front of a piece larger than the cap. What
    // stays then pushes out all the view holds, which goes at the next frame: the view never shows
    // text with a gap in it.
    while (_pending.size() > 1 &&
           _pending_chars - (_pending.constFirst().size() - _drawn_of_first) >= VIEW_CAP_CHARS) {
        _pending_chars -= _pending.constFirst().size() - _drawn_of_first;
        _pending.removeFirst();
        _drawn_of_first = 0;
        _renew_view = true;
    }
    if (_pending_chars > VIEW_CAP_CHARS) {
        _drawn_of_first += _pending_chars - VIEW_CAP_CHARS;
        _pending_chars = VIEW_CAP_CHARS;
        _renew_view = true;
    }
}

void PageConsole::showEvent(QShowEvent *event)
{
    Page::showEvent(event);
    if (!_pending.isEmpty())
        _frame->request();
}

void PageConsole::_flush()
{
    // A hidden view is not drawn: what arrives meanwhile waits (at most the cap) until it shows.
    if (!isVisible())
        return;
    // One frame's worth, from the oldest waiting piece on; a piece too large for the frame is drawn
    // in parts, never between the halves of a character or of a CR LF line end.
    QString text;
    while (!_pending.isEmpty() && text.size() < FRAME_DRAW_CHARS) {
        const QString &first = _pending.constFirst();
        const qsizetype left = first.size() - _drawn_of_first;
        qsizetype take = std::min(left, FRAME_DRAW_CHARS - text.size());
        if (take < left) {
            const QChar last = first.at(_drawn_of_first + take - 1);
            if (last.isHighSurrogate() || (last == u'\r' && first.at(_drawn_of_first + take) == u'\n'))
                --take;
            if (take == 0)
                break;
        }
        if (take == left && _drawn_of_first == 0 && text.isEmpty())
            text = first; // shared, not copied
        else
            text.append(QStringView(first).sliced(_drawn_of_first, take));
        _pending_chars -= take;
        if (take == left) {
            _pending.removeFirst();
            _drawn_of_first = 0;
        } else {
            _drawn_of_first += take;
        }
    }
    if (_renew_view) {
        log_view->clear();
        _renew_view = false;
    }
    if (!text.isEmpty()) {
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
    if (!_pending.isEmpty())
        _frame->request();
}

void PageConsole::_reset_view()
{
    _pending.clear();
    _drawn_of_first = 0;
    _pending_chars = 0;
    _renew_view = false;
    log_view->clear();
    _at_line_start = true;
    _column = 0;
}

bool PageConsole::drawing_pending() const
{
    return !_pending.isEmpty();
}

QString PageConsole::view_text() const
{
    return log_view->toPlainText();
}

void PageConsole::clear_log()
{
    _reset_view();
}

void PageConsole::go_back()
{
    emit back_requested();
}

void PageConsole::do_start()
{
    if (_target == AddressRouter::CONSOLE_PATH)
        AddressRouter::get().apply_settings();
    else if (_target)
        RunnerManager::get().start_service(*_target);
}

void PageConsole::do_stop()
{
    if (_target == AddressRouter::CONSOLE_PATH)
        AddressRouter::get().stop();
    else if (_target)
        RunnerManager::get().stop_service(*_target);
}

void PageConsole::do_restart()
{
    if (!_target)
        return;
    if (_target == AddressRouter::CONSOLE_PATH) {
        AddressRouter::get().stop();
        AddressRouter::get().apply_settings();
        return;
    }
    RunnerManager &runner = RunnerManager::get();
    runner.stop_service(*_target);
    runner.start_service(*_target);
    ModernDialog::alert(window(), t("dialogs.info"), t("console.restarted_msg"), QStringLiteral("success"));
}
