// Renders every icon, each dialog of the kit and toasts of every kind to PNG files, so the looks can
// be checked by eye. Usage: widget_gallery [output folder] [--assets <root>] [--lang <code>]
#include "ui/application_setup.h"
#include "core/asset_manager.h"
#include "core/language_manager.h"
#include "ui/dialogs/base_frameless_dialog.h"
#include "ui/dialogs/base_modal.h"
#include "ui/dialogs/modern_confirm_dialog.h"
#include "ui/dialogs/modern_dialog.h"
#include "ui/dialogs/toast.h"
#include "ui/theme.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/modern_icon.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Draws the kit's widgets in memory and writes each result as an image below out_dir, which main
// sets before anything is saved. The pictures come from two routes: icons are rendered unshown
// through render_widget, while dialogs and toasts are really shown, given time by wait_ms and then
// grabbed. Translucent windows are composed by over or on_grey, and every picture ends in save.
// main never starts the application's own event loop, so wait_ms is what lets shown windows lay
// out, paint and animate. One Backdrop serves the drawer and the dialogs; each toast gets its own.
QDir out_dir;

// Runs a nested event loop for about ms milliseconds, so timers, paint events and animations go on
// while the calling code stands still. A plain sleep would freeze them and the grabs would show no
// progress.
void wait_ms(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The name is relative to out_dir and must carry its extension, since Qt picks the image format
// from it. Folders in the name must already exist. A failed write is reported on stderr and the
// run goes on with the next picture.
void save(const QImage &image, const QString &name)
{
    const QString path = out_dir.filePath(name);
    if (!image.save(path))
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

// The widget needs no window on screen; the image takes its current size.
QImage render_widget(QWidget *widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out DrawWindowBackground, so the palette's background is not
    // painted and the pixels around the drawing stay transparent.
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The window pages and dialogs sit on: a sidebar, a header and a few cards.
class Backdrop : public QWidget {
public:
    Backdrop()
    {
        resize(1000, 700);
        setObjectName(QStringLiteral("Backdrop"));
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *sidebar = new QFrame(this);
        sidebar->setFixedWidth(220);
        sidebar->setStyleSheet(QStringLiteral("background-color: %1; border-right: 1px solid %2;")
                                   .arg(Theme::BG_SIDEBAR, Theme::BORDER));
        layout->addWidget(sidebar);
        auto *page = new QWidget(this);
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(40, 40, 40, 40);
        column->setSpacing(20);
        auto *title = new QLabel(QStringLiteral("Servisler"), page);
        title->setStyleSheet(QStringLiteral("font-size: 28px; font-weight: 800; color: white;"));
        column->addWidget(title);
        // Gives demo-app-1 on port 8000 up to demo-app-4 on port 8003.
        for (int i = 0; i < 4; ++i) {
            auto *card = new QFrame(page);
            card->setFixedHeight(90);
            card->setStyleSheet(
                QStringLiteral("background-color: %1; border: 1px solid %2; border-radius: 16px;")
                    .arg(Theme::BG_CARD, Theme::BORDER));
            auto *card_layout = new QHBoxLayout(card);
            card_layout->setContentsMargins(20, 0, 20, 0);
            card_layout->addWidget(new ModernIcon(Icons::SERVER, Theme::ACCENT, 24, false, card));
            auto *name =
                new QLabel(QStringLiteral("demo-app-%1  ·  127.0.0.1:%2").arg(i + 1).arg(8000 + i), card);
            // The card's style sheet has no selector, so its border also applies to the widgets
            // inside it; without "border: none" the label would get a frame of its own.
            name->setStyleSheet(QStringLiteral("color: white; font-size: 15px; border: none;"));
            card_layout->addWidget(name);
            card_layout->addStretch();
            column->addWidget(card);
        }
        // Takes up the spare height, so the title and cards stay together at the top.
        column->addStretch();
        layout->addWidget(page, 1);
    }
};

// A translucent top-level window drawn over a grab of what lies below it.
QImage over(const QImage &below, const QImage &window, QPoint at)
{
    // The conversion gives a separate image to paint on, so the caller's grab is left as it was.
    // The window's alpha then blends over it, and parts falling outside the image are cut off.
    QImage image = below.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.drawImage(at, window);
    return image;
}

QImage on_grey(const QImage &window)
{
    // Leaves a margin of 40 pixels on every side of the window. The new image holds undefined
    // pixels until the chequer has covered all of it; squares running past the edge are clipped.
    QImage image(window.size() + QSize(80, 80), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // A light chequer shows where the window is transparent.
    for (int y = 0; y < image.height(); y += 20)
        for (int x = 0; x < image.width(); x += 20)
            painter.fillRect(x, y, 20, 20,
                             ((x + y) / 20) % 2 ? QColor(0x71, 0x71, 0x7a) : QColor(0x52, 0x52, 0x5b));
    painter.drawImage(40, 40, window);
    return image;
}

void icon_sheet()
{
    // save does not create folders, so the one for the single icon files has to exist before the
    // loop.
    QDir(out_dir.filePath(QStringLiteral("icons"))).mkpath(QStringLiteral("."));
    const QList<std::pair<QString, QString>> icons = Icons::all();
    const QList<int> sizes{16, 24, 90};
    const QList<std::pair<QString, QString>> colours{{QStringLiteral("white"), QStringLiteral("#ffffff")},
                                                     {QStringLiteral("accent"), Theme::ACCENT}};

    // Overview: one row per icon, both colours at every size, then drawn filled at 16 and 24 px as the
    // title bar draws the window buttons.
    const int row_h = 110;
    const int name_w = 150;
    const int cell_w = 110;
    // Eight cells a row: two colours times three sizes, plus two filled renders. That makes 150 +
    // 8 * 110 = 1030 pixels across, and the count must follow any change to the lists.
    QImage sheet(name_w + cell_w * 8, row_h * int(icons.size()), QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(Theme::BG));
    QPainter painter(&sheet);
    painter.setPen(QColor(Theme::TEXT_MUTED));
    for (int row = 0; row < icons.size(); ++row) {
        const auto &[name, path] = icons[row];
        const int top = row * row_h;
        painter.drawText(QRect(10, top, name_w - 10, row_h), Qt::AlignVCenter, name);
        // Counts on across both inner loops: white takes cells 0 to 2, accent 3 to 5 and the
        // filled renders 6 and 7.
        int column = 0;
        for (const auto &[colour_name, colour] : colours) {
            for (int size : sizes) {
                ModernIcon icon(path, colour, size);
                const QImage image = render_widget(&icon);
                save(image, QStringLiteral("icons/%1_%2_%3.png").arg(name).arg(size).arg(colour_name));
                // Centres the icon in its cell: a 16 px icon starts (110 - 16) / 2 = 47 pixels in,
                // a 90 px one 10 pixels in.
                painter.drawImage(name_w + column * cell_w + (cell_w - size) / 2, top + (row_h - size) / 2,
                                  image);
                ++column;
            }
        }
        // The filled renders go on the sheet only; no single files are written for them.
        for (int size : {16, 24}) {
            ModernIcon icon(path, QStringLiteral("#71717a"), size, true);
            painter.drawImage(name_w + column * cell_w + (cell_w - size) / 2, top + (row_h - (size)) / 2,
                              render_widget(&icon));
            ++column;
        }
    }
    painter.end();
    save(sheet, QStringLiteral("icons.png"));

    // The 90 px icons, seven to a row.
    const int per_row = 7;
    // Division rounded up, so a partly filled last row still counts: 14 icons give 2 rows, 15 give
    // 3.
    const int rows = int((icons.size() + per_row - 1) / per_row);
    QImage large(per_row * 140, rows * 140, QImage::Format_ARGB32_Premultiplied);
    large.fill(QColor(Theme::BG));
    QPainter large_painter(&large);
    large_painter.setPen(QColor(Theme::TEXT_MUTED));
    for (int i = 0; i < icons.size(); ++i) {
        const int x = (i % per_row) * 140;
        const int y = (i / per_row) * 140;
        ModernIcon icon(icons[i].second, QStringLiteral("#ffffff"), 90);
        // In a 140 px tile the icon is centred across by (140 - 90) / 2 = 25 and spans 10 to 100
        // downwards, which leaves the strip from 110 to 135 for its name.
        large_painter.drawImage(x + 25, y + 10, render_widget(&icon));
        large_painter.drawText(QRect(x, y + 110, 140, 25), Qt::AlignCenter, icons[i].first);
    }
    large_painter.end();
    save(large, QStringLiteral("icons_large.png"));

    // The 16 and 24 px renders magnified four times, pixel for pixel, seven icons a page.
    for (int page = 0; page < rows; ++page) {
        QImage zoom(name_w + 4 * (16 + 24) * 4 + 40, 130 * per_row, QImage::Format_ARGB32_Premultiplied);
        zoom.fill(QColor(Theme::BG));
        QPainter zoom_painter(&zoom);
        zoom_painter.setPen(QColor(Theme::TEXT_MUTED));
        // The second test ends the last page early. Its image keeps the full height, with the
        // unused rows left as plain background.
        for (int row = 0; row < per_row && page * per_row + row < icons.size(); ++row) {
            const auto &[name, path] = icons[page * per_row + row];
            zoom_painter.drawText(QRect(10, row * 130, name_w - 10, 130), Qt::AlignVCenter, name);
            // The four renders are 64, 96, 64 and 96 pixels wide with 10 between them, so they
            // start at 150, 224, 330 and 404.
            int x = name_w;
            for (const auto &[filled, colour] :
                 {std::pair{false, QStringLiteral("#ffffff")}, std::pair{true, QStringLiteral("#71717a")}}) {
                for (int size : {16, 24}) {
                    ModernIcon icon(path, colour, size, filled);
                    // FastTransformation takes the nearest pixel, so each source pixel becomes a
                    // sharp 4 by 4 block; smooth scaling would blur the very edges to be looked
                    // at.
                    const QImage big = render_widget(&icon).scaled(
                        QSize(size, size) * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation);
                    // The darker square marks the full extent of the icon, including its
                    // transparent rim.
                    zoom_painter.fillRect(QRect(QPoint(x, row * 130 + 10), big.size()),
                                          QColor(0x18, 0x18, 0x1b));
                    zoom_painter.drawImage(x, row * 130 + 10, big);
                    x += big.width() + 10;
                }
            }
        }
        zoom_painter.end();
        save(zoom, QStringLiteral("icons_zoom_%1.png").arg(page + 1));
    }
}

// Photographs the sliding dialog twice, once on its way and once at rest. The timing is by the
// clock, so the halfway picture is only roughly halfway.
void drawer(Backdrop &backdrop)
{
    BaseFramelessDialog dialog(&backdrop, QStringLiteral("demo-app-1 · Ayarlar"), 600);
    auto *column = new QVBoxLayout();
    column->setContentsMargins(30, 10, 30, 30);
    column->setSpacing(14);
    for (int i = 0; i < 14; ++i) {
        auto *line = new QLabel(QStringLiteral("Ayar satırı %1 — <b>bu bir işaretleme değil</b>").arg(i + 1));
        // Plain text makes the <b> tags in the sample show as typed; by default QLabel would
        // detect them as rich text.
        line->setTextFormat(Qt::PlainText);
        line->setStyleSheet(QStringLiteral("color: #e4e4e7; font-size: 14px;"));
        column->addWidget(line);
    }
    dialog.set_content(column);
    dialog.show();
    wait_ms(BaseFramelessDialog::slide_ms / 2);
    save(over(backdrop.grab().toImage(), dialog.grab().toImage(), QPoint()),
         QStringLiteral("drawer_opening.png"));
    // Together with the first wait this is one and a half times slide_ms, so the slide has had
    // time to finish.
    wait_ms(BaseFramelessDialog::slide_ms);
    save(over(backdrop.grab().toImage(), dialog.grab().toImage(), QPoint()), QStringLiteral("drawer.png"));
    dialog.animate_close();
    // The dialog lives on this function's stack, so the closing slide gets its time, plus 100 ms,
    // before the dialog is destroyed.
    wait_ms(BaseFramelessDialog::slide_ms + 100);
}

// Writes two pictures from a single grab: <name>.png on the chequer and <name>_over.png on the
// backdrop.
void modal_over(Backdrop &backdrop, QDialog &dialog, const QString &name)
{
    // show returns at once, whereas exec would block until somebody answered the dialog.
    dialog.show();
    // Lets the show and layout events run first, so that the grab has the final size, on which the
    // centring depends.
    wait_ms(50);
    const QImage window = dialog.grab().toImage();
    save(on_grey(window), name + QStringLiteral(".png"));
    // A 600 by 400 window on the 1000 by 700 backdrop lands at (200, 150). One larger than the
    // backdrop gets a negative offset and is cut off on both sides.
    const QPoint at((backdrop.width() - window.width()) / 2, (backdrop.height() - window.height()) / 2);
    // A grab takes in a widget and its children but not separate windows, so the dialog has to be
    // drawn over the backdrop here.
    save(over(backdrop.grab().toImage(), window, at), name + QStringLiteral("_over.png"));
    dialog.hide();
}

void dialogs(Backdrop &backdrop)
{
    {
        BaseModal modal(&backdrop, QStringLiteral("BaseModal"), 600, 400);
        auto *text = new QLabel(QStringLiteral("Gövde metni; başlık, gövde ve alt bilgi."));
        text->setStyleSheet(QStringLiteral("color: #a1a1aa; font-size: 14px;"));
        modal.add_widget(text);
        auto *footer = new QFrame();
        footer->setFixedHeight(70);
        footer->setStyleSheet(QStringLiteral("background: transparent; border-top: 1px solid #27272a;"));
        auto *footer_layout = new QHBoxLayout(footer);
        footer_layout->setContentsMargins(30, 0, 30, 0);
        footer_layout->addStretch();
        footer_layout->addWidget(new QPushButton(QStringLiteral("Kaydet")));
        modal.set_footer(footer);
        modal_over(backdrop, modal, QStringLiteral("base_modal"));
    }
    // Long enough to need wrapping, with a path that has no spaces to break at and with tags that
    // should show as typed.
    const QString long_message = QStringLiteral(
        "Klasör silinemedi: /home/kullanici/HalvexApps/demo-app-1/storage/logs/laravel.log dosyası başka bir "
        "işlem tarafından kullanılıyor. Servisi durdurup yeniden deneyin; sorun sürerse bilgisayarı yeniden "
        "başlatın. <b>İşaretleme</b> düz metin olarak görünür.");
    for (const QString &kind : {QStringLiteral("warning"), QStringLiteral("error"), QStringLiteral("info"),
                                QStringLiteral("success")}) {
        ModernConfirmDialog confirm(&backdrop, QStringLiteral("dialogs.confirm"),
                                    QStringLiteral("\"demo-app-1\" kaldırılsın mı? Bu işlem geri alınamaz."),
                                    kind);
        modal_over(backdrop, confirm, QStringLiteral("confirm_") + kind);
    }
    {
        ModernConfirmDialog confirm(&backdrop, QStringLiteral("dialogs.confirm"), long_message,
                                    QStringLiteral("error"));
        modal_over(backdrop, confirm, QStringLiteral("confirm_long"));
    }
    // "unknown" is there to show how a kind outside the usual four looks.
    for (const QString &kind : {QStringLiteral("info"), QStringLiteral("success"), QStringLiteral("warning"),
                                QStringLiteral("error"), QStringLiteral("unknown")}) {
        ModernDialog alert(QStringLiteral("Bilgi <i>başlık</i>"),
                           QStringLiteral("İşlem tamamlandı: demo-app-1 hazır."), kind, false, &backdrop,
                           i18n::tr(QStringLiteral("dialogs.ok")));
        modal_over(backdrop, alert, QStringLiteral("dialog_alert_") + kind);
    }
    {
        ModernDialog question(QStringLiteral("Çıkış"), QStringLiteral("Çalışan servisler durdurulsun mu?"),
                              QStringLiteral("warning"), true, &backdrop,
                              i18n::tr(QStringLiteral("dialogs.yes")),
                              i18n::tr(QStringLiteral("dialogs.no")));
        modal_over(backdrop, question, QStringLiteral("dialog_confirm"));
    }
    {
        ModernDialog alert(QStringLiteral("Hata"), long_message, QStringLiteral("error"), false, &backdrop,
                           i18n::tr(QStringLiteral("dialogs.ok")));
        modal_over(backdrop, alert, QStringLiteral("dialog_alert_long"));
    }
}

void toasts()
{
    const QList<std::pair<QString, QString>> samples{
        {QStringLiteral("info"), QStringLiteral("Kütüphane yenilendi")},
        {QStringLiteral("success"), QStringLiteral("demo-app-1 başlatıldı: http://127.0.0.1:8000")},
        {QStringLiteral("warning"), QStringLiteral("Port 8000 kullanımda")},
        {QStringLiteral("error"), QStringLiteral("<b>Hata:</b> çok uzun bir hata metni pill içine sığmaz ve "
                                                 "metin dikdörtgeninin sonunda kesilir")},
        {QStringLiteral("other"), QStringLiteral("Bilinmeyen tür bilgi gibi görünür")},
    };
    for (const auto &[kind, text] : samples) {
        // A fresh window for every sample; the previous one is destroyed with its toast, so no two
        // toasts share a picture.
        Backdrop window;
        window.resize(800, 360);
        window.show();
        ModernDialog::alert(&window, QStringLiteral("unused title"), text, kind);
        // A quarter of the slide catches the toast on its way up, which is saved for the first
        // sample only. The full slide_ms that follows brings the total to one and a quarter, past
        // the end of the rise.
        wait_ms(Toast::slide_ms / 4);
        if (kind == QLatin1String("info"))
            save(window.grab().toImage(), QStringLiteral("toast_rising.png"));
        wait_ms(Toast::slide_ms);
        save(window.grab().toImage(), QStringLiteral("toast_") + kind + QStringLiteral(".png"));
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Qt chooses its platform plugin while QApplication is constructed, so this must come first.
    // The offscreen plugin needs no display; a value already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // HALVEX_GALLERY_DIR comes from the build and must be a string literal. An argument that is
    // not an option replaces it, and the last such argument wins.
    QString out = QStringLiteral(HALVEX_GALLERY_DIR);
    QString lang;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--assets") && i + 1 < args.size())
            AssetManager::set_root_for_testing(args[++i]);
        else if (args[i] == QLatin1String("--lang") && i + 1 < args.size())
            lang = args[++i];
        else
            out = args[i];
    }
    // Loaded after the loop, so the asset root is already in place whichever order the options
    // were given in.
    if (!lang.isEmpty())
        LanguageManager::get().load_language(lang);
    // A relative path is taken from the current directory, and mkpath also creates missing
    // parents.
    out_dir = QDir(out);
    out_dir.mkpath(QStringLiteral("."));

    application_setup::apply(app);

    icon_sheet();
    // Created after the application setup, and shown so that the dialogs have a visible parent. It
    // is declared after app, so it is destroyed before it, as Qt requires of widgets.
    Backdrop backdrop;
    backdrop.show();
    drawer(backdrop);
    dialogs(backdrop);
    toasts();
    return 0;
}
