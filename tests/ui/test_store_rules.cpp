/*
 * These table-driven tests feed small JSON records and plain numbers to the store's rule functions
 * and compare the returned values. Each _data slot fills a table, and Qt Test then runs the slot
 * of the same name without the suffix once per row. The cases share no state, so they can run
 * alone or in another order. Where a rule reads a product, the row holds the raw JSON and the test
 * body parses it, so parsing is exercised together with the rule.
 */
#include "ui/views/store/store_rules.h"
#include "ui/widgets/icons.h"

#include <QTest>

namespace {

// Takes a C string, so the tests pass constData() of the fetched QByteArray; that array is a local
// of the test body and outlives the call.
ProductRecord product(const char *json)
{
    return ProductRecord::parse(json);
}

} // namespace

// The store's rules for one product: which filter lists it, its icon, price, downloads and tags, and
// the number of grid columns. A field of the wrong type must read as absent.
class TestStoreRules : public QObject {
    Q_OBJECT

private slots:
    void category_match_data()
    {
        // The column names and types must match the QFETCH lines in category_match; a mismatch
        // shows up when the test runs, not when it compiles.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("listed");
        QTest::newRow("web application under web")
            << QByteArray(R"({"category": "Web Application"})") << "web" << true;
        QTest::newRow("Tools under tool") << QByteArray(R"({"category": "Tools"})") << "tool" << true;
        QTest::newRow("letter case ignored")
            << QByteArray(R"({"category": "DATABASE"})") << "database" << true;
        // The word SQL in a category does not make it a database one; the icon table below expects
        // the same for this text.
        QTest::newRow("SQL Store not under database")
            << QByteArray(R"({"category": "SQL Store"})") << "database" << false;
        QTest::newRow("no category under all") << QByteArray(R"({})") << "all" << true;
        QTest::newRow("no category not under tool") << QByteArray(R"({})") << "tool" << false;
        // A category of 7 counts as no category at all: the product stays listed under "all" and
        // drops out of "tool", exactly as with an empty object.
        QTest::newRow("number as category under all") << QByteArray(R"({"category": 7})") << "all" << true;
        QTest::newRow("number as category nowhere else")
            << QByteArray(R"({"category": 7})") << "tool" << false;
    }

    void category_match()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, key);
        QFETCH(bool, listed);
        QCOMPARE(store_rules::matches_category(product(json.constData()), key), listed);
    }

    void column_count_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        // A width of 0 must still give one column, so the count does not drop to zero before the
        // first layout.
        QTest::newRow("not laid out") << 0 << 1;
        // 759 and 760 fix the first threshold, which is inclusive. The step from two to three
        // columns is pinned less tightly, somewhere above 1000 and no later than 1100, and from
        // 1440 to 3000 the count stays at 4.
        QTest::newRow("just below 760") << 759 << 1;
        QTest::newRow("760") << 760 << 2;
        QTest::newRow("1000") << 1000 << 2;
        QTest::newRow("1100") << 1100 << 3;
        QTest::newRow("1440") << 1440 << 4;
        QTest::newRow("1500") << 1500 << 4;
        QTest::newRow("3000") << 3000 << 4;
    }

    void column_count()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QCOMPARE(store_rules::column_count(width), columns);
    }

    void numbers_and_prices_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shortest");
        QTest::addColumn<QString>("price");
        QTest::newRow("4.99") << 4.99 << "4.99"
                              << "$4.99 - Buy";
        // The double 12.0 must lose its decimal point, and 49.9 below must not be padded to 49.90.
        // The price is that same text between "$" and " - " plus the label.
        QTest::newRow("whole number") << 12.0 << "12"
                                      << "$12 - Buy";
        QTest::newRow("49.9") << 49.9 << "49.9"
                              << "$49.9 - Buy";
        QTest::newRow("4.5") << 4.5 << "4.5"
                             << "$4.5 - Buy";
        QTest::newRow("5") << 5.0 << "5"
                           << "$5 - Buy";
    }

    void numbers_and_prices()
    {
        QFETCH(double, value);
        QFETCH(QString, shortest);
        QFETCH(QString, price);
        QCOMPARE(store_rules::number_text(value), shortest);
        QCOMPARE(store_rules::price_text(value, QStringLiteral("Buy")), price);
    }

    void number_fields_of_the_wrong_type_read_as_default_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<double>("price");
        QTest::newRow("number") << QByteArray(R"({"price": 12})") << 12.0;
        QTest::newRow("fraction") << QByteArray(R"({"price": 4.99})") << 4.99;
        QTest::newRow("absent") << QByteArray(R"({})") << 0.0;
        // The text "12" must not be converted to 12, nor true to 1: both give the default 0.0, as
        // an absent field does.
        QTest::newRow("text") << QByteArray(R"({"price": "12"})") << 0.0;
        QTest::newRow("true") << QByteArray(R"({"price": true})") << 0.0;
        QTest::newRow("null") << QByteArray(R"({"price": null})") << 0.0;
    }

    void number_fields_of_the_wrong_type_read_as_default()
    {
        QFETCH(QByteArray, json);
        QFETCH(double, price);
        // QCOMPARE on doubles allows a tiny relative difference, but against an expected 0.0 that
        // allowance is zero, so the default rows need an exact 0.
        QCOMPARE(store_rules::number_field(product(json.constData()), "price"), price);
    }

    void category_icon_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("icon");
        QTest::newRow("web") << QByteArray(R"({"category": "Web"})") << Icons::GLOBE;
        QTest::newRow("database") << QByteArray(R"({"category": "Database"})") << Icons::DATABASE;
        QTest::newRow("SQL Store is a box here") << QByteArray(R"({"category": "SQL Store"})") << Icons::BOX;
        // Neither half of "Data Tools" is enough to pick another icon; it falls back to the box,
        // as an absent category does.
        QTest::newRow("Data Tools is a box") << QByteArray(R"({"category": "Data Tools"})") << Icons::BOX;
        QTest::newRow("absent") << QByteArray(R"({})") << Icons::BOX;
        QTest::newRow("number") << QByteArray(R"({"category": 3})") << Icons::BOX;
    }

    void category_icon()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, icon);
        QCOMPARE(store_rules::category_icon(product(json.constData())), icon);
    }

    void downloads_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole number") << QByteArray(R"({"downloads": 1280})") << "1280";
        // Text passes through unchanged here, unlike in a price, where text reads as 0. A bool or
        // an object still falls back to "0".
        QTest::newRow("text as given") << QByteArray(R"({"downloads": "2.4k"})") << "2.4k";
        QTest::newRow("fraction") << QByteArray(R"({"downloads": 2.5})") << "2.5";
        QTest::newRow("absent") << QByteArray(R"({})") << "0";
        QTest::newRow("true") << QByteArray(R"({"downloads": true})") << "0";
        QTest::newRow("object") << QByteArray(R"({"downloads": {"a": 1}})") << "0";
    }

    void downloads()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, text);
        QCOMPARE(store_rules::downloads_text(product(json.constData())), text);
    }

    void tags_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("first two of three")
            << QByteArray(R"({"tags": ["OFFICIAL", "php", "mysql"]})") << QStringList{"Resmi", "php"};
        QTest::newRow("verified in any case")
            << QByteArray(R"({"tags": ["Verified"]})") << QStringList{"Doğrulanmış"};
        QTest::newRow("absent") << QByteArray(R"({})") << QStringList{};
        QTest::newRow("not a list") << QByteArray(R"({"tags": "official"})") << QStringList{};
        // The limit of two applies before unusable entries are dropped. From [1, "node", "extra"]
        // the first two are 1 and "node", and 1 is then discarded; filtering first would have
        // given "node" and "extra".
        QTest::newRow("entries that are not texts")
            << QByteArray(R"({"tags": [1, "node", "extra"]})") << QStringList{"node"};
    }

    void tags()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, shown);
        // Comparing the whole list checks the order and the number of tags as well as their
        // labels.
        QStringList labels;
        for (const QString &tag : store_rules::shown_tags(product(json.constData())))
            labels << store_rules::tag_text(tag, QStringLiteral("Resmi"), QStringLiteral("Doğrulanmış"));
        QCOMPARE(labels, shown);
    }
};

// The guiless main creates a QCoreApplication, so these tests need no display, and the rules
// tested here must not come to depend on widgets or pixmaps.
QTEST_GUILESS_MAIN(TestStoreRules)
#include "test_store_rules.moc"
