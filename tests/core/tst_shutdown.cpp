#include "manager.h"
#include "simserver.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QTest>

#include <cstdio>

// The client's network thread delivers events through the application object. It has to be gone
// before that object starts to go, or a transfer still open at exit can crash the program there.
int main(int argc, char **argv)
{
    bool managerMade = false;
    bool goneWhileAppStood = false;
    {
        QCoreApplication app(argc, argv);
        Sim::Server sim;
        if (!sim.listen()) {
            std::fputs("the local service did not start\n", stderr);
            return 1;
        }
        sim.setFault(QStringLiteral("getStateInfo"), Sim::Fault{.hold = true});

        // A request still open when the program ends.
        QObject receiver;
        bool answered = false;
        Manager::getURL(sim.origin() + QStringLiteral("/api/mini/api.php?method=getStateInfo"), &receiver,
                        [&](const Envelope &) { answered = true; });
        (void)QTest::qWaitFor([&] { return sim.requestCount(QStringLiteral("getStateInfo")) > 0; }, 5000);

        if (auto *manager = app.findChild<QNetworkAccessManager *>()) {
            managerMade = true;
            QObject::connect(manager, &QObject::destroyed,
                             [&] { goneWhileAppStood = QCoreApplication::instance() != nullptr; });
        }
        if (answered) {
            std::fputs("the held request was answered\n", stderr);
            return 1;
        }
    }
    if (!managerMade) {
        std::fputs("no network manager under the application object\n", stderr);
        return 1;
    }
    if (!goneWhileAppStood) {
        std::fputs("the network manager outlived the application object\n", stderr);
        return 1;
    }
    std::puts("the network manager went before the application object");
    return 0;
}
