#include "ui/file_icon.h"

#include <QImage>
#include <QImageReader>
#include <QPixmap>

#include <algorithm>
#include <array>

namespace file_icon {

QIcon load(const QString &path, int largest)
{
    QImageReader reader(path);
    if (reader.imageCount() > 1 || !reader.size().isValid())
        return QIcon(path);
    const QImage full = reader.read();
    if (full.isNull())
        return {};
    const int own = std::max(full.width(), full.height());
    QIcon icon;
    constexpr std::array sizes{16, 24, 32, 48, 64, 128, 256};
    for (const int side : sizes) {
        if (side > largest || side >= own)
            break;
        icon.addPixmap(
            QPixmap::fromImage(full.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    // A picture no larger than the largest size wanted is kept at its own size too.
    if (own <= largest)
        icon.addPixmap(QPixmap::fromImage(full));
    return icon;
}

} // namespace file_icon
