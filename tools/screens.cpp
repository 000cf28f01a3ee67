// Renders the console's screens to PNG files, for the README and for looking at changes.
// Usage: kestrel-screens OUTPUT_DIR
#include "appwindow.h"
#include "main.h"
#include "manager.h"
#include "messages.h"
#include "navigator.h"
#include "page/devicelist.h"
#include "page/devicelistmodel.h"
#include "simserver.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace {

void signInAs(bool chinese)
{
    Manager &m = Manager::instance();
    m.userId = 1001;
    m.isToC = true;
    m.username = QStringLiteral("demo@kestrel.example");
    m.name = chinese ? QStringLiteral("演示调度") : QStringLiteral("Demo Dispatch");
    m.lang = chinese ? QStringLiteral("zh") : QStringLiteral("en");
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString out = app.arguments().value(1, QStringLiteral("."));
    QDir().mkpath(out);

    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    App::main(&window);

    // Pages that load their data get it from the local service, signed in as the demo account.
    Sim::Server service;
    service.listen();
    service.data().tokens.insert(QStringLiteral("screens"), 1001);
    service.data().device(20005)->name =
        QStringLiteral("Northern Depot 巡逻车 Forklift 12 东门岗亭 Long Range Handset 调度中心 A7 北");
    Manager::API_BASE = service.origin() + QStringLiteral("/api/mini");
    Manager::instance().token = QStringLiteral("screens");

    struct Shot
    {
        QString file;
        std::function<void()> setUp;
    };
    const auto language = [](const char *code) {
        Messages::setCurrentLocale(Messages::InterfaceLocale{QString::fromLatin1(code), QString()});
    };
    QList<Shot> shots{
        {QStringLiteral("login.png"), [] {}},
        {QStringLiteral("frame-en.png"),
         [&] {
             language("en");
             signInAs(false);
             Navigator::instance()->reset(QStringLiteral("/home"));
         }},
        {QStringLiteral("frame-zh.png"),
         [&] {
             language("zh");
             signInAs(true);
             Navigator::instance()->reset(QStringLiteral("/home"));
         }},
        {QStringLiteral("error.png"), [] { Navigator::instance()->open(QStringLiteral("/nowhere")); }},
        {QStringLiteral("devicelist.png"),
         [&] {
             language("en");
             signInAs(false);
             Navigator::instance()->reset(QStringLiteral("/devicelist"));
         }},
        {QStringLiteral("devicepicker.png"),
         [&] {
             Navigator::instance()->open(QStringLiteral("/devicelist"),
                                         {{QStringLiteral("selMode"), QStringLiteral("true")}});
             QTimer::singleShot(600, &window, [] {
                 auto *page = qobject_cast<DeviceListPage *>(Navigator::instance()->currentPage());
                 if (page)
                     page->listModel()->changeAll([](POC_DEVICE &d) { d.selected = d.uid % 3 == 0; });
             });
         }},
        {QStringLiteral("devdetail.png"),
         [&] {
             Navigator::instance()->reset(QStringLiteral("/devicelist"));
             Navigator::instance()->open(QStringLiteral("/devdetail"),
                                         {{QStringLiteral("iccid"), QStringLiteral("864731040002110")}});
         }},
    };

    // Each screen gets time to fade in before it is taken.
    int index = 0;
    std::function<void()> next = [&] {
        if (index > 0)
            window.grab().save(out + u'/' + shots.at(index - 1).file);
        if (index == shots.size()) {
            app.quit();
            return;
        }
        shots.at(index++).setUp();
        QTimer::singleShot(700, &window, next);
    };
    QTimer::singleShot(300, &window, next);
    return app.exec();
}
