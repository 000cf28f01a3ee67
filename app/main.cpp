#include "main.h"

#include "ui/doubleclickguard.h"
#include "ui/plaintooltips.h"

#include "appwindow.h"
#include "manager.h"
#include "mapwindow.h"
#include "navigator.h"
#include "routes.h"
#include "startup.h"
#include "windowframe.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace App {

Navigator *buildRoot(QWidget *window)
{
    DoubleClickGuard::install();
    PlainToolTips::install();
    auto *frame = new WindowFrame(window);
    Navigator *navigator = frame->navigator();
    Routers::install(*navigator);
    MapWindow::closeWith(window);
    Manager::setReloginHandler([] {
        // The map windows go with the sign-in; their answers are dropped with them.
        MapWindow::closeAll();
        if (Navigator *n = Navigator::instance())
            n->reset(QStringLiteral("/login"));
    });
    return navigator;
}

void readyToShow(QWidget *window)
{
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
    window->setWindowTitle(QStringLiteral("Kestrel Desktop"));
    window->show();
    window->raise();
    window->activateWindow();
}

void main(QWidget *window)
{
    AppWindow::setHost(window);
    // The window set-up runs from the event loop, while the rest of start-up goes on.
    QTimer::singleShot(0, window, [window] { readyToShow(window); });
    Startup::prepareCore();
    buildRoot(window)->reset(QStringLiteral("/"));
}

} // namespace App
