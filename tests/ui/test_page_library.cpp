/*
 * Exercises the library page as a user would: each test writes app folders under a temporary
 * systems root, builds a PageLibrary over them, then clicks, types or resizes and reads back what
 * the page's grid holds. The helpers entries(), names() and only() turn the grid into lists, so
 * the tests compare plain values or widget pointers. init() gives each run fresh settings, the
 * English texts and an empty root; a test must therefore create its apps before the page, unless
 * the folder watcher is what it tests. Changes that the page gathers into a delayed refresh are
 * awaited with the QTRY macros, while the ones made inside a click are checked at once.
 */
#include "core/asset_manager.h"
#include "core/deployment_injector.h"
#include "core/deployment_rules.h"
#include "core/language_manager.h"
#include "core/settings_manager.h"
#include "ui/dialogs/deploy_dialog.h"
#include "ui/views/library/app_card.h"
#include "ui/views/library/app_list_item.h"
#include "ui/views/library/page_library.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/library_ad.h"
#include "ui/widgets/modern_icon.h"

#include "support/files.h"
#include "support/temp_workdir.h"
#include "support/ui/modal_answer.h"
#include "support/ui/page_fit.h"
#include "support/ui/url_catcher.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSvgWidget>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// An installed app folder, with "halvex.json" holding `metadata` unless that is empty.
void make_app(const QString &root, const QString &folder, const QByteArray &metadata = {})
{
    // QVERIFY returns from this helper alone, so a write that fails is recorded against the
    // running test, which then goes on to its own checks.
    QVERIFY(write_file(root + u'/' + folder + QStringLiteral("/index.php"), QByteArray()));
    // Without metadata no file is written at all, and the page has to fall back on defaults: the
    // bare folder "mytool" is listed as "Mytool" and counts as a tool.
    if (!metadata.isEmpty())
        QVERIFY(write_file(root + u'/' + folder + QStringLiteral("/halvex.json"), metadata));
}

// The widgets of the content grid that are still in it, in grid order.
QList<QWidget *> entries(const PageLibrary &page)
{
    // The order is that of the layout's item indexes. Two calls give equal lists when the same
    // widgets sit in the same order, which is how the tests prove that nothing was rebuilt.
    QList<QWidget *> found;
    for (int i = 0; i < page.grid->count(); ++i)
        found << page.grid->itemAt(i)->widget();
    return found;
}

// Reads the app names in either view. A card draws its own name and has no label, so its name_text
// is taken; a list row is known by its "app_row_name" label. The advertisement and the "no data"
// label have neither and are left out. In list view the result is the text on the label, which may
// be shortened with "…".
QStringList names(const PageLibrary &page)
{
    QStringList result;
    for (QWidget *entry : entries(page)) {
        if (auto *card = qobject_cast<AppCard *>(entry))
            result << card->name_text;
        else if (auto *row_label = entry->findChild<QLabel *>(QStringLiteral("app_row_name")))
            result << row_label->text();
    }
    return result;
}

// Picks the grid's widgets of one class. A layout item that has no widget gives null, which
// qobject_cast passes on as null, so places not yet built are skipped rather than counted.
template <typename T> QList<T *> only(const PageLibrary &page)
{
    QList<T *> result;
    for (QWidget *entry : entries(page)) {
        if (auto *typed = qobject_cast<T *>(entry))
            result << typed;
    }
    return result;
}

// The category button of `key` among the page's current buttons.
QPushButton *category_button(const PageLibrary &page, const QString &key)
{
    // Matches by object name, for example "library_category_web" for the key "web", since the
    // button texts change with the language. Call it again after retranslate_ui() instead of
    // keeping the pointer.
    for (QPushButton *button : page.cat_group) {
        if (button->objectName() == QStringLiteral("library_category_") + key)
            return button;
    }
    return nullptr;
}

// A folder name of 70 characters, shown as the app's name.
const QString LONG_FOLDER =
    QStringLiteral("customer_portal_with_a_rather_long_name_for_the_staging_machine_v2_abc");

} // namespace

// The library page over a real systems root: listing with defaults and metadata, search, categories,
// view modes, the folder watcher, uninstalling with its question, the deploy dialog, the
// advertisement card and the language change.
class TestPageLibrary : public QObject {
    Q_OBJECT

    std::unique_ptr<TempWorkdir> _dir;

    // Usable between init() and cleanup() only, because it goes through the current temporary
    // folder.
    QString root() const { return _dir->systems_root(); }

    // Four apps chosen to tell the rules apart: one without metadata, one whose description holds
    // a word its name lacks, and two whose different category texts both belong to "database".
    void fill()
    {
        make_app(root(), QStringLiteral("mytool"));
        make_app(root(), QStringLiteral("blog"),
                 R"({"name": "Blog", "description": "A log viewer", "category": "Web"})");
        make_app(root(), QStringLiteral("sqlstore"), R"({"name": "Store", "category": "SQL Store"})");
        make_app(root(), QStringLiteral("datatools"), R"({"name": "Data Kit", "category": "Data Tools"})");
    }

private slots:
    // Runs before each test function and before each of its data rows, so rows can't see each
    // other's apps or settings. English is loaded again because earlier tests switch to Turkish
    // and many checks compare literal English texts.
    void init()
    {
        SettingsManager::get().clear();
        LanguageManager::get().load_language(QStringLiteral("en"));
        _dir = std::make_unique<TempWorkdir>();
        QVERIFY(_dir->is_valid());
    }

    // Also runs after a test that failed halfway. The asset root is put back here for that reason,
    // and the pages, being locals of the test functions, are already destroyed when the folder
    // under them goes.
    void cleanup()
    {
        AssetManager::set_root_for_testing({});
        _dir.reset();
    }

    void lists_every_app_with_defaults_and_metadata()
    {
        fill();
        // Values of the wrong type are ignored, not converted: the number 42 as a name leads to
        // "Odd", the folder's own name capitalised.
        make_app(root(), QStringLiteral("odd"), R"({"name": 42, "description": {"x": 1}, "category": 5})");
        // Valid strings that look like markup must come out letter by letter, so "<b>M</b>" is
        // expected in the list with its tags.
        make_app(root(), QStringLiteral("markup"), R"({"name": "<b>M</b>", "description": "<i>d</i>"})");
        PageLibrary page;
        page.resize(1000, 800);
        page.show();
        QTRY_VERIFY(page.grid->itemAtPosition(0, 1)); // laid out: two columns
        QStringList listed = names(page);
        // Sorted so that the check does not depend on the order in which the folders are listed;
        // "<" sorts before the letters, which puts the markup name first.
        listed.sort();
        QCOMPARE(listed, (QStringList{"<b>M</b>", "Blog", "Data Kit", "Mytool", "Odd", "Store"}));
        for (AppCard *card : only<AppCard>(page))
            QVERIFY(card->findChildren<QLabel *>().isEmpty()); // texts are drawn, never interpreted

        // The advertisement card closes the list, in the first free row, two columns wide.
        QList<LibraryAd *> ads = only<LibraryAd>(page);
        QCOMPARE(ads.size(), 1);
        int row = 0, column = 0, rows = 0, columns = 0;
        // The last two results are spans, so `columns` is how many columns the advertisement
        // covers, not how many the grid has.
        page.grid->getItemPosition(page.grid->indexOf(ads.first()), &row, &column, &rows, &columns);
        QCOMPARE(column, 0);
        QCOMPARE(columns, 2);
        QCOMPARE(row, 3); // after six apps in two columns
    }

    // The expected lists are in alphabetical order because the test sorts what it finds. "LOG"
    // shows that case is ignored, and "viewer" stands only in Blog's description, so it finds
    // nothing. In the "tool" row Data Kit must stay out although its category text, "Data Tools",
    // contains that word.
    void search_and_categories_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("LOG finds Blog") << "LOG"
                                        << "all" << QStringList{"Blog"};
        QTest::newRow("description not searched") << "viewer"
                                                  << "all" << QStringList{};
        QTest::newRow("web") << ""
                             << "web" << QStringList{"Blog"};
        QTest::newRow("database: SQL Store and Data Tools") << ""
                                                            << "database" << QStringList{"Data Kit", "Store"};
        QTest::newRow("tool: no metadata counts as Tool") << ""
                                                          << "tool" << QStringList{"Mytool"};
        QTest::newRow("search within a category") << "st"
                                                  << "database" << QStringList{"Store"};
    }

    // Applies the category first and the search second, so the last row proves that both hold
    // together: "st" is looked for among Store and Data Kit, and only Store has it.
    void search_and_categories()
    {
        QFETCH(QString, search);
        QFETCH(QString, category);
        QFETCH(QStringList, listed);
        fill();
        PageLibrary page;
        page.resize(1200, 800);
        page.show();
        QTest::mouseClick(category_button(page, category), Qt::LeftButton);
        // Checked without waiting, since the click sets the category before it returns.
        QCOMPARE(page.current_cat, category);
        QTest::keyClicks(page.inp_search, search);
        // Only rows that expect an empty result wait here, for the label that stands in for the
        // list; for the others the second half is true at once.
        QTRY_VERIFY(!page.findChildren<QLabel *>(QStringLiteral("library_no_data")).isEmpty() ||
                    !listed.isEmpty());
        QStringList shown;
        // The lambda is run afresh on each retry, so it reads the grid as it is at that moment,
        // until the refresh set off by the typing has been carried out.
        QTRY_VERIFY([&] {
            shown = names(page);
            shown.sort();
            return shown == listed;
        }());
        if (listed.isEmpty()) {
            // Only the label, no advertisement card.
            QCOMPARE(entries(page).size(), 1);
            QCOMPARE(qobject_cast<QLabel *>(entries(page).first())->text(),
                     QStringLiteral("No applications to show."));
        } else {
            QCOMPARE(only<LibraryAd>(page).size(), 1);
        }
    }

    // The icon is not derived from the category filter: Store and Data Kit are both listed under
    // "database", yet "SQL Store" gets the database icon and "Data Tools" the box. The page is
    // never shown, so this also relies on the cards being built along with the page.
    void icons_follow_their_own_rule()
    {
        fill();
        PageLibrary page;
        QHash<QString, QString> icons;
        for (AppCard *card : only<AppCard>(page))
            icons.insert(card->name_text, card->icon);
        QCOMPARE(icons.value(QStringLiteral("Store")), Icons::DATABASE);
        QCOMPARE(icons.value(QStringLiteral("Data Kit")), Icons::BOX);
        QCOMPARE(icons.value(QStringLiteral("Blog")), Icons::GLOBE);
        QCOMPARE(icons.value(QStringLiteral("Mytool")), Icons::BOX);
    }

    void view_modes_and_columns()
    {
        fill();
        PageLibrary page;
        page.resize(1000, 800);
        page.show();
        QTRY_COMPARE(page.scroll->width(), 1000);
        // Four cards in two columns fill the cells (0,0) to (1,1). With three columns the fourth
        // card would be at (1,0) and this cell would be empty, so the test waits for exactly the
        // two-column layout.
        QTRY_COMPARE(page.grid->itemAtPosition(1, 1) != nullptr, true);
        QCOMPARE(only<AppCard>(page).size(), 4);
        QVERIFY(!page.grid->itemAtPosition(0, 2)); // 1000 px: two columns

        page.resize(1500, 800);
        // The item is tested before its widget is asked for, and the cast makes sure that a card
        // has moved into the third column.
        QTRY_VERIFY(page.grid->itemAtPosition(0, 2) &&
                    qobject_cast<AppCard *>(page.grid->itemAtPosition(0, 2)->widget()));

        // The button of the mode in force has a white icon and the other a grey one; after the
        // click the two colours must have changed places.
        QCOMPARE(page.btn_grid->ico_widget->color, QStringLiteral("white"));
        QCOMPARE(page.btn_list->ico_widget->color, QStringLiteral("#52525b"));
        QTest::mouseClick(page.btn_list, Qt::LeftButton);
        QCOMPARE(page.view_mode, QStringLiteral("list"));
        // No wait is needed: switching the mode rebuilds the entries within the click.
        QCOMPARE(only<AppListItem>(page).size(), 4);
        QVERIFY(only<AppCard>(page).isEmpty());
        QCOMPARE(page.btn_list->ico_widget->color, QStringLiteral("white"));
        QCOMPARE(page.btn_grid->ico_widget->color, QStringLiteral("#52525b"));
        QVERIFY(page.btn_list->styleSheet().contains(QStringLiteral("background: #27272a")));
        int row = 0, column = 0, rows = 0, columns = 0;
        page.grid->getItemPosition(page.grid->indexOf(only<LibraryAd>(page).first()), &row, &column, &rows,
                                   &columns);
        // Four rows take the grid rows 0 to 3, so the advertisement is in row 4 and spans the
        // single column of the list.
        QCOMPARE(QList<int>({row, column, columns}), QList<int>({4, 0, 1}));

        // The mode already in force: nothing is rebuilt.
        const QList<QWidget *> before = entries(page);
        QTest::mouseClick(page.btn_list, Qt::LeftButton);
        QCOMPARE(entries(page), before);
    }

    // Follows one app through its life on disk, created, given metadata and removed, with no call
    // to refresh(). The waits are long because the file system's notices arrive through the event
    // loop, at a time the test does not control.
    void watcher_follows_the_systems_root()
    {
        PageLibrary page;
        QCOMPARE(entries(page).size(), 1); // the empty label
        make_app(root(), QStringLiteral("byhand"));
        QTRY_COMPARE_WITH_TIMEOUT(names(page), QStringList{"Byhand"}, 5000);
        // Metadata arriving after the folder is picked up too.
        QFile file(root() + QStringLiteral("/byhand/halvex.json"));
        // A file added inside an app's folder leaves the listing of the systems root itself
        // unchanged, so noticing it takes more than watching the root.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"name": "By Hand"})");
        // Closing flushes QFile's buffer; before that the page could read an empty or partial
        // file.
        file.close();
        QTRY_COMPARE_WITH_TIMEOUT(names(page), QStringList{"By Hand"}, 5000);
        QVERIFY(QDir(root() + QStringLiteral("/byhand")).removeRecursively());
        // The grid is not empty at this point, it holds the label again, but the label contributes
        // no name.
        QTRY_VERIFY_WITH_TIMEOUT(names(page).isEmpty(), 5000);
    }

    // The reply is what answer() is given: the object name of a button in the question, or
    // "escape" for the key. Escape has to count as a refusal.
    void uninstall_asks_first_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("removed");
        QTest::newRow("declined") << "ConfirmCancel" << false;
        QTest::newRow("escape") << "escape" << false;
        QTest::newRow("confirmed") << "ConfirmYes" << true;
    }

    void uninstall_asks_first()
    {
        QFETCH(QString, reply);
        QFETCH(bool, removed);
        make_app(root(), QStringLiteral("blog"), R"({"name": "Blog"})");
        PageLibrary page;
        page.show();
        QString question;
        // Set up before the click, because a modal dialog can hold up the code that opened it. The
        // text is read before the answer, which closes the dialog.
        when_modal(this, [&](QWidget *dialog) {
            question = dialog->findChild<QLabel *>(QStringLiteral("ConfirmMessage"))->text();
            answer(dialog, reply);
        });
        QTest::mouseClick(only<AppCard>(page).first()->btn_uninstall, Qt::LeftButton);
        QTRY_VERIFY(!question.isEmpty());
        QCOMPARE(question,
                 QStringLiteral("This application will be removed from this computer. Its deployed copies "
                                "are not touched.\n\nBlog"));
        // The folder and the list are looked at only after the question has closed, when the
        // answer has taken effect.
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(!QFileInfo::exists(root() + QStringLiteral("/blog")), removed);
        // A refusal must leave the card as well as the folder; the wait covers a list that is
        // brought up to date a little after the folder is gone.
        QTRY_COMPARE(names(page), removed ? QStringList{} : QStringList{"Blog"});
    }

    void deploy_opens_the_dialog_with_the_app_preselected()
    {
        make_app(root(), QStringLiteral("blog"), R"({"name": "Blog"})");
        // The other folders keep "blog" from being the first choice by chance: in name order
        // "alpha" and "beta" come before it, so a dialog that just showed its first entry would
        // fail.
        for (const char *other : {"alpha", "beta", "gamma", "zeta"})
            make_app(root(), QLatin1String(other));
        PageLibrary page;
        page.show();
        QSignalSpy requested(&page, &PageLibrary::deploy_requested);
        QString source;
        when_modal(this, [&](QWidget *dialog) {
            // If some other dialog came up, `source` would stay empty and the wait further down
            // would fail; Escape is sent in either case, so the test is not left hanging in a
            // modal dialog.
            if (auto *deploy = qobject_cast<DeployDialog *>(dialog))
                source = deploy->source_list->currentText();
            answer(dialog, QStringLiteral("escape"));
        });
        AppCard *blog = nullptr;
        for (AppCard *card : only<AppCard>(page)) {
            // Found by its folder name, since that is what the signal and the dialog's list carry:
            // "blog", not the display name "Blog".
            if (record_text(card->data, "folder_name") == QLatin1String("blog"))
                blog = card;
        }
        QVERIFY(blog);
        QTest::mouseClick(blog->btn_action, Qt::LeftButton);
        QCOMPARE(requested.count(), 1);
        QCOMPARE(requested.at(0).at(0).toString(), QStringLiteral("blog"));
        QTRY_VERIFY(!source.isEmpty());
        QCOMPARE(source, QStringLiteral("blog"));
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }

    void deployed_apps_show_the_inert_state()
    {
        make_app(root(), QStringLiteral("blog"), R"({"name": "Blog"})");
        // Registered directly, without deploying anything. The record's name is the app's folder
        // name, and it has to be in the registry before the page is built, because the card is
        // checked without a refresh.
        DeploymentRecord record = DeploymentRecord::object();
        record["name"] = "blog";
        record["path"] = to_utf8(_dir->top() + QStringLiteral("/deployed-blog"));
        record["port"] = "8000";
        record["runtime"] = "PHP Native";
        DeploymentInjector::register_deployment(record);
        PageLibrary page;
        AppCard *card = only<AppCard>(page).first();
        QCOMPARE(card->btn_action->text(), QStringLiteral("Deployed"));
        QCOMPARE(card->btn_action->cursor().shape(), Qt::ArrowCursor);
        // The button is still clicked although it looks inert: the point is that no request comes
        // out of it.
        QSignalSpy requested(&page, &PageLibrary::deploy_requested);
        QTest::mouseClick(card->btn_action, Qt::LeftButton);
        QCOMPARE(requested.count(), 0);

        // The deployment goes: the next refresh shows the deploy button again.
        DeploymentInjector::delete_deployment(QString::fromStdString(record["path"].get<std::string>()),
                                              false);
        page.refresh();
        // The card is fetched again rather than read through `card`, which a refresh may have
        // replaced.
        QCOMPARE(only<AppCard>(page).first()->btn_action->text(), QStringLiteral("Deploy"));
    }

    void advertisement_card_data()
    {
        QTest::addColumn<bool>("with_logo");
        QTest::newRow("logo among the assets") << true;
        QTest::newRow("no logo: the wordmark") << false;
    }

    // The card takes a logo from the asset folder if there is one and otherwise writes the name.
    // The row without a logo leaves the folder empty, so the two branches differ in nothing else.
    void advertisement_card()
    {
        QFETCH(bool, with_logo);
        QTemporaryDir assets;
        if (with_logo) {
            // The file object lives in this block only; leaving it closes and flushes the logo
            // before the card is built and loads it.
            QFile logo(assets.filePath(QStringLiteral("vorsa.svg")));
            QVERIFY(logo.open(QIODevice::WriteOnly));
            logo.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"50\">"
                       "<rect width=\"100\" height=\"50\"/></svg>");
        }
        // Has to come before the card is constructed, for the choice between logo and wordmark is
        // checked right after construction.
        AssetManager::set_root_for_testing(assets.path());
        qputenv("HALVEX_SIBLING_URL", "http://127.0.0.1:9/vorsa");
        LibraryAd ad;
        if (with_logo) {
            // The 100 x 50 drawing is shown at 72 x 36, which keeps its ratio of two to one. The
            // box around it is 92 wide, 20 more than the logo, while the wordmark gets a fixed
            // 160.
            QCOMPARE(ad.findChild<QSvgWidget *>(QStringLiteral("ad_logo"))->size(), QSize(72, 36));
            QCOMPARE(ad.logo_box->size(), QSize(92, 60));
        } else {
            QCOMPARE(ad.findChild<QLabel *>(QStringLiteral("ad_wordmark"))->text(), QStringLiteral("Vorsa"));
            QCOMPARE(ad.logo_box->size(), QSize(160, 60));
        }
        QVERIFY(!ad.accessibleName().isEmpty());

        // Must exist before the clicks, or the address would not be caught. Exactly one address is
        // expected after two clicks, which shows that the right button opens nothing.
        UrlCatcher catcher;
        QTest::mouseClick(&ad, Qt::RightButton);
        QTest::mouseClick(&ad, Qt::LeftButton);
        QCOMPARE(catcher.opened, QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:9/vorsa"))});
    }

    // Sets both choices away from their defaults first, so that a page falling back to the grid or
    // to "all" when it is retranslated would be noticed.
    void language_change_keeps_view_mode_and_category()
    {
        fill();
        PageLibrary page;
        page.show();
        QTest::mouseClick(page.btn_list, Qt::LeftButton);
        QTest::mouseClick(category_button(page, QStringLiteral("database")), Qt::LeftButton);

        // Loading a language does not touch the page by itself here; the test calls
        // retranslate_ui() afterwards, and in that order, so that the new texts are the ones read.
        LanguageManager::get().load_language(QStringLiteral("tr"));
        page.retranslate_ui();
        QCOMPARE(page.view_mode, QStringLiteral("list"));
        QCOMPARE(page.current_cat, QStringLiteral("database"));
        QCOMPARE(page.btn_list->ico_widget->color, QStringLiteral("white"));
        QCOMPARE(page.btn_grid->ico_widget->color, QStringLiteral("#52525b"));
        // Looked up after the language change, so that the text and the style are those of the
        // button now on the page.
        QPushButton *database = category_button(page, QStringLiteral("database"));
        QCOMPARE(database->text(), QStringLiteral("Veritabanı"));
        QVERIFY(database->styleSheet().contains(QStringLiteral("background: #27272a; color: white")));
        QVERIFY(category_button(page, QStringLiteral("all"))
                    ->styleSheet()
                    .contains(QStringLiteral("background: transparent")));
        // Store and Data Kit, the two apps in the "database" category: the filter is applied to
        // the entries and not just shown on its button.
        QCOMPARE(only<AppListItem>(page).size(), 2);
        QCOMPARE(only<AppListItem>(page).first()->btn_action->text(), QStringLiteral("Dağıt"));
        QCOMPARE(page.inp_search->placeholderText(), QStringLiteral("Uygulama ara..."));
    }

    // At the window's minimum size and at the narrowest width that has two columns, in both
    // languages and both views: nothing scrolls sideways, every entry and its buttons are in sight, a
    // usual name is shown whole and a description breaks between words; a name too long for its
    // place ends in "…" and is whole in the tooltip and the accessible name.
    void fits_the_page_data()
    {
        // Each language gives three rows: both views at the minimum size and the grid at 980 px.
        // The list has no columns, so the wider size is not repeated for it.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QSize>("size");
        for (const QString &language : {QStringLiteral("en"), QStringLiteral("tr")}) {
            for (const QString &mode : {QStringLiteral("grid"), QStringLiteral("list")}) {
                QTest::addRow("%s, %s, minimum window", qPrintable(language), qPrintable(mode))
                    << language << mode << page_at_minimum;
            }
            QTest::addRow("%s, grid, two columns at their narrowest", qPrintable(language))
                << language << QStringLiteral("grid") << QSize(980, 690);
        }
    }

    void fits_the_page()
    {
        QFETCH(QString, language);
        QFETCH(QString, mode);
        QFETCH(QSize, size);
        LanguageManager::get().load_language(language);
        // Turkish text with letters outside ASCII, hence the conversion to UTF-8 when it is put
        // into the JSON.
        const QString description =
            QStringLiteral("Notlarınızı yerel veritabanında saklayan basit bir not defteri uygulaması.");
        make_app(root(), QStringLiteral("notes"),
                 QStringLiteral(R"({"name": "Not Defteri", "description": "%1"})").arg(description).toUtf8());
        make_app(root(), QStringLiteral("blog"),
                 R"({"name": "Blog", "description": "Yazılarınızı yayınlayan hafif bir blog motoru.",
                     "category": "Web"})");
        // Has no metadata, so the name on the card comes from the folder. The length check below
        // guards the later ones: with a shorter name nothing would have to be cut.
        make_app(root(), LONG_FOLDER);
        const QString long_name = deployment_rules::folder_display_name(LONG_FOLDER);
        QCOMPARE(long_name.size(), 70);

        PageLibrary page;
        page.resize(size);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        if (mode == QLatin1String("list"))
            QTest::mouseClick(page.btn_list, Qt::LeftButton);
        // The resize and the first showing can leave a refresh waiting. Measuring before it has
        // run would risk looking at entries that are about to be moved or replaced.
        QTRY_VERIFY(page.coalesced_refreshes() > 0 && !page.refresh_pending());
        QCOMPARE(page.view_mode, mode);
        // Laid out: the scroll area has sized its widget to the layout, and a new entry is 100 px wide until
        // the grid places it.
        const auto laid_out = [&] {
            const QList<QWidget *> shown = entries(page);
            return sized_to_content(page.scroll) &&
                   std::all_of(shown.cbegin(), shown.cend(), [](const QWidget *entry) {
                       return entry->isVisible() && entry->width() > 100;
                   });
        };
        QTRY_VERIFY(laid_out());

        // Everything laid out in sight, nothing wider than the page.
        const auto misplaced = [&] {
            QString found;
            if (page.scroll->horizontalScrollBar()->isVisible())
                found += QStringLiteral("horizontal scroll bar shown; ");
            for (QWidget *entry : entries(page)) {
                found += outside(page.scroll, entry);
                for (QPushButton *button : entry->findChildren<QPushButton *>())
                    found += outside(page.scroll, button);
            }
            return found;
        };
        QTRY_VERIFY2(misplaced().isEmpty(), qPrintable(misplaced()));
        QCOMPARE(only<LibraryAd>(page).size(), 1);

        if (mode == QLatin1String("grid")) {
            // Keyed by the full name, not the drawn one, so the long-named card can still be
            // looked up although it shows a shortened text.
            QHash<QString, AppCard *> cards;
            for (AppCard *card : only<AppCard>(page))
                cards.insert(card->name_text, card);
            QCOMPARE(cards.size(), 3);
            AppCard *notes = cards.value(QStringLiteral("Not Defteri"));
            QCOMPARE(notes->shown_name(), QStringLiteral("Not Defteri"));
            // Every word drawn is a word of the description; only the last one may be cut by "…".
            const QStringList words = description.split(u' ');
            const QStringList lines = notes->shown_description();
            QVERIFY(!lines.isEmpty());
            for (int i = 0; i < lines.size(); ++i) {
                QStringList drawn = lines.at(i).split(u' ', Qt::SkipEmptyParts);
                // A word cut short, such as "uygul…", is not in the description and would fail the
                // comparison, so it is taken off before the rest of the line is checked. On the
                // other lines a cut word does count as an error.
                if (i == lines.size() - 1 && !drawn.isEmpty() && drawn.last().endsWith(u'…'))
                    drawn.removeLast();
                for (const QString &word : std::as_const(drawn))
                    QVERIFY2(
                        words.contains(word),
                        qPrintable(
                            QStringLiteral("\"%1\" in %2").arg(word, lines.join(QStringLiteral(" | ")))));
            }
            AppCard *long_card = cards.value(long_name);
            QVERIFY2(long_card->shown_name().endsWith(u'…'), qPrintable(long_card->shown_name()));
            QCOMPARE(long_card->toolTip(), long_name);
            QVERIFY(long_card->accessibleName().contains(long_name));
        } else {
            QLabel *label = nullptr;
            for (AppListItem *row : only<AppListItem>(page)) {
                auto *name = row->findChild<QLabel *>(QStringLiteral("app_row_name"));
                // The text of this row is shortened, so the row is recognised by its tooltip,
                // which carries the whole name.
                if (name->toolTip() == long_name)
                    label = name;
            }
            QVERIFY2(label, "no row names the long name in its tooltip");
            QVERIFY2(label->text().endsWith(u'…') && label->text().size() < long_name.size(),
                     qPrintable(label->text()));
            QCOMPARE(label->accessibleName(), long_name);
        }
    }

    // Typing narrows the entries already built: an entry still listed is the same widget, in its new
    // place; clearing the search brings the others back in their order.
    void typing_narrows_the_entries_built()
    {
        fill();
        PageLibrary page;
        page.resize(1200, 800);
        page.show();
        QTRY_COMPARE(only<AppCard>(page).size(), 4);
        // The pointer is kept over the search to show that the same widget survives. "sto" matches
        // no other name, so Store has to move up to the first cell.
        AppCard *store = nullptr;
        for (AppCard *card : only<AppCard>(page)) {
            if (card->name_text == QLatin1String("Store"))
                store = card;
        }
        QVERIFY(store);
        // Taken from the page and not sorted, because the order after clearing the search has to
        // be the one before it.
        const QStringList all = names(page);
        QTest::keyClicks(page.inp_search, QStringLiteral("sto"));
        QTRY_COMPARE(names(page), QStringList{"Store"});
        QCOMPARE(only<AppCard>(page).first(), store);
        QVERIFY(page.grid->itemAtPosition(0, 0) && page.grid->itemAtPosition(0, 0)->widget() == store);
        page.inp_search->clear();
        QTRY_COMPARE(names(page), all);
        // The advertisement must not be left out or added twice when the entries are put back.
        QCOMPARE(only<LibraryAd>(page).size(), 1);
    }

    // Widening or narrowing the page moves the cards only when the number of columns changes; the
    // list never moves.
    void reflows_only_when_the_columns_change()
    {
        fill();
        PageLibrary page;
        page.resize(1000, 800);
        page.show();
        // Waits for the refreshes caused by the first layout to finish; otherwise one of them
        // could still raise the counter read below and be mistaken for the effect of the resize.
        QTRY_VERIFY(page.grid->itemAtPosition(1, 1) && !page.refresh_pending());
        const QList<QWidget *> before = entries(page);
        const int runs = page.coalesced_refreshes();
        page.resize(1100, 800); // still two columns
        // The new width shows that the page has received the resize. Only then does an unchanged
        // counter mean that it decided to do nothing.
        QTRY_COMPARE(page.scroll->width(), 1100);
        QTRY_VERIFY(!page.refresh_pending());
        QCOMPARE(page.coalesced_refreshes(), runs);
        QCOMPARE(entries(page), before);

        page.resize(1500, 800); // three columns: the same cards, placed anew
        QTRY_VERIFY(page.grid->itemAtPosition(0, 2) &&
                    qobject_cast<AppCard *>(page.grid->itemAtPosition(0, 2)->widget()));
        // One refresh for the whole change, not one for each resize event.
        QCOMPARE(page.coalesced_refreshes(), runs + 1);
        QList<QWidget *> now = entries(page);
        QList<QWidget *> sorted_before = before;
        // The cards may be in another order after being placed anew, so both lists are sorted and
        // compared as sets of the same widgets.
        std::sort(now.begin(), now.end());
        std::sort(sorted_before.begin(), sorted_before.end());
        QCOMPARE(now, sorted_before);
        int row = 0, column = 0, rows = 0, columns = 0;
        page.grid->getItemPosition(page.grid->indexOf(only<LibraryAd>(page).first()), &row, &column, &rows,
                                   &columns);
        // Four cards in three columns fill row 0 and the first cell of row 1, so the advertisement
        // is in row 2. It is still two columns wide, not three.
        QCOMPARE(QList<int>({row, column, columns}), QList<int>({2, 0, 2}));

        QTest::mouseClick(page.btn_list, Qt::LeftButton);
        const QList<QWidget *> rows_before = entries(page);
        const int list_runs = page.coalesced_refreshes();
        // From 1500 to 1000 px is a step that takes the grid from three columns to two, so the
        // unchanged list shows that the column rule is not applied in this view.
        page.resize(1000, 800);
        QTRY_COMPARE(page.scroll->width(), 1000);
        QTRY_VERIFY(!page.refresh_pending());
        QCOMPARE(entries(page), rows_before);
        QCOMPARE(page.coalesced_refreshes(), list_runs);
    }

    // Many apps: the list has a place for every row, and scrolling to the end shows the last app.
    void long_list_fills_as_it_scrolls_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("grid") << "grid";
        QTest::newRow("list") << "list";
    }

    void long_list_fills_as_it_scrolls()
    {
        QFETCH(QString, mode);
        // The numbers are padded to two digits, "app00" to "app79", so that name order and number
        // order are the same.
        for (int i = 0; i < 80; ++i)
            make_app(root(), QStringLiteral("app%1").arg(i, 2, 10, QLatin1Char('0')));
        PageLibrary page;
        page.resize(1000, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Called directly instead of through the buttons; for "grid" the mode is already in force.
        page.set_view_mode(mode);
        QScrollBar *bar = page.scroll->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        QTRY_VERIFY(!page.refresh_pending());
        // The last app's cell, in the last row of entries (the apps come in the folder's order).
        const int per_row = mode == QLatin1String("grid") ? 2 : 1;
        // The last app has index 79: in the grid that is row 39, column 1 (79 / 2 and 79 % 2), in
        // the list row 79, column 0. Null means either no item there or an item without a widget,
        // so the next two checks are needed to tell the cases apart.
        const auto last_entry = [&]() -> QWidget * {
            QLayoutItem *item = page.grid->itemAtPosition(79 / per_row, 79 % per_row);
            return item ? item->widget() : nullptr;
        };
        QVERIFY(!last_entry()); // a place, not built yet
        QVERIFY(page.grid->itemAtPosition(79 / per_row, 79 % per_row));
        // Moving the scroll bar is what gets the entry built; no refresh is asked for.
        bar->setValue(bar->maximum());
        QTRY_VERIFY(last_entry() && last_entry()->isVisible());
        QVERIFY(mode == QLatin1String("grid") ? qobject_cast<AppCard *>(last_entry()) != nullptr
                                              : qobject_cast<AppListItem *>(last_entry()) != nullptr);
        // In sight once laid out.
        QTRY_VERIFY(page.scroll->viewport()->rect().intersects(
            QRect(last_entry()->mapTo(page.scroll->viewport(), QPoint(0, 0)), last_entry()->size())));
        QCOMPARE(only<LibraryAd>(page).size(), 1);
    }

    void every_control_has_an_accessible_name()
    {
        fill();
        PageLibrary page;
        page.show();
        for (QPushButton *button : page.findChildren<QPushButton *>()) {
            // Buttons hidden on the page are passed over. The "a11y." test catches a translation
            // key shown in place of its text, which would otherwise count as a name.
            if (button->isVisibleTo(&page)) {
                QVERIFY2(!button->accessibleName().isEmpty() &&
                             !button->accessibleName().startsWith(QStringLiteral("a11y.")),
                         qPrintable(button->objectName()));
            }
        }
        QCOMPARE(page.inp_search->accessibleName(), QStringLiteral("Search installed applications"));
        QCOMPARE(page.container->accessibleName(), QStringLiteral("Installed applications"));
        for (AppCard *card : only<AppCard>(page)) {
            QVERIFY(card->accessibleName().startsWith(QStringLiteral("Application: ")));
            QVERIFY(card->btn_uninstall->accessibleName().startsWith(QStringLiteral("Uninstall ")));
        }
    }
};

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestPageLibrary)
#include "test_page_library.moc"
