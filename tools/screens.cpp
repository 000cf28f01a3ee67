// Renders the console's screens to PNG files, for the README and for looking at changes.
// Usage: kestrel-screens OUTPUT_DIR
#include "appwindow.h"
#include "main.h"
#include "manager.h"
#include "messages.h"
#include "navigator.h"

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
    };
    for (const char *code : {"en", "zh"}) {
        for (const char *route : {"reg", "forgetpwd", "resetpwd"}) {
            shots.append({QStringLiteral("%1-%2.png").arg(QLatin1String(route), QLatin1String(code)), [=] {
                              language(code);
                              signInAs(code == QLatin1String("zh"));
                              Navigator::instance()->reset(QStringLiteral("/home"));
                              Navigator::instance()->open(u'/' + QLatin1String(route));
                          }});
        }
    }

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
