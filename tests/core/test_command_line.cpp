/*
 * Pins down how command_line turns the text of a start command into a list of words. Splitting
 * comes first, by POSIX or Windows quoting rules, and {port} and {dir} are filled into the
 * finished words afterwards, so a filled value cannot change where words end. The last slots check
 * the text that describes how a process ended.
 */
#include "core/command_line.h"

#include <QTest>

#include <csignal>

// How a custom start command is split into a program and its arguments, filled and explained.

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void split_posix_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");

        QTest::newRow("words") << "npm  start\t--x" << QStringList{"npm", "start", "--x"};
        QTest::newRow("single quotes") << "a 'b c' 'd\"e'" << QStringList{"a", "b c", "d\"e"};
        // Inside double quotes a backslash escapes a quote or another backslash and is dropped.
        // Before other characters it stays, so \n remains two characters and does not become a
        // line break.
        QTest::newRow("double quotes")
            << "a \"b 'c'\" \"d\\\"e\\\\f\\n\"" << QStringList{"a", "b 'c'", "d\"e\\f\\n"};
        QTest::newRow("backslash outside") << "a\\ b c\\\"d" << QStringList{"a b", "c\"d"};
        QTest::newRow("joined parts") << "x'y'\"z\"w" << QStringList{"xyzw"};
        // Quotes with nothing between them still make a word, unlike a run of blanks.
        QTest::newRow("empty quoted word") << "a '' \"\"" << QStringList{"a", "", ""};
        // No shell is involved: variables, globs, substitutions and operators come out as plain
        // words.
        QTest::newRow("no expansion")
            << "echo $HOME ~ *.js $(id) `id` ; | > &&"
            << QStringList{"echo", "$HOME", "~", "*.js", "$(id)", "`id`", ";", "|", ">", "&&"};
        // Blank text splits into an empty list, which differs from the missing result of an
        // unclosed quote.
        QTest::newRow("blank") << "   " << QStringList{};
    }

    void split_posix()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        QCOMPARE(command_line::split_posix(text), std::optional<QStringList>(words));
    }

    void unclosed_quote_is_no_command_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("single") << "a 'b";
        QTest::newRow("double") << "a \"b";
        // The text ends in \" and that quote is escaped, so the opening one is never closed.
        QTest::newRow("escaped close") << "a \"b\\\"";
    }

    void unclosed_quote_is_no_command()
    {
        QFETCH(QString, text);
        QCOMPARE(command_line::split_posix(text), std::nullopt);
#ifndef Q_OS_WIN
        // Off Windows, words() passes the failure on. The check is left out on Windows, where
        // split_windows() returns a plain list with no way to report one.
        QCOMPARE(command_line::words(text, QStringLiteral("1"), QStringLiteral("/d")), std::nullopt);
#endif
    }

    void split_windows_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");

        QTest::newRow("words") << "node  app.js" << QStringList{"node", "app.js"};
        QTest::newRow("quoted blanks")
            << "\"C:\\Program Files\\node.exe\" x" << QStringList{"C:\\Program Files\\node.exe", "x"};
        QTest::newRow("backslashes not before a quote") << "a\\\\b\\c" << QStringList{"a\\\\b\\c"};
        // Before a quote, backslashes count in pairs: four become two and the quote closes the
        // word. In the next row three become one, and the odd one makes the quote a literal
        // character.
        QTest::newRow("2n backslashes and a quote") << "\"a\\\\\\\\\" b" << QStringList{"a\\\\", "b"};
        QTest::newRow("2n+1 backslashes and a quote") << "a\\\\\\\"b" << QStringList{"a\\\"b"};
        QTest::newRow("doubled quote inside quotes") << "\"a\"\"b\"" << QStringList{"a\"b"};
        QTest::newRow("single quotes are plain") << "'a b'" << QStringList{"'a", "b'"};
        QTest::newRow("empty quoted word") << "a \"\"" << QStringList{"a", ""};
    }

    void split_windows()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        QCOMPARE(command_line::split_windows(text), words);
    }

    void fill_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("filled");

        // The folder is "/a {port}", and its placeholder survives, so the values are put in during
        // a single pass over the original text.
        QTest::newRow("port and dir") << "x --port {port} --root {dir}/public"
                                      << "x --port 8080 --root /a {port}/public";
        QTest::newRow("twice") << "{port}:{port}"
                               << "8080:8080";
        // Names are case-sensitive, and unknown names or a lone brace stay as they are.
        QTest::newRow("others left") << "{PORT} {x} {"
                                     << "{PORT} {x} {";
    }

    void fill()
    {
        QFETCH(QString, text);
        QFETCH(QString, filled);
        // The folder's own "{port}" is not filled again.
        QCOMPARE(command_line::fill(text, QStringLiteral("8080"), QStringLiteral("/a {port}")), filled);
    }

    void words_fill_after_splitting()
    {
        // A folder with blanks and quotes stays one argument.
        const QString dir = QStringLiteral("/tmp/my 'app\" x");
        // Filled before splitting, the folder would break at its blanks and open a quote that
        // never closes. Split first, the text gives four words, and {dir} needs no quotes around
        // it.
        QCOMPARE(
            command_line::words(QStringLiteral("tool --root {dir} --port={port}"), QStringLiteral("81"), dir),
            std::optional<QStringList>(QStringList{"tool", "--root", dir, "--port=81"}));
    }

    // The meaning of code depends on crashed: an exit status when false, a signal number when
    // true.
    void end_reason_data()
    {
        QTest::addColumn<bool>("crashed");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("reason");

        QTest::newRow("status 0") << false << 0 << "exited with status 0";
        QTest::newRow("status 1") << false << 1 << "exited with status 1";
        QTest::newRow("SIGSEGV") << true << int(SIGSEGV) << "ended by SIGSEGV";
        QTest::newRow("SIGKILL") << true << int(SIGKILL) << "ended by SIGKILL";
        QTest::newRow("SIGTERM") << true << int(SIGTERM) << "ended by SIGTERM";
        // A signal without a known name is reported by its number.
        QTest::newRow("unnamed signal") << true << 40 << "ended by signal 40";
    }

    void end_reason()
    {
        QFETCH(bool, crashed);
        QFETCH(int, code);
        QFETCH(QString, reason);
        QCOMPARE(command_line::end_reason(crashed, code), reason);
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
