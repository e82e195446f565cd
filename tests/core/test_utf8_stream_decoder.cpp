/*
 * Feeds a decoder byte sequences cut at awkward places and compares what each read gives with the
 * expected text. Every data row pairs a list of reads with an equally long list of texts, and one
 * decoder takes all reads of a row in order, since it must carry an unfinished character over to
 * the next read. The rows cover split, malformed and cut-short sequences; a last test sends one
 * large valid block.
 */
#include "core/utf8_stream_decoder.h"

#include <QTest>

// A byte stream arrives in reads; the decoder's output for each read, joined, is the text.

class TestUtf8StreamDecoder : public QObject {
    Q_OBJECT

private slots:
    void decodes_across_reads_data()
    {
        QTest::addColumn<QByteArrayList>("reads");
        QTest::addColumn<QStringList>("texts"); // one per read

        const QString euro = QStringLiteral("\u20AC");
        const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
        QTest::newRow("ascii") << QByteArrayList{"ab", "c\n"} << QStringList{"ab", "c\n"};
        QTest::newRow("two-byte character split")
            << QByteArrayList{"x\xC3", "\xA7y"} << QStringList{"x", "\u00E7y"};
        QTest::newRow("three-byte character over three reads")
            << QByteArrayList{"\xE2", "\x82", "\xAC!"} << QStringList{"", "", euro + "!"};
        QTest::newRow("four-byte character split after three bytes")
            << QByteArrayList{"\xF0\x9F\x98", "\x80"} << QStringList{"", smile};
        // The literal is broken before b because b is a hex digit and would otherwise be read as
        // part of the \xBF escape.
        QTest::newRow("stray continuation bytes dropped") << QByteArrayList{"a\x80\xBF"
                                                                            "b"}
                                                          << QStringList{"ab"};
        QTest::newRow("invalid lead bytes dropped") << QByteArrayList{"\xC0\xC1\xF5\xFF"
                                                                      "ok"}
                                                    << QStringList{"ok"};
        // C0 AF and E0 80 AF are longer spellings of U+002F, the slash; neither may yield a slash,
        // while the a between them stays.
        QTest::newRow("overlong form dropped") << QByteArrayList{"\xC0\xAF"
                                                                 "a\xE0\x80\xAF"}
                                               << QStringList{"a"};
        // ED A0 80 would decode to U+D800.
        QTest::newRow("surrogate dropped") << QByteArrayList{"\xED\xA0\x80"
                                                             "a"}
                                           << QStringList{"a"};
        QTest::newRow("past U+10FFFF dropped") << QByteArrayList{"\xF4\x90\x80\x80"
                                                                 "a"}
                                               << QStringList{"a"};
        QTest::newRow("sequence cut short by another character") << QByteArrayList{"\xE2\x82"
                                                                                   "A"}
                                                                 << QStringList{"A"};
        // The first read gives nothing because E2 82 may still become a character; the A then
        // proves it cannot, so those two bytes vanish and A is kept.
        QTest::newRow("cut short across reads") << QByteArrayList{"\xE2\x82", "A"} << QStringList{"", "A"};
        QTest::newRow("invalid byte right after a split character") << QByteArrayList{"A\xE2\x82", "\xAC\xFF"
                                                                                                   "B\n"}
                                                                    << QStringList{"A", euro + "B\n"};
        // The explicit length 3 keeps the NUL in the array; without it the constructor would stop
        // there and hold only a.
        QTest::newRow("NUL comes through")
            << QByteArrayList{QByteArray("a\0b", 3)} << QStringList{QString("a") + QChar(0) + "b"};
    }

    void decodes_across_reads()
    {
        QFETCH(QByteArrayList, reads);
        QFETCH(QStringList, texts);

        Utf8StreamDecoder decoder;
        QStringList got;
        for (const QByteArray &read : reads)
            got << decoder.decode(read);
        QCOMPARE(got, texts);
    }

    void large_clean_read_is_unchanged()
    {
        const QByteArray line = QByteArray("grüße, \xE2\x82\xAC and \xF0\x9F\x98\x80\n");
        const QByteArray big = line.repeated(10000);
        Utf8StreamDecoder decoder;
        QCOMPARE(decoder.decode(big), QString::fromUtf8(big));
    }
};

QTEST_GUILESS_MAIN(TestUtf8StreamDecoder)
#include "test_utf8_stream_decoder.moc"
