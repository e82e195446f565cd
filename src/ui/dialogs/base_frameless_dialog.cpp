/*
 * Lays a dialog over its parent, with a dimming layer across it and a panel that slides in from
 * the right. The constructor builds the panel outside the right edge; setVisible fixes place, size
 * and backdrop before the window appears, and showEvent then starts the opening slide. Closing
 * reuses the same animation in the other direction. Both slides end in _on_slide_finished, where
 * _closing tells them apart.
 */
#include "ui/dialogs/base_frameless_dialog.h"

#include "core/language_manager.h"
#include "ui/dialogs/compositing.h"
#include "ui/dialogs/dim_layer.h"
#include "ui/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

// The height argument is ignored: the panel is as tall as the dialog, which takes its size from
// the parent, or 1000 by 800 without one.
BaseFramelessDialog::BaseFramelessDialog(QWidget *parent, const QString &title, int width, int /*height*/)
    : QDialog(parent), drawer_width(width)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    if (parent)
        resize(parent->size());
    else
        resize(1000, 800);

    dimmer = new DimLayer(this);
    dimmer->setGeometry(rect());

    container = new QFrame(this);
    container->setObjectName(QStringLiteral("DrawerPanel"));
    container->setStyleSheet(QStringLiteral("QFrame { background-color: %1; border-top-left-radius: 16px;"
                                            " border-bottom-left-radius: 16px; border: none; }")
                                 .arg(Theme::BG));
    // With x equal to the dialog's width the panel starts just out of sight.
    container->setGeometry(this->width(), 0, drawer_width, height());

    layout_main = new QVBoxLayout(container);
    layout_main->setContentsMargins(0, 0, 0, 0);
    layout_main->setSpacing(0);

    layout_main->addWidget(_build_header(title));
    // The header must be built first, because _build_scroll reads the title label for its
    // accessible name.
    layout_main->addWidget(_build_scroll());

    _anim = new QPropertyAnimation(container, "geometry", this);
    _anim->setObjectName(QStringLiteral("DrawerSlide"));
    _anim->setDuration(slide_ms);
    _anim->setEasingCurve(QEasingCurve::OutQuart);
    // Connected once for both directions. Stopping the animation midway does not emit finished, so
    // turning an opening slide round does not trigger the handler early.
    connect(_anim, &QPropertyAnimation::finished, this, &BaseFramelessDialog::_on_slide_finished);
}

QFrame *BaseFramelessDialog::_build_header(const QString &title)
{
    auto *header = new QFrame(container);
    header->setObjectName(QStringLiteral("DrawerHeader"));
    header->setFixedHeight(60);
    header->setStyleSheet(QStringLiteral("#DrawerHeader { background: transparent; border: none; }"));
    auto *header_layout = new QHBoxLayout(header);
    header_layout->setContentsMargins(30, 0, 30, 0);

    lbl_title = new QLabel(title, header);
    lbl_title->setObjectName(QStringLiteral("DrawerTitle"));
    lbl_title->setTextFormat(Qt::PlainText);
    lbl_title->setStyleSheet(
        QStringLiteral("color: white; font-size: 18px; font-weight: 700; background: transparent;"));

    btn_close = new QPushButton(QStringLiteral("✕"), header);
    btn_close->setObjectName(QStringLiteral("DrawerClose"));
    btn_close->setAccessibleName(i18n::tr(QStringLiteral("dialogs.close")));
    btn_close->setFixedSize(36, 36);
    btn_close->setCursor(Qt::PointingHandCursor);
    btn_close->setStyleSheet(
        QStringLiteral("QPushButton { background-color: #18181b; border-radius: 12px; border: none;"
                       " color: #71717a; font-weight: bold; font-size: 16px; }"
                       "QPushButton:hover { background-color: %1; }")
            .arg(Theme::BORDER));
    connect(btn_close, &QPushButton::clicked, this, &BaseFramelessDialog::animate_close);

    header_layout->addWidget(lbl_title);
    header_layout->addStretch();
    header_layout->addWidget(btn_close);
    return header;
}

QScrollArea *BaseFramelessDialog::_build_scroll()
{
    auto *scroll = new QScrollArea(container);
    scroll->setObjectName(QStringLiteral("DrawerScroll"));
    scroll->setAccessibleName(lbl_title->text());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(
        QStringLiteral(
            "QScrollArea { border: none; background: transparent; }"
            "QScrollBar:vertical { width: 6px; background: %1; border: none; margin: 0px; }"
            "QScrollBar::handle:vertical { background: %2; min-height: 20px; border-radius: 3px; }"
            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; border: none;"
            " background: none; }"
            "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(Theme::BG, Theme::BORDER));
    // Created without a parent because setWidget hands it to the scroll area, which then owns it.
    auto *content = new QWidget();
    content->setObjectName(QStringLiteral("DrawerContent"));
    content->setStyleSheet(QStringLiteral("#DrawerContent { background: transparent; }"));
    content_area = new QVBoxLayout(content);
    content_area->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

void BaseFramelessDialog::set_content(QLayout *layout)
{
    // Repeated calls add further layouts below the earlier ones.
    content_area->addLayout(layout);
}

void BaseFramelessDialog::setVisible(bool visible)
{
    // Only the change from hidden to shown places the dialog; showing a visible one again keeps
    // its place and backdrop.
    if (visible && !isVisible()) {
        // In place before the window is made: a window made elsewhere and moved afterwards is
        // measured at its first place (drop-down lists, the accessibility tree) until the window
        // system catches up.
        QWidget *owner = parentWidget();
        if (owner) {
            move(owner->mapToGlobal(QPoint(0, 0)));
            resize(owner->size());
        }
        dimmer->setGeometry(rect());
        // Uses pos and size, so it has to follow the move and resize above. The picture comes from
        // the owner's top-level window, since the parent may be a widget inside it.
        const QImage below =
            owner ? compositing::picture_under(owner->window(), QRect(pos(), size())) : QImage();
        dimmer->set_backdrop(below, !compositing::active());
    }
    QDialog::setVisible(visible);
}

void BaseFramelessDialog::showEvent(QShowEvent *event)
{
    dimmer->setGeometry(rect());
    dimmer->show();

    const int w = width();
    const int h = height();
    _anim->stop();
    // Clearing the flag lets a dialog that was closed before be shown and closed again.
    _closing = false;
    container->setGeometry(w, 0, drawer_width, h);
    // Keeps the panel above the dimmer, which covers the whole dialog.
    container->raise();
    _anim->setDuration(slide_ms);
    _anim->setStartValue(QRect(w, 0, drawer_width, h));
    // For a dialog 1000 wide and a drawer of 600 the panel travels from x = 1000 to x = 400.
    _anim->setEndValue(QRect(w - drawer_width, 0, drawer_width, h));
    _anim->start();
    QDialog::showEvent(event);
}

void BaseFramelessDialog::animate_close()
{
    // A second close request must not restart the slide that is already running.
    if (_closing)
        return;
    _closing = true;
    // A close during the opening slide turns it round: the panel heads off from where it is, in the
    // time the opening had left.
    int duration = slide_ms;
    // Closing 100 ms into the 350 ms opening gives a closing slide of 250 ms; the lower bound of 1
    // keeps the duration positive.
    if (_anim->state() == QAbstractAnimation::Running)
        duration = std::max(1, _anim->duration() - _anim->currentTime());
    _anim->stop();
    _anim->setDuration(duration);
    _anim->setStartValue(container->geometry());
    _anim->setEndValue(QRect(width(), 0, drawer_width, height()));
    _anim->start();
}

// QDialog sends Escape and window closes here. The dialog is still visible when this returns, so
// QDialog ignores the close event and the modal run goes on until the slide has finished.
void BaseFramelessDialog::reject()
{
    animate_close();
}

void BaseFramelessDialog::_on_slide_finished()
{
    // An accept during the slide has already ended the run with 1; that result stands.
    if (_closing && isVisible())
        done(QDialog::Rejected);
}
