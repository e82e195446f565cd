#include "ui/dialogs/dim_layer.h"

#include <QPainter>

namespace {

QColor shade()
{
    return QColor(0, 0, 0, DimLayer::dim_alpha);
}

} // namespace

DimLayer::DimLayer(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("DrawerDimmer"));
    setFrameShape(QFrame::NoFrame);
}

void DimLayer::set_backdrop(const QImage &below, bool opaque)
{
    _opaque = opaque;
    if (below.isNull()) {
        _picture = QImage();
        update();
        return;
    }
    _picture = QImage(below.size(), QImage::Format_ARGB32_Premultiplied);
    _picture.setDevicePixelRatio(below.devicePixelRatio());
    QPainter painter(&_picture);
    if (opaque) {
        // What the screen shows without a compositor: the window's pixels as they are (its transparent
        // parts black), then the shade.
        _picture.fill(Qt::black);
        painter.drawImage(0, 0, below);
        painter.fillRect(QRect(QPoint(0, 0), below.deviceIndependentSize().toSize()), shade());
    } else {
        // The shade, kept only where the window below paints, as much as it paints there.
        _picture.fill(shade());
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.drawImage(0, 0, below);
    }
    update();
}

void DimLayer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (_picture.isNull()) {
        painter.fillRect(rect(), _opaque ? QColor(Qt::black) : shade());
        return;
    }
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, _picture);
}
