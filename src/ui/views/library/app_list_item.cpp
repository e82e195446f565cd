/*
 * Builds and paints one row of the library's list from a copy of an app record. The constructor
 * lays out the child widgets and fixes what the deploy button does; the texts come from
 * library_rules and the buttons from app_actions. A click on deploy leaves the row as a signal
 * carrying the source name, while uninstalling is handed to app_actions together with the refresh
 * callback. Enter and leave events flip one flag that the paint code reads. Nothing here updates a
 * row whose app has changed, so the owner has to build a new one.
 */
#include "ui/views/library/app_list_item.h"

#include "core/language_manager.h"
#include "ui/theme.h"
#include "ui/views/library/app_actions.h"
#include "ui/views/library/library_rules.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/modern_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

AppListItem::AppListItem(const InstalledApp &data_, std::function<void()> refresh_callback, bool deployed,
                         QWidget *parent)
    : QFrame(parent), data(data_), _refresh_callback(std::move(refresh_callback))
{
    // The object names set in this constructor are the selectors of style_sheet(); renaming one
    // here alone drops its styling.
    setObjectName(QStringLiteral("app_row"));
    setFixedHeight(row_height);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    const QString name = library_rules::app_name(data);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 10, 20, 10);
    layout->setSpacing(20);

    auto *icon_box = new QFrame(this);
    icon_box->setObjectName(QStringLiteral("app_row_icon_box"));
    icon_box->setFixedSize(48, 48);
    auto *icon_layout = new QVBoxLayout(icon_box);
    icon_layout->setContentsMargins(0, 0, 0, 0);
    auto *icon = new ModernIcon(library_rules::category_icon(data), Theme::ACCENT, 24, false, icon_box);
    icon->setObjectName(QStringLiteral("app_icon"));
    icon_layout->addWidget(icon, 0, Qt::AlignCenter);
    layout->addWidget(icon_box);

    // Name and description end in "…" where the row is too narrow for them, instead of widening it.
    auto *lbl_name = new ElidedLabel(name, this);
    lbl_name->setObjectName(QStringLiteral("app_row_name"));
    // A fixed width makes the descriptions of all rows start at the same x.
    lbl_name->setFixedWidth(200);
    layout->addWidget(lbl_name);

    // simplified() folds line breaks and runs of spaces into single spaces, because the row has
    // room for one line only.
    auto *lbl_description = new ElidedLabel(library_rules::app_description(data).simplified(), this);
    lbl_description->setObjectName(QStringLiteral("app_row_description"));
    layout->addWidget(lbl_description);
    layout->addStretch();

    btn_action = app_actions::action_button(this, "app_row_action", deployed, name);
    btn_action->setFixedSize(100, 32);
    // `deployed` is settled once, here: a deployed app's button gets no click handler from the
    // row, so a change of state needs a new row.
    if (deployed)
        btn_action->setCursor(Qt::PointingHandCursor); // the row keeps its pointing hand
    else
        connect(btn_action, &QPushButton::clicked, this, &AppListItem::install);
    layout->addWidget(btn_action);

    btn_uninstall = app_actions::uninstall_button(this, "app_row_uninstall", 32, 16, name);
    connect(btn_uninstall, &QPushButton::clicked, this, &AppListItem::uninstall);
    layout->addWidget(btn_uninstall);

    // The translated text is fixed at construction, so a language change needs a new row as well.
    setAccessibleName(i18n::tr(QStringLiteral("a11y.library.card")).replace(QStringLiteral("{name}"), name));
}

void AppListItem::install()
{
    emit deploy_requested(library_rules::source_name(data));
}

void AppListItem::uninstall()
{
    app_actions::uninstall(window(), data, _refresh_callback);
}

void AppListItem::enterEvent(QEnterEvent *event)
{
    _hovered = true;
    update();
    QFrame::enterEvent(event);
}

void AppListItem::leaveEvent(QEvent *event)
{
    _hovered = false;
    update();
    QFrame::leaveEvent(event);
}

void AppListItem::paintEvent(QPaintEvent *event)
{
    // The base class's painting is skipped: the fill and the border below are all that the row
    // draws itself, and its child widgets lie on top.
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(_hovered ? QColor(QStringLiteral("#18181b")) : QColor(Qt::transparent));
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
    painter.setPen(QPen(QColor(Theme::BORDER), 1));
    painter.setBrush(Qt::NoBrush);
    // A 1 px pen straddles its path, so the outline is moved inwards: at a height of 72 the path
    // runs from 1 to 71 and the stroke from 0.5 to 71.5, which keeps it from being cut off at the
    // edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
}

QString AppListItem::style_sheet()
{
    // PageLibrary sets this sheet once on the container around the rows, so the selectors must
    // match by class or object name. %1 is the muted text colour and %2 the border colour,
    // whatever their order in the text.
    return QStringLiteral("AppListItem { background: transparent; border: none; }"
                          "QFrame#app_row_icon_box { background: rgba(255, 255, 255, 0.05);"
                          " border-radius: 12px; border: 1px solid %2; }"
                          "QLabel#app_row_name { color: white; font-weight: 700; font-size: 15px;"
                          " background: transparent; }"
                          "QLabel#app_row_description { color: %1; font-size: 13px; font-weight: 500;"
                          " background: transparent; }"
                          "QPushButton#app_row_action { font-size: 12px; border-radius: 6px; }"
                          "QPushButton#app_row_uninstall { border-radius: 6px; }")
        .arg(Theme::TEXT_MUTED, Theme::BORDER);
}
