/*
 * Draws ModernIcon widgets into transparent images and judges them by their pixels, mostly by
 * alpha, since that shows what was painted whatever the colour. Beside the pixels it compares the
 * SVG document each icon builds from a path, a colour, a size and the filled flag, and the
 * renderer made from that document. The helpers below turn an icon into an image and reduce the
 * image to one number. Icons::all() supplies the name and path pairs for the tests that cover the
 * whole table.
 */
#include "support/files.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/modern_icon.h"

#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QSvgRenderer>
#include <QTest>

namespace {

// Passing DrawChildren alone leaves out DrawWindowBackground, which is on by default. With it the
// widget's background would be painted too, and every pixel would count as drawn.
QImage render(ModernIcon &icon)
{
    QImage image(icon.size, icon.size, QImage::Format_ARGB32);
    // A new QImage holds uninitialised memory, so without this the alpha counts would be random.
    image.fill(Qt::transparent);
    icon.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Counts faint antialiased pixels as well as solid ones, so zero means that nothing at all was
// painted.
int painted_pixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return count;
}

// The strongest pixel stands for the colour's own alpha, because edge pixels are only partly
// covered and come out weaker.
int max_alpha(const QImage &image)
{
    int best = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            best = std::max(best, qAlpha(image.pixel(x, y)));
    return best;
}

// Counts paint events of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False lets the event go on to the widget, so counting does not stop it from painting.
        return false;
    }
};

} // namespace

class TestIcons : public QObject {
    Q_OBJECT

private slots:
    void every_icon_draws_inside_its_box_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("filled");
        // These names get a second row with the filled flag set; all the others are drawn only as
        // asked in outline.
        const QStringList drawn_filled{"SETTINGS", "CLOSE", "MIN", "MAX", "RESTORE"};
        for (const auto &[name, path] : Icons::all()) {
            QTest::newRow(qPrintable(name)) << path << false;
            if (drawn_filled.contains(name))
                QTest::newRow(qPrintable(name + QStringLiteral(" filled"))) << path << true;
        }
    }

    // Each icon draws something, and nothing of it is cut off at the edge of the widget.
    void every_icon_draws_inside_its_box()
    {
        QFETCH(QString, path);
        QFETCH(bool, filled);
        ModernIcon icon(path, QStringLiteral("#ffffff"), 90, filled);
        // Checked before drawing, so a document that cannot be parsed is told apart from a drawing
        // that is merely too small.
        QVERIFY(icon.renderer->isValid());
        const QImage image = render(icon);
        QVERIFY2(painted_pixels(image) > 100, "the icon draws next to nothing");
        // Walks the four sides of the 90 px box at once. The edge test alone would pass on a blank
        // image, which is why the pixel count comes first.
        for (int i = 0; i < 90; ++i) {
            for (QPoint edge : {QPoint(i, 0), QPoint(i, 89), QPoint(0, i), QPoint(89, i)})
                QVERIFY2(qAlpha(image.pixel(edge)) == 0, "the icon touches the edge of its box");
        }
    }

    // The table holds every icon the header declares, under its own name and in the header's order;
    // no two icons share their drawing, and only the gear's begins "M464".
    void table_holds_every_declared_icon_in_order()
    {
        QStringList declared;
        // Reads the names from the header's text at run time, so the source tree must be present.
        // A constant declared in another form would not match and would be missing from the
        // expected list.
        const QRegularExpression constant(QStringLiteral("static const QString (\\w+);"));
        const QString header = read_text(QStringLiteral(HALVEX_SOURCE_DIR "/src/ui/widgets/icons.h"));
        for (auto it = constant.globalMatch(header); it.hasNext();)
            declared << it.next().captured(1);
        // Fails here if the header could not be read or its declarations no longer fit the
        // pattern, instead of in the list comparison below.
        QVERIFY(declared.contains(QStringLiteral("SETTINGS")));
        QStringList names;
        QSet<QString> paths;
        for (const auto &[name, path] : Icons::all()) {
            names << name;
            paths.insert(path);
            // Comparing the two booleans checks both directions: the gear must begin this way, and
            // no other icon may.
            QCOMPARE(path.startsWith(QLatin1String("M464")), name == QLatin1String("SETTINGS"));
        }
        // One comparison of ordered lists finds a missing, extra, misnamed or misplaced entry.
        QCOMPARE(names, declared);
        QCOMPARE(paths.size(), names.size()); // no two icons share their drawing
    }

    // The expected documents are compared as whole strings, so even the order of the attributes is
    // fixed by these rows.
    void document_carries_the_requested_look_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("filled");
        QTest::addColumn<QString>("expected");
        QTest::newRow("outline") << Icons::CHECK << false
                                 << QStringLiteral(
                                        "<svg viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"#a1a1aa\" "
                                        "stroke-width=\"1.5\" stroke-linecap=\"round\" "
                                        "stroke-linejoin=\"round\"><path d=\"") +
                                        Icons::CHECK + QStringLiteral("\"/></svg>");
        QTest::newRow("filled") << Icons::CLOSE << true
                                << QStringLiteral(
                                       "<svg viewBox=\"0 0 24 24\" fill=\"#a1a1aa\" stroke=\"none\" "
                                       "fill-rule=\"evenodd\"><path d=\"") +
                                       Icons::CLOSE + QStringLiteral("\"/></svg>");
        // The flag is false, yet the filled form on the 512 grid is expected: for this path the
        // drawing overrides the request.
        QTest::newRow("gear asked as outline")
            << Icons::SETTINGS << false
            << QStringLiteral("<svg viewBox=\"0 0 512 512\" fill=\"#a1a1aa\" stroke=\"none\" "
                              "fill-rule=\"evenodd\"><path d=\"") +
                   Icons::SETTINGS + QStringLiteral("\"/></svg>");
    }

    void document_carries_the_requested_look()
    {
        QFETCH(QString, path);
        QFETCH(bool, filled);
        QFETCH(QString, expected);
        ModernIcon icon(path, QStringLiteral("#a1a1aa"), 20, filled);
        QCOMPARE(icon.svg_xml, expected);
        // ModernIcon has a size member of its own that hides QWidget::size(), hence the qualified
        // call.
        QCOMPARE(icon.QWidget::size(), QSize(20, 20));
        // Equal minimum and maximum mean that a layout can neither stretch nor shrink the icon.
        QCOMPARE(icon.minimumSize(), icon.maximumSize());
    }

    void gear_asked_as_outline_is_drawn_filled_on_the_512_grid()
    {
        ModernIcon gear(Icons::SETTINGS, QStringLiteral("#ff0000"), 64, false);
        // Two flags are involved: filled keeps what the caller asked for, is_filled holds what is
        // really drawn.
        QVERIFY(!gear.filled);
        QVERIFY(gear.is_filled);
        QCOMPARE(gear.view_box, QStringLiteral("0 0 512 512"));
        const QImage image = render(gear);
        // Solid between the hole and the teeth, open in the hole (even-odd rule), open between teeth.
        const double scale = 64.0 / 512.0;
        // With a scale of 0.125, (256 + 120) becomes 47 and 256 becomes 32, so pixel (47, 32) lies
        // to the right of the centre, in the solid ring.
        QCOMPARE(image.pixel(int((256 + 120) * scale), int(256 * scale)), qRgba(255, 0, 0, 255));
        QCOMPARE(qAlpha(image.pixel(32, 32)), 0);
        // Steps 190 units from the centre at 22.5 degrees, whose cosine and sine are 0.924 and
        // 0.383. The result is pixel (53, 41).
        const QPoint between_teeth(int((256 + 190 * 0.924) * scale), int((256 + 190 * 0.383) * scale));
        QCOMPARE(qAlpha(image.pixel(between_teeth)), 0);
    }

    void recolouring_rebuilds_and_repaints()
    {
        ModernIcon icon(Icons::STOP, QStringLiteral("#ff0000"), 48);
        icon.show();
        QVERIFY(QTest::qWaitForWindowExposed(&icon));
        PaintCounter counter;
        // Installed only after the window is exposed, so that the paint of the first showing is
        // not taken for one caused by set_color().
        icon.installEventFilter(&counter);

        const QSvgRenderer *before = icon.renderer.get();
        icon.set_color(QStringLiteral("#ff0000")); // the colour already in use
        // Setting the same colour again is no shortcut: the renderer is replaced all the same.
        QVERIFY(icon.renderer.get() != before);
        // Paint events arrive through the event loop, so the check has to keep it running for a
        // while.
        QTRY_VERIFY(counter.paints > 0);

        icon.set_color(QStringLiteral("#00ff00"));
        QCOMPARE(icon.color, QStringLiteral("#00ff00"));
        QVERIFY(icon.svg_xml.contains(QLatin1String("stroke=\"#00ff00\"")));
        const QImage image = render(icon);
        // The left edge of the square, in the new colour only.
        const QRgb edge = image.pixel(12, 24);
        QCOMPARE(qGreen(edge), 255);
        QCOMPARE(qRed(edge), 0);
    }

    void replaced_path_keeps_the_look_decided_at_construction()
    {
        ModernIcon max(Icons::MAX, QStringLiteral("#ffffff"), 16, true);
        max.path_d = Icons::RESTORE;
        // Assigning path_d only changes the stored text; this call builds the new document and
        // renderer from it.
        max.update_renderer();
        QVERIFY(max.is_filled);
        QVERIFY(max.svg_xml.contains(QLatin1String("fill=\"#ffffff\"")));
        QVERIFY(max.svg_xml.contains(Icons::RESTORE));

        ModernIcon outline(Icons::HOME, QStringLiteral("#ffffff"), 16);
        // The gear's path would be drawn filled on the 512 grid if given to the constructor. Given
        // later it does not change the choice, so only paths meant for the same grid and style can
        // be swapped this way.
        outline.path_d = Icons::SETTINGS;
        outline.update_renderer();
        QVERIFY(!outline.is_filled);
        QCOMPARE(outline.view_box, QStringLiteral("0 0 24 24"));
    }

    void large_icon_is_drawn_from_vectors()
    {
        // A small picture blown up would smear each 1.5-unit stroke into soft grey; drawn from the
        // path, most of a stroke at 90 px is solid colour.
        ModernIcon icon(Icons::STOP, QStringLiteral("#ffffff"), 90);
        const QImage image = render(icon);
        int solid = 0;
        int soft = 0;
        for (int y = 0; y < 90; ++y) {
            for (int x = 0; x < 90; ++x) {
                const int alpha = qAlpha(image.pixel(x, y));
                solid += alpha == 255 ? 1 : 0;
                soft += alpha > 0 && alpha < 255 ? 1 : 0;
            }
        }
        // At 90 px a 1.5-unit stroke is about 5.6 pixels wide, which leaves a solid core between
        // two soft edges. A blank image fails too, since 0 is not greater than 0.
        QVERIFY2(solid > 2 * soft, qPrintable(QStringLiteral("solid %1, soft %2").arg(solid).arg(soft)));
    }

    void window_button_shapes_are_crisp_at_16_px_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("solid"); // whole pixels the shape covers
        // The counts hold for 16 px only. There a 24-unit grid gives two thirds of a pixel per
        // unit, so an edge meets a pixel border only at multiples of 1.5 units.
        QTest::newRow("MIN") << Icons::MIN << 8;
        QTest::newRow("MAX") << Icons::MAX << 28;
        QTest::newRow("RESTORE") << Icons::RESTORE << 24 + 17;
    }

    // The title bar draws its square shapes at 16 px: every edge on a whole pixel, so each pixel is
    // either fully covered or untouched, never a half-strength smear.
    void window_button_shapes_are_crisp_at_16_px()
    {
        QFETCH(QString, path);
        QFETCH(int, solid);
        ModernIcon icon(path, QStringLiteral("#ffffff"), 16, true);
        const QImage image = render(icon);
        int full = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const int alpha = qAlpha(image.pixel(x, y));
                QVERIFY2(alpha == 0 || alpha == 255,
                         qPrintable(QStringLiteral("pixel %1,%2 has alpha %3").arg(x).arg(y).arg(alpha)));
                full += alpha == 255 ? 1 : 0;
            }
        }
        // The loop alone would accept a blank image or a crisp but wrong shape; the exact count
        // rules both out.
        QCOMPARE(full, solid);
    }

    void translucent_colour_is_drawn_translucent_data()
    {
        QTest::addColumn<bool>("filled");
        QTest::newRow("outline") << false;
        QTest::newRow("filled") << true;
    }

    void translucent_colour_is_drawn_translucent()
    {
        QFETCH(bool, filled);
        ModernIcon icon(Icons::SHOPPING_BAG, QStringLiteral("rgba(255,255,255,0.15)"), 90, filled);
        const QImage image = render(icon);
        QVERIFY(painted_pixels(image) > 100);
        // The tolerance allows for rounding but not for layers adding up: two coats of 0.15 would
        // give an alpha of about 71.
        QVERIFY(std::abs(max_alpha(image) - 38) <= 2); // 0.15 of 255
        // ARGB32 keeps colour apart from alpha, so even the faintest edge pixel must still read as
        // full red.
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 90; ++x)
                if (qAlpha(image.pixel(x, y)) > 0)
                    QCOMPARE(qRed(image.pixel(x, y)), 255); // white, never black
    }

    // The colour forms the icon reads itself: spaces around the arguments and the whole are allowed,
    // anything else that is not a colour leaves the icon blank.
    void colour_forms_data()
    {
        QTest::addColumn<QString>("color");
        QTest::addColumn<int>("alpha"); // the strongest alpha drawn; 0: nothing is drawn
        // Half of 255 is 127.5, hence 128; the check below allows a difference of 2.
        QTest::newRow("rgba with spaces") << QStringLiteral("  rgba( 255 , 255 ,255,  0.5 ) ") << 128;
        QTest::newRow("rgba, alpha without leading zero") << QStringLiteral("rgba(255,255,255,.5)") << 128;
        QTest::newRow("rgba, whole alpha") << QStringLiteral("rgba(255,255,255,1)") << 255;
        QTest::newRow("rgb") << QStringLiteral("rgb(255, 255, 255)") << 255;
        QTest::newRow("rgba, three arguments") << QStringLiteral("rgba(255,255,255)") << 0;
        QTest::newRow("rgba, five arguments") << QStringLiteral("rgba(255,255,255,1,1)") << 0;
        // A dot needs digits after it, though not before it, as the .5 row shows.
        QTest::newRow("rgba, alpha ends in a dot") << QStringLiteral("rgba(255,255,255,1.)") << 0;
        QTest::newRow("rgba, alpha above 1") << QStringLiteral("rgba(255,255,255,1.5)") << 0;
        QTest::newRow("rgba, negative channel") << QStringLiteral("rgba(-1,255,255,1)") << 0;
        // The value would be 255, within range, so it is the number of digits that is refused.
        QTest::newRow("rgba, four digits") << QStringLiteral("rgba(0255,255,255,1)") << 0;
        QTest::newRow("space before the parenthesis") << QStringLiteral("rgba (255,255,255,0.5)") << 0;
        QTest::newRow("no closing parenthesis") << QStringLiteral("rgba(255,255,255,0.5") << 0;
        QTest::newRow("rgb, empty argument") << QStringLiteral("rgb(255,,255)") << 0;
    }

    void colour_forms()
    {
        QFETCH(QString, color);
        QFETCH(int, alpha);
        ModernIcon icon(Icons::STOP, color, 48, true);
        const QImage image = render(icon);
        // Blank has to mean exactly no pixels. The tolerance used below would let a drawing with
        // an alpha of 1 or 2 pass as nothing.
        if (alpha == 0) {
            QCOMPARE(painted_pixels(image), 0);
            return;
        }
        QVERIFY(painted_pixels(image) > 100);
        QVERIFY2(std::abs(max_alpha(image) - alpha) <= 2, qPrintable(QString::number(max_alpha(image))));
    }

    void unreadable_colour_or_path_leaves_it_blank_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("color");
        QTest::addColumn<bool>("filled");
        // The same bad name is tried both ways because an outline puts the colour in stroke and a
        // filled icon puts it in fill. SVG's initial fill is black, so a colour that is merely
        // ignored could leave a black shape.
        QTest::newRow("unknown colour name") << Icons::STOP << QStringLiteral("blurple") << false;
        QTest::newRow("unknown colour filled") << Icons::STOP << QStringLiteral("blurple") << true;
        QTest::newRow("short hex filled") << Icons::STOP << QStringLiteral("#12") << true;
        QTest::newRow("rgba out of range") << Icons::STOP << QStringLiteral("rgba(300,0,0,1)") << true;
        // Placed in the document as it stands, the quote would end the colour attribute and start
        // another one.
        QTest::newRow("quote in colour") << Icons::STOP << QStringLiteral("#fff\" onload=\"x") << true;
        QTest::newRow("path is not path data")
            << QStringLiteral("not a path") << QStringLiteral("#ffffff") << false;
        QTest::newRow("empty path") << QString() << QStringLiteral("#ffffff") << true;
        // This text would close the path element and add a rectangle covering the whole 24-unit
        // box, so the icon would come out as a full white square.
        QTest::newRow("markup in path")
            << QStringLiteral("\"/><rect width=\"24\" height=\"24") << QStringLiteral("#ffffff") << true;
    }

    void unreadable_colour_or_path_leaves_it_blank()
    {
        QFETCH(QString, path);
        QFETCH(QString, color);
        QFETCH(bool, filled);
        ModernIcon icon(path, color, 24, filled);
        QCOMPARE(painted_pixels(render(icon)), 0);
        // It recovers once given a colour it can draw.
        if (!path.isEmpty() && path.startsWith(QLatin1Char('M'))) {
            icon.set_color(QStringLiteral("#ffffff"));
            QVERIFY(painted_pixels(render(icon)) > 0);
        }
    }
};

// Widgets need a QApplication, which this main creates.
QTEST_MAIN(TestIcons)
#include "test_icons.moc"
