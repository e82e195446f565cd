/*
 * Runs the parser and the port rewrite over tables of short texts and compares complete results. A
 * parse row gives the text, the expected pairs in file order and the numbers of the skipped lines,
 * counted from 1. A rewrite row gives the text before and after, always with 8741 as the old port
 * and 8742 as the new one.
 */
#include "core/env_file.h"

#include <QTest>

// The .env reader: what a service gets from each form of line, which lines are skipped, and the PORT
// rewrite after a port change.

using Pairs = QList<QPair<QString, QString>>;

class TestEnvFile : public QObject {
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Pairs>("variables");
        QTest::addColumn<QList<int>>("skipped");

        // Builds the expected list for a row with a single variable; the value is a QString so
        // that it can hold non-ASCII text.
        const auto one = [](const char *key, const QString &value) {
            return Pairs{{QString::fromLatin1(key), value}};
        };
        QTest::newRow("plain") << "A=1" << one("A", "1") << QList<int>{};
        QTest::newRow("first = splits") << "URL=a=b=c" << one("URL", "a=b=c") << QList<int>{};
        QTest::newRow("blanks around")
            << "  KEY =  spaced value  " << one("KEY", "spaced value") << QList<int>{};
        QTest::newRow("empty value") << "EMPTY=" << one("EMPTY", "") << QList<int>{};
        QTest::newRow("export") << "export NAME=x" << one("NAME", "x") << QList<int>{};
        // The export prefix counts only as a separate word, so this key keeps its full name.
        QTest::newRow("exported key") << "exporter=1" << one("exporter", "1") << QList<int>{};
        // Within single quotes nothing is decoded: the backslash and the n stay two characters,
        // and $B is not expanded.
        QTest::newRow("single quotes literal")
            << "S='a $B \\n \"c\"'" << one("S", "a $B \\n \"c\"") << QList<int>{};
        // Known escapes are decoded, while the unknown \q keeps its backslash.
        QTest::newRow("double quotes escapes")
            << "D=\"x\\ny\\t\\\"z\\\" \\\\ \\q\"" << one("D", "x\ny\t\"z\" \\ \\q") << QList<int>{};
        QTest::newRow("quoted # is kept") << "H=\"a # b\"" << one("H", "a # b") << QList<int>{};
        QTest::newRow("comment after quotes") << "Q='v' # note" << one("Q", "v") << QList<int>{};
        QTest::newRow("comment after a blank") << "C=v # note" << one("C", "v") << QList<int>{};
        // Without a blank before it, # belongs to an unquoted value.
        QTest::newRow("# inside a word") << "P=pa#ss" << one("P", "pa#ss") << QList<int>{};
        QTest::newRow("CR LF") << "A=1\r\nB='2'\r\n" << Pairs{{"A", "1"}, {"B", "2"}} << QList<int>{};
        // Comments and blank lines are not reported as skipped.
        QTest::newRow("comments and blanks") << "# top\n\n   \n  # indented\nA=1\n"
                                             << one("A", "1") << QList<int>{};
        QTest::newRow("lines of no form")
            << "A=1\nno equals sign\n=value\n1KEY=x\nBAD KEY=x\nU='open\nV=\"open\nW='x' y\nB=2"
            << Pairs{{"A", "1"}, {"B", "2"}} << QList<int>{2, 3, 4, 5, 6, 7, 8};
        // The parser keeps both entries in order; the later one wins only once they are applied
        // one after the other.
        QTest::newRow("later wins when applied")
            << "A=1\nA=2" << Pairs{{"A", "1"}, {"A", "2"}} << QList<int>{};
        QTest::newRow("non-ASCII") << "NAME=çağrı" << one("NAME", QStringLiteral("çağrı")) << QList<int>{};
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(Pairs, variables);
        QFETCH(QList<int>, skipped);

        const env_file::Parsed parsed = env_file::parse(text);
        Pairs got;
        for (const env_file::Variable &variable : parsed.variables)
            got.append({variable.key, variable.value});
        QCOMPARE(got, variables);
        QCOMPARE(parsed.skipped_lines, skipped);
    }

    void with_port_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        QTest::newRow("old port") << "PORT=8741\nA=1\n"
                                  << "PORT=8742\nA=1\n";
        // Only a value equal to the old port is rewritten.
        QTest::newRow("another port stays") << "PORT=9000\n"
                                            << "PORT=9000\n";
        QTest::newRow("export and CR LF") << "A=1\r\nexport PORT=8741\r\n"
                                          << "A=1\r\nexport PORT=8742\r\n";
        // The quoted value is matched without its quotes and written back bare.
        QTest::newRow("quoted") << "PORT=\"8741\""
                                << "PORT=8742";
        QTest::newRow("other keys with the number") << "DB_PORT=8741\nX=8741"
                                                    << "DB_PORT=8741\nX=8741";
        QTest::newRow("commented out") << "# PORT=8741"
                                       << "# PORT=8741";
        // A text without PORT gets no new line.
        QTest::newRow("no PORT") << "A=1"
                                 << "A=1";
    }

    void with_port()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(env_file::with_port(text, QStringLiteral("8741"), QStringLiteral("8742")), expected);
    }
};

QTEST_GUILESS_MAIN(TestEnvFile)
#include "test_env_file.moc"
