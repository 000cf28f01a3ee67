#include "main.h"
#include "mainwindow.h"

#include "common.h"
#include "manager.h"
#include "serviceorigin.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    // The service address is checked before any window system is needed, so a refusal reads the
    // same on a terminal without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const QString environment = qEnvironmentVariable("KESTREL_SERVICE");
    QApplication::setApplicationName(QStringLiteral("kestrel"));
    const ServiceOrigin origin =
        ServiceOrigin::resolve(arguments, environment.isEmpty() ? std::nullopt : std::optional(environment),
                               Common::getConfig(QStringLiteral("service")));
    if (!origin.isValid()) {
        std::fprintf(stderr, "kestrel: %s\n", qPrintable(origin.error));
        return 2;
    }
    Manager::API_BASE = origin.apiBase();

    QApplication application(argc, argv);
    application.setApplicationVersion(QStringLiteral(KESTREL_VERSION));

    // Closing the window ends the process.
    MainWindow window;
    App::main(&window);
    return application.exec();
}
