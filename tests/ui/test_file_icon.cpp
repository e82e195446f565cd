/*
 * Checks which sizes file_icon::load() puts into an icon and what it gives for files it can't
 * read. picture() writes flat-coloured test images into a temporary directory, the tests load them
 * with a size limit, and widths() turns the icon's sizes into a sorted list to compare. The
 * program's own pictures are loaded from the source tree as a last check.
 */
#include "ui/file_icon.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Sorted so that the order in which the sizes were added does not matter. Duplicates are kept, so
// a size added twice fails the comparison.
QList<int> widths(const QIcon &icon)
{
    QList<int> found;
    for (const QSize &size : icon.availableSizes())
        found << size.width();
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

class TestFileIcon : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;

    // Returns an empty path when saving fails, because QVERIFY can't be used in a function that
    // returns a value; callers check the path instead. The name holds the size, so asking for the
    // same size again overwrites the file.
    QString picture(int width, int height)
    {
        const QString path = _dir.filePath(QStringLiteral("p%1x%2.png").arg(width).arg(height));
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(QColor(59, 130, 246));
        if (!image.save(path))
            return {};
        return path;
    }

private slots:
    // The standard sizes up to the largest wanted and below the picture's own, plus the picture's own
    // size when it is no larger than that.
    void sizes_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("largest");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("large picture, window")
            << 512 << file_icon::window_largest << QList<int>{16, 24, 32, 48, 64, 128};
        QTest::newRow("large picture, tray")
            << 256 << file_icon::tray_largest << QList<int>{16, 24, 32, 48, 64};
        QTest::newRow("picture of a standard size") << 64 << 128 << QList<int>{16, 24, 32, 48, 64};
        // 16, 24 and 32 lie below 40 and the picture's own 40 is added. 48 is left out, since it
        // would mean enlarging the picture.
        QTest::newRow("picture between sizes") << 40 << 128 << QList<int>{16, 24, 32, 40};
        QTest::newRow("picture below every size") << 10 << 128 << QList<int>{10};
        QTest::newRow("largest above every size")
            << 300 << 1000 << QList<int>{16, 24, 32, 48, 64, 128, 256, 300};
    }

    void sizes()
    {
        QFETCH(int, side);
        QFETCH(int, largest);
        QFETCH(QList<int>, expected);
        const QString path = picture(side, side);
        QVERIFY(!path.isEmpty());
        const QIcon icon = file_icon::load(path, largest);
        QCOMPARE(widths(icon), expected);
        // Each size is the picture itself, scaled: the colour survives.
        const QImage smallest = icon.pixmap(QSize(expected.first(), expected.first())).toImage();
        QCOMPARE(smallest.size(), QSize(expected.first(), expected.first()));
        // Scaling a flat colour must give the same colour back, so the middle pixel is compared
        // exactly.
        QCOMPARE(smallest.pixelColor(smallest.width() / 2, smallest.height() / 2), QColor(59, 130, 246));
    }

    // A picture that is not square keeps its proportions, its longer side at the standard sizes.
    void wide_picture_keeps_its_proportions()
    {
        const QString path = picture(200, 100);
        QVERIFY(!path.isEmpty());
        const QList<QSize> sizes = file_icon::load(path, 64).availableSizes();
        QVERIFY(sizes.contains(QSize(64, 32)));
        QVERIFY(sizes.contains(QSize(16, 8)));
        QCOMPARE(sizes.size(), 5);
    }

    void unreadable_files_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("missing file") << QByteArray();
        QTest::newRow("not a picture") << QByteArray("not a picture");
        // The length is given because the data contains zero bytes, at which a QByteArray made
        // from a plain C string would end.
        QTest::newRow("damaged picture") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    }

    void unreadable_files()
    {
        QFETCH(QByteArray, content);
        const QString path = _dir.filePath(QStringLiteral("bad.png"));
        // The rows share one file name, so a file left by an earlier row must go; otherwise the
        // missing file row could find one.
        QFile::remove(path);
        if (!content.isEmpty()) {
            // Lives in this inner block so that its destructor flushes and closes the file before
            // load() reads it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        const QIcon icon = file_icon::load(path, 64);
        QVERIFY(icon.pixmap(QSize(16, 16)).isNull());
    }

    // The program's own pictures give icons at the sizes they are shown.
    void program_pictures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("logo.png") << QStringLiteral("logo.png");
        QTest::newRow("icon.png") << QStringLiteral("icon.png");
        QTest::newRow("icon.ico") << QStringLiteral("icon.ico");
    }

    void program_pictures()
    {
        QFETCH(QString, name);
        const QIcon icon = file_icon::load(QStringLiteral(HALVEX_SOURCE_DIR "/assets/") + name, 64);
        QVERIFY(!icon.isNull());
        const QImage shown = icon.pixmap(QSize(32, 32)).toImage();
        QCOMPARE(shown.size(), QSize(32, 32));
        // Counts the nearly opaque pixels among 32 * 32 = 1024. A blank or fully transparent icon
        // would have the right size but a count of 0.
        int opaque = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                opaque += qAlpha(shown.pixel(x, y)) > 200;
        QVERIFY(opaque > 200); // the logo covers most of its square
    }
};

QTEST_MAIN(TestFileIcon)
#include "test_file_icon.moc"
