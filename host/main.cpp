#include "main.h"
#include "mainwindow.h"

#include "common.h"
#include "logging.h"
#include "serviceorigin.h"
#include "singleinstance.h"
#include "startup.h"

#include <QApplication>
#include <QCommandLineParser>

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <thread>

namespace {

constexpr int usageError = 2;

int refuse(const QString &message)
{
    std::fprintf(stderr, "Kestrel: %s\nTry 'Kestrel --help'.\n", qPrintable(message));
    return usageError;
}

// The window comes to the front, whatever state it was left in.
void bringToFront(QWidget &window)
{
    if (window.isMinimized())
        window.showNormal();
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace

int main(int argc, char *argv[])
{
    // Everything here runs before any window system is needed, so --help, --version and a refused
    // service read the same on a terminal without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QCoreApplication::setApplicationName(QStringLiteral("kestrel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTREL_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Kestrel Console: the dispatch console for fleets of push-to-talk radio devices."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays this help."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    parser.addOption(QCommandLineOption(
        QStringLiteral("service"),
        QStringLiteral("Address of the dispatch service (https://..., or http:// on this machine). "
                       "Else KESTREL_SERVICE, else the saved setting, else the login page asks for it."),
        QStringLiteral("URL")));
    if (!parser.parse(arguments))
        return refuse(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return refuse(
            QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst()));
    if (parser.isSet(help)) {
        // Without an application object the parser cannot know the program's name.
        std::fputs(qPrintable(parser.helpText().replace(QStringLiteral("<executable_name>"),
                                                        QStringLiteral("Kestrel"))),
                   stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("Kestrel Console %s\n", KESTREL_VERSION);
        return 0;
    }

    const QString environment = qEnvironmentVariable("KESTREL_SERVICE");
    const ServiceOrigin origin =
        ServiceOrigin::resolve(arguments, environment.isEmpty() ? std::nullopt : std::optional(environment),
                               Common::getConfig(QStringLiteral("service")));
    // A refused --service or KESTREL_SERVICE was given on purpose and ends here; without either,
    // or with a refused setting, the login page asks for the address.
    if (!origin.isValid() && origin.isFixed()) {
        std::fprintf(stderr, "Kestrel: %s\n", qPrintable(origin.error));
        return usageError;
    }

    // Reading the font configuration takes a few milliseconds that the first label waits for; it
    // runs beside the connection to the display instead.
    std::jthread fontWarmUp([] { FcInit(); });
    Logging::install(Logging::defaultFolder());
    QApplication application(argc, argv);
    SingleInstance instance;
    if (instance.claim(arguments.mid(1)) == SingleInstance::Role::Secondary) {
        qCInfo(lcApp) << "a console is already running: asked it to come to the front";
        return 0;
    }
    if (origin.isValid())
        qCInfo(lcApp).noquote() << "Kestrel Console" << KESTREL_VERSION << "starting against"
                                << origin.origin;
    else
        qCInfo(lcApp).noquote() << "Kestrel Console" << KESTREL_VERSION
                                << "starting without a service, asking on the login page:" << origin.error;
    Startup::useService(origin);
    // The desktop entry's name, so the window is grouped under the launcher's icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("kestrel-console"));

    // Closing the window ends the process.
    MainWindow window;
    QObject::connect(&instance, &SingleInstance::activated, &window, [&window](const QStringList &handed) {
        // The running console keeps its service and sign-in; a later start only raises it.
        qCInfo(lcApp) << "a later start handed over" << handed.size() << "arguments: window raised";
        bringToFront(window);
    });
    App::main(&window);
    return application.exec();
}
