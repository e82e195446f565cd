#include "core/language_manager.h"
#include "support/ui/url_catcher.h"
#include "ui/theme.h"
#include "ui/widgets/library_ad.h"

#include <QAccessible>
#include <QLineEdit>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

// The library's advertisement card without a mouse: reached with the Tab key, pressed with Enter or
// Space or through its accessible action, and drawn with a focus frame while it has the focus.

namespace {

const QUrl sibling(QStringLiteral("http://127.0.0.1:9/vorsa"));

// A window holding a text field and then the card, as the library page lays them out.
struct Window {
    QWidget window;
    QLineEdit *field = new QLineEdit(&window);
    LibraryAd *ad = new LibraryAd(&window);
    Window()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(ad);
        window.resize(900, 240);
        window.show();
        window.activateWindow();
    }
};

} // namespace

class TestLibraryAd : public QObject {
    Q_OBJECT

    UrlCatcher _catcher;

private slots:
    void initTestCase()
    {
        qputenv("HALVEX_SIBLING_URL", sibling.toString().toUtf8());
        LanguageManager::get().load_language(QStringLiteral("en"));
    }
    void init() { _catcher.opened.clear(); }

    void tab_reaches_it_and_a_key_presses_it_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }

    void tab_reaches_it_and_a_key_presses_it()
    {
        QFETCH(int, key);
        Window w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        w.field->setFocus();
        QTRY_VERIFY(w.field->hasFocus());
        QTest::keyClick(w.field, Qt::Key_Tab);
        QTRY_VERIFY(w.ad->hasFocus());
        QTest::keyClick(w.ad, Qt::Key(key));
        QCOMPARE(_catcher.opened, QList<QUrl>{sibling});
        // Other keys do nothing.
        QTest::keyClick(w.ad, Qt::Key_A);
        QCOMPARE(_catcher.opened.size(), 1);
    }

    // While it has the focus, the card's border is drawn in the accent colour.
    void focus_frame_is_drawn()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        w.field->setFocus();
        QTRY_VERIFY(w.field->hasFocus());
        const QPoint on_border(0, w.ad->height() / 2);
        const QColor unfocused = w.ad->grab().toImage().pixelColor(on_border);
        QVERIFY(unfocused != QColor(Theme::ACCENT));
        QTest::keyClick(w.field, Qt::Key_Tab);
        QTRY_VERIFY(w.ad->hasFocus());
        QTRY_COMPARE(w.ad->grab().toImage().pixelColor(on_border), QColor(Theme::ACCENT));
        w.field->setFocus();
        QTRY_COMPARE(w.ad->grab().toImage().pixelColor(on_border), unfocused);
    }

    // Assistive tools see a named button whose press action opens the page.
    void pressed_through_its_accessible_action()
    {
        LibraryAd ad;
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(&ad);
        QVERIFY(node);
        QCOMPARE(node->role(), QAccessible::Button);
        QCOMPARE(node->text(QAccessible::Name), QStringLiteral("Vorsa: open the website"));
        QVERIFY(node->state().focusable);
        QAccessibleActionInterface *actions = node->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(_catcher.opened, QList<QUrl>{sibling});
    }
};

QTEST_MAIN(TestLibraryAd)
#include "test_library_ad.moc"
