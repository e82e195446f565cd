// The named addresses' router against direct access: the cost of one request at the median, and a
// steady 1,000 requests a second to a small PHP page, each side in the same rounds.
//
//   ./build/bench/bench_router [--rounds N] [--requests N] [--rate N] [--seconds N]

#include "core/address_router.h"
#include "paired_rounds.h"
#include "support/port_probe.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace {

// Both the router and PHP are sent this same Host header, so the requests of the two sides are
// identical and differ only in the port. The part before the first dot becomes the route's name in
// main.
const QByteArray HOST = "bench.localhost";

// Flushed at every line, so that progress shows round by round even when the output goes to a pipe
// or a file, where stdout is buffered in blocks.
void say(const QString &text)
{
    std::fputs(qPrintable(text + u'\n'), stdout);
    std::fflush(stdout);
}

// Takes a copy, so the caller's samples stay as they are: main asks for the median of the same
// round several times.
double median(std::vector<double> values)
{
    return PairedRounds::median(std::move(values));
}

// Sorts its own copy and picks one existing sample without interpolating: the index is share x
// size, rounded down. With 5000 latencies, 0.99 gives index 4950 and 0.5 gives index 2500. The
// index is capped at the last one, so a share of 1 gives the maximum.
double percentile(std::vector<double> values, double share)
{
    // Without this, size() - 1 would wrap round to a huge unsigned number for an empty list. A
    // load without a single answer therefore reports 0 ms.
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

// One GET on a connection of its own, in milliseconds; negative when it failed.
double timed_get(quint16 port, const QByteArray &host)
{
    QElapsedTimer clock;
    clock.start();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return -1;
    socket.write("GET / HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
    QByteArray reply;
    // The request asks for "Connection: close", so the server's hang-up ends this loop; on a
    // connection kept open, each request would wait out the 5 s limit.
    while (socket.waitForReadyRead(5000))
        reply += socket.readAll();
    if (!reply.startsWith("HTTP/1.1 200") && !reply.startsWith("HTTP/1.0 200"))
        return -1;
    // The clock was started before the connection was opened, so the figure covers connecting, the
    // reply and the wait for the close.
    return double(clock.nsecsElapsed()) / 1e6;
}

// Sends `rate` requests a second for `seconds`, each on a connection of its own, on schedule whether
// or not earlier ones have been answered; counts the answers with status 200.
struct LoadResult {
    int sent = 0;
    int ok = 0;
    std::vector<double> latencies;
};

// Everything runs on this thread: the timer opens the connections that are due, the sockets'
// signals collect the replies, and the wait at the end drives both. `sent` counts requests begun
// and `open` those not yet finished. A request that fails or gets another status adds to neither
// `ok` nor the latencies.
LoadResult load(quint16 port, const QByteArray &host, int rate, int seconds)
{
    LoadResult result;
    const int total = rate * seconds;
    QElapsedTimer clock;
    clock.start();
    int open = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // The number due comes from the elapsed time, not from the number of ticks, so a late tick
        // catches up: at 1000 requests a second, 2.5 ms after the start gives 2, and a tick
        // delayed to 7 ms sends the 5 still owed at once. Multiplying before dividing keeps the
        // fractions of a second.
        const qint64 due = std::min<qint64>(total, clock.nsecsElapsed() * rate / 1000000000);
        while (result.sent < due) {
            ++result.sent;
            ++open;
            auto *socket = new QTcpSocket;
            auto *reply = new QByteArray;
            // Latency runs from the actual sending, connection included; a delay between the
            // scheduled moment and the tick is not part of it.
            const qint64 started = clock.nsecsElapsed();
            QObject::connect(socket, &QTcpSocket::connected, socket, [socket, host] {
                socket->write("GET / HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
            });
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [socket, reply] { *reply += socket->readAll(); });
            // Has to run exactly once per socket, since it frees the reply buffer and lowers
            // `open`. The socket is deleted later because this runs inside one of its own signals.
            const auto done = [&, socket, reply, started] {
                if (reply->startsWith("HTTP/1.1 200") || reply->startsWith("HTTP/1.0 200")) {
                    ++result.ok;
                    result.latencies.push_back(double(clock.nsecsElapsed() - started) / 1e6);
                }
                --open;
                delete reply;
                socket->deleteLater();
            };
            QObject::connect(socket, &QTcpSocket::disconnected, socket, done);
            QObject::connect(socket, &QTcpSocket::errorOccurred, socket,
                             [socket, done](QAbstractSocket::SocketError e) {
                                 // A close by the server is reported as an error too, but
                                 // `disconnected` follows and finishes the request there. For
                                 // other errors, such as a refused connection, the handlers are
                                 // detached first, so that a later `disconnected` cannot finish
                                 // the request a second time.
                                 if (e != QAbstractSocket::RemoteHostClosedError) {
                                     socket->disconnect();
                                     done();
                                 }
                             });
            socket->connectToHost(QHostAddress::LocalHost, port);
        }
    });
    tick.start();
    // Both conditions are needed: `open` can fall to 0 between two ticks, and the last requests
    // are still unanswered when `sent` reaches the total. Stragglers get 30 s beyond the load's
    // length.
    QTest::qWaitFor([&] { return result.sent == total && open == 0; }, (seconds + 30) * 1000);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("rounds"), QStringLiteral("paired rounds"), QStringLiteral("N"),
                      QStringLiteral("10")});
    parser.addOption({QStringLiteral("requests"), QStringLiteral("requests per side and round"),
                      QStringLiteral("N"), QStringLiteral("200")});
    parser.addOption({QStringLiteral("rate"), QStringLiteral("requests a second"), QStringLiteral("N"),
                      QStringLiteral("1000")});
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("length of the load"), QStringLiteral("N"),
                      QStringLiteral("5")});
    parser.process(app);
    const int rounds = parser.value(QStringLiteral("rounds")).toInt();
    const int requests = parser.value(QStringLiteral("requests")).toInt();
    const int rate = parser.value(QStringLiteral("rate")).toInt();
    const int seconds = parser.value(QStringLiteral("seconds")).toInt();

    // A small PHP page behind PHP's built-in server with a few workers.
    QTemporaryDir site;
    QFile page(site.filePath(QStringLiteral("index.php")));
    if (!page.open(QIODevice::WriteOnly) ||
        page.write("<?php echo \"hello \" . date('H:i:s') . \"\\n\";\n") < 0)
        return 1;
    // Closing flushes the page to disk before PHP serves it.
    page.close();
    const auto service_port = static_cast<quint16>(unused_port());
    QProcess php;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Makes the built-in server fork workers; a single one would answer the overlapping requests
    // of the load one by one.
    environment.insert(QStringLiteral("PHP_CLI_SERVER_WORKERS"), QStringLiteral("4"));
    php.setProcessEnvironment(environment);
    // The server logs its requests; left on pipes, that output would pile up unread in this
    // process.
    php.setStandardOutputFile(QProcess::nullDevice());
    php.setStandardErrorFile(QProcess::nullDevice());
    php.start(QStringLiteral("php"), {QStringLiteral("-S"), QStringLiteral("127.0.0.1:%1").arg(service_port),
                                      QStringLiteral("-t"), site.path()});
    if (!QTest::qWaitFor([&] { return accepts(service_port); }, 10000)) {
        say(QStringLiteral("php did not start"));
        return 1;
    }

    AddressRouter router;
    router.set_routes({{QString::fromLatin1(HOST).section(u'.', 0, 0), service_port, true}});
    const auto router_port = static_cast<quint16>(unused_port());
    QSignalSpy started(&router, &AddressRouter::started);
    // wait() counts only signals that arrive while it runs, so `started` has to come from the
    // event loop after start() has returned.
    if (!router.start(router_port) || !started.wait(15000)) {
        say(router.get_logs().join(QString()));
        return 1;
    }
    say(QStringLiteral("router %1, direct to php on %2").arg(router_port).arg(service_port));

    // Latency, paired: each round measures both sides, the first side alternating.
    PairedRounds medians;
    std::vector<double> differences;
    int failed = 0;
    for (int round = 0; round < rounds; ++round) {
        std::vector<double> through, direct;
        const auto run = [&](quint16 port, std::vector<double> &into) {
            for (int i = 0; i < requests; ++i) {
                const double ms = timed_get(port, HOST);
                // Failures are counted over both sides and all rounds, and kept out of the
                // samples, where -1 would pull the median down.
                if (ms < 0)
                    ++failed;
                else
                    into.push_back(ms);
            }
        };
        alternate(
            round, [&] { run(router_port, through); }, [&] { run(service_port, direct); });
        medians.add(median(through), median(direct));
        differences.push_back(median(through) - median(direct));
        say(QStringLiteral("round %1: median through the router %2 ms, direct %3 ms, difference %4 ms")
                .arg(round + 1)
                .arg(median(through), 0, 'f', 3)
                .arg(median(direct), 0, 'f', 3)
                .arg(differences.back(), 0, 'f', 3));
    }
    // The median of the per-round differences, not the difference of two overall medians: slowness
    // that hits both sides of a round cancels out, and one odd round weighs little. Differences of
    // 0.4, 0.6 and 3.0 ms give 0.6.
    const double cost = median(differences);
    say(QStringLiteral("median extra cost of a request through the router: %1 ms (goal <= 1 ms); ratio %2; "
                       "failed requests: %3")
            .arg(cost, 0, 'f', 3)
            .arg(medians.ratio_summary())
            .arg(failed));

    // A steady load, both sides.
    bool lossless = true;
    // One side after the other, so the two loads do not compete with each other.
    for (const auto &[name, port] : {std::pair{QStringLiteral("direct"), service_port},
                                     std::pair{QStringLiteral("through the router"), router_port}}) {
        const LoadResult result = load(port, HOST, rate, seconds);
        lossless = lossless && result.ok == result.sent;
        say(QStringLiteral(
                "%1 req/s for %2 s %3: %4 sent, %5 answered, %6 lost; latency p50 %7 ms, p99 %8 ms")
                .arg(rate)
                .arg(seconds)
                .arg(name)
                .arg(result.sent)
                .arg(result.ok)
                .arg(result.sent - result.ok)
                .arg(percentile(result.latencies, 0.5), 0, 'f', 2)
                .arg(percentile(result.latencies, 0.99), 0, 'f', 2));
    }
    // The router goes first, while its target still runs; waiting for PHP's end then keeps the
    // page's folder in place until the server is gone.
    router.stop();
    php.kill();
    php.waitForFinished();
    const bool met = cost <= 1.0 && lossless && failed == 0;
    say(met ? QStringLiteral("goals met") : QStringLiteral("goals NOT met"));
    // 2 means measured but short of a goal, while 1 is returned when the setup fails, so a script
    // can tell them apart.
    return met ? 0 : 2;
}
