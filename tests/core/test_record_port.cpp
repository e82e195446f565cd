#include "core/records.h"
#include "core/tcp_port.h"

#include <QTest>

// The one reader of a record's port, which the registry's port check, the service cards and the
// settings drawer share: the text 8080 and the number 8080 are the same port, and what a hand-edited
// file holds in its place is shown as it is and is no port number.

class TestRecordPort : public QObject {
    Q_OBJECT

private slots:
    void reads_the_port_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("text"); // what record_port gives
        QTest::addColumn<int>("number");   // the port that text names; 0 for none

        QTest::newRow("text") << QByteArray(R"({"path": "/x", "port": "8080"})") << QStringLiteral("8080")
                              << 8080;
        QTest::newRow("JSON number") << QByteArray(R"({"path": "/x", "port": 8080})")
                                     << QStringLiteral("8080") << 8080;
        QTest::newRow("text with leading zero, kept as written")
            << QByteArray(R"({"port": "08080"})") << QStringLiteral("08080") << 8080;
        QTest::newRow("highest port as a number")
            << QByteArray(R"({"port": 65535})") << QStringLiteral("65535") << 65535;
        QTest::newRow("missing") << QByteArray(R"({"path": "/x"})") << QString() << 0;
        QTest::newRow("not an object") << QByteArray(R"(["port", 8080])") << QString() << 0;
        QTest::newRow("nested, not the record's own")
            << QByteArray(R"({"manifest": {"port": 8080}})") << QString() << 0;
        QTest::newRow("empty text") << QByteArray(R"({"port": ""})") << QString() << 0;
        QTest::newRow("words") << QByteArray(R"({"port": "eighty"})") << QStringLiteral("eighty") << 0;
        QTest::newRow("text with spaces")
            << QByteArray(R"({"port": " 8080"})") << QStringLiteral(" 8080") << 0;
        QTest::newRow("zero") << QByteArray(R"({"port": 0})") << QStringLiteral("0") << 0;
        QTest::newRow("negative") << QByteArray(R"({"port": -8080})") << QStringLiteral("-8080") << 0;
        QTest::newRow("past the range") << QByteArray(R"({"port": 73616})") << QStringLiteral("73616") << 0;
        QTest::newRow("fraction") << QByteArray(R"({"port": 8080.5})") << QStringLiteral("8080.5") << 0;
        QTest::newRow("flag") << QByteArray(R"({"port": true})") << QStringLiteral("true") << 0;
        QTest::newRow("null") << QByteArray(R"({"port": null})") << QStringLiteral("null") << 0;
        QTest::newRow("list") << QByteArray(R"({"port": [8080]})") << QStringLiteral("[8080]") << 0;
    }

    void reads_the_port()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, text);
        QFETCH(int, number);
        const Record parsed = Record::parse(record.toStdString());
        QCOMPARE(record_port(parsed), text);
        const std::optional<std::uint16_t> port = tcp_port::parse(to_utf8(record_port(parsed)));
        QCOMPARE(port.value_or(0), number);
    }
};

QTEST_GUILESS_MAIN(TestRecordPort)
#include "test_record_port.moc"
