/*
 * Builds a card from one framed container that stacks a header, a body and footers, and shows it
 * centred over the parent's window. Subclasses and callers fill the body and may fix the height to
 * fit it. When the dialog becomes visible, setVisible first calls _place and then, without a
 * compositor, stores a picture of what lies beneath. paintEvent draws that picture under the card
 * on each repaint.
 */
#include "ui/dialogs/base_modal.h"

#include "core/language_manager.h"
#include "ui/dialogs/compositing.h"
#include "ui/layouts.h"
#include "ui/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

BaseModal::BaseModal(QWidget *parent, const QString &title, int width, int height) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(width);
    // A height of zero or less leaves the height open, to be settled by the content when the
    // dialog is placed or by fit_height_to_content.
    if (height > 0)
        setFixedHeight(height);
    setAccessibleName(title);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    container = new QFrame(this);
    container->setObjectName(QStringLiteral("MainContainer"));
    container->setStyleSheet(
        QStringLiteral("#MainContainer { background-color: %1; border: 1px solid %2; border-radius: 16px; }")
            .arg(Theme::BG, Theme::BORDER));
    outer->addWidget(container);

    container_layout = new QVBoxLayout(container);
    container_layout->setContentsMargins(0, 0, 0, 0);
    container_layout->setSpacing(0);

    auto *header = new QFrame(container);
    header->setObjectName(QStringLiteral("ModalHeader"));
    header->setFixedHeight(60);
    header->setStyleSheet(QStringLiteral("#ModalHeader { background: transparent; border: none; }"));
    auto *header_layout = new QHBoxLayout(header);
    header_layout->setContentsMargins(30, 0, 30, 0);
    header_layout->setSpacing(20);

    title_lbl = new QLabel(title, header);
    title_lbl->setObjectName(QStringLiteral("ModalTitle"));
    title_lbl->setTextFormat(Qt::PlainText);
    title_lbl->setStyleSheet(
        QStringLiteral("color: white; font-size: 18px; font-weight: 700; background: transparent;"));

    btn_close = new QPushButton(QStringLiteral("✕"), header);
    btn_close->setObjectName(QStringLiteral("ModalClose"));
    btn_close->setAccessibleName(i18n::tr(QStringLiteral("dialogs.close")));
    btn_close->setFixedSize(32, 32);
    btn_close->setCursor(Qt::PointingHandCursor);
    btn_close->setStyleSheet(
        QStringLiteral("QPushButton { color: #71717a; font-size: 16px; border-radius: 8px;"
                       " background: transparent; border: none; }"
                       "QPushButton:hover { background-color: %1; color: white; }")
            .arg(Theme::BORDER));
    // reject is virtual, so a subclass's override also handles this button.
    connect(btn_close, &QPushButton::clicked, this, &QDialog::reject);

    header_layout->addWidget(title_lbl);
    header_layout->addStretch();
    header_layout->addWidget(btn_close);
    container_layout->addWidget(header);

    body = new QWidget(container);
    body->setObjectName(QStringLiteral("ModalBody"));
    body->setStyleSheet(QStringLiteral("#ModalBody { background: transparent; }"));
    body_layout = new QVBoxLayout(body);
    body_layout->setContentsMargins(30, 20, 30, 20);
    body_layout->setSpacing(16);
    container_layout->addWidget(body);
}

void BaseModal::set_content(QWidget *widget)
{
    layouts::clear(body_layout);
    body_layout->addWidget(widget);
}

void BaseModal::add_widget(QWidget *widget)
{
    body_layout->addWidget(widget);
}

void BaseModal::add_layout(QLayout *layout)
{
    body_layout->addLayout(layout);
}

void BaseModal::set_footer(QWidget *widget)
{
    // Footers go into the container's layout after the body, so several calls stack them downwards
    // in call order.
    container_layout->addWidget(widget);
}

// Call this once the content is in place, as it measures the layout as it stands. Wrapped text
// grows taller in a narrow dialog, hence the height for the fixed width where the layout supports
// it. With a minimum of 200, a need of 340 gives 340 and a need of 150 gives 200.
void BaseModal::fit_height_to_content(int minimum)
{
    ensurePolished();
    const int needed = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                                     : layout()->totalSizeHint().height();
    setFixedHeight(std::max(minimum, needed));
}

void BaseModal::_place()
{
    // Applies the style sheet's fonts and margins before anything is measured.
    ensurePolished();
    // Without an explicit resize the size is still provisional, and centring needs the final one.
    if (!testAttribute(Qt::WA_Resized))
        adjustSize();
    QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    QScreen *screen = owner ? owner->screen() : this->screen();
    const QRect desk = screen ? screen->availableGeometry() : QRect();
    const QRect area = owner ? QRect(owner->mapToGlobal(QPoint(0, 0)), owner->size()) : desk;
    // An owner at (100, 100) of 1000 by 800 puts a 600 by 400 dialog at (300, 300). Without an
    // owner it is centred on the available desktop.
    QPoint place(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    // Kept on the screen, its top-left corner first.
    if (desk.isValid()) {
        // QRect's right() is the last column inside, hence the + 1. On a desktop 1920 wide
        // starting at 0, a 600 wide dialog wanted at x = 1500 moves to 1320. Taking the maximum
        // last keeps the left edge on screen when the dialog is wider than the desktop.
        place.setX(std::max(desk.left(), std::min(place.x(), desk.right() + 1 - width())));
        place.setY(std::max(desk.top(), std::min(place.y(), desk.bottom() + 1 - height())));
    }
    move(place);
}

void BaseModal::setVisible(bool visible)
{
    if (visible && !isVisible()) {
        // Placement comes first because the backdrop is taken for the dialog's final position and
        // size.
        _place();
        // Drops the picture of an earlier showing, which may no longer match.
        _backdrop = QImage();
        if (!compositing::active()) {
            QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
            // The image is sized in device pixels: 600 by 400 at a ratio of 1.5 becomes 900 by
            // 600. Setting the ratio below lets the painter work in logical coordinates.
            _backdrop = QImage(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
            _backdrop.setDevicePixelRatio(devicePixelRatioF());
            // Black keeps the backdrop opaque where the owner does not reach, or where there is no
            // owner and the picture is wholly transparent.
            _backdrop.fill(Qt::black);
            QPainter painter(&_backdrop);
            painter.drawImage(0, 0, compositing::picture_under(owner, QRect(pos(), size())));
        }
    }
    QDialog::setVisible(visible);
}

void BaseModal::paintEvent(QPaintEvent *event)
{
    if (!_backdrop.isNull()) {
        QPainter painter(this);
        // Source mode replaces the pixels instead of blending with them. The painter ends with
        // this block, before the base class paints, and the card follows as a child widget on top.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, _backdrop);
    }
    QDialog::paintEvent(event);
}
