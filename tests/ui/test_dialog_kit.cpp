/*
 * Builds the modal dialogs, shows them on real windows and checks their place, accessible names,
 * painted pixels, layout and results. The expected translations come from two small language files
 * that initTestCase() writes into a temporary directory. A test that calls a blocking dialog first
 * hands when_modal() a callback, which reads the open dialog and closes it through answer(); only
 * then does the blocking call return its result. The compositing override and the loaded language
 * are shared state, so cleanup() sets both back after each test row.
 */
#include "core/asset_manager.h"
#include "support/ui/modal_answer.h"
#include "support/ui/window_birth.h"
#include "ui/dialogs/base_modal.h"
#include "ui/dialogs/compositing.h"
#include "ui/dialogs/modern_confirm_dialog.h"
#include "ui/dialogs/modern_dialog.h"
#include "core/language_manager.h"
#include "ui/theme.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/modern_icon.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// Maps the widget's top-left corner into the card's coordinates and keeps its size, so widgets
// with different parents can be compared. The card must be an ancestor of the widget, as mapTo()
// requires. QRect::bottom() is top + height - 1: a widget at top 50 with height 20 ends at row 69,
// and one directly below it starts at 70.
QRect in_card(QWidget *widget, QWidget *card)
{
    return QRect(widget->mapTo(card, QPoint(0, 0)), widget->size());
}

// Long enough to wrap over several lines in a 450 pixel wide dialog. The layout tests join two or
// three copies of it to force more height.
const QString long_message = QStringLiteral(
    "The folder could not be removed because another program still holds one of its files open. Stop the "
    "service, close any editor that shows its files and try again; if that does not help, sign out and back "
    "in, then remove the folder by hand. The path was /home/user/HalvexApps/demo-app/storage/logs/app.log.");

} // namespace

// Qt Test runs the private slots in the order of their declaration; a slot ending in _data fills a
// table, and its namesake runs once for each row. Children are looked up by object name, such as
// ModalClose or ConfirmYes, so a name changed in the dialogs has to change here too.
class TestDialogKit : public QObject {
    Q_OBJECT

    QTemporaryDir _root;

private slots:
    // Runs once before the first test. A failed QVERIFY here leaves the function early, and Qt
    // Test then skips the tests, which could not find their texts.
    void initTestCase()
    {
        QVERIFY(_root.isValid());
        QDir(_root.path()).mkpath(QStringLiteral("assets/lang"));
        QFile file(_root.filePath(QStringLiteral("assets/lang/tr.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The -T endings exist only in this file. They tell a text that was looked up from one
        // built into a dialog: "Tamam-T" was loaded, plain "Tamam" was not.
        file.write(R"({"dialogs": {"ok": "Tamam-T", "yes": "Evet-T", "no": "Hayır-T", "cancel": "İptal-T",
                       "confirm": "Onayla-T", "close": "Kapat-T"},
                       "library": {"uninstall": {"title": "Kaldır-T"}}})");
        file.close();
        QFile english(_root.filePath(QStringLiteral("assets/lang/en.json")));
        QVERIFY(english.open(QIODevice::WriteOnly));
        // Holds just the keys that the English rows of dialogs_are_named_by_their_title() look at.
        // A new English row that checks another text needs its key added here.
        english.write(R"({"dialogs": {"close": "Close-E", "confirm": "Confirm-E"},
                          "library": {"uninstall": {"title": "Uninstall-E"}}})");
        english.close();
        // The root has to be set before the language is loaded, or the load would not read the
        // files written above. The comparison below proves that it did.
        AssetManager::set_root_for_testing(_root.path());
        LanguageManager::get().load_language(QStringLiteral("tr"));
        QCOMPARE(i18n::tr(QStringLiteral("dialogs.yes")), QStringLiteral("Evet-T"));
    }

    // Runs after the last test, while the temporary directory still exists; _root deletes it when
    // the test object is destroyed.
    void cleanupTestCase() { AssetManager::set_root_for_testing(QString()); }

    // Runs after each row, also after one that failed, so neither a forced compositor state nor
    // the English language reaches the next test.
    void cleanup()
    {
        // An empty optional withdraws the true or false that corners_show_the_window_below()
        // forced.
        compositing::force(std::nullopt);
        LanguageManager::get().load_language(QStringLiteral("tr"));
    }

    // --- placement and names ---

    // The window is made where the dialog stays, centred over its parent's window; the accessibility
    // tree reports that place, not the screen's corner.
    void placed_centred_before_its_window_is_made_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("confirmation") << QStringLiteral("confirm");
        QTest::newRow("question") << QStringLiteral("question");
        QTest::newRow("card over a child widget") << QStringLiteral("child");
    }

    // The expected place comes from the dialog's real size. A 500 by 300 card over the 900 by 620
    // window starts (900 - 500) / 2 = 200 pixels right of and (620 - 300) / 2 = 160 below the
    // window's origin.
    void placed_centred_before_its_window_is_made()
    {
        QFETCH(QString, dialog);
        QWidget window;
        window.resize(900, 620);
        window.move(70, 50);
        auto *inner = new QWidget(&window);
        // Deliberately off centre: this child's middle is at (350, 250), the window's at (450,
        // 310). A card centred over its direct parent instead of the window would miss the
        // expected place by 100 and 60 pixels.
        inner->setGeometry(300, 200, 100, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        std::unique_ptr<BaseModal> modal;
        if (dialog == QLatin1String("confirm"))
            modal = std::make_unique<ModernConfirmDialog>(&window);
        else if (dialog == QLatin1String("question"))
            modal = std::make_unique<ModernDialog>(QStringLiteral("T"), QStringLiteral("M"),
                                                   QStringLiteral("info"), true, &window);
        else
            modal = std::make_unique<BaseModal>(inner, QStringLiteral("T"), 500, 300);
        // Has to watch the dialog before open() makes its window, since it is the geometry at that
        // moment that is compared. A dialog made in a corner and moved afterwards would pass the
        // check of its final geometry but not this one.
        const WindowBirth birth(modal.get());
        modal->open();
        const QSize size = modal->size();
        // Asks where the window really is rather than reusing (70, 50), because a window manager
        // may add a frame or choose another place.
        const QPoint origin = window.mapToGlobal(QPoint(0, 0));
        const QRect expected(origin + QPoint((900 - size.width()) / 2, (620 - size.height()) / 2), size);
        // The optional must hold a value before the next line dereferences it; it also shows that
        // a window was made at all.
        QVERIFY(birth.geometry.has_value());
        QCOMPARE(*birth.geometry, expected);
        QCOMPARE(modal->geometry(), expected);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(modal.get());
        QCOMPARE(accessible->rect(), expected);
        // open() returns at once, unlike exec(), so the test closes the dialog itself while its
        // parent window and the watcher still exist.
        modal->done(0);
    }

    // The confirmation gets a translation key and the question a finished title. That is why
    // "Sil?" and "Delete?" appear in neither language file, while the close button's name comes
    // from the file in each row.
    void dialogs_are_named_by_their_title_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("close");
        QTest::newRow("confirmation, tr") << QStringLiteral("tr") << QStringLiteral("confirm")
                                          << QStringLiteral("Kaldır-T") << QStringLiteral("Kapat-T");
        QTest::newRow("confirmation, en") << QStringLiteral("en") << QStringLiteral("confirm")
                                          << QStringLiteral("Uninstall-E") << QStringLiteral("Close-E");
        QTest::newRow("question, tr") << QStringLiteral("tr") << QStringLiteral("question")
                                      << QStringLiteral("Sil?") << QStringLiteral("Kapat-T");
        QTest::newRow("question, en") << QStringLiteral("en") << QStringLiteral("question")
                                      << QStringLiteral("Delete?") << QStringLiteral("Close-E");
    }

    void dialogs_are_named_by_their_title()
    {
        QFETCH(QString, language);
        QFETCH(QString, dialog);
        QFETCH(QString, title);
        QFETCH(QString, close);
        // Loaded before the dialog is built, so that texts looked up in its constructor already
        // follow this row's language.
        LanguageManager::get().load_language(language);
        std::unique_ptr<BaseModal> modal;
        if (dialog == QLatin1String("confirm"))
            modal = std::make_unique<ModernConfirmDialog>(nullptr, QStringLiteral("library.uninstall.title"));
        else
            modal = std::make_unique<ModernDialog>(title, QStringLiteral("M"), QStringLiteral("info"), true);
        modal->show();
        QVERIFY(QTest::qWaitForWindowExposed(modal.get()));
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(modal.get());
        QCOMPARE(accessible->text(QAccessible::Name), title);
        // The button shows only the sign ✕, which a screen reader cannot read usefully, so its
        // accessible name has to be set separately from its text.
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(
            modal->findChild<QPushButton *>(QStringLiteral("ModalClose")));
        QCOMPARE(button->text(QAccessible::Name), close);
    }

    // Without a compositor nothing behind the card shows through its transparent corners: the dialog
    // paints there what its parent window shows, opaque. With one the corners stay transparent.
    void corners_show_the_window_below_data()
    {
        QTest::addColumn<bool>("composited");
        QTest::newRow("compositor") << true;
        QTest::newRow("no compositor") << false;
    }

    // Forces each compositor state in turn, so the result doesn't depend on the desktop that runs
    // the test. The window below has one flat colour, which gives the four corners the same
    // expected value.
    void corners_show_the_window_below()
    {
        QFETCH(bool, composited);
        // Set before the dialog exists, so the choice holds whether it is read at construction or
        // at painting.
        compositing::force(composited);
        QWidget window;
        window.resize(800, 600);
        auto *fill = new QFrame(&window);
        fill->setStyleSheet(QStringLiteral("background-color: #4080c0; border: none;"));
        fill->setGeometry(window.rect());
        window.move(40, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        BaseModal modal(&window, QStringLiteral("Title"), 400, 300);
        modal.show();
        QVERIFY(QTest::qWaitForWindowExposed(&modal));
        // ARGB32 stores colours not multiplied by their alpha, so the pixels can be compared
        // directly. The positions below count image pixels and match widget coordinates only at a
        // device pixel ratio of 1; at 2 the grab would be 800 by 600.
        const QImage image = modal.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // One pixel inside each corner of the 400 by 300 dialog, whose last column is 399 and last
        // row 299. The rounded card does not reach these points.
        for (const QPoint corner : {QPoint(1, 1), QPoint(398, 1), QPoint(1, 298), QPoint(398, 298)}) {
            if (composited)
                QCOMPARE(qAlpha(image.pixel(corner)), 0);
            else
                QCOMPARE(image.pixel(corner), qRgb(0x40, 0x80, 0xc0));
        }
        // The middle belongs to the card and looks the same in both rows. QColor built from a
        // pixel value ignores its alpha, so only the colour is compared here.
        QCOMPARE(QColor(image.pixel(200, 150)), QColor(QStringLiteral("#09090b")));
    }

    // --- BaseModal ---

    void modal_sizes_are_fixed_unless_the_height_is_0()
    {
        // Equal minimum and maximum sizes are how Qt fixes a widget's size; without arguments the
        // dialog is 600 by 400.
        BaseModal sized;
        QCOMPARE(sized.minimumSize(), QSize(600, 400));
        QCOMPARE(sized.maximumSize(), QSize(600, 400));
        BaseModal free_height(nullptr, QStringLiteral("T"), 500, 0);
        QCOMPARE(free_height.minimumWidth(), 500);
        QCOMPARE(free_height.maximumWidth(), 500);
        // QWIDGETSIZE_MAX is Qt's value for no upper limit, so the height may follow the content
        // while the width stays at 500.
        QCOMPARE(free_height.maximumHeight(), QWIDGETSIZE_MAX);
    }

    void set_content_replaces_the_body_and_footers_go_below()
    {
        BaseModal modal(nullptr, QStringLiteral("Title"));
        // A QPointer turns null when its object is destroyed. It shows that set_content() deletes
        // the old widgets and does not merely hide or unparent them.
        QPointer<QLabel> first = new QLabel(QStringLiteral("first"));
        QPointer<QLabel> nested = new QLabel(QStringLiteral("nested"));
        modal.add_widget(first);
        // The second label sits inside a layout of its own, so clearing the body must go down into
        // nested layouts and not stop at its direct widgets.
        auto *row = new QVBoxLayout();
        row->addWidget(nested);
        modal.add_layout(row);
        auto *body = modal.findChild<QWidget *>(QStringLiteral("ModalBody"));
        QVERIFY(body->isAncestorOf(first) && body->isAncestorOf(nested));

        auto *replacement = new QLabel(QStringLiteral("replacement"));
        modal.set_content(replacement);
        // Retries while events are processed, because a widget given to deleteLater() is destroyed
        // only when control is back in the event loop.
        QTRY_VERIFY(first.isNull());
        QTRY_VERIFY(nested.isNull());
        QVERIFY(body->isAncestorOf(replacement));

        auto *footer = new QFrame();
        footer->setFixedHeight(70);
        modal.set_footer(footer);
        modal.show();
        auto *card = modal.findChild<QFrame *>(QStringLiteral("MainContainer"));
        QTRY_VERIFY(footer->isVisible());
        QVERIFY(!body->isAncestorOf(footer));
        // Geometry is meaningful only once the dialog is shown and laid out, hence the wait for
        // the footer above.
        QVERIFY(in_card(footer, card).top() >= in_card(body, card).bottom());
        QVERIFY(in_card(footer, card).width() >= card->width() - 2); // inside the 1 px border only
    }

    void modal_close_button_and_escape_reject_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("close button") << QStringLiteral("ModalClose");
        QTest::newRow("escape") << QStringLiteral("escape");
    }

    void modal_close_button_and_escape_reject()
    {
        QFETCH(QString, how);
        BaseModal modal(nullptr, QStringLiteral("Title"));
        // Arranged before exec(), which blocks until the dialog closes; a callback set up after it
        // would never get its turn. The row holds either a button's object name or the word
        // escape.
        when_modal(this, [&](QWidget *dialog) { answer(dialog, how); });
        QCOMPARE(modal.exec(), 0);
    }

    void only_the_card_is_painted()
    {
        // The application's style sheet reaches the dialog too, and a broad background rule in it
        // could fill the transparent corners. The test therefore paints with the real theme.
        qApp->setStyleSheet(Theme::get_style(QStringLiteral("DejaVu Sans")));
        BaseModal modal(nullptr, QStringLiteral("Title"), 400, 300);
        modal.show();
        QVERIFY(QTest::qWaitForWindowExposed(&modal));
        const QImage image = modal.grab().toImage();
        // Taken off before the comparisons, because a failing QCOMPARE returns at once and the
        // theme would stay on for later tests.
        qApp->setStyleSheet(QString());
        QCOMPARE(qAlpha(image.pixel(1, 1)), 0); // outside the rounded corner
        QCOMPARE(qAlpha(image.pixel(398, 298)), 0);
        QCOMPARE(QColor(image.pixel(200, 150)), QColor(QStringLiteral("#09090b")));
        QCOMPARE(QColor(image.pixel(200, 0)), QColor(QStringLiteral("#27272a"))); // the border
    }

    // --- ModernConfirmDialog ---

    void confirm_dialog_result_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        QTest::newRow("confirm") << QStringLiteral("ConfirmYes") << 1;
        QTest::newRow("cancel") << QStringLiteral("ConfirmCancel") << 0;
        QTest::newRow("close button") << QStringLiteral("ModalClose") << 0;
        QTest::newRow("escape") << QStringLiteral("escape") << 0;
    }

    // Covers both ends of the dialog: the texts it was given, read before it runs, and the value
    // exec() returns for each way of closing it.
    void confirm_dialog_result()
    {
        QFETCH(QString, how);
        QFETCH(int, result);
        ModernConfirmDialog dialog(nullptr, QStringLiteral("library.uninstall.title"),
                                   QStringLiteral("Remove <b>demo</b>?"), QStringLiteral("error"));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("ModalTitle"))->text(),
                 QStringLiteral("Kaldır-T"));
        auto *message = dialog.findChild<QLabel *>(QStringLiteral("ConfirmMessage"));
        QCOMPARE(message->text(), QStringLiteral("Remove <b>demo</b>?"));
        // Plain text shows the tags as typed, so a folder or app name containing markup can't
        // change how the message looks.
        QCOMPARE(message->textFormat(), Qt::PlainText);
        QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("ConfirmYes"))->text(),
                 QStringLiteral("Evet-T"));
        QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("ConfirmCancel"))->text(),
                 QStringLiteral("İptal-T"));
        when_modal(this, [&](QWidget *modal) { answer(modal, how); });
        QCOMPARE(dialog.exec(), result);
    }

    // The default title resolves to dialogs.confirm in the Turkish test file. The default message
    // is in neither test file, so it is compared as it stands.
    void confirm_dialog_defaults()
    {
        ModernConfirmDialog dialog;
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("ModalTitle"))->text(),
                 QStringLiteral("Onayla-T"));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("ConfirmMessage"))->text(),
                 QStringLiteral("Are you sure?"));
        QCOMPARE(dialog.findChild<ModernIcon *>(QStringLiteral("ConfirmIcon"))->path_d, Icons::ALERT);
    }

    void confirm_dialog_kinds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("accent");
        QTest::newRow("warning") << QStringLiteral("warning") << Icons::ALERT << QStringLiteral("#eab308");
        QTest::newRow("error") << QStringLiteral("error") << Icons::TRASH << Theme::ERROR;
        QTest::newRow("info") << QStringLiteral("info") << Icons::INFO << Theme::ACCENT;
        QTest::newRow("success") << QStringLiteral("success") << Icons::INFO << Theme::ACCENT;
        // A kind the dialog does not know must still give a usable dialog, and it falls back to
        // the look of info.
        QTest::newRow("unknown") << QStringLiteral("fatal") << Icons::INFO << Theme::ACCENT;
    }

    void confirm_dialog_kinds()
    {
        QFETCH(QString, kind);
        QFETCH(QString, icon);
        QFETCH(QString, accent);
        ModernConfirmDialog dialog(nullptr, QStringLiteral("dialogs.confirm"), QStringLiteral("Sure?"), kind);
        auto *icon_widget = dialog.findChild<ModernIcon *>(QStringLiteral("ConfirmIcon"));
        QCOMPARE(icon_widget->path_d, icon);
        QCOMPARE(icon_widget->color, accent);
        QCOMPARE(icon_widget->size, 28);
        // Searches the button's style sheet for the accent instead of comparing the whole sheet,
        // so padding or font changes don't break the test.
        QVERIFY(dialog.findChild<QPushButton *>(QStringLiteral("ConfirmYes"))->styleSheet().contains(accent));
    }

    // The kind is the only argument that differs, so a different pixel can only come from it. Both
    // windows are exposed first so that both have been laid out before they are grabbed.
    void success_confirm_looks_exactly_like_info()
    {
        ModernConfirmDialog info(nullptr, QStringLiteral("dialogs.confirm"), QStringLiteral("Sure?"),
                                 QStringLiteral("info"));
        ModernConfirmDialog success(nullptr, QStringLiteral("dialogs.confirm"), QStringLiteral("Sure?"),
                                    QStringLiteral("success"));
        info.show();
        success.show();
        QVERIFY(QTest::qWaitForWindowExposed(&info) && QTest::qWaitForWindowExposed(&success));
        QCOMPARE(info.grab().toImage(), success.grab().toImage());
    }

    void confirm_dialog_content_never_overlaps_data()
    {
        QTest::addColumn<QString>("message");
        QTest::newRow("short") << QStringLiteral("Sure?");
        QTest::newRow("long") << long_message;
        QTest::newRow("very long") << long_message + QLatin1Char(' ') + long_message + QLatin1Char(' ') +
                                          long_message;
    }

    // Walks down the card and checks that header, disc, text and footer follow one another. The
    // comparisons are strict, so neighbours may not share even one row of pixels.
    void confirm_dialog_content_never_overlaps()
    {
        QFETCH(QString, message);
        ModernConfirmDialog dialog(nullptr, QStringLiteral("dialogs.confirm"), message,
                                   QStringLiteral("error"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.width(), 450);
        auto *card = dialog.findChild<QFrame *>(QStringLiteral("MainContainer"));
        const QRect header = in_card(dialog.findChild<QFrame *>(QStringLiteral("ModalHeader")), card);
        const QRect disc = in_card(dialog.findChild<QFrame *>(QStringLiteral("ConfirmIconDisc")), card);
        auto *label = dialog.findChild<QLabel *>(QStringLiteral("ConfirmMessage"));
        const QRect text = in_card(label, card);
        const QRect footer = in_card(dialog.findChild<QFrame *>(QStringLiteral("ConfirmFooter")), card);
        QCOMPARE(disc.size(), QSize(60, 60));
        QCOMPARE(footer.height(), 80);
        QVERIFY(header.bottom() < disc.top());
        QVERIFY(disc.bottom() < text.top());
        QVERIFY(text.bottom() < footer.top());
        // Rows in the card run from 0 to height - 1, so a footer ending on the card's last row
        // still passes.
        QVERIFY(footer.bottom() < card->height());
        // heightForWidth() gives the height the wrapped text needs at the label's present width.
        // If it needs 140 pixels and the label got 120, the last line would be clipped although
        // nothing overlaps.
        QVERIFY2(label->height() >= label->heightForWidth(label->width()), "the message is cut off");
    }

    // --- ModernDialog ---

    void confirm_is_true_only_after_yes_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("result");
        QTest::newRow("yes") << QStringLiteral("DialogOk") << true;
        QTest::newRow("no") << QStringLiteral("DialogCancel") << false;
        QTest::newRow("close button") << QStringLiteral("ModalClose") << false;
        QTest::newRow("escape") << QStringLiteral("escape") << false;
    }

    // ModernDialog::confirm() makes its own dialog and gives back only a bool, so the callback
    // copies the texts into locals while the dialog is open.
    void confirm_is_true_only_after_yes()
    {
        QFETCH(QString, how);
        QFETCH(bool, result);
        QWidget window;
        window.resize(800, 600);
        window.show();
        QString yes_text;
        QString no_text;
        QString title;
        when_modal(this, [&](QWidget *modal) {
            yes_text = modal->findChild<QPushButton *>(QStringLiteral("DialogOk"))->text();
            no_text = modal->findChild<QPushButton *>(QStringLiteral("DialogCancel"))->text();
            title = modal->findChild<QLabel *>(QStringLiteral("ModalTitle"))->text();
            // Comes last, as it ends the dialog. The comparisons stay outside the callback: a
            // failing QCOMPARE would return from the lambda alone, before this call, and leave the
            // dialog open.
            answer(modal, how);
        });
        QCOMPARE(
            ModernDialog::confirm(&window, QStringLiteral("Quit <i>now</i>?"), QStringLiteral("Stop all?")),
            result);
        QCOMPARE(yes_text, QStringLiteral("Evet-T"));
        QCOMPARE(no_text, QStringLiteral("Hayır-T"));
        QCOMPARE(title, QStringLiteral("Quit <i>now</i>?"));
    }

    void show_alert_waits_for_its_single_button()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        QStringList buttons;
        QString message;
        when_modal(this, [&](QWidget *modal) {
            // Collects each button with its text, so an unexpected second choice would show up in
            // the list, not just a missing one.
            for (auto *button : modal->findChildren<QPushButton *>())
                buttons << button->objectName() + QLatin1Char('=') + button->text();
            message = modal->findChild<QLabel *>(QStringLiteral("DialogMessage"))->text();
            answer(modal, QStringLiteral("DialogOk"));
        });
        ModernDialog::show_alert(&window, QStringLiteral("Error"), QStringLiteral("<b>disk</b> full"),
                                 QStringLiteral("error"));
        // Sorted so that the comparison does not depend on the order in which the buttons were
        // created.
        buttons.sort();
        QCOMPARE(buttons, QStringList({QStringLiteral("DialogOk=Tamam-T"), QStringLiteral("ModalClose=✕")}));
        QCOMPARE(message, QStringLiteral("<b>disk</b> full"));
    }

    void dialog_kinds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("colour");
        QTest::newRow("info") << QStringLiteral("info") << Icons::INFO << QStringLiteral("#3b82f6");
        QTest::newRow("success") << QStringLiteral("success") << Icons::CHECK << QStringLiteral("#22c55e");
        QTest::newRow("warning") << QStringLiteral("warning") << Icons::ALERT << QStringLiteral("#eab308");
        QTest::newRow("error") << QStringLiteral("error") << Icons::CLOSE << QStringLiteral("#ef4444");
        // Kinds are matched with their case, so "Error" is not "error" and gets the look of info.
        QTest::newRow("unknown") << QStringLiteral("Error") << Icons::INFO << QStringLiteral("#3b82f6");
        QTest::newRow("empty") << QString() << Icons::INFO << QStringLiteral("#3b82f6");
    }

    void dialog_kinds()
    {
        QFETCH(QString, kind);
        QFETCH(QString, icon);
        QFETCH(QString, colour);
        ModernDialog dialog(QStringLiteral("T"), QStringLiteral("M"), kind);
        auto *icon_widget = dialog.findChild<ModernIcon *>(QStringLiteral("DialogIcon"));
        QCOMPARE(icon_widget->path_d, icon);
        QCOMPARE(icon_widget->color, colour);
        QCOMPARE(icon_widget->size, 24);
        // The disc is the kind's colour at a tenth of its strength.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *disc = dialog.findChild<QFrame *>(QStringLiteral("DialogIconDisc"));
        const QImage image = dialog.grab().toImage();
        // The disc's point is mapped into the dialog, because the image starts at the dialog's
        // corner and not at the disc's.
        const QColor inside(image.pixel(disc->mapTo(&dialog, QPoint(6, 24))));
        const QColor base(QStringLiteral("#09090b"));
        const QColor pure(colour);
        // For info, red goes from 9 towards 59: 9 + 50 / 10 = 14. Blue goes from 11 towards 246:
        // 11 + 235 / 10 = 34 in whole numbers. The margin of 2 absorbs the rounding of the blend.
        QVERIFY(std::abs(inside.red() - (base.red() + (pure.red() - base.red()) / 10)) <= 2);
        QVERIFY(std::abs(inside.blue() - (base.blue() + (pure.blue() - base.blue()) / 10)) <= 2);
    }

    // The constructor uses its own Turkish words and not the language file, which would give
    // "Tamam-T". confirm() and show_alert() show the loaded texts instead, as their tests check.
    void dialog_built_directly_has_its_turkish_buttons()
    {
        ModernDialog dialog(QStringLiteral("T"), QStringLiteral("M"), QStringLiteral("info"), true);
        QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("DialogOk"))->text(),
                 QStringLiteral("Tamam"));
        QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("DialogCancel"))->text(),
                 QStringLiteral("İptal"));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("DialogMessage"))->textFormat(), Qt::PlainText);
    }

    void dialog_is_450_by_260_and_grows_for_long_messages_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("grows");
        QTest::newRow("short") << QStringLiteral("Saved.") << false;
        QTest::newRow("long") << long_message + QLatin1Char(' ') + long_message << true;
    }

    // 260 is the height for a short message and the least for a long one. Growing alone is not
    // enough, so the label must also have room for its whole text and end above the footer.
    void dialog_is_450_by_260_and_grows_for_long_messages()
    {
        QFETCH(QString, message);
        QFETCH(bool, grows);
        ModernDialog dialog(QStringLiteral("T"), message, QStringLiteral("error"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.width(), 450);
        if (grows)
            QVERIFY(dialog.height() > 260);
        else
            QCOMPARE(dialog.height(), 260);
        auto *label = dialog.findChild<QLabel *>(QStringLiteral("DialogMessage"));
        QVERIFY2(label->height() >= label->heightForWidth(label->width()), "the message is cut off");
        auto *card = dialog.findChild<QFrame *>(QStringLiteral("MainContainer"));
        QVERIFY(in_card(label, card).bottom() <
                in_card(dialog.findChild<QFrame *>(QStringLiteral("DialogFooter")), card).top());
    }
};

// Makes a QApplication, which widgets need, and runs the slots. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestDialogKit)
#include "test_dialog_kit.moc"
