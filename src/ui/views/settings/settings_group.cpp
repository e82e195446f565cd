/*
 * Builds a settings card out of stacked rows. The constructor makes one vertical layout holding
 * the header and a dividing line, and each later add call appends one more row to it, so the order
 * of the calls is the order on screen. The rows made here put a stretch between the label side and
 * the control side, which pushes the two apart. Labels and controls are children of the card and
 * are deleted with it; a returned pointer is for changing the row later, not for owning it.
 */
#include "ui/views/settings/settings_group.h"

#include "ui/theme.h"
#include "ui/views/settings/modern_combo.h"
#include "ui/widgets/modern_toggle.h"
#include "ui/widgets/modern_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Plain text is set because QLabel otherwise guesses the format: a value such as "<b>x</b>" would
// be shown as a bold x instead of as it was written.
QLabel *plain_label(const QString &text, const QString &style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(style);
    return label;
}

QString muted_label_style()
{
    return QStringLiteral("color: %1; font-size: 13px; font-weight: 500;").arg(Theme::TEXT_MUTED);
}

} // namespace

SettingsGroup::SettingsGroup(const QString &title, const QString &icon, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("SettingsGroup"));
    // A QFrame selector also matches subclasses and children, and QLabel is a QFrame, so the
    // labels in the card take this background too.
    setStyleSheet(
        QStringLiteral("QFrame { background-color: %1; border-radius: 12px; }").arg(Theme::BG_CARD));
    layout_main = new QVBoxLayout(this);
    layout_main->setContentsMargins(20, 20, 20, 20);
    layout_main->setSpacing(15);

    auto *header = new QHBoxLayout();
    header->setSpacing(10);
    auto *header_icon = new ModernIcon(icon, Theme::ACCENT, 20, false, this);
    header_icon->setObjectName(QStringLiteral("GroupIcon"));
    header->addWidget(header_icon);
    auto *title_label =
        plain_label(title, QStringLiteral("color: white; font-size: 15px; font-weight: 700;"), this);
    title_label->setObjectName(QStringLiteral("GroupTitle"));
    header->addWidget(title_label);
    header->addStretch();
    layout_main->addLayout(header);

    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("GroupLine"));
    line->setFixedHeight(1);
    // The card's rule reaches this frame as well, so the line needs its own colour and its radius
    // set back to 0.
    line->setStyleSheet(QStringLiteral("QFrame { background-color: %1; border: none; border-radius: 0px; }")
                            .arg(Theme::BORDER));
    layout_main->addWidget(line);
    layout_main->addSpacing(5);
}

QLabel *SettingsGroup::add_row(const QString &label, const QString &value, const QString &tooltip)
{
    auto *row = new QHBoxLayout();
    auto *left = plain_label(label, muted_label_style(), this);
    left->setObjectName(QStringLiteral("RowLabel"));
    if (!tooltip.isEmpty())
        left->setToolTip(tooltip);
    row->addWidget(left);
    row->addStretch();
    auto *right =
        plain_label(value, QStringLiteral("color: white; font-size: 13px; font-weight: 600;"), this);
    right->setObjectName(QStringLiteral("RowValue"));
    right->setAccessibleName(label);
    row->addWidget(right);
    layout_main->addLayout(row);
    return right;
}

ModernCombo *SettingsGroup::add_dropdown(const QString &label, const QStringList &items,
                                         const QString &current,
                                         const std::function<void(const QString &)> &callback)
{
    auto *row = new QHBoxLayout();
    auto *left = plain_label(label, muted_label_style(), this);
    left->setObjectName(QStringLiteral("RowLabel"));
    row->addWidget(left);
    row->addStretch();
    auto *combo = new ModernCombo(items, current, this);
    combo->setAccessibleName(label);
    // Connected after the combo got its items and current text, so building the row doesn't call
    // back. An empty std::function is left out because calling it would throw.
    if (callback)
        connect(combo, &QComboBox::currentTextChanged, this, callback);
    row->addWidget(combo);
    layout_main->addLayout(row);
    return combo;
}

ModernToggle *SettingsGroup::add_toggle(const QString &label, bool checked,
                                        const std::function<void(bool)> &callback, const QString &tooltip)
{
    auto *row = new QHBoxLayout();
    // Label and description share a column of their own, so the switch stands beside both rather
    // than beside the label alone.
    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto *left = plain_label(label, QStringLiteral("color: white; font-size: 13px; font-weight: 600;"), this);
    left->setObjectName(QStringLiteral("RowLabel"));
    texts->addWidget(left);
    if (!tooltip.isEmpty()) {
        auto *description =
            plain_label(tooltip, QStringLiteral("color: %1; font-size: 11px;").arg(Theme::TEXT_MUTED), this);
        description->setObjectName(QStringLiteral("RowDescription"));
        texts->addWidget(description);
    }
    row->addLayout(texts);
    row->addStretch();
    auto *toggle = new ModernToggle(checked, callback, this);
    toggle->setAccessibleName(label);
    toggle->setAccessibleDescription(tooltip);
    row->addWidget(toggle);
    layout_main->addLayout(row);
    return toggle;
}

void SettingsGroup::add_layout(QLayout *row)
{
    // The card's layout takes ownership of the given layout and the widgets in it become children
    // of the card, so the row must not belong to another layout already.
    layout_main->addLayout(row);
}
