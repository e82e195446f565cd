/*
 * Runs netstat_listening_pids over one fixed listing and compares the process ids it returns for a
 * port. Every data row searches the same text, so a port's expected ids can be checked by reading
 * the sample. A line counts when it is TCP, is in the LISTENING state, has the port in its local
 * address and ends in a non-zero id made of digits. The input is plain text, so the result does
 * not depend on what the machine is running.
 */
#include "core/platform/netstat_parser.h"

#include <QTest>

#include <string>
#include <vector>

// Output of "netstat -ano" as Windows prints it (CR LF line ends, English state words).
static const char SAMPLE[] = "\r\n"
                             "Active Connections\r\n"
                             "\r\n"
                             "  Proto  Local Address          Foreign Address        State           PID\r\n"
                             "  TCP    0.0.0.0:80             0.0.0.0:0              LISTENING       4120\r\n"
                             "  TCP    0.0.0.0:135            0.0.0.0:0              LISTENING       1024\r\n"
                             "  TCP    0.0.0.0:8000           0.0.0.0:0              LISTENING       5100\r\n"
                             "  TCP    0.0.0.0:8080           0.0.0.0:0              LISTENING       5200\r\n"
                             "  TCP    127.0.0.1:80           127.0.0.1:51234        ESTABLISHED     4120\r\n"
                             "  TCP    127.0.0.1:51234        127.0.0.1:80           ESTABLISHED     7300\r\n"
                             "  TCP    192.168.1.20:51300     93.184.216.34:80       TIME_WAIT       0\r\n"
                             "  TCP    [::]:80                [::]:0                 LISTENING       4120\r\n"
                             "  TCP    [::]:8080              [::]:0                 LISTENING       5200\r\n"
                             "  TCP    [::1]:3000             [::]:0                 LISTENING       6400\r\n"
                             "  TCP    [fe80::1c2a:5f:e2a1:9b3%12]:3000  [::]:0      LISTENING       6500\r\n"
                             "  TCP    0.0.0.0:445            0.0.0.0:0              LISTENING       0\r\n"
                             "  TCP    0.0.0.0:5000           0.0.0.0:0              LISTENING       x12\r\n"
                             "  UDP    0.0.0.0:80             *:*                                    8800\r\n"
                             "  TCP    [::]:3000              [::]:0                 LISTENING       6400";

class TestNetstatParser : public QObject {
    Q_OBJECT

private slots:
    void listeners_of_a_port_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QList<qint64>>("pids");

        // IPv4 and IPv6 listeners of one process are one id; 8000 and 8080 are other ports.
        QTest::newRow("80 is not 8080 or 8000") << "80" << QList<qint64>{4120};
        // Two lines match, one for each address family, but both belong to 5200, so the id is
        // returned once.
        QTest::newRow("8080, IPv4 and IPv6") << "8080" << QList<qint64>{5200};
        QTest::newRow("8000") << "8000" << QList<qint64>{5100};
        // Three lines match, giving 6400, 6500 and 6400 again, which become two ids. The addresses
        // hold colons themselves, so the port is what follows the last one. The final line has no
        // line end and still must not break the search.
        QTest::newRow("IPv6 loopback, scoped link-local, last line") << "3000" << QList<qint64>{6400, 6500};
        QTest::newRow("process id 0 is left alone") << "445" << QList<qint64>{};
        // "x12" is rejected as a whole; it must not be read as 12.
        QTest::newRow("a process id that is not all digits") << "5000" << QList<qint64>{};
        // 51234 appears once as a foreign port and once as the local port of an ESTABLISHED line,
        // and neither is a listener.
        QTest::newRow("foreign address and established lines do not count") << "51234" << QList<qint64>{};
        QTest::newRow("no listener") << "9999" << QList<qint64>{};
        QTest::newRow("empty port") << "" << QList<qint64>{};
    }

    void listeners_of_a_port()
    {
        QFETCH(QString, port);
        QFETCH(QList<qint64>, pids);

        const std::vector<std::int64_t> found = netstat_listening_pids(SAMPLE, port.toStdString());
        // Copied into the list type of the data column, because QCOMPARE needs both sides to have
        // the same type.
        QCOMPARE(QList<qint64>(found.begin(), found.end()), pids);
    }

    void plain_line_feeds_and_empty_output()
    {
        // Uses a bare line feed and narrower gaps than the sample, so fields must be split at
        // white space and not at fixed columns.
        QCOMPARE(netstat_listening_pids("  TCP    0.0.0.0:80   0.0.0.0:0   LISTENING   12\n", "80"),
                 std::vector<std::int64_t>{12});
        QVERIFY(netstat_listening_pids("", "80").empty());
    }
};

QTEST_GUILESS_MAIN(TestNetstatParser)
#include "test_netstat_parser.moc"
