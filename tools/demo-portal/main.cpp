/*
 * Reads the port and catalogue from the command line, packs the products, opens the port and then
 * hands control to the event loop, returning 2 for a bad port and 1 for a failed start.
 */
#include "demo_portal.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

// halvex-demo-portal [--port N] [--catalogue FILE]
// Serves the demo store on 127.0.0.1; the first line on the standard output is its address.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("halvex-demo-portal"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A local stand-in for the Halvex web portal: store catalogue, "
                       "package downloads and a sign-in page, on 127.0.0.1 only."));
    parser.addHelpOption();
    const QCommandLineOption port_option(QStringLiteral("port"),
                                         QStringLiteral("TCP port; 0 picks a free one."), QStringLiteral("N"),
                                         QStringLiteral("8765"));
    const QCommandLineOption catalogue_option(
        QStringLiteral("catalogue"), QStringLiteral("Catalogue file (JSON array of products)."),
        QStringLiteral("FILE"), QStringLiteral(HALVEX_DEMO_PORTAL_CATALOGUE));
    parser.addOption(port_option);
    parser.addOption(catalogue_option);
    // Prints help or an option error and exits by itself, so the code below sees only parsed
    // options.
    parser.process(app);

    bool port_ok = false;
    const uint port = parser.value(port_option).toUInt(&port_ok);
    // Without the upper check, 65536 would narrow to 0 and silently pick a free port.
    if (!port_ok || port > 65535) {
        std::fprintf(stderr, "--port needs a number from 0 to 65535\n");
        return 2;
    }

    DemoPortal portal;
    QString error;
    // Packing comes first, so the port opens only once the downloads are ready.
    if (!portal.load_catalogue(parser.value(catalogue_option), &error) ||
        !portal.listen(static_cast<quint16>(port), &error)) {
        std::fprintf(stderr, "halvex-demo-portal: %s\n", qPrintable(error));
        return 1;
    }
    // Printed after listen, when the real port is known.
    std::printf("listening on %s\n", qPrintable(portal.base_url()));
    std::fflush(stdout);
    return app.exec();
}
