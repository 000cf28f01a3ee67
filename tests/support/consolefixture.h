#pragma once

#include "appwindow.h"
#include "common.h"
#include "main.h"
#include "manager.h"
#include "messages.h"
#include "navigator.h"
#include "routes.h"
#include "simserver.h"
#include "toast.h"
#include "ui/modaloverlay.h"

#include <QLabel>
#include <QTest>
#include <QUrl>
#include <QWidget>

// The console as a user meets it: the local service in-process, and a window holding the
// application root (window frame, navigator, route table), toasts and dialogs attached to it.
class ConsoleFixture
{
public:
    Sim::Server server;
    QWidget window;
    Navigator *navigator = nullptr;

    bool start()
    {
        if (!server.listen())
            return false;
        Manager::API_BASE = server.origin() + QStringLiteral("/api/mini");
        Messages::setCurrentLocale(Messages::InterfaceLocale{QStringLiteral("en"), QStringLiteral("US")});
        window.resize(1440, 850);
        navigator = App::buildRoot(&window);
        AppWindow::setHost(&window);
        window.show();
        return true;
    }

    // Signs in through the service, as the login page does, and fills the signed-in state.
    bool signIn(const QString &email = QString::fromLatin1(Sim::demoEmail),
                const QString &password = QString::fromLatin1(Sim::demoPassword))
    {
        const QString url = Manager::API_BASE + QStringLiteral("/login.php?username=") +
                            QString::fromLatin1(QUrl::toPercentEncoding(email)) + QStringLiteral("&pwd=") +
                            Common::Md5(password) + QStringLiteral("&type=1&isToC=1&appv=1&appp=MAC");
        QObject receiver;
        std::optional<Envelope> reply;
        Manager::getURL(url, &receiver, [&](const Envelope &e) { reply = e; });
        if (!QTest::qWaitFor([&] { return reply.has_value(); }, 5000) || !reply->isSuccess())
            return false;
        Manager &m = Manager::instance();
        const auto text = [&](const char *member) {
            const Json &v = (*reply)[member];
            return v.is_string() ? std::optional(QString::fromStdString(v.get<std::string>())) : std::nullopt;
        };
        m.userId = Conv::intVal((*reply)["user_id"]);
        m.isToC = Conv::intVal((*reply)["isToC"]) == 1;
        m.username = text("username");
        m.name = text("name");
        m.lang = text("lang");
        m.token = text("jwt");
        return true;
    }

    template <typename T = QWidget> T *find(const QString &name) const
    {
        Page *page = navigator->currentPage();
        return page ? page->findChild<T *>(name) : nullptr;
    }

    static void tap(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton); }

    // The texts of the toasts on screen (at most one).
    QStringList visibleToasts() const
    {
        QStringList texts;
        for (QWidget *layer : window.findChildren<QWidget *>(QStringLiteral("toast"))) {
            if (layer->isVisible())
                texts.append(layer->findChild<QLabel *>(QStringLiteral("toastMessage"))->text());
        }
        return texts;
    }

    // The dialog of that kind on screen: "inputDialog", "actionSheet", "confirmDialog", ...
    ModalOverlay *dialog(const char *name) const
    {
        for (auto *overlay : window.findChildren<ModalOverlay *>(QLatin1String(name))) {
            if (overlay->isVisible())
                return overlay;
        }
        return nullptr;
    }
};
