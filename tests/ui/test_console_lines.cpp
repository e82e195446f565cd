/*
 * Checks how console output is stored, filtered, searched and saved, without any widget. Most
 * tests write entries as short coded strings, which entry() turns into log entries; ConsoleLines
 * cuts them into numbered rows, and rows() turns those back into the same code for comparison. A
 * Matcher finds text within one row, and a Finder applies it across the store, a budgeted step at
 * a time. The finder keeps no watch on the store itself: after an append it has to be handed the
 * Change that append() returned.
 */
#include "ui/views/console/console_rules.h"

#include <QDate>
#include <QDateTime>
#include <QTest>
#include <QTime>

// The console's widget-free rules for typed output: entries into lines, the cap, matching, the
// incremental find, the file name and the saved text.

using namespace console_rules;

namespace {

// "o:text", "e:text", "p:text": an entry of standard output, error output or the program.
LogEntry entry(const QString &coded, qint64 time_ms = 0)
{
    // Needs at least one character. A letter other than e or p counts as standard output, and
    // mid(2) skips the letter and the colon.
    const QChar kind = coded.at(0);
    const LogStream stream = kind == u'e'   ? LogStream::Error
                             : kind == u'p' ? LogStream::Program
                                            : LogStream::Output;
    return LogEntry{time_ms, stream, coded.mid(2)};
}

// The reverse of entry(), except that the time is left out; tests that care about times read
// time_ms directly.
QString coded(const ConsoleLine &line)
{
    const char kind = line.stream == LogStream::Error ? 'e' : line.stream == LogStream::Program ? 'p' : 'o';
    return QLatin1Char(kind) + QStringLiteral(":") + line.text;
}

QStringList rows(const ConsoleLines &lines)
{
    QStringList all;
    // Numbers run from first_number() up to but not including end_number(). They don't restart at
    // 0 when old lines are dropped, so counting from 0 would ask for lines that are gone.
    for (qint64 number = lines.first_number(); number < lines.end_number(); ++number)
        all << coded(lines.line(number));
    return all;
}

// The default cap of 1 << 20, about a million characters, is far above what the tests add, so
// nothing is dropped unless a test asks for a small cap.
ConsoleLines lines_of(const QStringList &entries, qsizetype cap = 1 << 20, qsizetype block = 4096)
{
    ConsoleLines lines(cap, block);
    for (const QString &piece : entries)
        lines.append(entry(piece));
    return lines;
}

// Writes the matches as "start+length" separated by spaces, so that a whole result fits in one
// table cell; no match gives an empty string.
QString matches(const Matcher &matcher, const QString &text)
{
    QStringList found;
    for (const Matcher::Match &match : matcher.find(text))
        found << QStringLiteral("%1+%2").arg(match.start).arg(match.length);
    return found.join(u' ');
}

} // namespace

class TestConsoleLines : public QObject {
    Q_OBJECT

private slots:
    void entries_become_lines_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("lines");
        // One character to the reader but two UTF-16 units in a QString, which is why a row could
        // be cut through its middle.
        const QString pair = QStringLiteral("\U0001F600");
        QTest::newRow("one line") << QStringList{"o:ab\n"} << QStringList{"o:ab"};
        QTest::newRow("an open line is shown") << QStringList{"o:ab"} << QStringList{"o:ab"};
        QTest::newRow("pieces of one stream join")
            << QStringList{"o:ab", "o:cd\nef", "o:g\n"} << QStringList{"o:abcd", "o:efg"};
        QTest::newRow("the other stream starts its own line")
            << QStringList{"o:ab", "e:oops\n", "o:cd\n"} << QStringList{"o:ab", "e:oops", "o:cd"};
        QTest::newRow("error output joins its own open line")
            << QStringList{"e:Tra", "e:ce\n"} << QStringList{"e:Trace"};
        QTest::newRow("a program message ends the open line")
            << QStringList{"o:ab", "p:halt", "o:cd\n"} << QStringList{"o:ab", "p:halt", "o:cd"};
        QTest::newRow("a program message never stays open")
            << QStringList{"p:a", "p:b\n"} << QStringList{"p:a", "p:b"};
        QTest::newRow("a program message of several lines")
            << QStringList{"p:one\ntwo\n"} << QStringList{"p:one", "p:two"};
        QTest::newRow("empty lines are kept") << QStringList{"o:a\n\nb\n"} << QStringList{"o:a", "o:", "o:b"};
        QTest::newRow("CR LF is one line end") << QStringList{"o:a\r\nb\r\n"} << QStringList{"o:a", "o:b"};
        // The CR already ends the line when the first piece arrives, so the store has to remember
        // it: the LF that opens the next piece belongs to it and must not add an empty line.
        QTest::newRow("CR LF split between pieces")
            << QStringList{"o:a\r", "o:\nb\n"} << QStringList{"o:a", "o:b"};
        QTest::newRow("a lone CR ends a line") << QStringList{"o:a\rb\n"} << QStringList{"o:a", "o:b"};
        QTest::newRow("paragraph separator")
            << QStringList{QStringLiteral("o:a\u2029b")} << QStringList{"o:a", "o:b"};
        QTest::newRow("a long line in rows of the block")
            << QStringList{"o:abcdefghijklmn\n"} << QStringList{"o:abcdef", "o:ghijkl", "o:mn"};
        // With a block of 6, "abc" grows to "abcdef" and the remaining "gh" opens a second row;
        // "i" then completes that row to "ghi", and "z" is a new line.
        QTest::newRow("a long line grown piece by piece")
            << QStringList{"o:abc", "o:defgh", "o:i\nz\n"} << QStringList{"o:abcdef", "o:ghi", "o:z"};
        // A full row followed by a line end must not leave an empty row behind it.
        QTest::newRow("exactly one block") << QStringList{"o:abcdef\n"} << QStringList{"o:abcdef"};
        // "abcde" and the pair make 7 units for a block of 6. Cutting at 6 would separate the
        // halves of the pair, so the first row stops at 5 units.
        QTest::newRow("a pair at the block's end moves whole")
            << QStringList{QStringLiteral("o:abcde") + pair + QStringLiteral("d")}
            << QStringList{"o:abcde", QStringLiteral("o:") + pair + QStringLiteral("d")};
        // An entry without text opens no line, unlike the empty line between two line ends above.
        QTest::newRow("nothing") << QStringList{"o:"} << QStringList{};
    }

    void entries_become_lines()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, lines);
        // The rows about long lines count on this block of 6.
        QCOMPARE(rows(lines_of(entries, 1 << 20, 6)), lines);
    }

    // The same output in pieces of every size gives the same rows as in one piece, none over the block.
    void pieces_give_the_rows_of_the_whole()
    {
        QString text;
        // Builds runs of 0 to 22 equal letters with a line end after every fifth run. The first
        // run is empty, so the text starts with an empty line; the next line has 7 + 14 + 21 + 5 +
        // 12 = 59 characters, which makes 11 full rows of 5 and one of 4. The last line stays
        // open.
        for (int i = 0; i < 40; ++i)
            text +=
                QString(i * 7 % 23, QLatin1Char('a' + i % 26)) + (i % 5 ? QString() : QStringLiteral("\n"));
        const QStringList whole = rows(lines_of({QStringLiteral("o:") + text}, 1 << 20, 5));
        // Sizes 1 to 13 lie below, at and above the block of 5, including its multiple 10, so
        // pieces end both inside rows and exactly at their ends.
        for (qsizetype size = 1; size <= 13; ++size) {
            QStringList pieces;
            for (qsizetype at = 0; at < text.size(); at += size)
                pieces << QStringLiteral("o:") + text.mid(at, size);
            QCOMPARE(rows(lines_of(pieces, 1 << 20, 5)), whole);
        }
        // The 2 stands for the "o:" that coded() puts before the text.
        for (const QString &row : whole)
            QVERIFY2(row.size() <= 2 + 5, qPrintable(row));
        QString joined;
        for (const QString &row : whole)
            joined += row.mid(2);
        // Put together again, the rows give back the text without its line ends, so cutting
        // neither loses nor repeats a character.
        QCOMPARE(joined, QString(text).remove(u'\n'));
    }

    // Without a block given, a row holds max_block_chars characters.
    void the_default_block_is_a_few_thousand()
    {
        ConsoleLines lines(1 << 20);
        lines.append(entry(QStringLiteral("o:") + QString(3 * max_block_chars + 1, QLatin1Char('x'))));
        // Three full rows and one for the single character left over.
        QCOMPARE(lines.end_number() - lines.first_number(), 4);
        QCOMPARE(lines.line(lines.first_number()).text.size(), max_block_chars);
        QCOMPARE(lines.line(lines.end_number() - 1).text.size(), 1);
    }

    // A line keeps the time its first piece came at; its continuation rows share it.
    void a_line_has_the_time_of_its_first_piece()
    {
        ConsoleLines lines(1 << 20, 4);
        lines.append(entry("o:ab", 100));
        lines.append(entry("o:cdefg\nh", 200));
        lines.append(entry("e:x\n", 300));
        // The second piece fills row 0 with "cd" and opens row 1 with "efg". Both belong to the
        // line begun at 100, though "efg" arrived at 200; only "h", after the line end, takes 200.
        QCOMPARE(rows(lines), (QStringList{"o:abcd", "o:efg", "o:h", "e:x"}));
        QCOMPARE(lines.line(0).time_ms, 100);
        QCOMPARE(lines.line(1).time_ms, 100);
        QCOMPARE(lines.line(2).time_ms, 200);
        QCOMPARE(lines.line(3).time_ms, 300);
    }

    // An append reports how many rows are new and which existing row grew, with -1 for none.
    // Whoever mirrors the store relies on this to refresh just those rows.
    void changes_are_reported()
    {
        ConsoleLines lines(1 << 20, 4);
        ConsoleLines::Change change = lines.append(entry("o:ab"));
        QCOMPARE(change.added, 1);
        QCOMPARE(change.continued, -1);
        change = lines.append(entry("o:cd\nef\n"));
        // "cd" went into row 0, making it "abcd", and "ef" is the one new row.
        QCOMPARE(change.continued, 0);
        QCOMPARE(change.added, 1);
        change = lines.append(entry("o:gh\n"));
        QCOMPARE(change.continued, -1); // the open line had ended
        QCOMPARE(change.added, 1);
    }

    // The store never holds more than its cap; the oldest lines go first, numbers go on.
    void the_cap_drops_the_oldest()
    {
        ConsoleLines lines(10, 4096);
        // A line costs its characters plus one for its end, so "aaa" and "bbb" take 4 each.
        lines.append(entry("o:aaa\nbbb\n")); // 4 + 4
        QCOMPARE(lines.held_chars(), 8);
        const ConsoleLines::Change change = lines.append(entry("o:cc\n")); // 3 more: over the cap
        // 8 + 3 = 11 is over the cap of 10; dropping "aaa" gives back 4 and leaves 7.
        QCOMPARE(change.dropped, 1);
        QCOMPARE(rows(lines), (QStringList{"o:bbb", "o:cc"}));
        QCOMPARE(lines.first_number(), 1);
        QCOMPARE(lines.held_chars(), 7);
        for (int i = 0; i < 100; ++i) {
            lines.append(entry(QStringLiteral("o:%1\n").arg(i)));
            QVERIFY(lines.held_chars() <= 10);
        }
        QCOMPARE(lines.line(lines.end_number() - 1).text, QStringLiteral("99"));
        lines.clear();
        QCOMPARE(lines.size(), 0);
        QCOMPARE(lines.held_chars(), 0);
        // An empty store is one whose first and end numbers are equal; they needn't be 0 after
        // clear().
        QCOMPARE(lines.first_number(), lines.end_number());
        lines.append(entry("o:new"));
        QCOMPARE(rows(lines), QStringList{"o:new"});
    }

    void filters_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("shown"); // of output, error, program
        QTest::newRow("all") << int(StreamFilter::All) << QStringLiteral("oep");
        QTest::newRow("output") << int(StreamFilter::Output) << QStringLiteral("o");
        QTest::newRow("errors") << int(StreamFilter::Errors) << QStringLiteral("e");
        QTest::newRow("program") << int(StreamFilter::Program) << QStringLiteral("p");
    }

    void filters()
    {
        QFETCH(int, filter);
        QFETCH(QString, shown);
        QString got;
        for (const auto &[stream, code] :
             {std::pair{LogStream::Output, u'o'}, std::pair{LogStream::Error, u'e'},
              std::pair{LogStream::Program, u'p'}}) {
            // Asks the filter about all three streams, so a row fails both when a wanted stream is
            // missing and when an unwanted one gets through.
            if (shows(StreamFilter(filter), stream))
                got += QChar(code);
        }
        QCOMPARE(got, shown);
    }

    void matching_data()
    {
        QTest::addColumn<QString>("needle");
        QTest::addColumn<bool>("case_sensitive");
        QTest::addColumn<bool>("regex");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("found"); // start+length of each match
        QTest::newRow("plain") << "err" << false << false << "an err and an ERR"
                               << "3+3 14+3";
        QTest::newRow("plain, case-sensitive") << "err" << true << false << "an err and an ERR"
                                               << "3+3";
        QTest::newRow("plain text is no pattern") << "a.c" << false << false << "abc a.c"
                                                  << "4+3";
        QTest::newRow("pattern characters as text") << "(x" << false << false << "f(x)"
                                                    << "1+2";
        // The search goes on behind each match: hits at 0 and 2 use up four letters, and the
        // single one left at 4 is too short.
        QTest::newRow("no overlaps") << "aa" << false << false << "aaaaa"
                                     << "0+2 2+2";
        QTest::newRow("regex") << "a.c" << false << true << "abc a.c"
                               << "0+3 4+3";
        QTest::newRow("regex without case") << "^warn" << false << true << "WARNING"
                                            << "0+4";
        QTest::newRow("regex with case") << "^warn" << true << true << "WARNING"
                                         << "";
        // "x*" also matches the empty string at other places in "axxb"; only the stretch of two x
        // at 1 counts, since a hit of length 0 would have nothing to show.
        QTest::newRow("empty matches are no matches") << "x*" << false << true << "axxb"
                                                      << "1+2";
        // Ignoring case has to work beyond ASCII: Ç and ç must be taken as the same letter.
        QTest::newRow("non-ASCII without case")
            << QStringLiteral("çay") << false << false << QStringLiteral("ÇAY çay") << "0+3 4+3";
        // An empty needle is valid, as matching() checks for every row, but finds nothing.
        QTest::newRow("empty needle") << "" << false << false << "abc"
                                      << "";
    }

    void matching()
    {
        QFETCH(QString, needle);
        QFETCH(bool, case_sensitive);
        QFETCH(bool, regex);
        QFETCH(QString, text);
        QFETCH(QString, found);
        const Matcher matcher(needle, case_sensitive, regex);
        QVERIFY(matcher.is_valid());
        QCOMPARE(matches(matcher, text), found);
    }

    void a_bad_pattern_says_so()
    {
        const Matcher bad(QStringLiteral("(unclosed"), false, true);
        QVERIFY(!bad.is_valid());
        QVERIFY(!bad.error().isEmpty());
        // An invalid pattern may still be asked to search; it simply finds nothing.
        QVERIFY(bad.find(QStringLiteral("(unclosed")).isEmpty());
        // The same text as plain text is fine.
        const Matcher plain(QStringLiteral("(unclosed"), false, false);
        QVERIFY(plain.is_valid());
        QCOMPARE(matches(plain, QStringLiteral("x (unclosed")), QStringLiteral("2+9"));
    }

    // The finder counts the matches of the lines the filter shows, and follows lines that come,
    // grow and go.
    void the_finder_follows_the_lines()
    {
        ConsoleLines lines(40, 4096);
        lines.append(entry("o:one tick\n"));
        lines.append(entry("e:err tick tick\n"));
        lines.append(entry("p:System: tick"));
        Finder finder;
        // restart() sets the search and step() does the looking. Its budget of 1000 is meant to be
        // enough to finish these few lines in one go, hence the true that is expected each time.
        finder.restart(Matcher(QStringLiteral("tick"), false, false), StreamFilter::All);
        QVERIFY(finder.step(lines, 1000));
        // One match in the output line, two in the error line and one in the program's line.
        QCOMPARE(finder.count(), 4);
        finder.restart(Matcher(QStringLiteral("tick"), false, false), StreamFilter::Errors);
        QVERIFY(finder.step(lines, 1000));
        QCOMPARE(finder.count(), 2);
        QCOMPARE(finder.hits().front().line, 1);
        QCOMPARE(finder.hits().front().start, 4);

        // A match that spans two pieces of one line is found once the line has grown.
        finder.restart(Matcher(QStringLiteral("tock"), false, false), StreamFilter::All);
        ConsoleLines::Change change = lines.append(entry("o:ti"));
        finder.update(lines, change);
        QVERIFY(finder.step(lines, 1000));
        QCOMPARE(finder.count(), 0);
        // The row is now "tick to", and this also takes the store over its cap of 40, so "one
        // tick" is dropped and the finder has to cope with growth and loss in the same change.
        change = lines.append(entry("o:ck to"));
        finder.update(lines, change);
        QVERIFY(!finder.done(lines) || finder.count() == 0);
        QVERIFY(finder.step(lines, 1000));
        QCOMPARE(finder.count(), 0);
        change = lines.append(entry("o:ck\n"));
        finder.update(lines, change);
        // The finder had already been through this row, but it has grown since and must be looked
        // at again.
        QVERIFY(!finder.done(lines));
        QVERIFY(finder.step(lines, 1000));
        QCOMPARE(finder.count(), 1);
        // In "tick tock" the match begins at 5, although its letters came in two pieces.
        QCOMPARE(finder.hits().front().start, 5);

        // Lines pushed out by the cap take their matches with them.
        finder.restart(Matcher(QStringLiteral("tick"), false, false), StreamFilter::All);
        QVERIFY(finder.step(lines, 1000));
        const qsizetype before = finder.count();
        // The new line costs 31. Even the newest of the older lines, "tick tock" at 10, no longer
        // fits beside it within 40, so their matches have to go too.
        change = lines.append(entry(QStringLiteral("o:") + QString(30, u'z') + u'\n'));
        QVERIFY(change.dropped > 0);
        finder.update(lines, change);
        QVERIFY(finder.step(lines, 1000));
        QVERIFY(finder.count() < before);
        for (const Finder::Hit &hit : finder.hits())
            QVERIFY(lines.holds(hit.line));
        // No hit can lie at or after the end, and the answer is then the count, one past the last
        // index.
        QCOMPARE(finder.first_at_or_after(lines.end_number()), finder.count());
    }

    // A step ends once its budget is spent: a pattern's step looks at one line at least and reads
    // the clock after each line, so that a costly pattern never holds the event loop for long.
    void steps_stop_at_their_budget()
    {
        ConsoleLines lines(1 << 20, 4096);
        for (int i = 0; i < 5; ++i)
            lines.append(entry(QStringLiteral("o:line %1\n").arg(i)));
        Finder finder;
        finder.restart(Matcher(QStringLiteral("line"), false, true), StreamFilter::All);
        // Starts at 1 because the final call, the one that returns true, doesn't run the loop
        // body: four calls return false and the fifth looks at the last line and reports the end.
        int steps = 1;
        while (!finder.step(lines, 0))
            ++steps;
        QCOMPARE(steps, 5);
        QCOMPARE(finder.count(), 5);
        // Found in steps or at once, the matches are the same.
        Finder whole;
        whole.restart(Matcher(QStringLiteral("line"), false, true), StreamFilter::All);
        QVERIFY(whole.step(lines, 1000));
        QCOMPARE(whole.count(), finder.count());
    }

    void file_names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        QTest::newRow("plain") << "Blog"
                               << "Blog-20261221-093507.log";
        QTest::newRow("spaces inside stay") << "My Blog"
                                            << "My Blog-20261221-093507.log";
        // Nine characters that file systems may reject are replaced one for one, so the length of
        // the name stays the same.
        QTest::newRow("separators and marks") << "a/b\\c:d*e?f\"g<h>i|j"
                                              << "a_b_c_d_e_f_g_h_i_j-20261221-093507.log";
        QTest::newRow("dots and spaces at the ends") << " .shop. "
                                                     << "shop-20261221-093507.log";
        // Once the dots are stripped no name remains, so a fixed word takes its place.
        QTest::newRow("nothing left") << "..."
                                      << "console-20261221-093507.log";
        QTest::newRow("control characters") << QStringLiteral("a\tb\nc") << "a_b_c-20261221-093507.log";
        QTest::newRow("non-ASCII stays")
            << QStringLiteral("Çay ☕") << QStringLiteral("Çay ☕-20261221-093507.log");
    }

    void file_names()
    {
        QFETCH(QString, name);
        QFETCH(QString, file);
        // The single-digit hour and second must come out padded, 9:35:07 as 093507, so that all
        // names have the same shape.
        QCOMPARE(default_file_name(name, QDateTime(QDate(2026, 12, 21), QTime(9, 35, 7))), file);
    }

    void saved_text()
    {
        ConsoleLines lines(1 << 20, 4096);
        // Built from local time, and format_time() is expected to give local time back, so the
        // test doesn't depend on the machine's time zone.
        const qint64 at = QDateTime(QDate(2026, 12, 21), QTime(9, 3, 7, 42)).toMSecsSinceEpoch();
        lines.append(entry(QStringLiteral("o:çay\n"), at));
        lines.append(entry("e:oops\n", at + 1001));
        lines.append(entry("o:open", at + 2000));
        QCOMPARE(format_time(at), QStringLiteral("09:03:07.042"));
        // Lines are chosen by number. Each gets a line end, even the last one, which is still open
        // in the store.
        QCOMPARE(text_of(lines, {0, 1, 2}, false), QStringLiteral("çay\noops\nopen\n"));
        // 1001 ms after 09:03:07.042 is 09:03:08.043, so the carry into the seconds and the padded
        // milliseconds are both checked.
        QCOMPARE(text_of(lines, {1}, true), QStringLiteral("09:03:08.043 oops\n"));
        QCOMPARE(text_of(lines, {0, 2}, true), QStringLiteral("09:03:07.042 çay\n09:03:09.042 open\n"));
        QCOMPARE(text_of(lines, {}, true), QString());
    }
};

// Runs without a GUI application, which is enough because these rules need no widgets.
QTEST_GUILESS_MAIN(TestConsoleLines)
#include "test_console_lines.moc"
