#include "core/language_manager.h"
#include "core/settings_manager.h"
#include "ui/dialogs/toast.h"
#include "ui/theme.h"
#include "ui/views/library/app_card.h"
#include "ui/views/library/page_library.h"
#include "ui/views/store/category_filter.h"
#include "ui/views/store/empty_state.h"
#include "ui/views/store/page_store.h"
#include "ui/views/store/store_card.h"
#include "ui/views/store/store_hero.h"
#include "ui/widgets/icons.h"

#include "support/demo_portal_process.h"
#include "support/temp_workdir.h"

#include <QAbstractAnimation>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QNetworkReply>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// The cards in the grid, in grid order (row by row).
QList<StoreCard *> cards(const PageStore &page)
{
    QList<StoreCard *> found;
    for (int i = 0; i < page.grid->count(); ++i) {
        if (auto *card = qobject_cast<StoreCard *>(page.grid->itemAt(i)->widget()))
            found << card;
    }
    return found;
}

QStringList card_names(const PageStore &page)
{
    QStringList names;
    for (StoreCard *card : cards(page))
        names << card->name_text;
    return names;
}

StoreCard *card_of(const PageStore &page, const QString &id)
{
    for (StoreCard *card : cards(page)) {
        if (record_text(card->data, "id") == id)
            return card;
    }
    return nullptr;
}

// `count` products named "P0", "P1", ... of category Web for even and Tool for odd numbers.
ProductList numbered(int count, double price = 0)
{
    ProductList products;
    for (int i = 0; i < count; ++i) {
        ProductRecord product = ProductRecord::object();
        product["id"] = "p" + std::to_string(i);
        product["name"] = "P" + std::to_string(i);
        product["category"] = i % 2 ? "Tool" : "Web";
        product["price"] = price;
        products.push_back(product);
    }
    return products;
}

QList<Toast *> toasts(QWidget *window)
{
    return window->findChildren<Toast *>();
}

} // namespace

// The store page against the real demo portal: the catalogue in the grid, the filters, an
// installation from a card with its overlay (and the library following through its folder watcher),
// a failed installation, and what a card shows for each field.
class TestPageStore : public QObject {
    Q_OBJECT

    QTemporaryDir _temp;
    std::unique_ptr<DemoPortalProcess> _portal;
    QString _base;
    std::unique_ptr<TempWorkdir> _dir;

private slots:
    void initTestCase()
    {
        // The installer's download and staging folder go to a private temporary folder.
        QVERIFY(_temp.isValid());
        qputenv("TMPDIR", QFile::encodeName(_temp.path()));
        _portal = std::make_unique<DemoPortalProcess>();
        QVERIFY2(_portal->started(), "build the halvex-demo-portal target first");
        _base = _portal->base();
    }

    void init()
    {
        qputenv("HALVEX_PORTAL_URL", _base.toUtf8());
        SettingsManager::get().clear();
        LanguageManager::get().load_language(QStringLiteral("en"));
        _dir = std::make_unique<TempWorkdir>();
        QVERIFY(_dir->is_valid());
    }

    void cleanup() { _dir.reset(); }

    void cleanupTestCase() { _portal.reset(); }

    // Nothing is asked of the portal before the page first shows (a request would load the network's
    // encryption stack at every start); while the first catalogue is on its way the page says so.
    void catalogue_asked_for_when_first_shown()
    {
        PageStore page;
        page.resize(1000, 800);
        QVERIFY(page.client->findChildren<QNetworkReply *>().isEmpty());
        page.show();
        QCOMPARE(page.client->findChildren<QNetworkReply *>().size(), 1);
        QVERIFY(page.empty_state->isVisible());
        QCOMPARE(page.empty_state->lbl_message->text(), QStringLiteral("Loading the catalogue…"));
        QVERIFY(page.empty_state->lbl_hint->isHidden());
        QTRY_COMPARE_WITH_TIMEOUT(cards(page).size(), 4, 10000);
        QVERIFY(!page.empty_state->isVisible());
        // A later visit asks again, showing the catalogue it has meanwhile.
        page.hide();
        page.show();
        QCOMPARE(page.client->findChildren<QNetworkReply *>().size(), 1);
        QCOMPARE(cards(page).size(), 4);
        QVERIFY(!page.empty_state->isVisible());
    }

    // A first catalogue that cannot be had ends the loading message: the empty state says so.
    void unreachable_portal_ends_the_loading_message()
    {
        qputenv("HALVEX_PORTAL_URL", "http://127.0.0.1:9");
        PageStore page;
        page.resize(1000, 800);
        page.show();
        QTRY_COMPARE_WITH_TIMEOUT(page.empty_state->lbl_message->text(), QStringLiteral("No products found"),
                                  10000);
        QVERIFY(page.empty_state->isVisible());
        QVERIFY(!page.empty_state->lbl_hint->isHidden());
        QVERIFY(!page.empty_state->lbl_hint->text().isEmpty());
    }

    void catalogue_fills_the_grid()
    {
        PageStore page;
        page.resize(1000, 800);
        page.show();
        QTRY_COMPARE_WITH_TIMEOUT(cards(page).size(), 4, 10000);
        QCOMPARE(card_names(page), (QStringList{"Vitrin", "Not Defteri", "Nabız", "Ziyaretçi Defteri"}));
        QVERIFY(!page.empty_state->isVisible());

        // Two columns in a 1000 px page, filled row by row.
        QTRY_VERIFY(!page.grid_widget->findChildren<StoreCard *>().isEmpty());
        const QList<StoreCard *> grid_cards = cards(page);
        QList<QPoint> positions;
        for (StoreCard *card : grid_cards) {
            int row = 0, column = 0, rows = 0, columns = 0;
            page.grid->getItemPosition(page.grid->indexOf(card), &row, &column, &rows, &columns);
            positions << QPoint(column, row);
        }
        QCOMPARE(positions, (QList<QPoint>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));

        // A wider page gives four columns, without any call from here.
        page.resize(1700, 800);
        QTRY_VERIFY(cards(page).size() == 4 && page.grid->itemAtPosition(0, 3) &&
                    qobject_cast<StoreCard *>(page.grid->itemAtPosition(0, 3)->widget()));

        StoreCard *vitrin = card_of(page, QStringLiteral("vitrin"));
        QCOMPARE(vitrin->btn_action->text(), QStringLiteral("Install"));
        QCOMPARE(vitrin->action, StoreCard::Action::Install);
        QCOMPARE(vitrin->author_text, QStringLiteral("Kormen Labs"));
        QCOMPARE(vitrin->rating_text, QStringLiteral("4.6"));
        QCOMPARE(vitrin->downloads_text, QStringLiteral("1280 downloads"));
        QCOMPARE(vitrin->icon, Icons::GLOBE);
        QCOMPARE(vitrin->tag_texts, (QStringList{"Official", "php"}));

        StoreCard *notes = card_of(page, QStringLiteral("not-defteri"));
        QCOMPARE(notes->btn_action->text(), QStringLiteral("$49.9 - Buy"));
        QCOMPARE(notes->downloads_text, QStringLiteral("2.4k downloads"));
        QCOMPARE(notes->tag_texts, (QStringList{"Verified", "sqlite"})); // the first two of three

        // Rating 0: no badge.
        QVERIFY(card_of(page, QStringLiteral("nabiz"))->rating_text.isEmpty());
    }

    void filters_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("web") << "web" << QStringList{"Vitrin", "Ziyaretçi Defteri"};
        QTest::newRow("database") << "database" << QStringList{"Not Defteri"};
        QTest::newRow("tool") << "tool" << QStringList{"Nabız"};
        QTest::newRow("all") << "all" << QStringList{"Vitrin", "Not Defteri", "Nabız", "Ziyaretçi Defteri"};
    }

    void filters()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, names);
        PageStore page;
        page.resize(1200, 800);
        page.show();
        QTRY_COMPARE_WITH_TIMEOUT(cards(page).size(), 4, 10000);
        if (key == QLatin1String("all"))
            QTest::mouseClick(page.filter->buttons.value(QStringLiteral("web")), Qt::LeftButton);
        QTest::mouseClick(page.filter->buttons.value(key), Qt::LeftButton);
        QCOMPARE(page.current_filter, key);
        QCOMPARE(card_names(page), names);
        QCOMPARE(page.filter->current(), key);
        int checked = 0;
        for (QPushButton *button : std::as_const(page.filter->buttons))
            checked += button->isChecked() ? 1 : 0;
        QCOMPARE(checked, 1);
    }

    void no_match_shows_the_empty_state_and_a_failed_request_empties_the_grid()
    {
        PageStore page;
        page.resize(1200, 800);
        page.show();
        QTRY_COMPARE_WITH_TIMEOUT(cards(page).size(), 4, 10000);

        // A catalogue without tools: the tool filter shows the empty state, "all" brings the grid back.
        ProductList products{ProductRecord::parse(R"({"id": "a", "name": "A", "category": "Web"})"),
                             ProductRecord::parse(R"({"id": "b", "name": "B"})")};
        page.on_products_loaded(true, products);
        QTest::mouseClick(page.filter->buttons.value(QStringLiteral("tool")), Qt::LeftButton);
        QVERIFY(page.empty_state->isVisible());
        QVERIFY(!page.grid_widget->isVisible());
        QVERIFY(cards(page).isEmpty());
        QTest::mouseClick(page.filter->buttons.value(QStringLiteral("all")), Qt::LeftButton);
        QVERIFY(!page.empty_state->isVisible());
        QCOMPARE(card_names(page), (QStringList{"A", "B"}));
        QCOMPARE(card_of(page, QStringLiteral("b"))->icon, Icons::BOX);

        // The portal goes away: the refresh button's request fails and the page shows the empty state.
        qputenv("HALVEX_PORTAL_URL", "http://127.0.0.1:9");
        QTest::mouseClick(page.btn_refresh, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(page.empty_state->isVisible(), 10000);
        QVERIFY(page.all_products.empty());
        QVERIFY(cards(page).isEmpty());
        QCOMPARE(page.empty_state->lbl_message->text(), QStringLiteral("No products found"));
    }

    // A click on a card installs the product under the overlay; the card shows the installed state as
    // soon as the overlay goes, and the library lists the app by itself.
    void click_installs_and_the_library_follows()
    {
        PageLibrary library;
        library.resize(1200, 800);
        PageStore page;
        page.resize(1200, 800);
        page.show();
        QTRY_COMPARE_WITH_TIMEOUT(cards(page).size(), 4, 10000);

        QList<int> values;
        bool overlay_at_100 = false;
        connect(page.progress, &QProgressBar::valueChanged, this, [&](int value) {
            values << value;
            if (value == 100)
                overlay_at_100 = page.overlay->isVisible();
        });
        StoreCard *card = card_of(page, QStringLiteral("nabiz"));
        QTest::mouseClick(card->btn_action, Qt::LeftButton);
        QVERIFY(page.overlay->isVisible());
        QCOMPARE(page.overlay->geometry(), page.rect());
        QCOMPARE(page.lbl_installing->text(), QStringLiteral("Installing Nabız..."));

        QTRY_VERIFY_WITH_TIMEOUT(!page.overlay->isVisible(), 20000);
        QVERIFY(overlay_at_100); // the bar reached its end while the overlay was up
        QCOMPARE(values.first(), 0);
        QCOMPARE(values.last(), 100);
        QVERIFY(std::is_sorted(values.cbegin(), values.cend()));

        const QString folder = _dir->systems_root() + QStringLiteral("/nabiz");
        QVERIFY(QFile::exists(folder + QStringLiteral("/server.js")));
        QVERIFY(QFile::exists(folder + QStringLiteral("/halvex.json")));

        QVERIFY(toasts(page.window()).isEmpty()); // success is shown by the card, not a toast
        StoreCard *installed = card_of(page, QStringLiteral("nabiz"));
        QCOMPARE(installed->action, StoreCard::Action::Installed);
        QCOMPARE(installed->btn_action->text(), QStringLiteral("Installed"));

        // The library saw the folder and then its metadata: the name comes from halvex.json ("Nabız"),
        // not from the folder ("Nabiz").
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (AppCard *app : library.container->findChildren<AppCard *>()) {
                    if (app->isVisibleTo(&library) && app->name_text == QStringLiteral("Nabız"))
                        return true;
                }
                return false;
            }(),
            10000);

        // The installed card is inert: a click starts nothing.
        QTest::mouseClick(card_of(page, QStringLiteral("nabiz"))->btn_action, Qt::LeftButton);
        QVERIFY(!page.overlay->isVisible());
    }

    // A package the portal cannot serve: the overlay goes, an error toast carries the installer's
    // message, and an earlier installation of the same app is left as it was.
    void unservable_package_gives_an_error_toast_and_keeps_the_earlier_install()
    {
        PageStore page;
        page.resize(1200, 800);
        page.show();
        QTRY_COMPARE_WITH_TIMEOUT(cards(page).size(), 4, 10000);
        QTest::mouseClick(card_of(page, QStringLiteral("vitrin"))->btn_action, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!page.overlay->isVisible(), 20000);
        const QString index = _dir->systems_root() + QStringLiteral("/vitrin/public/index.php");
        QVERIFY(QFile::exists(index));
        QVERIFY(toasts(page.window()).isEmpty());

        ProductRecord broken = card_of(page, QStringLiteral("vitrin"))->data;
        broken["download_url"] = to_utf8(_base + QStringLiteral("/downloads/no-such-package.zip"));
        page.start_install(broken);
        QVERIFY(page.overlay->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!page.overlay->isVisible(), 20000);
        const QList<Toast *> shown = toasts(page.window());
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first()->kind(), QStringLiteral("error"));
        QVERIFY2(shown.first()->message().startsWith(QStringLiteral("Ağ Hatası: ")),
                 qPrintable(shown.first()->message()));
        QVERIFY(QFile::exists(index));
        QVERIFY(QFile::exists(_dir->systems_root() + QStringLiteral("/vitrin/halvex.json")));
    }

    void installed_folder_and_price_decide_the_button()
    {
        QVERIFY(QDir().mkpath(_dir->systems_root() + QStringLiteral("/not-defteri")));
        PageStore page;
        page.resize(1200, 800);
        ProductList products{ProductRecord::parse(R"({"id": "not-defteri", "name": "Notes", "price": 49.9})"),
                             ProductRecord::parse(R"({"id": "paid", "name": "Paid", "price": 12})"),
                             ProductRecord::parse(R"({"id": "free", "name": "Free", "price": 0})")};
        page.on_products_loaded(true, products);
        QCOMPARE(card_of(page, QStringLiteral("not-defteri"))->btn_action->text(),
                 QStringLiteral("Installed"));
        QCOMPARE(card_of(page, QStringLiteral("not-defteri"))->btn_action->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(card_of(page, QStringLiteral("paid"))->btn_action->text(), QStringLiteral("$12 - Buy"));
        QCOMPARE(card_of(page, QStringLiteral("free"))->btn_action->text(), QStringLiteral("Install"));
        QCOMPARE(card_of(page, QStringLiteral("free"))->btn_action->cursor().shape(), Qt::PointingHandCursor);
    }

    // Catalogue text is shown as text, and a field of the wrong type shows its default.
    void catalogue_text_is_plain_and_wrong_types_show_defaults()
    {
        PageStore page;
        page.resize(1200, 800);
        ProductList products{ProductRecord::parse(
            R"({"id": "odd", "name": "<b>Bold</b> <img src=x>", "author": 42, "description": ["a"],
                "rating": "5", "price": "12", "tags": "official", "downloads": {"a": 1}, "category": 7})")};
        page.on_products_loaded(true, products);
        StoreCard *card = card_of(page, QStringLiteral("odd"));
        QVERIFY(card);
        // The card draws its texts itself, as plain text; the only widget on it is the button.
        QCOMPARE(card->name_text, QStringLiteral("<b>Bold</b> <img src=x>"));
        QVERIFY(card->findChildren<QLabel *>().isEmpty());
        QCOMPARE(card->author_text, QStringLiteral("Unknown"));
        QCOMPARE(card->description_text, QString());
        QVERIFY(card->rating_text.isEmpty());
        QVERIFY(card->tag_texts.isEmpty());
        QCOMPARE(card->downloads_text, QStringLiteral("0 downloads"));
        QCOMPARE(card->btn_action->text(), QStringLiteral("Install"));
        QCOMPARE(card->icon, Icons::BOX);
    }

    void language_change_keeps_the_filter_and_translates_the_cards()
    {
        PageStore page;
        page.resize(1200, 800);
        page.show();
        QTRY_COMPARE_WITH_TIMEOUT(cards(page).size(), 4, 10000);
        QTest::mouseClick(page.filter->buttons.value(QStringLiteral("web")), Qt::LeftButton);

        LanguageManager::get().load_language(QStringLiteral("tr"));
        page.retranslate_ui();
        QCOMPARE(page.lbl_title->text(), QStringLiteral("Mağaza"));
        QCOMPARE(page.filter->buttons.value(QStringLiteral("web"))->text(), QStringLiteral("Web"));
        QCOMPARE(page.filter->buttons.value(QStringLiteral("tool"))->text(), QStringLiteral("Araçlar"));
        QCOMPARE(page.filter->current(), QStringLiteral("web"));
        QCOMPARE(card_names(page), (QStringList{"Vitrin", "Ziyaretçi Defteri"}));
        QCOMPARE(card_of(page, QStringLiteral("vitrin"))->btn_action->text(), QStringLiteral("Kur"));
        QCOMPARE(card_of(page, QStringLiteral("ziyaretci-defteri"))->btn_action->text(),
                 QStringLiteral("$19.99 - Satın Al"));
        QCOMPARE(page.hero->lbl_title->text(), QStringLiteral("Uygulama Mağazası"));
        QCOMPARE(page.lbl_installing->text(), QStringLiteral("Kuruluyor"));
    }

    // A long catalogue: the grid has every row from the start, the cards near sight are there at once and
    // the others come as the page scrolls to them, each in its own cell.
    void long_catalogue_fills_as_it_scrolls()
    {
        PageStore page;
        page.resize(1000, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTRY_COMPARE_WITH_TIMEOUT(cards(page).size(), 4, 10000); // the portal's answer is in
        page.on_products_loaded(true, numbered(120));
        QTRY_COMPARE(page.grid->columnCount() >= 2 && page.grid->rowCount() == 60, true);
        QVERIFY(card_of(page, QStringLiteral("p0")));
        QVERIFY(!card_of(page, QStringLiteral("p119")));

        QScrollBar *bar = page.scroll->verticalScrollBar();
        QTRY_VERIFY2(bar->maximum() > 60 * 240, qPrintable(QStringLiteral("%1 %2 %3")
                                                               .arg(bar->maximum())
                                                               .arg(cards(page).size())
                                                               .arg(page.grid->rowCount())));
        // Dragged to the end, as a user keeps doing while the grid may still be settling its height.
        const auto at_the_end = [&] {
            bar->setValue(bar->maximum());
            StoreCard *last = card_of(page, QStringLiteral("p119"));
            return last && last->isVisible() && bar->value() == bar->maximum();
        };
        QTRY_VERIFY(at_the_end());
        for (int i : {118, 119}) {
            StoreCard *card = card_of(page, QStringLiteral("p%1").arg(i));
            QVERIFY(card);
            int row = 0, column = 0, rows = 0, columns = 0;
            page.grid->getItemPosition(page.grid->indexOf(card), &row, &column, &rows, &columns);
            QCOMPARE(QPoint(column, row), QPoint(i % 2, i / 2));
            QCOMPARE(card->name_text, QStringLiteral("P%1").arg(i));
            const QRect shown(card->mapTo(page.scroll->viewport(), QPoint(0, 0)), card->size());
            QVERIFY2(page.scroll->viewport()->rect().intersects(shown), "the last cards are in sight");
        }
    }

    // Tab walks the cards' buttons in grid order through a catalogue longer than the page, and
    // Shift+Tab walks back.
    void keyboard_reaches_every_card()
    {
        PageStore page;
        page.resize(1000, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.activateWindow();
        QTRY_COMPARE_WITH_TIMEOUT(cards(page).size(), 4, 10000); // the portal's answer is in
        const int count = 40;
        page.on_products_loaded(true, numbered(count));
        QTRY_VERIFY(card_of(page, QStringLiteral("p0")));
        card_of(page, QStringLiteral("p0"))->btn_action->setFocus(Qt::TabFocusReason);
        const auto focused_card = [] {
            for (QWidget *widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
                if (auto *card = qobject_cast<StoreCard *>(widget))
                    return card->name_text;
            }
            return QString();
        };
        QStringList walked{focused_card()};
        for (int i = 1; i < count; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            walked << focused_card();
        }
        QStringList expected;
        for (int i = 0; i < count; ++i)
            expected << QStringLiteral("P%1").arg(i);
        QCOMPARE(walked, expected);
        QCOMPARE(QApplication::focusWidget()->accessibleName(), QStringLiteral("Install: P39"));
        for (int i = count - 2; i >= count - 5; --i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
            QCOMPARE(focused_card(), QStringLiteral("P%1").arg(i));
        }
    }

    // A filter moves the cards it still shows; a product whose record changed gets a card that shows
    // the new record, not the kept one.
    void renders_keep_cards_of_unchanged_products_only()
    {
        PageStore page;
        page.resize(1200, 800);
        page.show();
        QTRY_COMPARE_WITH_TIMEOUT(cards(page).size(), 4, 10000); // the portal's answer is in
        page.on_products_loaded(true, numbered(6));
        QTRY_VERIFY(card_of(page, QStringLiteral("p2")));
        StoreCard *kept = card_of(page, QStringLiteral("p2"));
        page.apply_filter(QStringLiteral("web"));
        QCOMPARE(card_names(page), (QStringList{"P0", "P2", "P4"}));
        QCOMPARE(card_of(page, QStringLiteral("p2")), kept);
        QVERIFY(!card_of(page, QStringLiteral("p1")));
        page.apply_filter(QStringLiteral("all"));
        QCOMPARE(card_names(page), (QStringList{"P0", "P1", "P2", "P3", "P4", "P5"}));
        QCOMPARE(card_of(page, QStringLiteral("p2")), kept);
        int row = 0, column = 0, rows = 0, columns = 0;
        page.grid->getItemPosition(page.grid->indexOf(kept), &row, &column, &rows, &columns);
        QCOMPARE(row * page.grid->columnCount() + column, 2);

        // The same products with a price: every card says so.
        page.on_products_loaded(true, numbered(6, 5));
        QCOMPARE(card_of(page, QStringLiteral("p2"))->btn_action->text(), QStringLiteral("$5 - Buy"));
        QCOMPARE(card_of(page, QStringLiteral("p2"))->action, StoreCard::Action::Priced);

        // The product's folder appears: the next render shows it installed.
        QVERIFY(QDir().mkpath(_dir->systems_root() + QStringLiteral("/p3")));
        page.on_products_loaded(true, numbered(6, 5));
        QCOMPARE(card_of(page, QStringLiteral("p3"))->action, StoreCard::Action::Installed);
        QCOMPARE(card_of(page, QStringLiteral("p2"))->action, StoreCard::Action::Priced);
    }

    void card_hover_fades_between_fixed_colours()
    {
        QWidget window;
        window.resize(600, 400);
        auto *card = new StoreCard(ProductRecord::parse(R"({"id": "a", "name": "A"})"), {}, &window);
        card->setGeometry(50, 50, 400, 240);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(card->bg_color(), QColor(QStringLiteral("#121215")));
        QCOMPARE(card->border_color(), QColor(QStringLiteral("#27272a")));

        QTest::mouseMove(card, card->rect().center());
        QTRY_VERIFY(card->hover_animation() &&
                    card->hover_animation()->state() == QAbstractAnimation::Stopped &&
                    card->bg_color() == QColor(QStringLiteral("#18181b")));
        QCOMPARE(card->border_color(), QColor(Theme::ACCENT));
        QCOMPARE(card->hover_animation()->duration(), 150);

        // Leaving starts from the fixed hover colours and fades back to rest.
        QTest::mouseMove(&window, QPoint(5, 5));
        QTRY_VERIFY(card->bg_color() == QColor(QStringLiteral("#121215")) &&
                    card->hover_animation()->state() == QAbstractAnimation::Stopped);
        QCOMPARE(card->border_color(), QColor(QStringLiteral("#27272a")));
        auto *bg = qobject_cast<QPropertyAnimation *>(card->hover_animation()->animationAt(0));
        QVERIFY(bg);
        QCOMPARE(bg->propertyName(), QByteArray("bg_color"));
        QCOMPARE(bg->startValue().value<QColor>(), QColor(QStringLiteral("#18181b")));
        QCOMPARE(bg->endValue().value<QColor>(), QColor(QStringLiteral("#121215")));
    }

    void every_control_has_an_accessible_name_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("tr") << "tr";
    }

    void every_control_has_an_accessible_name()
    {
        QFETCH(QString, language);
        LanguageManager::get().load_language(language);
        PageStore page;
        page.resize(1200, 800);
        page.show();
        QTRY_COMPARE_WITH_TIMEOUT(cards(page).size(), 4, 10000);
        for (QPushButton *button : page.findChildren<QPushButton *>()) {
            if (button->isVisibleTo(&page))
                QVERIFY2(!button->accessibleName().isEmpty(), qPrintable(button->objectName()));
        }
        for (StoreCard *card : cards(page))
            QVERIFY(card->accessibleName().contains(card->name_text));
        QVERIFY(!page.grid_widget->accessibleName().isEmpty());
        QVERIFY(!page.progress->accessibleName().isEmpty());
        QVERIFY(!page.filter->accessibleName().isEmpty());
        const QString expected = language == QLatin1String("en") ? QStringLiteral("Install: Vitrin")
                                                                 : QStringLiteral("Kur: Vitrin");
        QCOMPARE(card_of(page, QStringLiteral("vitrin"))->btn_action->accessibleName(), expected);
        QVERIFY(!page.btn_refresh->accessibleName().startsWith(QStringLiteral("a11y.")));
    }
};

QTEST_MAIN(TestPageStore)
#include "test_page_store.moc"
