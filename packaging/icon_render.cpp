// Renders the program's SVG icon as square PNG files, one per size, for the icon theme:
//   halvex-icon-render <icon.svg> <output folder> <size>...
// writes <output folder>/<size>x<size>/halvex.png.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char **argv)
{
    // Drawing goes into a QImage, so a core application is enough and no display is needed.
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // The program name counts as the first argument, so one size makes four.
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: halvex-icon-render <icon.svg> <output folder> <size>...\n");
        return 2;
    }
    QSvgRenderer renderer(arguments.at(1));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(arguments.at(1)));
        return 1;
    }
    for (qsizetype i = 3; i < arguments.size(); ++i) {
        bool ok = false;
        const int size = arguments.at(i).toInt(&ok);
        // "48x" leaves `ok` false, while "0" and "-16" parse well and need the second test. Icons
        // of earlier sizes stay written.
        if (!ok || size <= 0) {
            std::fprintf(stderr, "not a size: %s\n", qPrintable(arguments.at(i)));
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, which would show wherever the icon draws
        // nothing.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, size, size));
        // Drawing must be finished before the image is saved below.
        painter.end();
        // One arg() replaces both %1, so 48 gives "48x48".
        const QString folder = QDir(arguments.at(2)).filePath(QStringLiteral("%1x%1").arg(size));
        // mkpath() also succeeds on an existing folder, so a rerun works; save() takes the format
        // from the .png suffix.
        if (!QDir().mkpath(folder) || !image.save(QDir(folder).filePath(QStringLiteral("halvex.png")))) {
            std::fprintf(stderr, "cannot write the %d pixel icon in %s\n", size, qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
