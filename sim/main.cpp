/*
 * Runs a dispatch service on this machine as a command-line program. Options are parsed first and
 * applied to one Sim::Server before it listens, so the first request already meets the chosen
 * settings. Once the port is open, the address and the demo sign-in go to stdout and the event
 * loop answers requests until the process ends. An unusable port value exits with 2, a failed
 * listen with 1.
 */
#include "simserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrel-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local dispatch service with demo data."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port on 127.0.0.1 (0 = any free)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption testRoutesOption(QStringLiteral("test-routes"),
                                              QStringLiteral("Serve the /test/ routes."));
    const QCommandLineOption logOption(QStringLiteral("log"),
                                       QStringLiteral("Print each request on stderr."));
    const QCommandLineOption ignoreRangesOption(
        QStringLiteral("ignore-ranges"),
        QStringLiteral("Answer GPS texts whole, as a service without range support."));
    const QCommandLineOption steadyOption(
        QStringLiteral("steady"), QStringLiteral("Keep every device in its seed online state (no demo flapping)."));
    parser.addOptions({portOption, testRoutesOption, logOption, ignoreRangesOption, steadyOption});
    // For --help or an unknown option, process() prints its text and ends the program itself, so
    // nothing below runs.
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // The upper bound keeps the later quint16 cast lossless: 65536 would otherwise wrap to 0 and
    // quietly pick any free port.
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "kestrel-sim: bad port %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }

    Sim::Server server;
    server.setTestRoutes(parser.isSet(testRoutesOption));
    server.data().flapping = !parser.isSet(steadyOption);
    if (parser.isSet(ignoreRangesOption))
        server.setFault(QStringLiteral("/gps/"), {.ignoreRange = true});
    if (parser.isSet(logOption)) {
        QObject::connect(&server, &Sim::Server::requestReceived, [](const Sim::Request &request) {
            QStringList parameters;
            for (const auto &[key, value] : request.query) {
                // The method has its own column in the line below, and a password is printed as
                // dots.
                if (key != u"method")
                    parameters.append(key + u'=' + (key == u"pwd" ? QStringLiteral("...") : value));
            }
            std::fprintf(stderr, "%s %s %s %s\n", qPrintable(request.verb), qPrintable(request.path),
                         qPrintable(request.method), qPrintable(parameters.join(u'&')));
        });
    }
    if (!server.listen(quint16(port))) {
        std::fprintf(stderr, "kestrel-sim: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }

    // Scripts wait for the first line to learn the port.
    std::printf("listening on %s\n%s\n%s\n", qPrintable(server.origin()), Sim::demoEmail, Sim::demoPassword);
    // Into a pipe stdout is buffered in blocks, so without the flush a waiting script would see
    // nothing while the loop runs.
    std::fflush(stdout);
    return app.exec();
}
