#include "main.h"

#include "ui/doubleclickguard.h"
#include "ui/plaintooltips.h"

#include "appwindow.h"
#include "manager.h"
#include "mapwindow.h"
#include "navigator.h"
#include "notifier.h"
#include "page/alertpanel.h"
#include "placement.h"
#include "routes.h"
#include "session.h"
#include "startup.h"
#include "watcher.h"
#include "windowframe.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace App {

namespace {

constexpr char mainPlacementKey[] = "placement_main";

// The map windows of the account come back with the first page shown after a sign-in: by then
// the main window has left the login page for the account's own.
void reopenMapWindowsOnSignIn(Navigator *navigator)
{
    auto pending = std::make_shared<bool>(false);
    QObject::connect(&Session::instance(), &Session::started, navigator, [pending] { *pending = true; });
    QObject::connect(&Session::instance(), &Session::ended, navigator, [pending] { *pending = false; });
    QObject::connect(navigator, &Navigator::currentChanged, navigator, [pending](Page *page) {
        if (!page || !*pending)
            return;
        *pending = false;
        MapWindow::reopenSaved();
    });
}

class SaveOnClose : public QObject
{
public:
    explicit SaveOnClose(QWidget *window) : QObject(window) { window->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close)
            Placement::save(QString::fromLatin1(mainPlacementKey), static_cast<QWidget *>(watched));
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

Navigator *buildRoot(QWidget *window)
{
    DoubleClickGuard::install();
    PlainToolTips::install();
    auto *frame = new WindowFrame(window);
    Navigator *navigator = frame->navigator();
    Routers::install(*navigator);
    MapWindow::closeWith(window);
    reopenMapWindowsOnSignIn(navigator);
    Manager::setReloginHandler([] {
        // The map windows go with the sign-in; their answers are dropped with them.
        MapWindow::closeAll();
        // The watch list stays stored and comes back with the sign-in.
        Session::instance().signedOut();
        if (Navigator *n = Navigator::instance())
            n->reset(QStringLiteral("/login"));
    });
    startWatching();
    return navigator;
}

void startWatching()
{
    Watcher::instance();
    Notifier::instance().setOnActivated([](const Alert &alert) {
        if (QWidget *host = AppWindow::host()) {
            if (host->isMinimized())
                host->showNormal();
            host->raise();
            host->activateWindow();
        }
        AlertPanelPage::openSubject(alert);
    });
}

void readyToShow(QWidget *window)
{
    window->setWindowTitle(QStringLiteral("Kestrel Desktop"));
    // Where the window was left, when that place is still there; else as at a first start.
    const std::optional<Placement> saved = Placement::load(QString::fromLatin1(mainPlacementKey));
    if (saved && saved->applyTo(window)) {
        window->raise();
        window->activateWindow();
        return;
    }
    if (window->isFullScreen() || window->isMaximized() || window->isMinimized())
        window->showNormal();
    window->resize(1440, 850);
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        QRect area = screen->availableGeometry();
        if (area.isEmpty())
            area = screen->geometry();
        window->move(area.left() + (area.width() - window->width()) / 2,
                     area.top() + (area.height() - window->height()) / 2);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void main(QWidget *window)
{
    AppWindow::setHost(window);
    // The window set-up runs from the event loop, while the rest of start-up goes on.
    QTimer::singleShot(0, window, [window] { readyToShow(window); });
    new SaveOnClose(window);
    Placement::keepWindowsOnScreens();
    Startup::prepareCore();
    buildRoot(window)->reset(QStringLiteral("/"));
}

} // namespace App
