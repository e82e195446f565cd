/*
 * Lays out logo, title and window buttons in one row and acts on the window passed in. The buttons
 * lead to minimize, maximize_restore and close_app, which change the window but not the bar; the
 * bar's look follows in update_state, which has to be called when the window's state changes.
 * Presses on the bar itself leave through drag_started.
 */
#include "ui/widgets/title_bar.h"

#include "core/asset_manager.h"
#include "core/language_manager.h"
#include "ui/theme.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/window_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSvgWidget>

TitleBar::TitleBar(QWidget *window) : QFrame(window), _window(window)
{
    setObjectName(QStringLiteral("title_bar"));
    setFixedHeight(40);
    setStyleSheet(QStringLiteral("QFrame#title_bar { background-color: %1; border: none; }").arg(Theme::BG));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 0, 0);
    layout->setSpacing(0);

    // Without a logo path the bar simply starts with the spacing and the title.
    if (auto logo_path = AssetManager::get_path(QStringLiteral("logo.svg"))) {
        auto *logo = new QSvgWidget(*logo_path);
        logo->setObjectName(QStringLiteral("title_logo"));
        logo->setFixedSize(20, 20);
        layout->addWidget(logo);
    }
    layout->addSpacing(12);
    auto *title = new QLabel(QStringLiteral("Halvex"));
    title->setObjectName(QStringLiteral("title_label"));
    title->setStyleSheet(
        QStringLiteral("color: %1; font-weight: 600; font-size: 13px; border: none;").arg(Theme::TEXT_MUTED));
    layout->addWidget(title);
    layout->addStretch();

    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(0);
    buttons->setContentsMargins(0, 0, 0, 0);
    btn_min = new WindowButton(Icons::MIN);
    btn_min->setObjectName(QStringLiteral("btn_min"));
    btn_max = new WindowButton(Icons::MAX);
    btn_max->setObjectName(QStringLiteral("btn_max"));
    btn_close = new WindowButton(Icons::CLOSE, true);
    btn_close->setObjectName(QStringLiteral("btn_close"));
    // The same 12 that update_state gives a window that is not maximized, in line with _maximized
    // starting as false.
    btn_close->set_corner_radius(12);
    buttons->addWidget(btn_min);
    buttons->addWidget(btn_max);
    buttons->addWidget(btn_close);
    layout->addLayout(buttons);
    // The buttons are 32 px high in a 40 px bar; the alignment holds them at the top edge instead
    // of centring them.
    layout->setAlignment(buttons, Qt::AlignTop);

    connect(btn_min, &QPushButton::clicked, this, &TitleBar::minimize);
    connect(btn_max, &QPushButton::clicked, this, &TitleBar::maximize_restore);
    connect(btn_close, &QPushButton::clicked, this, &TitleBar::close_app);
    retranslate_ui();
}

void TitleBar::retranslate_ui()
{
    btn_min->setAccessibleName(i18n::tr(QStringLiteral("a11y.window.minimize")));
    btn_max->setAccessibleName(i18n::tr(_maximized ? QStringLiteral("a11y.window.restore")
                                                   : QStringLiteral("a11y.window.maximize")));
    btn_close->setAccessibleName(i18n::tr(QStringLiteral("a11y.window.close")));
}

void TitleBar::update_state(bool maximized)
{
    btn_close->set_corner_radius(maximized ? 0 : 12);
    btn_max->set_icon(maximized ? Icons::RESTORE : Icons::MAX);
    // Stored before retranslate_ui, which picks the restore or the maximize name from it.
    _maximized = maximized;
    retranslate_ui();
}

void TitleBar::minimize()
{
    _window->showMinimized();
}

void TitleBar::maximize_restore()
{
    // Asks the window itself, since _maximized is only as recent as the last update_state call.
    if (_window->isMaximized())
        _window->showNormal();
    else
        _window->showMaximized();
}

void TitleBar::close_app()
{
    _window->close();
}

void TitleBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QFrame::mousePressEvent(event);
        return;
    }
    emit drag_started(event->globalPosition().toPoint());
    // Accepting the press keeps it from travelling on to the parent window.
    event->accept();
}
