/*
 * Checks the pure functions of home_rules, which take plain values and return text, a translation
 * key or a PillLook, so no window is built. Four of the rules and the date are table-driven: a
 * _data slot fills the rows, and the slot of the same name runs once per row and fetches the
 * columns by name. The names in addColumn, QFETCH and the slot pair must therefore stay in step.
 * The number formats are few enough to be compared directly.
 */
#include "ui/views/home/home_rules.h"

#include <QTest>

// The dashboard's widget-free rules: greeting by hour, the date in each language, feed texts,
// source names, the status pill and the figures' formats.

class TestHomeRules : public QObject {
    Q_OBJECT

private slots:
    // Rows sit on both sides of each change of greeting: 5/6, 11/12, 17/18 and 21/22. Night wraps
    // around midnight, so 22, 23 and 0 to 5 share one key, and a single lower-to-upper range
    // cannot describe it.
    void greeting_by_hour_data()
    {
        QTest::addColumn<int>("hour");
        QTest::addColumn<QString>("key");
        const QString night = QStringLiteral("home.good_night");
        const QString morning = QStringLiteral("home.good_morning");
        const QString afternoon = QStringLiteral("home.good_afternoon");
        const QString evening = QStringLiteral("home.good_evening");
        QTest::newRow("00") << 0 << night;
        QTest::newRow("05") << 5 << night;
        QTest::newRow("06") << 6 << morning;
        QTest::newRow("11") << 11 << morning;
        QTest::newRow("12") << 12 << afternoon;
        QTest::newRow("17") << 17 << afternoon;
        QTest::newRow("18") << 18 << evening;
        QTest::newRow("21") << 21 << evening;
        QTest::newRow("22") << 22 << night;
        QTest::newRow("23") << 23 << night;
    }

    void greeting_by_hour()
    {
        QFETCH(int, hour);
        QFETCH(QString, key);
        // The rule gives a translation key, not the greeting itself, so this test needs no
        // language loaded.
        QCOMPARE(home_rules::greeting_key(hour), key);
    }

    void date_in_the_interface_language_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("text");
        QTest::newRow("tr") << "tr" << QDate(2024, 3, 5) << QStringLiteral("5 Mart 2024, Salı");
        QTest::newRow("tr, two-digit day")
            << "tr" << QDate(2026, 12, 21) << QStringLiteral("21 Aralık 2026, Pazartesi");
        QTest::newRow("en") << "en" << QDate(2024, 3, 5) << QStringLiteral("Tuesday, March 5, 2024");
        QTest::newRow("any other code is English")
            << "de" << QDate(2024, 8, 31) << QStringLiteral("Saturday, August 31, 2024");
    }

    void date_in_the_interface_language()
    {
        QFETCH(QString, language);
        QFETCH(QDate, date);
        QFETCH(QString, text);
        QCOMPARE(home_rules::date_text(date, language), text);
    }

    void feed_text_data()
    {
        QTest::addColumn<QString>("output");
        // An empty optional means the output gives nothing to show, which is different from
        // showing an empty string.
        QTest::addColumn<std::optional<QString>>("shown");
        const QString hundred(100, QLatin1Char('a'));
        QTest::newRow("trimmed") << QStringLiteral("  GET /index.php 200\r\n")
                                 << std::optional(QStringLiteral("GET /index.php 200"));
        QTest::newRow("only spaces and line breaks")
            << QStringLiteral(" \n\r\n\t  ") << std::optional<QString>();
        QTest::newRow("empty") << QString() << std::optional<QString>();
        QTest::newRow("exactly 100 stays whole") << hundred << std::optional(hundred);
        // The tail is made of b's so that a cut in the wrong place shows: the result is the 100
        // a's plus three dots, 103 characters in all.
        QTest::newRow("150 becomes 100 and dots") << hundred + QString(50, QLatin1Char('b'))
                                                  << std::optional<QString>(hundred + QStringLiteral("..."));
        // Raw length is 107, trimmed length 101, so one character is dropped and dots are added.
        // Cutting before trimming would keep only 97 a's behind three spaces.
        QTest::newRow("cut after trimming") << QStringLiteral("   ") + hundred + QStringLiteral("c   ")
                                            << std::optional<QString>(hundred + QStringLiteral("..."));
        QTest::newRow("lines inside are kept")
            << QStringLiteral("one\ntwo\n") << std::optional(QStringLiteral("one\ntwo"));
    }

    void feed_text()
    {
        QFETCH(QString, output);
        QFETCH(std::optional<QString>, shown);
        QCOMPARE(home_rules::feed_text(output), shown);
    }

    void source_name_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("posix") << "/home/u/HalvexApps/shop"
                               << "shop";
        // Backslashes must separate folders on whichever platform the test runs.
        QTest::newRow("windows") << "C:\\Users\\u\\HalvexApps\\shop"
                                 << "shop";
        // Taking whatever follows the last slash would give an empty name here.
        QTest::newRow("trailing separator") << "/srv/shop/"
                                            << "shop";
        QTest::newRow("relative") << "shop"
                                  << "shop";
        QTest::newRow("spaces and letters") << "/srv/Halvex Apps/dükkân ş"
                                            << "dükkân ş";
    }

    void source_name()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(home_rules::source_name(path), name);
    }

    void status_pill_data()
    {
        QTest::addColumn<int>("active");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("key");
        // Here active equals total, just as in the "all three" row, so the zero case has to be
        // decided before the two are compared.
        QTest::newRow("no deployments") << 0 << 0 << "#71717a"
                                        << "home.system_idle";
        QTest::newRow("none running") << 0 << 3 << "#71717a"
                                      << "home.system_idle";
        QTest::newRow("one of three") << 1 << 3 << "#f59e0b"
                                      << "home.some_stopped";
        QTest::newRow("all three") << 3 << 3 << "#10b981"
                                   << "home.system_active";
    }

    void status_pill()
    {
        QFETCH(int, active);
        QFETCH(int, total);
        QFETCH(QString, colour);
        QFETCH(QString, key);
        const home_rules::PillLook look = home_rules::status_pill(active, total);
        QCOMPARE(look.colour, colour);
        QCOMPARE(look.key, key);
    }

    void figures()
    {
        // Units are powers of 1024: 8470000000 / 1073741824 is about 7.89, shown as 7.9. Dividing
        // by 1000000000 would give 8.5.
        QCOMPARE(home_rules::memory_text(8470000000ull), QStringLiteral("7.9 GB"));
        QCOMPARE(home_rules::memory_text(0), QStringLiteral("0.0 GB"));
        QCOMPARE(home_rules::percent_text(49.44), QStringLiteral("49.4"));
        QCOMPARE(home_rules::percent_text(0.0), QStringLiteral("0.0"));
        QCOMPARE(home_rules::percent_text(100.0), QStringLiteral("100.0"));
    }
};

// No QApplication is created, so a rule that began to need a widget could not be tested here.
QTEST_GUILESS_MAIN(TestHomeRules)
#include "test_home_rules.moc"
