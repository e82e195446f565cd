/*
 * Builds the home page and keeps it current from two directions. A timer calls refresh_stats,
 * which pulls the machine's load, the deployments and the router state into the cards, the pill
 * and the greeting. Service output is pushed in through on_log_received, trimmed and queued in
 * _pending, and drawn by _flush_feed when the coalescer fires. The content lives in a container
 * inside the scroll area; a language change throws that container away and builds a new one, while
 * the timer, the coalescer and the log connection stay.
 */
#include "ui/views/home/page_home.h"

#include "core/address_router.h"
#include "core/deployment_injector.h"
#include "core/language_manager.h"
#include "core/runner_manager.h"
#include "core/settings_manager.h"
#include "ui/frame_coalescer.h"
#include "ui/theme.h"
#include "ui/views/home/home_rules.h"
#include "ui/views/home/info_card.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/modern_icon.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString tr_key(const char *key)
{
    return i18n::tr(QLatin1String(key));
}

// The label is created without a parent; the layout it is added to gives it one. As the style gets
// another declaration appended, it must end with a semicolon.
QLabel *plain_label(const QString &text, const QString &style, const QString &name)
{
    auto *label = new QLabel(text);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(style + QStringLiteral(" background: transparent;"));
    return label;
}

// The bar is a separate widget for screen readers, so it gets the card's name too; cards without a
// bar skip that step.
void name_card(InfoCard *card, const char *key)
{
    const QString name = tr_key(key);
    card->setAccessibleName(name);
    if (card->bar)
        card->bar->setAccessibleName(name);
}

// One line of a row: line breaks inside a piece of output would not fit the row's height.
QString one_line(QString text)
{
    // Each character is replaced one for one, so the length stays the same and "\r\n" turns into
    // two spaces.
    for (QChar &c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    }
    return text;
}

} // namespace

// A null source is replaced by a SystemSampler, so _stats can be used without a null check in
// refresh_stats.
PageHome::PageHome(std::unique_ptr<SystemStatsSource> stats, QWidget *parent)
    : Page(parent), _stats(stats ? std::move(stats) : std::make_unique<SystemSampler>())
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("home_scroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"
                                          "QScrollBar:vertical { width: 0px; }"));
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->viewport()->setStyleSheet(QStringLiteral("background: transparent;"));
    outer->addWidget(_scroll);

    // Created before the log signal is connected, because on_log_received calls request() on it.
    _feed_frame = new FrameCoalescer([this] { _flush_feed(); }, this);

    // The order matters: setup_ui fills the main_layout that _new_container creates, and the
    // scroll area receives the container once it is complete.
    _new_container();
    setup_ui();
    _scroll->setWidget(container);

    connect(&RunnerManager::get(), &RunnerManager::log_received, this, &PageHome::on_log_received);
    timer = new QTimer(this);
    timer->setInterval(refresh_interval_ms);
    connect(timer, &QTimer::timeout, this, &PageHome::refresh_stats);
    // The first reading has already been made by setup_ui, so the timer only has to supply the
    // later ones, starting after 2000 ms.
    timer->start();
}

PageHome::~PageHome() = default;

void PageHome::_new_container()
{
    // Has no parent at first; QScrollArea::setWidget takes ownership of it later.
    container = new QWidget();
    container->setObjectName(QStringLiteral("home_container"));
    container->setStyleSheet(QStringLiteral("QWidget#home_container { background: transparent; }"));
    main_layout = new QVBoxLayout(container);
    main_layout->setContentsMargins(30, 20, 30, 30);
    main_layout->setSpacing(16);
}

// Expects a fresh, empty main_layout, since the build steps append to it from top to bottom.
// refresh_stats comes last because it writes to widgets that the three build steps create.
void PageHome::setup_ui()
{
    _scroll->setAccessibleName(i18n::tr(QStringLiteral("sidebar.home")));
    _build_header();
    _build_cards();
    _build_feed();
    main_layout->addStretch();
    refresh_stats();
}

void PageHome::_build_header()
{
    auto *header = new QHBoxLayout();
    header->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(4);
    lbl_title = plain_label({}, QStringLiteral("color: white; font-size: 28px; font-weight: 700;"),
                            QStringLiteral("lbl_title"));
    lbl_date = plain_label(
        {}, QStringLiteral("color: %1; font-size: 14px; font-weight: 500;").arg(Theme::TEXT_MUTED),
        QStringLiteral("lbl_date"));
    texts->addWidget(lbl_title);
    texts->addWidget(lbl_date);
    // Both labels are created empty and get their text here, so they must exist before this call.
    update_greeting();
    header->addLayout(texts);
    header->addStretch();

    pill_frame = new QFrame();
    pill_frame->setObjectName(QStringLiteral("pill_frame"));
    pill_frame->setFixedHeight(32);
    pill_frame->setStyleSheet(QStringLiteral(
        "QFrame#pill_frame { background-color: rgba(255,255,255,0.03); border-radius: 16px; }"));
    pill_frame->setAccessibleName(tr_key("a11y.home.status"));
    auto *pill = new QHBoxLayout(pill_frame);
    pill->setContentsMargins(12, 0, 12, 0);
    pill->setSpacing(8);
    // The colour and the text below are starting values; refresh_stats replaces both with the
    // result of status_pill.
    sys_icon = new ModernIcon(Icons::ACTIVITY, Theme::SUCCESS, 14);
    sys_icon->setObjectName(QStringLiteral("sys_icon"));
    sys_lbl = plain_label(tr_key("home.online"),
                          QStringLiteral("color: #e4e4e7; font-weight: 500; font-size: 12px;"),
                          QStringLiteral("sys_lbl"));
    pill->addWidget(sys_icon);
    pill->addWidget(sys_lbl);
    header->addWidget(pill_frame, 0, Qt::AlignVCenter);
    main_layout->addLayout(header);
}

void PageHome::_build_cards()
{
    auto *row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    // Placeholders until the first successful reading. If the stats source returns nothing, the
    // memory and processor cards keep them, while the services card is filled regardless.
    const QString dots = QStringLiteral("...");
    card_ram = new InfoCard(tr_key("home.ram"), dots, tr_key("home.analyzing"), Icons::RAM,
                            QStringLiteral("#8b5cf6"), true);
    name_card(card_ram, "a11y.home.card_ram");
    card_cpu = new InfoCard(tr_key("home.cpu"), dots, tr_key("home.analyzing"), Icons::CPU,
                            QStringLiteral("#f43f5e"), true);
    name_card(card_cpu, "a11y.home.card_cpu");
    card_apps = new InfoCard(tr_key("home.services_total"), dots, dots, Icons::SERVER, Theme::ACCENT, false);
    name_card(card_apps, "a11y.home.card_apps");
    row->addWidget(card_ram);
    row->addWidget(card_cpu);
    row->addWidget(card_apps);
    main_layout->addLayout(row);
}

void PageHome::_build_feed()
{
    auto *heading =
        plain_label(tr_key("home.live_feed"),
                    QStringLiteral("color: white; font-size: 16px; font-weight: 600; margin-top: 10px;"),
                    QStringLiteral("feed_heading"));
    main_layout->addWidget(heading);

    feed_frame = new QFrame();
    feed_frame->setObjectName(QStringLiteral("feed"));
    feed_frame->setStyleSheet(QStringLiteral("QFrame#feed { background: transparent; border: none; }"));
    feed_frame->setAccessibleName(tr_key("a11y.home.feed"));
    feed_layout = new QVBoxLayout(feed_frame);
    feed_layout->setContentsMargins(0, 0, 0, 0);
    feed_layout->setSpacing(8);
    // Rows gather at the top edge instead of spreading over the height of the frame.
    feed_layout->setAlignment(Qt::AlignTop);
    main_layout->addWidget(feed_frame);
}

void PageHome::refresh_stats()
{
    // When a reading fails, both cards keep their last figures; the service count, the pill and
    // the greeting below are still updated.
    if (const std::optional<SystemStats> stats = _stats->read()) {
        card_ram->update_data(home_rules::memory_text(stats->memory_used),
                              home_rules::percent_text(stats->memory_percent) + QStringLiteral("% ") +
                                  tr_key("home.usage"),
                              stats->memory_percent);
        card_cpu->update_data(home_rules::percent_text(stats->cpu_percent) + QStringLiteral("%"),
                              tr_key("home.instant_load"), stats->cpu_percent);
    }

    const QList<DeploymentRecord> deployments = DeploymentInjector::get_deployments();
    const int total = static_cast<int>(deployments.size());
    // Running services are counted by asking the runner about each deployment's path, so active
    // cannot exceed total and status_pill sees "all running" only when every record matches.
    int active = 0;
    const RunnerManager &runner = RunnerManager::get();
    for (const DeploymentRecord &record : deployments) {
        if (runner.is_running(record_text(record, "path")))
            ++active;
    }
    QString apps_line = tr_key("home.total") + QLatin1Char(' ') + QString::number(total);
    // Where the services are reached by name, while the router runs.
    const AddressRouter &address_router = AddressRouter::get();
    // With the router on port 8080, for example, the sub-line ends in "*.localhost:8080"; when it
    // is stopped the line holds just the total.
    if (address_router.is_running())
        apps_line += QStringLiteral(" • *.localhost:%1").arg(address_router.port());
    card_apps->update_data(QString::number(active), apps_line);

    const home_rules::PillLook look = home_rules::status_pill(active, total);
    sys_icon->set_color(look.colour);
    sys_lbl->setText(i18n::tr(look.key));
    // Copied from the label after its text is set, so that a screen reader hears the same status
    // as the one shown.
    pill_frame->setAccessibleDescription(sys_lbl->text());

    // Repeating this on each tick moves the greeting to the next part of the day, and the date
    // past midnight, while the page stays open.
    update_greeting();
}

void PageHome::update_greeting()
{
    const QString greeting = i18n::tr(home_rules::greeting_key(QTime::currentTime().hour()));
    lbl_title->setText(greeting + QStringLiteral(", ") + SettingsManager::get().get_user());
    lbl_date->setText(home_rules::date_text(QDate::currentDate(), SettingsManager::get().language()));
}

// Does no widget work itself: it filters and queues the text, then asks for a redraw. That keeps a
// burst of output cheap, as rows are built later and for the surviving entries only.
void PageHome::on_log_received(const QString &path, const QString &line)
{
    std::optional<QString> text = home_rules::feed_text(line);
    if (!text)
        return;
    // The folder name is worked out again only when the path changes. Both members start empty,
    // which agrees with source_name of an empty path, so no separate first-time case is needed.
    if (path != _last_path) {
        _last_path = path;
        _last_source = home_rules::source_name(path);
    }
    // Only what can still be seen is kept: the newest rows push the older ones out before they are built.
    _pending.push_back({QDateTime::currentMSecsSinceEpoch(), _last_source, std::move(*text)});
    // One entry is added per call, so removing one is enough to hold the limit: a ninth entry
    // drops the oldest of the eight before it.
    if (_pending.size() > feed_max_rows)
        _pending.pop_front();
    _feed_frame->request();
}

// Runs when the coalescer fires and turns the queued entries into rows. With A, B and C pending
// above an existing row D, inserting each at index 0 leaves C, B, A, D. An empty queue adds
// nothing.
void PageHome::_flush_feed()
{
    // The oldest pending entry first, so the newest ends up on top.
    for (const FeedEntry &entry : _pending)
        feed_layout->insertWidget(0, _build_row(entry));
    _pending.clear();
    // The oldest rows are at the bottom, so trimming starts there: 8 old rows and 3 new ones make
    // 11, and the last 3 go.
    while (feed_layout->count() > feed_max_rows) {
        QLayoutItem *item = feed_layout->takeAt(feed_layout->count() - 1);
        // takeAt gives back only the layout item; the row is still a child of the feed frame and
        // would stay on screen, so widget and item are deleted separately.
        if (QWidget *widget = item->widget())
            delete widget;
        delete item;
    }
}

// Returns a row without a parent; inserting it into feed_layout hands it to the feed frame, which
// owns it from then on.
QFrame *PageHome::_build_row(const FeedEntry &entry)
{
    auto *row = new QFrame();
    row->setObjectName(QStringLiteral("feed_row"));
    row->setFixedHeight(32);
    row->setStyleSheet(
        QStringLiteral("QFrame#feed_row { background-color: rgba(255,255,255,0.03); border-radius: 6px; }"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(12);

    auto *dot = new QFrame();
    dot->setObjectName(QStringLiteral("feed_dot"));
    dot->setFixedSize(6, 6);
    dot->setStyleSheet(
        QStringLiteral("QFrame#feed_dot { background-color: %1; border-radius: 3px; }").arg(Theme::ACCENT));
    // Taken from the stored arrival time and shown in local time, so the wait for a redraw does
    // not shift it.
    const QString time =
        QDateTime::fromMSecsSinceEpoch(entry.at_ms).time().toString(QStringLiteral("HH:mm:ss"));
    const QString mono = QStringLiteral("font-family: monospace; font-size: 12px;");
    layout->addWidget(dot);
    layout->addWidget(
        plain_label(time, QStringLiteral("color: #52525b; ") + mono, QStringLiteral("feed_time")));
    auto *source = plain_label(
        entry.source, QStringLiteral("color: %1; font-weight: 600; font-size: 12px;").arg(Theme::TEXT_MUTED),
        QStringLiteral("feed_source"));
    source->setMaximumWidth(240); // a very long folder name is cut rather than widen the page
    layout->addWidget(source);
    auto *text = plain_label(one_line(entry.text), QStringLiteral("color: #d4d4d8; ") + mono,
                             QStringLiteral("feed_text"));
    // The text takes the room the row has and is cut at its end; it never widens the page.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(text, 1);
    layout->addStretch();
    // Carries the text from the entry with its line breaks, and in full even where the label is
    // cut off by the row's width.
    row->setAccessibleName(time + QLatin1Char(' ') + entry.source + QStringLiteral(": ") + entry.text);
    return row;
}

// Texts are translated while widgets are built, so a new language means rebuilding the content.
// Feed rows are not carried over; the feed starts empty again and fills with new output.
void PageHome::retranslate_ui()
{
    // Nested layouts have no widget of their own, so deleting the item removes just the layout;
    // the labels and cards in them remain children of the old container and go with it.
    while (QLayoutItem *item = main_layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            delete widget;
        delete item;
    }
    _pending.clear(); // a frame still asked for then finds nothing to draw
    // takeWidget passes ownership back to the caller, hence the explicit deletion. deleteLater
    // postpones it until control is back in the event loop.
    QWidget *old = _scroll->takeWidget();
    if (old)
        old->deleteLater();
    // Replaces container and main_layout, after which setup_ui points the other widget members at
    // new objects. Pointers to the old widgets must not be kept across this call.
    _new_container();
    setup_ui();
    _scroll->setWidget(container);
    refresh_stats();
}
