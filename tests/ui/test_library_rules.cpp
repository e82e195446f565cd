/*
 * Checks the library view's display rules as plain functions, with no window built. Most tests
 * come in pairs: a `_data` slot fills a table of rows, and Qt Test runs the slot of the same name
 * once per row. JSON text from a row goes through `app()`, which parses it into an `InstalledApp`,
 * and that value is handed to one `library_rules` function whose answer is compared with the row.
 * The column rule takes a bare pixel width instead, and is checked both at chosen widths and by a
 * sweep over a whole range. No state passes from one test to the next.
 */
#include "ui/views/library/library_rules.h"
#include "ui/widgets/icons.h"

#include <QTest>

namespace {

// Builds the value each rule takes from the JSON text of a table row.
InstalledApp app(const QByteArray &json)
{
    // `constData()` passes no length, so the parser sees the text up to its terminating zero byte.
    // The array belongs to the caller and outlives the call.
    return InstalledApp::parse(json.constData());
}

} // namespace

// The library's rules for one installed app: its category group and icon (which differ on purpose),
// the name it is shown and searched under, whether the search and category list it, and the number
// of grid columns.
class TestLibraryRules : public QObject {
    Q_OBJECT

private slots:
    // The rows fix the order in which category words are tried as well as their results. "WebSQL"
    // holds both "web" and "sql", and the expected group and icon are those of "web".
    void group_and_icon_data()
    {
        // Column types have to match the streamed values exactly, or Qt Test stops at run time.
        // That is why the JSON is wrapped in `QByteArray`, while a bare literal such as "web" is
        // turned into a `QString` by Qt Test itself.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("icon");
        QTest::newRow("web") << QByteArray(R"({"category": "Web"})") << "web" << Icons::GLOBE;
        QTest::newRow("web application")
            << QByteArray(R"({"category": "Web Application"})") << "web" << Icons::GLOBE;
        QTest::newRow("database") << QByteArray(R"({"category": "Database"})") << "database"
                                  << Icons::DATABASE;
        QTest::newRow("SQL Store") << QByteArray(R"({"category": "SQL Store"})") << "database"
                                   << Icons::DATABASE;
        // The row that keeps group and icon apart: "Data" is enough for the database group but not
        // for the database icon. Deriving one from the other would break it.
        QTest::newRow("Data Tools grouped as database, drawn as a box")
            << QByteArray(R"({"category": "Data Tools"})") << "database" << Icons::BOX;
        QTest::newRow("web wins over sql")
            << QByteArray(R"({"category": "WebSQL"})") << "web" << Icons::GLOBE;
        QTest::newRow("Tool") << QByteArray(R"({"category": "Tool"})") << "tool" << Icons::BOX;
        QTest::newRow("absent counts as Tool") << QByteArray(R"({})") << "tool" << Icons::BOX;
        // The category here is valid JSON of the wrong type. It must neither fail the parse nor
        // show up as "5", but end in the same defaults as the empty object above.
        QTest::newRow("number counts as absent") << QByteArray(R"({"category": 5})") << "tool" << Icons::BOX;
    }

    void group_and_icon()
    {
        // `QFETCH` looks a column up by the variable's name, so these names must stay equal to
        // those given to `addColumn`.
        QFETCH(QByteArray, json);
        QFETCH(QString, group);
        QFETCH(QString, icon);
        QCOMPARE(library_rules::category_group(app(json)), group);
        QCOMPARE(library_rules::category_icon(app(json)), icon);
    }

    // An app is listed only when the search and the category both accept it. The rows vary one
    // while the other is held open with an empty search or "all", then combine the two.
    void listing_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("listed");
        // The raw string runs over two source lines, so the JSON contains a line break and spaces
        // between two members, which JSON ignores.
        const QByteArray blog = R"({"folder_name": "blog", "name": "Blog", "description": "A log viewer",
                                    "category": "Web"})";
        QTest::newRow("empty search, all") << blog << ""
                                           << "all" << true;
        // "LOG" against "Blog" checks two things at once: letter case is ignored, and the match
        // may start inside the name.
        QTest::newRow("LOG finds Blog") << blog << "LOG"
                                        << "all" << true;
        // "viewer" occurs only in the description, so a hit here would mean that more than the
        // name is searched.
        QTest::newRow("description is not searched") << blog << "viewer"
                                                     << "all" << false;
        QTest::newRow("own group") << blog << ""
                                   << "web" << true;
        QTest::newRow("other group") << blog << ""
                                     << "database" << false;
        QTest::newRow("search and group both hold") << blog << "bl"
                                                    << "web" << true;
        QTest::newRow("search holds, group does not") << blog << "bl"
                                                      << "tool" << false;
        // The number 42 is no usable name, so the app is searched under the name made from its
        // folder. With no category it also falls into the "tool" group, which lets both conditions
        // hold.
        QTest::newRow("name of the wrong type: the folder's default name")
            << QByteArray(R"({"folder_name": "myTOOL", "name": 42})") << "mytool"
            << "tool" << true;
        // An empty object still has a name to search by: "unkn" matches the start of "Unknown",
        // the last fallback.
        QTest::newRow("neither name nor folder: Unknown") << QByteArray(R"({})") << "unkn"
                                                          << "all" << true;
    }

    void listing()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, search);
        QFETCH(QString, category);
        QFETCH(bool, listed);
        // The search text and the category go in exactly as the row spells them, so any folding of
        // letter case is left to `is_listed`.
        QCOMPARE(library_rules::is_listed(app(json), search, category), listed);
    }

    // Covers the fallbacks of the three texts: the name falls back to the folder, the description
    // to an empty string, and the source from the folder name to the id.
    void shown_texts_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("source");
        // Folder name and id differ here on purpose: "nabiz" rather than "x" shows that the folder
        // name comes first. The dotless letter in the name also has to survive the way from UTF-8
        // to `QString`.
        QTest::newRow("metadata") << QByteArray(R"({"folder_name": "nabiz", "id": "x", "name": "Nabız",
                                                    "description": "Watches services"})")
                                  << "Nabız"
                                  << "Watches services"
                                  << "nabiz";
        // The name comes back with its tags, neither stripped nor escaped, so a widget that shows
        // it has to treat it as plain text.
        QTest::newRow("markup kept as text")
            << QByteArray(R"({"folder_name": "m", "name": "<b>M</b>"})") << "<b>M</b>"
            << ""
            << "m";
        // One folder name gives two spellings: "myTOOL" becomes "Mytool" as the shown name, with a
        // capital first and small letters after it, but stays "myTOOL" as the source name.
        QTest::newRow("wrong types") << QByteArray(
                                            R"({"folder_name": "myTOOL", "name": [1], "description": 7})")
                                     << "Mytool"
                                     << ""
                                     << "myTOOL";
        QTest::newRow("no folder name: the id") << QByteArray(R"({"id": "solo", "name": "Solo"})") << "Solo"
                                                << ""
                                                << "solo";
    }

    void shown_texts()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, name);
        QFETCH(QString, description);
        QFETCH(QString, source);
        QCOMPARE(library_rules::app_name(app(json)), name);
        QCOMPARE(library_rules::app_description(app(json)), description);
        QCOMPARE(library_rules::source_name(app(json)), source);
    }

    // The rows sit on both sides of each threshold: 979 and 980, 1449 and 1450. The thresholds are
    // 470 pixels apart, which is the minimum width of one more card plus one more gap. From 1450
    // on the count stays at three, even at 3000.
    void column_count_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("not laid out: as if 800 wide") << 0 << 1;
        QTest::newRow("80: nothing left, as if 800 wide") << 80 << 1;
        QTest::newRow("81") << 81 << 1;
        QTest::newRow("800: the page at the window's minimum size") << 800 << 1;
        QTest::newRow("979") << 979 << 1;
        QTest::newRow("980") << 980 << 2;
        QTest::newRow("1000") << 1000 << 2;
        QTest::newRow("1449") << 1449 << 2;
        QTest::newRow("1450") << 1450 << 3;
        QTest::newRow("1500") << 1500 << 3;
        QTest::newRow("3000") << 3000 << 3;
    }

    void column_count()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QCOMPARE(library_rules::column_count(width), columns);
    }

    // At every width a card keeps room for its name and its buttons, and no column is given away
    // that would still have that room.
    void columns_keep_cards_wide_enough()
    {
        using library_rules::card_min_width, library_rules::grid_margin, library_rules::grid_spacing;
        // Width of one card: the page less both outer margins and the gaps between the columns,
        // divided by the columns. Two columns have one gap and three have two. The integer
        // division rounds down, so a card one pixel short counts as too narrow.
        const auto card_width = [](int scroll_width, int columns) {
            return (scroll_width - 2 * grid_margin - (columns - 1) * grid_spacing) / columns;
        };
        // Starts at the first width where two columns would still share at least one pixel after
        // margins and gap. Below that the trial division for a second column would work on zero or
        // a negative number.
        for (int width = 2 * grid_margin + grid_spacing + 1; width <= 3000; ++width) {
            const int columns = library_rules::column_count(width);
            // Upper bound: several columns are allowed only if each card reaches the minimum. A
            // single column is exempt, because a narrow page has to show its cards somehow.
            QVERIFY2(columns == 1 || card_width(width, columns) >= card_min_width,
                     qPrintable(QStringLiteral("%1 px: %2 columns").arg(width).arg(columns)));
            // Lower bound: one column more would have made the cards too narrow. Three columns are
            // exempt, as that is the most the rule gives however wide the page is.
            QVERIFY2(columns == 3 || card_width(width, columns + 1) < card_min_width,
                     qPrintable(QStringLiteral("%1 px: only %2 columns").arg(width).arg(columns)));
        }
    }
};

// Creates a `QCoreApplication` only, which is enough because no test here makes a widget.
QTEST_GUILESS_MAIN(TestLibraryRules)
#include "test_library_rules.moc"
