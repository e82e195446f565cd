/*
 * Fills a scrolling column with a page header and one card per deployment. The constructor builds
 * the column, then ties refresh to a timer and to the runner's status signal, while new usage
 * samples only update the cards already there. Position 0 of content_layout belongs to the header,
 * and both refresh and cards() rely on that by starting at 1. The constructor adds no cards
 * itself: they come with the first refresh, whether from the timer, a signal or a caller.
 */
#include "ui/views/services/page_services.h"

#include "core/console.h"
#include "core/deployment_injector.h"
#include "core/deployment_rules.h"
#include "core/halvex_error.h"
#include "core/language_manager.h"
#include "core/manifest_manager.h"
#include "core/runner_manager.h"
#include "ui/dialogs/deploy_dialog.h"
#include "ui/theme.h"
#include "ui/views/services/service_card.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/modern_icon.h"
#include "ui/widgets/page_header.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMultiHash>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString t(const char *key)
{
    return i18n::tr(QString::fromLatin1(key));
}

} // namespace

PageServices::PageServices(QWidget *parent) : Page(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("services_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // No visible scroll bar; the wheel still scrolls.
    scroll->setStyleSheet(QStringLiteral("QScrollArea { border: none; background: transparent; }"
                                         "QScrollBar:vertical { width: 0px; }"));
    layout->addWidget(scroll);
    _build_content();

    // Connected only after _build_content, because refresh works on content_layout, which is null
    // until then.
    timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("services_timer"));
    timer->setInterval(refresh_ms);
    connect(timer, &QTimer::timeout, this, &PageServices::refresh);
    timer->start();

    // A card shows a start or a stop as soon as the runner reports it, not at the next rebuild.
    connect(&RunnerManager::get(), &RunnerManager::status_changed, this, &PageServices::refresh);
    // The figures of running cards follow the runner's sampler.
    connect(&RunnerManager::get(), &RunnerManager::usage_sampled, this, [this] {
        // A sample changes label texts and nothing else, so no card is built or removed for it.
        // Stopped cards have no usage label and return at once.
        for (ServiceCard *card : cards())
            card->update_usage();
    });
}

// Makes a new content widget and puts it in the scroll area in place of the previous one. The
// members content, content_layout, header, btn_refresh and btn_new point to the new widgets
// afterwards, so a pointer copied earlier still means the old page. The new list holds no cards
// until refresh runs.
void PageServices::_build_content()
{
    content = new QWidget();
    content->setObjectName(QStringLiteral("services_content"));
    // The cards' rules are set here, on their common parent, so a card gets its looks only as a
    // descendant of this widget.
    content->setStyleSheet(QStringLiteral("#services_content { background: transparent; }") +
                           ServiceCard::style_sheet());
    content->setAccessibleName(t("a11y.services.list"));
    content_layout = new QVBoxLayout(content);
    content_layout->setContentsMargins(30, 20, 30, 30);
    content_layout->setSpacing(24);
    content_layout->setAlignment(Qt::AlignTop);

    auto *page_header = new PageHeader(QStringLiteral("services"), {}, content);
    page_header->title()->setText(t("services.title"));
    scroll->setAccessibleName(t("sidebar.services"));
    page_header->subtitle()->setText(t("services.subtitle"));
    QHBoxLayout *header_layout = page_header->row();
    // The content column already keeps 30 px to either side: the header lines up with the cards.
    header_layout->setContentsMargins(0, 20, 0, 0);
    header = page_header;

    btn_refresh = new QPushButton(header);
    btn_refresh->setObjectName(QStringLiteral("btn_refresh"));
    btn_refresh->setAccessibleName(t("a11y.services.refresh"));
    btn_refresh->setToolTip(t("a11y.services.refresh"));
    btn_refresh->setFixedSize(40, 40);
    btn_refresh->setCursor(Qt::PointingHandCursor);
    btn_refresh->setStyleSheet(QStringLiteral("QPushButton { background-color: #18181b; border: none;"
                                              " border-radius: 8px; }"
                                              "QPushButton:hover { background-color: %1; }")
                                   .arg(Theme::BORDER));
    auto *refresh_layout = new QHBoxLayout(btn_refresh);
    refresh_layout->setContentsMargins(0, 0, 0, 0);
    auto *refresh_icon = new ModernIcon(Icons::REFRESH, QStringLiteral("white"), 18, false, btn_refresh);
    // Clicks on the picture pass through to the button under it.
    refresh_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    refresh_layout->addWidget(refresh_icon, 0, Qt::AlignCenter);
    connect(btn_refresh, &QPushButton::clicked, this, &PageServices::refresh);
    header_layout->addWidget(btn_refresh);

    btn_new = new QPushButton(t("services.new_deploy"), header);
    btn_new->setObjectName(QStringLiteral("btn_new_deploy"));
    btn_new->setAccessibleName(t("a11y.services.new_deploy"));
    btn_new->setFixedHeight(40);
    btn_new->setCursor(Qt::PointingHandCursor);
    btn_new->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; color: white; font-weight: bold;"
                       " font-size: 14px; padding: 0px 20px; border-radius: 8px; border: none; }"
                       "QPushButton:hover { background-color: %2; }")
            .arg(Theme::ACCENT, Theme::ACCENT_HOVER));
    connect(btn_new, &QPushButton::clicked, this, &PageServices::open_deploy);
    header_layout->addWidget(btn_new);

    content_layout->addWidget(header);
    // setWidget would delete the old content on the spot. Taking it out first and using
    // deleteLater keeps it alive until control is back in the event loop, which matters when one
    // of its own widgets set off the rebuild. On the first build there is nothing to take.
    if (QWidget *previous = scroll->takeWidget()) {
        previous->hide();
        previous->deleteLater();
    }
    scroll->setWidget(content);
}

void PageServices::refresh()
{
    QList<InstalledApp> apps;
    // A failed read only leaves the list of applications empty: the message goes to the console
    // and the deployments are still listed.
    try {
        apps = ManifestManager::get_installed_apps();
    } catch (const HalvexError &error) {
        console_line(QStringLiteral("[Services] ") + error.message());
    }
    const QList<DeploymentRecord> records =
        deployment_rules::with_display_names(DeploymentInjector::get_deployments(), apps);

    // Every item below the header goes. A card that would be built again exactly as it is (same
    // record, same running state) is kept instead: the periodic rebuild then costs next to nothing
    // when nothing changed.
    QMultiHash<QString, ServiceCard *> unchanged;
    // Takes position 1 each time, since the later items move up: a header and three cards take
    // three passes and leave the header alone.
    while (content_layout->count() > 1) {
        QLayoutItem *item = content_layout->takeAt(1);
        if (auto *card = qobject_cast<ServiceCard *>(item->widget())) {
            // The key dates from when the card was built, so a changed record, running state or
            // named address finds no match further down.
            unchanged.insert(card->snapshot_key(), card);
        } else if (QWidget *old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        // takeAt hands over the layout item but not its widget. Deleting the item therefore leaves
        // a kept card alive as a child of content.
        delete item;
    }

    if (records.isEmpty()) {
        auto *notice = new QLabel(t("services.no_deployments"), content);
        notice->setObjectName(QStringLiteral("services_empty"));
        notice->setAlignment(Qt::AlignCenter);
        notice->setWordWrap(true);
        notice->setStyleSheet(
            QStringLiteral("color: %1; font-size: 16px; margin-top: 50px; background: transparent;"
                           " border: none;")
                .arg(Theme::TEXT_MUTED));
        content_layout->addWidget(notice);
    }
    for (const DeploymentRecord &record : records) {
        const QString path = record_text(record, "path");
        const QString key = ServiceCard::snapshot_key(record, RunnerManager::get().is_running(path));
        // take removes the card it returns and gives null when none is left, so two equal records
        // get two different cards, never the same one twice.
        ServiceCard *card = unchanged.take(key);
        if (card) {
            card->update_usage();
        } else {
            card = new ServiceCard(
                record, [this] { refresh(); },
                [this](const QString &card_path, const QString &name) {
                    emit console_requested(card_path, name);
                },
                content);
            // A new card is filled once the layout has shown it and the page's style reached it.
            QTimer::singleShot(0, card, &ServiceCard::update_usage);
        }
        // Kept cards are added again as well, because their layout items are gone. Adding them in
        // the order of the records also puts them in their new places.
        content_layout->addWidget(card);
    }
    // What is left belongs to deployments that are gone or have changed. Each card is hidden
    // first, since deletion waits for the event loop and it would stay visible at its old place
    // until then.
    for (ServiceCard *old : std::as_const(unchanged)) {
        old->hide();
        old->deleteLater();
    }
}

// The snapshot key does not contain the language, so refresh alone would keep cards with texts in
// the old one. Replacing the content first leaves no card to keep, and all are built anew.
void PageServices::retranslate_ui()
{
    _build_content();
    refresh();
}

void PageServices::open_deploy()
{
    DeployDialog dialog(this);
    if (dialog.exec() == QDialog::Accepted)
        refresh();
}

// Reads the cards back from the layout, in the order shown. The notice for an empty list is not a
// ServiceCard and fails the cast, so the result is then empty.
QList<ServiceCard *> PageServices::cards() const
{
    QList<ServiceCard *> found;
    for (int i = 1; i < content_layout->count(); ++i) {
        if (auto *card = qobject_cast<ServiceCard *>(content_layout->itemAt(i)->widget()))
            found << card;
    }
    return found;
}
