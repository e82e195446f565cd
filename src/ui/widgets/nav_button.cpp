/*
 * Makes a checkable push button into a navigation entry with its own icon and label inside. Any
 * change of the checked state, by click or by code, emits toggled, which runs update_style to
 * recolour the button, the icon and the label together. Assistive tools get a separate interface
 * whose press action goes through click(), so it takes the same path as the mouse.
 */
#include "ui/widgets/nav_button.h"

#include "ui/theme.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/modern_icon.h"

#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QLabel>

namespace {

// Qt offers a checkable push button to assistive tools as a check box whose only action toggles
// the check mark without a click, so a screen reader or UI automation could mark an entry without
// opening its page. An entry is presented as a button whose press action clicks it, keeping its
// checked state visible.
class NavButtonAccessible : public QAccessibleWidget {
public:
    explicit NavButtonAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Button) {}

    QAccessible::State state() const override
    {
        // The base class describes a plain widget and knows no check mark, so both flags are added
        // from the button itself.
        QAccessible::State state = QAccessibleWidget::state();
        const auto *button = static_cast<const NavButton *>(widget());
        state.checkable = true;
        state.checked = button->isChecked();
        return state;
    }

    QStringList actionNames() const override
    {
        // A disabled entry offers no action. doAction checks again, as the entry may have been
        // disabled since the names were read.
        return widget()->isEnabled() ? QStringList{pressAction()} : QStringList{};
    }

    void doAction(const QString &action_name) override
    {
        // click() emits clicked as well as any toggled, where toggle() would leave out the clicked
        // handlers.
        if (action_name == pressAction() && widget()->isEnabled())
            static_cast<NavButton *>(widget())->click();
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }
};

QAccessibleInterface *nav_button_accessible(const QString &class_name, QObject *object)
{
    if (class_name == QLatin1String("NavButton") && object && object->isWidgetType())
        return new NavButtonAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

NavButton::NavButton(const QString &text, const QString &icon_path, QWidget *parent) : QPushButton(parent)
{
    // Runs once, with the first entry; the factory then serves all later ones.
    static const bool factory_installed = [] {
        QAccessible::installFactory(nav_button_accessible);
        return true;
    }();
    Q_UNUSED(factory_installed);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(48);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(12);
    // An empty path falls back to the HOME icon. Icon and label start without a parent; addWidget
    // hands them to the button, whose layout is already installed, and the button then owns them.
    icon_widget = new ModernIcon(icon_path.isEmpty() ? Icons::HOME : icon_path, Theme::TEXT_MUTED, 20);
    lbl = new QLabel(text);
    lbl->setObjectName(QStringLiteral("nav_label"));
    // Markup characters in the text are shown as typed, not read as rich text.
    lbl->setTextFormat(Qt::PlainText);
    layout->addWidget(icon_widget);
    layout->addWidget(lbl);
    layout->addStretch();

    connect(this, &QPushButton::toggled, this, &NavButton::update_style);
    // A new button is unchecked and has emitted no toggled yet, so the first look is applied by
    // hand. This needs icon_widget and lbl to exist.
    update_style(false);
}

void NavButton::update_style(bool checked)
{
    if (checked) {
        setStyleSheet(
            QStringLiteral(
                "QPushButton { background-color: #18181b; border: 1px solid %1; border-radius: 8px; }")
                .arg(Theme::BORDER));
        icon_widget->set_color(Theme::ACCENT);
        lbl->setStyleSheet(QStringLiteral("color: white; font-size: 14px; font-weight: 600;"
                                          " background: transparent; border: none;"));
    } else {
        // Hovering an unchecked entry gives it the checked entry's fill, but not its border.
        setStyleSheet(QStringLiteral("QPushButton { background-color: transparent; border: none;"
                                     " border-radius: 8px; }"
                                     "QPushButton:hover { background-color: #18181b; }"));
        // The icon paints itself from an SVG document, so its colour is set by a call and not
        // through the style sheet.
        icon_widget->set_color(Theme::TEXT_MUTED);
        lbl->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; font-weight: 500;"
                                          " background: transparent; border: none;")
                               .arg(Theme::TEXT_MUTED));
    }
}
