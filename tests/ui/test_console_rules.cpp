/*
 * Pins how console_rules::break_long_lines puts line feeds into text so that no line grows past a
 * limit. The function carries the length of the unfinished last line from one call to the next
 * through its column argument, and the tests check that value along with the returned text. A data
 * table covers single calls, a second test compares feeding a text piece by piece with one call on
 * the whole, and a last one uses the default limit.
 */
#include "ui/views/console/console_rules.h"

#include <QTest>

// The console's widget-free rules: where a long line is broken into blocks of the view.

class TestConsoleRules : public QObject {
    Q_OBJECT

private slots:
    void break_long_lines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("column"); // the length of the line the text continues
        QTest::addColumn<qsizetype>("limit");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<qsizetype>("left_open");          // the length of the line the text leaves open
        const QString pair = QStringLiteral("\U0001F600"); // one character in two halves
        // Empty text must leave the carried column at 3, not reset it to 0.
        QTest::newRow("empty") << QString() << qsizetype(3) << qsizetype(4) << QString() << qsizetype(3);
        QTest::newRow("short lines stay as they are")
            << QStringLiteral("ab\ncd\n") << qsizetype(0) << qsizetype(4) << QStringLiteral("ab\ncd\n")
            << qsizetype(0);
        QTest::newRow("exactly the limit") << QStringLiteral("abcd") << qsizetype(0) << qsizetype(4)
                                           << QStringLiteral("abcd") << qsizetype(4);
        // A full line is broken only when a further character arrives: four fit the limit of 4,
        // the fifth opens a new line, so the column ends at 1.
        QTest::newRow("one past the limit") << QStringLiteral("abcde") << qsizetype(0) << qsizetype(4)
                                            << QStringLiteral("abcd\ne") << qsizetype(1);
        QTest::newRow("many times the limit") << QStringLiteral("abcdefghij") << qsizetype(0) << qsizetype(3)
                                              << QStringLiteral("abc\ndef\nghi\nj") << qsizetype(1);
        QTest::newRow("a line end at the limit needs no break")
            << QStringLiteral("abcd\nef") << qsizetype(0) << qsizetype(4) << QStringLiteral("abcd\nef")
            << qsizetype(2);
        // Two characters are already on the line, so only 4 - 2 = 2 more fit before the break.
        QTest::newRow("continues a line already shown")
            << QStringLiteral("abcdef") << qsizetype(2) << qsizetype(4) << QStringLiteral("ab\ncdef")
            << qsizetype(4);
        QTest::newRow("continues a full line")
            << QStringLiteral("ab") << qsizetype(4) << qsizetype(4) << QStringLiteral("\nab") << qsizetype(2);
        // The text's own line end closes the full line; a second one would show as an empty line.
        QTest::newRow("a line end first after a full line")
            << QStringLiteral("\nab") << qsizetype(4) << qsizetype(4) << QStringLiteral("\nab")
            << qsizetype(2);
        QTest::newRow("carriage return ends a line")
            << QStringLiteral("abc\rdefg\r\nhi") << qsizetype(0) << qsizetype(4)
            << QStringLiteral("abc\rdefg\r\nhi") << qsizetype(2);
        QTest::newRow("paragraph separator ends a line")
            << QStringLiteral("abc\u2029defg") << qsizetype(0) << qsizetype(4)
            << QStringLiteral("abc\u2029defg") << qsizetype(4);
        QTest::newRow("a long line among short ones")
            << QStringLiteral("a\nbcdefghi\nj\n") << qsizetype(0) << qsizetype(4)
            << QStringLiteral("a\nbcde\nfghi\nj\n") << qsizetype(0);
        // The pair counts as two, so after "abc" it would reach 5. The break comes one place
        // early, and the open line holds 2 + 1 = 3.
        QTest::newRow("a pair at the limit moves whole")
            << QStringLiteral("abc") + pair + QStringLiteral("d") << qsizetype(0) << qsizetype(4)
            << QStringLiteral("abc\n") + pair + QStringLiteral("d") << qsizetype(3);
        QTest::newRow("a pair before the limit stays")
            << QStringLiteral("ab") + pair + QStringLiteral("cd") << qsizetype(0) << qsizetype(4)
            << QStringLiteral("ab") + pair + QStringLiteral("\ncd") << qsizetype(2);
    }

    void break_long_lines()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, column);
        QFETCH(qsizetype, limit);
        QFETCH(QString, shown);
        QFETCH(qsizetype, left_open);
        // The call reads column as the starting length and overwrites it with the length left
        // open, so it is compared only afterwards.
        QCOMPARE(console_rules::break_long_lines(text, column, limit), shown);
        QCOMPARE(column, left_open);
    }

    // The same text in pieces of every size gives the same blocks as in one piece.
    void pieces_break_as_the_whole_does()
    {
        QString text;
        // The runs are 0 to 22 letters long and a line feed follows each fifth one, starting with
        // the first, so the text begins with a line end.
        for (int i = 0; i < 40; ++i)
            text +=
                QString(i * 7 % 23, QLatin1Char('a' + i % 26)) + (i % 5 ? QString() : QStringLiteral("\n"));
        qsizetype whole_column = 0;
        const QString whole = console_rules::break_long_lines(text, whole_column, 5);
        for (qsizetype size = 1; size <= 13; ++size) {
            // The column starts at 0 once for each piece size and then runs through all its
            // pieces; resetting it for each piece would lose the length already on the line.
            qsizetype column = 0;
            QString joined;
            for (qsizetype at = 0; at < text.size(); at += size)
                joined += console_rules::break_long_lines(text.mid(at, size), column, 5);
            QCOMPARE(joined, whole);
            QCOMPARE(column, whole_column);
        }
        for (const QStringView line : QStringView(whole).split(u'\n'))
            QVERIFY2(line.size() <= 5, qPrintable(line.toString()));
        // With the line feeds taken out of both, equality shows that breaking loses and reorders
        // no other character.
        QCOMPARE(QString(whole).remove(u'\n'), QString(text).remove(u'\n'));
    }

    void the_default_limit_is_a_few_thousand()
    {
        // Three full blocks and one character need three breaks and leave a line of length 1 open.
        const QString line(3 * console_rules::max_block_chars + 1, QLatin1Char('x'));
        qsizetype column = 0;
        const QString shown = console_rules::break_long_lines(line, column);
        QCOMPARE(shown.count(u'\n'), 3);
        QCOMPARE(shown.indexOf(u'\n'), console_rules::max_block_chars);
        QCOMPARE(column, 1);
    }
};

QTEST_GUILESS_MAIN(TestConsoleRules)
#include "test_console_rules.moc"
