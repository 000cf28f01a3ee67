#include "main.h"
#include "mainwindow.h"

#include "common.h"
#include "manager.h"
#include "serviceorigin.h"

#include <QApplication>
#include <QProcessEnvironment>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("kestrel"));
    application.setApplicationVersion(QStringLiteral(KESTREL_VERSION));

    const QString environment =
        QProcessEnvironment::systemEnvironment().value(QStringLiteral("KESTREL_SERVICE"));
    const ServiceOrigin origin = ServiceOrigin::resolve(
        application.arguments(), environment.isEmpty() ? std::nullopt : std::optional(environment),
        Common::getConfig(QStringLiteral("service")));
    if (!origin.isValid()) {
        std::fprintf(stderr, "kestrel: %s\n", qPrintable(origin.error));
        return 2;
    }
    Manager::API_BASE = origin.apiBase();

    // Closing the window ends the process.
    MainWindow window;
    App::main(&window);
    return application.exec();
}
