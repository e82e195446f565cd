/*
 * Shows the log of one service or of the address router, with buttons to control it, stream
 * filters, a find bar, copying and saving. Entries for the current target wait in a capped queue,
 * and _flush() moves one frame's share at a time into the model, then updates the Finder, the
 * scroll position and the search. Line numbers link the model, the hits and the current match
 * while old lines drop away. _follow keeps the view at the end until a scroll leaves it. The
 * widgets can be rebuilt at any time, since the model, delegate, Finder and timers live on the
 * page itself.
 */
#include "ui/views/console/page_console.h"

#include "core/address_router.h"
#include "core/language_manager.h"
#include "core/runner_manager.h"
#include "core/service_usage.h"
#include "ui/layouts.h"
#include "ui/dialogs/modern_dialog.h"
#include "ui/frame_coalescer.h"
#include "ui/theme.h"
#include "ui/dialogs/toast.h"
#include "ui/views/console/console_button.h"
#include "ui/views/console/console_delegate.h"
#include "ui/views/console/console_model.h"
#include "ui/views/console/console_rules.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/icons.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

using console_rules::StreamFilter;

namespace {

QString t(const char *key)
{
    return i18n::tr(QString::fromLatin1(key));
}

// A magnifier on the 24 x 24 grid of the program's icons.
const QString SEARCH_ICON =
    QStringLiteral("M10.5 4a6.5 6.5 0 1 0 0 13a6.5 6.5 0 1 0 0-13z M15.2 15.2 L20 20");

// The tool buttons' looks; a checked one is outlined in `checked_border`.
QString tool_style(const QString &checked_border)
{
    // The placeholders are the muted text colour, the fill for hovered and checked buttons, and
    // the outline that tells a checked button from a hovered one.
    return QStringLiteral(
               "QPushButton { color: %1; background-color: #18181b; border: 1px solid transparent;"
               " border-radius: 6px; padding: 4px 10px; font-size: 12px; font-weight: 600; }"
               "QPushButton:hover { color: white; background-color: %2; border: 1px solid #3f3f46; }"
               "QPushButton:checked { color: white; background-color: %2; border: 1px solid %3; }")
        .arg(Theme::TEXT_MUTED, Theme::BORDER, checked_border);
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
        // The timer runs on while the page is hidden, but no usage is asked for then; the label
        // catches up at the first tick after the page is shown.
        if (isVisible())
            update_usage();
    });
    _usage_timer->start();

    // The model and the delegate must exist before _build(): the list view is given both, the
    // filter buttons read the model's filter, and the times button reads the delegate's setting.
    _model = new ConsoleModel(VIEW_CAP_CHARS, this);
    _delegate = new ConsoleDelegate(_model, &_finder, this);
    _find_timer = new QTimer(this);
    _find_timer->setSingleShot(true);
    // With an interval of 0 the timer fires as soon as the event loop comes round, so a long
    // search runs in slices and keys and repaints are handled between them.
    _find_timer->setInterval(0);
    connect(_find_timer, &QTimer::timeout, this, &PageConsole::_find_step);
    _build();

    // The shortcuts belong to the page, so that they outlive a rebuild of its widgets; they work while
    // the page is shown in the active window.
    const auto add_shortcut = [this](const QKeySequence &keys, void (PageConsole::*action)()) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    add_shortcut(QKeySequence::Find, &PageConsole::open_find);
    add_shortcut(QKeySequence(Qt::Key_F3), &PageConsole::find_next);
    add_shortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), &PageConsole::find_previous);

    RunnerManager &runner = RunnerManager::get();
    connect(&runner, &RunnerManager::entry_received, this, &PageConsole::on_entry);
    connect(&runner, &RunnerManager::status_changed, this, &PageConsole::on_status);
    // The router's output has a console of its own, as a service's has.
    AddressRouter &address_router = AddressRouter::get();
    connect(&address_router, &AddressRouter::log_received, this, &PageConsole::on_router_log);
    // The three signals can share one list only because they have the same signature; one with
    // other parameters needs a connect of its own.
    for (const auto signal :
         {&AddressRouter::started, &AddressRouter::stopped, &AddressRouter::routes_applied})
        connect(&address_router, signal, this, [this] { on_status(AddressRouter::CONSOLE_PATH, false); });
    // New routes can change the port or the named address of the service on show, so its status
    // line is read again too.
    connect(&address_router, &AddressRouter::routes_applied, this, [this] {
        if (_target)
            on_status(*_target, false);
    });
}

// Puts all widgets under one content widget, so that retranslate_ui() can clear the layout and
// call this again. State that must outlast a rebuild belongs in the page, the model or the
// delegate, and the widgets made here take their starting state from there.
void PageConsole::_build()
{
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("console_content"));
    content->setStyleSheet(QStringLiteral("#console_content { background: transparent; }"
                                          "QLabel { background: transparent; border: none; }"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(30, 20, 30, 30);
    column->setSpacing(24);
    column->addWidget(_build_header(content));

    // The tools, the find bar and the rows sit closer to each other than to the header.
    auto *body = new QVBoxLayout();
    body->setSpacing(8);
    body->addWidget(_build_tools(content));
    body->addWidget(_build_find_bar(content));
    body->addWidget(_build_log_view(content), 1);
    column->addLayout(body, 1);

    layout()->addWidget(content);
}

QFrame *PageConsole::_build_header(QWidget *parent)
{
    auto *header = new QFrame(parent);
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
                                           "QPushButton:hover { color: white; background-color: %2; }")
                                .arg(Theme::TEXT_MUTED, Theme::BORDER));
    connect(btn_back, &QPushButton::clicked, this, &PageConsole::go_back);
    row->addWidget(btn_back);
    row->addSpacing(10);

    // The column takes the room the buttons leave; a long name is cut in it rather than push them out.
    row->addLayout(_build_header_texts(header), 1);
    _build_service_buttons(header, row);
    return header;
}

QVBoxLayout *PageConsole::_build_header_texts(QWidget *header)
{
    auto *texts = new QVBoxLayout();
    texts->setSpacing(4);
    texts->setAlignment(Qt::AlignVCenter);
    lbl_title = new ElidedLabel(t("console.title"), header);
    lbl_title->setObjectName(QStringLiteral("console_title"));
    lbl_title->setStyleSheet(QStringLiteral("color: white; font-size: 28px; font-weight: 700;"));
    texts->addWidget(lbl_title);
    // The dots stand only until _update_status() sets the real state for a target.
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
    // Plain text keeps the label from reading anything in an address as markup.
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
    return texts;
}

void PageConsole::_build_service_buttons(QWidget *header, QHBoxLayout *row)
{
    // The lambda makes each button and connects it to a method of the page. The colours passed
    // here are passed again to set_active() in _update_status(), so a change of colour has to be
    // made in both places.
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
    btn_stop = add_button("console_stop", Icons::STOP, "services.stop", "a11y.console.stop", Theme::ERROR,
                          &PageConsole::do_stop);
    btn_restart = add_button("console_restart", Icons::REFRESH, "services.restart", "a11y.console.restart",
                             Theme::ACCENT, &PageConsole::do_restart);
    btn_find = add_button("console_find", SEARCH_ICON, "console.find", "a11y.console.find",
                          QStringLiteral("#eab308"), &PageConsole::open_find);
    btn_clear = add_button("console_clear", Icons::TRASH, "console.clear", "a11y.console.clear",
                           QStringLiteral("#71717a"), &PageConsole::clear_log);
}

QListView *PageConsole::_build_log_view(QWidget *parent)
{
    log_view = new QListView(parent);
    log_view->setObjectName(QStringLiteral("console_log"));
    // The page's title stands in for the name until set_target() puts in that of the service.
    log_view->setAccessibleName(t("a11y.console.log").replace(QStringLiteral("{name}"), t("console.title")));
    log_view->setModel(_model);
    log_view->setItemDelegate(_delegate);
    // Rows of one size are laid out without asking each row for its size.
    log_view->setUniformItemSizes(true);
    log_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    log_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // _go_to_match() sets the horizontal scroll bar to a text position measured in pixels, which
    // is only right while the view scrolls by pixels in this direction.
    log_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    log_view->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    log_view->setTextElideMode(Qt::ElideNone);
    log_view->setStyleSheet(
        QStringLiteral(
            "QListView { background-color: %1; color: #d4d4d8; font-family: Consolas, Menlo, Monaco,"
            " \"DejaVu Sans Mono\", monospace; font-size: 13px; border: none; border-radius: 12px;"
            " padding: 20px; }")
            .arg(Theme::BG));
    // eventFilter() sees the keys first and takes Copy and Escape from here.
    log_view->installEventFilter(this);
    connect(log_view->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this, view = log_view](int value) {
                // Scrolls made with _scrolling set are the page's own and leave _follow alone. The
                // captured pointer is only compared: after a rebuild, a signal from the former
                // view must not decide for the new one.
                if (_scrolling || view != log_view)
                    return;
                // Scrolling back to the very end turns following on again, just as leaving the end
                // turns it off.
                _follow = value >= log_view->verticalScrollBar()->maximum();
                _update_follow_button();
            });
    return log_view;
}

void PageConsole::retranslate_ui()
{
    // The field and the two switches are read before the layout is cleared, as their contents go
    // with the widgets. The filter and the times setting need no saving, because _build() reads
    // them from the model and the delegate.
    const QString looked_for = find_field ? find_field->text() : QString();
    const bool match_case = btn_find_case && btn_find_case->isChecked();
    const bool regex = btn_find_regex && btn_find_regex->isChecked();
    layouts::clear(layout());
    _build();
    {
        // Each of the three changes would otherwise start the search anew. With the signals
        // blocked, the search restarts once, through set_target() below, when the bar is open.
        const QSignalBlocker field(find_field), with_case(btn_find_case), pattern(btn_find_regex);
        find_field->setText(looked_for);
        btn_find_case->setChecked(match_case);
        btn_find_regex->setChecked(regex);
    }
    // Gives the new labels their texts and fills the view again from the stored entries.
    if (_target)
        set_target(*_target, _name);
}

QWidget *PageConsole::_build_tools(QWidget *parent)
{
    auto *tools = new QWidget(parent);
    tools->setObjectName(QStringLiteral("console_tools"));
    auto *row = new QHBoxLayout(tools);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const auto add_tool = [&](const char *name, const char *text, const char *a11y, bool checkable,
                              const QString &colour = Theme::ACCENT) {
        auto *button = new QPushButton(t(text), tools);
        button->setObjectName(QString::fromLatin1(name));
        button->setAccessibleName(t(a11y));
        button->setToolTip(t(a11y));
        button->setCheckable(checkable);
        button->setCursor(Qt::PointingHandCursor);
        // The buttons can be reached with Tab, but a click does not take the focus away from the
        // log or the find field.
        button->setFocusPolicy(Qt::TabFocus);
        button->setStyleSheet(tool_style(colour));
        row->addWidget(button);
        return button;
    };
    _filters = new QButtonGroup(tools);
    _filters->setExclusive(true);
    const auto add_filter = [&](const char *name, const char *text, const char *a11y, StreamFilter filter,
                                const QString &colour) {
        QPushButton *button = add_tool(name, text, a11y, true, colour);
        // The id is the enum value itself, which the idClicked handler below casts back to a
        // StreamFilter.
        _filters->addButton(button, int(filter));
        button->setChecked(_model->filter() == filter);
        return button;
    };
    btn_all = add_filter("console_filter_all", "console.filter_all", "a11y.console.filter_all",
                         StreamFilter::All, Theme::ACCENT);
    btn_output = add_filter("console_filter_output", "console.filter_output", "a11y.console.filter_output",
                            StreamFilter::Output, Theme::ACCENT);
    btn_errors = add_filter("console_filter_errors", "console.filter_errors", "a11y.console.filter_errors",
                            StreamFilter::Errors, Theme::ERROR);
    btn_program = add_filter("console_filter_program", "console.filter_program",
                             "a11y.console.filter_program", StreamFilter::Program, Theme::TEXT_MUTED);
    // idClicked comes from a click and not from setChecked(), so set_filter() can check the button
    // without being called again.
    connect(_filters, &QButtonGroup::idClicked, this, [this](int id) { set_filter(StreamFilter(id)); });
    row->addStretch();
    btn_times = add_tool("console_times", "console.times", "a11y.console.times", true);
    // Set before the connect below, so that restoring the state of a rebuilt button does not call
    // set_times_shown().
    btn_times->setChecked(_delegate->times_shown());
    connect(btn_times, &QPushButton::toggled, this, &PageConsole::set_times_shown);
    btn_follow = add_tool("console_follow", "console.follow", "a11y.console.follow", true, Theme::SUCCESS);
    // A click on the checked button unchecks it first, and follow() then checks it again.
    // Following therefore cannot be switched off here, only by scrolling away from the end.
    connect(btn_follow, &QPushButton::clicked, this, [this] { follow(); });
    btn_copy = add_tool("console_copy", "console.copy", "a11y.console.copy", false);
    connect(btn_copy, &QPushButton::clicked, this, &PageConsole::copy);
    btn_save = add_tool("console_save", "console.save", "a11y.console.save", false);
    connect(btn_save, &QPushButton::clicked, this, &PageConsole::save_as);
    _update_follow_button();
    return tools;
}

QWidget *PageConsole::_build_find_bar(QWidget *parent)
{
    find_bar = new QFrame(parent);
    find_bar->setObjectName(QStringLiteral("console_find_bar"));
    find_bar->setStyleSheet(
        QStringLiteral(
            "#console_find_bar { background-color: #18181b; border: 1px solid %1; border-radius: 8px; }"
            "QLineEdit { color: white; background: %2; border: 1px solid %1; border-radius: 6px;"
            " padding: 4px 8px; font-size: 13px; }")
            .arg(Theme::BORDER, Theme::BG));
    auto *row = new QHBoxLayout(find_bar);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(6);
    find_field = new QLineEdit(find_bar);
    find_field->setObjectName(QStringLiteral("console_find_field"));
    find_field->setAccessibleName(t("a11y.console.find_field"));
    find_field->setPlaceholderText(t("console.find_placeholder"));
    find_field->installEventFilter(this);
    // The restart returns at once while the bar is closed, so text set in a hidden field starts no
    // search.
    connect(find_field, &QLineEdit::textChanged, this, &PageConsole::_find_restart);
    row->addWidget(find_field, 1);
    lbl_find_count = new QLabel(find_bar);
    lbl_find_count->setObjectName(QStringLiteral("console_find_count"));
    lbl_find_count->setTextFormat(Qt::PlainText);
    lbl_find_count->setAccessibleName(t("a11y.console.find_count"));
    lbl_find_count->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(Theme::TEXT_MUTED));
    row->addWidget(lbl_find_count);
    lbl_find_error = new QLabel(find_bar);
    lbl_find_error->setObjectName(QStringLiteral("console_find_error"));
    lbl_find_error->setTextFormat(Qt::PlainText);
    lbl_find_error->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(Theme::ERROR));
    lbl_find_error->hide();
    row->addWidget(lbl_find_error);
    const auto add_button = [&](const char *name, const QString &text, const char *a11y, bool checkable) {
        auto *button = new QPushButton(text, find_bar);
        button->setObjectName(QString::fromLatin1(name));
        button->setAccessibleName(t(a11y));
        button->setToolTip(t(a11y));
        button->setCheckable(checkable);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(tool_style(Theme::ACCENT));
        row->addWidget(button);
        return button;
    };
    btn_find_previous =
        add_button("console_find_previous", QStringLiteral("↑"), "a11y.console.find_previous", false);
    connect(btn_find_previous, &QPushButton::clicked, this, &PageConsole::find_previous);
    btn_find_next = add_button("console_find_next", QStringLiteral("↓"), "a11y.console.find_next", false);
    connect(btn_find_next, &QPushButton::clicked, this, &PageConsole::find_next);
    btn_find_case = add_button("console_find_case", QStringLiteral("Aa"), "a11y.console.find_case", true);
    connect(btn_find_case, &QPushButton::toggled, this, &PageConsole::_find_restart);
    btn_find_regex = add_button("console_find_regex", QStringLiteral(".*"), "a11y.console.find_regex", true);
    connect(btn_find_regex, &QPushButton::toggled, this, &PageConsole::_find_restart);
    btn_find_close = add_button("console_find_close", QStringLiteral("✕"), "a11y.console.find_close", false);
    connect(btn_find_close, &QPushButton::clicked, this, &PageConsole::close_find);
    // The flag lives in the page, so a bar that was open before a rebuild is open after it.
    find_bar->setVisible(_find_open);
    return find_bar;
}

// Switches the page to another log. The order matters: the target is set first because on_entry()
// turns away entries for other paths, and the reset comes before the history is queued, or the
// text of the former target would stay in front of it.
void PageConsole::set_target(const QString &path, const QString &name)
{
    _target = path;
    _name = name;
    lbl_title->set_full_text(name);
    log_view->setAccessibleName(t("a11y.console.log").replace(QStringLiteral("{name}"), name));
    _reset_view();
    _update_status();
    // The router hands out plain strings, which on_router_log() makes into entries. A service's
    // history already consists of entries and goes straight into the queue.
    if (path == AddressRouter::CONSOLE_PATH) {
        for (const QString &entry : AddressRouter::get().get_logs())
            on_router_log(entry);
    } else {
        for (const LogEntry &entry : RunnerManager::get().get_entries(path))
            _queue(entry);
    }
    // Must be set before _flush(), which then scrolls to the end instead of holding the top row in
    // place.
    _follow = true;
    _update_follow_button();
    _flush(); // the first frame's worth at once, the rest in the frames after it
}

// Live output is only queued here and a frame asked for, so a burst of entries is taken in by
// _flush() in batches rather than one by one.
void PageConsole::on_entry(const QString &path, const LogEntry &entry)
{
    if (!_target || path != *_target)
        return;
    _queue(entry);
    _frame->request();
}

void PageConsole::on_router_log(const QString &entry)
{
    // The prefix tells the router's own messages from its other output. They become Program
    // entries, which stand on lines of their own and can be filtered apart.
    const bool own = entry.startsWith(QLatin1String("System: "));
    on_entry(AddressRouter::CONSOLE_PATH, LogEntry{QDateTime::currentMSecsSinceEpoch(),
                                                   own ? LogStream::Program : LogStream::Output, entry});
}

// The flag passed in is not used: _update_status() asks for the state itself, which is why callers
// can pass false whatever happened.
void PageConsole::on_status(const QString &path, bool)
{
    if (_target && path == *_target)
        _update_status();
}

void PageConsole::update_usage()
{
    // Without a target, or when the runner has no usage for it, the value is empty and the label
    // is hidden rather than left with old figures.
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
    // _target is optional and an empty one equals no path, so without a target this is false and
    // the lookups below fall back to not running, no route and no name.
    const bool router = _target == AddressRouter::CONSOLE_PATH;
    const bool running =
        router ? AddressRouter::get().is_running() : _target && RunnerManager::get().is_running(*_target);
    const std::optional<AddressRouter::Route> route =
        _target ? AddressRouter::get().route_for(*_target) : std::nullopt;
    // 0 stands for no port: a service without a route gets no port text, and the label is hidden
    // if nothing else fills it. A route on port 8080 shows "Port 8080".
    const quint16 port = router ? AddressRouter::get().port() : route ? route->port : 0;
    QString address = port ? QStringLiteral("Port %1").arg(port) : QString();
    const QString named = _target && !router ? AddressRouter::get().address_for(*_target) : QString();
    // Only the authority of the URL is shown, so the scheme and the path are left out.
    if (!named.isEmpty())
        address += QStringLiteral(" • ") + QUrl(named).authority();
    lbl_address->setText(address);
    lbl_address->setVisible(!address.isEmpty());
    lbl_status->setText(QStringLiteral("● ") + t(running ? "console.connected" : "console.disconnected"));
    lbl_status->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-weight: 600;")
                                  .arg(running ? Theme::SUCCESS : QStringLiteral("#52525b")));
    // Start is active while the target is stopped, Stop and Restart while it runs; Clear and Find
    // do not depend on the state.
    btn_start->set_active(!running, QStringLiteral("#22c55e"));
    btn_stop->set_active(running, Theme::ERROR);
    btn_restart->set_active(running, Theme::ACCENT);
    btn_clear->set_active(true, QStringLiteral("#71717a"));
    btn_find->set_active(true, QStringLiteral("#eab308"));
}

void PageConsole::_queue(const LogEntry &entry)
{
    // An empty entry would add nothing to the count the loops in _queue() and _flush() go by.
    if (entry.text.isEmpty())
        return;
    // _pending_chars is the length of all waiting texts less _drawn_of_first, the part of the
    // first one already taken or skipped. Each change to the queue has to keep the three in step.
    _pending_chars += entry.text.size();
    _pending.append(entry);
    // Output beyond the cap would only push itself out of the view again: whole pieces go from the
    // front while what stays still fills the cap, and the front of a piece larger than the cap. What
    // stays then pushes out all the view holds, which goes at the next frame: the view never shows
    // rows with a gap in them.
    while (_pending.size() > 1 &&
           _pending_chars - (_pending.constFirst().text.size() - _drawn_of_first) >= VIEW_CAP_CHARS) {
        // Suppose the cap were 100, with 30 characters left of the first piece and pieces of 70
        // and 50 behind it. 150 - 30 is 120, so the first goes. 120 - 70 is 50, so the 70 stays
        // and the step below skips its first 20 characters.
        _pending_chars -= _pending.constFirst().text.size() - _drawn_of_first;
        _pending.removeFirst();
        _drawn_of_first = 0;
        _renew_view = true;
    }
    if (_pending_chars > VIEW_CAP_CHARS) {
        // The excess always falls within the first piece, since the loop above stops only where
        // dropping that piece whole would leave less than the cap, or where it is the only one.
        _drawn_of_first += _pending_chars - VIEW_CAP_CHARS;
        _pending_chars = VIEW_CAP_CHARS;
        _renew_view = true;
    }
}

void PageConsole::showEvent(QShowEvent *event)
{
    Page::showEvent(event);
    // _flush() takes nothing in while the page is hidden, so what has gathered meanwhile needs a
    // frame now.
    if (!_pending.isEmpty())
        _frame->request();
}

// Moves one frame's share from the queue to the model. The steps after that depend on their order:
// the Finder needs the model's change, the current match is checked against the lines still held,
// the scrolling needs the new rows, and the search goes last over what was added.
void PageConsole::_flush()
{
    // A hidden page takes nothing in: what arrives meanwhile waits (at most the cap) until it shows.
    if (!isVisible())
        return;
    // One frame's worth, from the oldest waiting piece on; a piece too large for the frame is taken
    // in parts, never between the halves of a character or of a CR LF line end.
    QList<LogEntry> batch;
    qsizetype taken = 0;
    while (!_pending.isEmpty() && taken < FRAME_DRAW_CHARS) {
        const LogEntry &first = _pending.constFirst();
        const qsizetype left = first.text.size() - _drawn_of_first;
        qsizetype take = std::min(left, FRAME_DRAW_CHARS - taken);
        if (take < left) {
            const QChar last = first.text.at(_drawn_of_first + take - 1);
            // The unit before the cut decides: a high surrogate, or a CR with its LF right behind
            // the cut, is left for the next part, so this part gets one unit shorter.
            if (last.isHighSurrogate() || (last == u'\r' && first.text.at(_drawn_of_first + take) == u'\n'))
                --take;
            // Only one unit of room was left and it must not be parted from the next one. The pair
            // opens the following frame.
            if (take == 0)
                break;
        }
        if (take == left && _drawn_of_first == 0)
            batch.append(first); // shared, not copied
        else
            batch.append(LogEntry{first.time_ms, first.stream, first.text.sliced(_drawn_of_first, take)});
        taken += take;
        _pending_chars -= take;
        if (take == left) {
            // `first` refers into the list and must not be used once its entry is removed.
            _pending.removeFirst();
            _drawn_of_first = 0;
        } else {
            _drawn_of_first += take;
        }
    }
    // Text was skipped in the queue, so the old rows go before the new ones come. The Finder needs
    // no restart: numbering goes on after clear(), and its update() drops every hit below the new
    // first line.
    if (_renew_view) {
        _model->clear();
        _renew_view = false;
    }
    if (!batch.isEmpty()) {
        // The row at the top stays at the top while the user reads older output.
        const QModelIndex top = _follow ? QModelIndex() : log_view->indexAt(QPoint(1, 1));
        // Kept as a line number, because rows shift when append() removes some at the front.
        const qint64 top_line = top.isValid() ? _model->number_at(top.row()) : -1;
        const console_rules::ConsoleLines::Change change = _model->append(batch);
        // One change covers the whole batch. It has to be taken in before the hits are painted or
        // counted, or they could name lines that are gone.
        _finder.update(_model->lines(), change);
        if (_current && !_model->lines().holds(_current->line))
            _current.reset();
        if (_follow) {
            _scroll_to_end();
        } else if (top_line >= 0) {
            const int row = _model->row_at_or_after(top_line);
            if (row < _model->rowCount()) {
                _scrolling = true;
                log_view->scrollTo(_model->index(row), QAbstractItemView::PositionAtTop);
                _scrolling = false;
            }
        }
        // The new lines get a first slice of searching in the same frame, and the timer carries on
        // with any rest.
        if (_find_open && !_finder.done(_model->lines())) {
            _find_step();
        }
    }
    if (!_pending.isEmpty())
        _frame->request();
}

void PageConsole::_scroll_to_end()
{
    // The scroll bar reports its new value during the call. With the flag up, its handler does not
    // take this for the user's scrolling.
    _scrolling = true;
    log_view->scrollToBottom();
    _scrolling = false;
}

void PageConsole::_reset_view()
{
    // The queue, its two counters and the renew flag describe one state and are reset together; a
    // leftover offset would cut the start of the next target's first piece.
    _pending.clear();
    _drawn_of_first = 0;
    _pending_chars = 0;
    _renew_view = false;
    _model->clear();
    _current.reset();
    // With the bar closed there is nothing to restart, since close_find() already left the Finder
    // without a needle.
    if (_find_open)
        _find_restart();
}

bool PageConsole::drawing_pending() const
{
    return !_pending.isEmpty();
}

QString PageConsole::view_text() const
{
    // Holds what the filter shows and the model has taken in; text still waiting in the queue is
    // not part of it.
    return console_rules::text_of(_model->lines(), _model->shown(), false);
}

QString PageConsole::last_line() const
{
    const std::deque<qint64> &shown = _model->shown();
    return shown.empty() ? QString() : _model->lines().line(shown.back()).text;
}

qsizetype PageConsole::held_chars() const
{
    return _model->lines().held_chars();
}

void PageConsole::clear_log()
{
    if (ModernDialog::confirm(window(), t("console.clear_title"), t("console.clear_question")))
        clear_history();
}

void PageConsole::clear_history()
{
    // The runner's stored entries have to go as well, or the next set_target() for this service
    // would queue them again.
    if (_target && _target != AddressRouter::CONSOLE_PATH)
        RunnerManager::get().clear_logs(*_target);
    _reset_view();
}

void PageConsole::set_filter(StreamFilter filter)
{
    // Keeps the buttons right when the filter is set by a call rather than a click. It stands
    // before the early return, so the button is set even if the filter stays the same.
    if (QAbstractButton *button = _filters->button(int(filter)))
        button->setChecked(true);
    if (filter == _model->filter())
        return;
    _model->set_filter(filter);
    // The line can be read without asking whether it is held, because _flush() and _reset_view()
    // drop the current match together with its line.
    if (_current && !console_rules::shows(filter, _model->lines().line(_current->line).stream))
        _current.reset();
    if (_find_open)
        _find_restart();
    // Changing the filter resets the model and with it the scroll position. Following wins over
    // the match that the restarted search may have gone to; otherwise the view returns to the
    // current match.
    if (_follow)
        _scroll_to_end();
    else if (_current)
        _go_to_match(find_current());
}

void PageConsole::set_times_shown(bool shown)
{
    // setChecked() emits toggled, which calls this method again. The inner call finds the button
    // right and does the work; the outer one then sees the delegate already changed and returns
    // below.
    if (btn_times->isChecked() != shown)
        btn_times->setChecked(shown);
    if (_delegate->times_shown() == shown)
        return;
    _delegate->set_times_shown(shown);
    log_view->doItemsLayout(); // the rows' width changes
    log_view->viewport()->update();
    if (_follow)
        _scroll_to_end();
}

void PageConsole::follow()
{
    _follow = true;
    _scroll_to_end();
    _update_follow_button();
}

void PageConsole::_update_follow_button()
{
    // This emits toggled but not clicked, and the button is connected to clicked, so follow() is
    // not called in a circle.
    if (btn_follow)
        btn_follow->setChecked(_follow);
}

// Returns the selected rows, or every shown row when none is selected, with times only while the
// view shows them.
QString PageConsole::copy_text() const
{
    QModelIndexList selected = log_view->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return console_rules::text_of(_model->lines(), _model->shown(), _delegate->times_shown());
    // The selection may list rows in the order they were picked, while the copied text has to
    // follow the log.
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    std::deque<qint64> numbers;
    for (const QModelIndex &index : selected)
        numbers.push_back(_model->number_at(index.row()));
    return console_rules::text_of(_model->lines(), numbers, _delegate->times_shown());
}

void PageConsole::copy()
{
    QGuiApplication::clipboard()->setText(copy_text());
}

QString PageConsole::default_save_path() const
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(folder).filePath(console_rules::default_file_name(_name, QDateTime::currentDateTime()));
}

void PageConsole::save_as()
{
    const QString file = QFileDialog::getSaveFileName(window(), t("console.save_title"), default_save_path(),
                                                      t("console.save_filter"));
    // An empty name means the dialog was cancelled.
    if (!file.isEmpty())
        save_to(file);
}

bool PageConsole::save_to(const QString &file)
{
    // QSaveFile writes beside the target and replaces it only in commit(), so a failed save leaves
    // an existing file as it was. The chain stops at the first step that fails, and write()
    // reports failure as a negative count.
    QSaveFile out(file);
    const bool saved =
        out.open(QIODevice::WriteOnly) &&
        out.write(
            console_rules::text_of(_model->lines(), _model->shown(), _delegate->times_shown()).toUtf8()) >=
            0 &&
        out.commit();
    if (saved)
        ModernDialog::alert(
            window(), t("dialogs.info"),
            t("console.saved").replace(QStringLiteral("{path}"), QDir::toNativeSeparators(file)),
            QStringLiteral("success"));
    else
        ModernDialog::alert(window(), t("dialogs.error"),
                            t("console.save_failed").replace(QStringLiteral("{error}"), out.errorString()),
                            QStringLiteral("error"));
    return saved;
}

void PageConsole::open_find()
{
    // Asking for the bar while it is open only moves the focus and selects the text; the matches
    // and the current one stay.
    const bool was_open = _find_open;
    // Has to be set before _find_restart(), which does nothing while the bar counts as closed.
    _find_open = true;
    find_bar->show();
    find_field->setFocus(Qt::ShortcutFocusReason);
    find_field->selectAll();
    if (!was_open)
        _find_restart();
}

void PageConsole::close_find()
{
    _find_open = false;
    find_bar->hide();
    _find_timer->stop();
    // An empty matcher leaves no hits to paint and counts as done, so later batches start no
    // search.
    _finder.restart(console_rules::Matcher(), _model->filter());
    _current.reset();
    _delegate->set_current(-1, 0);
    log_view->viewport()->update();
    // Back in the log, the keys for copying and scrolling work again without a click.
    log_view->setFocus(Qt::OtherFocusReason);
}

// Runs whenever the needle, the two switches, the filter or the target change. It forgets the
// current match and the hits, so nothing found under the former settings is painted.
void PageConsole::_find_restart()
{
    if (!_find_open)
        return;
    const console_rules::Matcher matcher(find_field->text(), btn_find_case->isChecked(),
                                         btn_find_regex->isChecked());
    _finder.restart(matcher, _model->filter());
    _current.reset();
    _delegate->set_current(-1, 0);
    lbl_find_error->setVisible(!matcher.is_valid());
    lbl_find_error->setText(
        matcher.is_valid() ? QString()
                           : t("console.find_invalid").replace(QStringLiteral("{error}"), matcher.error()));
    // A slice still due from the former search is cancelled, and the first slice of the new one
    // runs at once, so a short log shows its result without waiting for the event loop.
    _find_timer->stop();
    _find_step();
}

void PageConsole::_find_step()
{
    if (!_find_open)
        return;
    const bool done = _finder.step(_model->lines(), FIND_STEP_MS);
    // The jump waits until all lines are searched, since only then is the last hit the newest.
    // Once there is a current match, output arriving later does not move the view to another one.
    if (!done)
        _find_timer->start(); // the rest after the event loop had its turn
    else if (!_current && _finder.count() > 0)
        _go_to_match(_finder.count() - 1); // the newest match first
    _show_find_state();
    log_view->viewport()->update();
}

void PageConsole::_show_find_state()
{
    const bool active = !_finder.matcher().is_empty() && _finder.matcher().is_valid();
    lbl_find_count->setVisible(active);
    // Without a current match this is -1, so the count reads 0 of the total while a search is
    // still running.
    const qsizetype current = find_current();
    lbl_find_count->setText(t("console.find_count")
                                .replace(QStringLiteral("{current}"), QString::number(current + 1))
                                .replace(QStringLiteral("{total}"), QString::number(_finder.count())));
    btn_find_next->setEnabled(_finder.count() > 0);
    btn_find_previous->setEnabled(_finder.count() > 0);
}

bool PageConsole::find_done() const
{
    return _finder.done(_model->lines());
}

qsizetype PageConsole::find_count() const
{
    return _finder.count();
}

// Looks up the index of the current match each time, because indexes shift when old hits are
// dropped: hit 7 becomes hit 4 once three before it are gone. Line and start stay the same. The
// result is -1 if the match was not found again after its line grew.
qsizetype PageConsole::find_current() const
{
    if (!_current)
        return -1;
    const auto &hits = _finder.hits();
    for (qsizetype i = _finder.first_at_or_after(_current->line);
         i < qsizetype(hits.size()) && hits[std::size_t(i)].line == _current->line; ++i) {
        if (hits[std::size_t(i)].start == _current->start)
            return i;
    }
    return -1;
}

void PageConsole::find_next()
{
    if (!_find_open || _finder.count() == 0)
        return;
    const qsizetype current = find_current();
    // Wraps round at the end: with 12 hits, index 11 gives 12 % 12 = 0. Without a current match it
    // starts at the first hit.
    _go_to_match(current < 0 ? 0 : (current + 1) % _finder.count());
}

void PageConsole::find_previous()
{
    if (!_find_open || _finder.count() == 0)
        return;
    const qsizetype current = find_current();
    // Both the first hit and no current match lead to the last one.
    _go_to_match(current <= 0 ? _finder.count() - 1 : current - 1);
}

void PageConsole::_go_to_match(qsizetype index)
{
    if (index < 0 || index >= _finder.count())
        return;
    // Copied rather than referred to, as _current has to outlive changes to the Finder's queue of
    // hits.
    const console_rules::Finder::Hit hit = _finder.hits()[std::size_t(index)];
    _current = hit;
    _delegate->set_current(hit.line, hit.start);
    const int row = _model->row_of(hit.line);
    if (row >= 0) {
        const QModelIndex target = _model->index(row);
        // _scrolling is not set here on purpose of effect: if the view leaves the end, its scroll
        // handler ends following, and new output no longer pulls the match out of sight.
        log_view->scrollTo(target, QAbstractItemView::EnsureVisible);
        // A match in a long row: the view scrolls across to it too.
        const QFontMetrics metrics(log_view->font());
        const int x = metrics.horizontalAdvance(
            QStringView(_model->lines().line(hit.line).text).first(hit.start).toString());
        QScrollBar *across = log_view->horizontalScrollBar();
        // In a viewport 900 wide scrolled to 0, a match at 2000 lies beyond 860, so the bar goes
        // to 2000 - 300 = 1700 and the match stands a third of the way in. The 40 makes a match
        // that begins right at the edge count as out of view.
        if (x < across->value() || x > across->value() + log_view->viewport()->width() - 40)
            across->setValue(std::max(0, x - log_view->viewport()->width() / 3));
    }
    _show_find_state();
    log_view->viewport()->update();
}

// Returning true keeps a key from the widget it was meant for; whatever is not handled goes on to
// the base class.
bool PageConsole::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == find_field) {
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                if (key->modifiers() & Qt::ShiftModifier)
                    find_previous();
                else
                    find_next();
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                close_find();
                return true;
            }
        } else if (watched == log_view) {
            // Taken before the list view's own copy, which covers only the current row.
            if (key->matches(QKeySequence::Copy)) {
                copy();
                return true;
            }
            // Without an open find bar, Escape is passed on and keeps whatever meaning it has
            // elsewhere.
            if (key->key() == Qt::Key_Escape && _find_open) {
                close_find();
                return true;
            }
        }
    }
    return Page::eventFilter(watched, event);
}

void PageConsole::go_back()
{
    emit back_requested();
}

void PageConsole::do_start()
{
    // The router is started by applying its settings. Without a target neither branch runs, as an
    // empty _target equals no path.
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
    // The same two calls as do_stop() and do_start() make for the router, without the message that
    // ends a service's restart.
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
