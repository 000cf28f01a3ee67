#include "main.h"
#include "mainwindow.h"
#include "manager.h"
#include "mapview.h"
#include "navigator.h"
#include "hands.h"
#include "onscreen.h"
#include "simserver.h"
#include "ui/mybutton.h"
#include "ui/mycirclebutton.h"
#include "ui/mylisttitle.h"
#include "ui/mytextfield.h"
#include "ui/titlebar.h"
#include "ui/windowbuttons.h"
#include "webviewmap.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMutex>
#include <QTest>
#include <QWindow>

// The console as a native client of a Wayland compositor, in the host's own frameless window: a
// user signs in, opens a map page and the playback page, uses the window buttons and closes the
// window. run-under-weston.sh starts the compositor; any message from the window-system layer
// fails the run, as a crash does.
namespace {

// Qt calls a message handler on whichever thread logs, so the list is touched only under this
// lock.
QMutex platformMessagesLock;
QStringList platformMessages;
QtMessageHandler qtTestHandler = nullptr;

// Either test is enough: category "qt.qpa.wayland" matches by its prefix, and a message naming
// "wl_surface" matches whatever its category. A null category counts as empty.
bool fromThePlatform(const QMessageLogContext &context, const QString &message)
{
    const QLatin1String category(context.category ? context.category : "");
    return category.startsWith(QLatin1String("qt.qpa")) ||
           message.contains(u"wayland", Qt::CaseInsensitive) || message.contains(u"wl_");
}

void recordPlatformMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Warnings and worse are kept. The lock ends with this block, so the previous handler runs
    // without it, and it still receives every message, recorded or not.
    if (type != QtDebugMsg && type != QtInfoMsg && fromThePlatform(context, message)) {
        const QMutexLocker lock(&platformMessagesLock);
        platformMessages.append(QStringLiteral("%1: %2").arg(QLatin1String(context.category), message));
    }
    qtTestHandler(type, context, message);
}

} // namespace

class TestWayland : public QObject
{
    Q_OBJECT

    Sim::Server m_server;
    // Declared after the server, so it is destroyed first and the server outlives the window that
    // talks to it.
    MainWindow m_window;

    Navigator *navigator() const { return Navigator::instance(); }
    template <typename T = QWidget> T *find(const char *name) const
    {
        Page *page = navigator() ? navigator()->currentPage() : nullptr;
        return page ? page->findChild<T *>(QLatin1String(name)) : nullptr;
    }
    static void tap(QWidget *control) { Hands::click(control); }
    // A headless compositor has no seat, so nothing gives the window the keyboard; the test does
    // what a seat's focus would, at the same layer as its synthetic pointer and keys.
    void activate()
    {
        QWindowSystemInterface::handleWindowActivated(m_window.windowHandle(), Qt::ActiveWindowFocusReason);
        QWindowSystemInterface::flushWindowSystemEvents();
        QTRY_VERIFY(QGuiApplication::focusWindow() == m_window.windowHandle());
    }

    WindowButtons *windowButtons() const
    {
        for (auto *buttons : m_window.findChildren<WindowButtons *>()) {
            if (buttons->isVisible())
                return buttons;
        }
        return nullptr;
    }
    void back(const QString &to)
    {
        tap(find("back"));
        QTRY_COMPARE_WITH_TIMEOUT(navigator()->currentName(), to, 10000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
        qtTestHandler = qInstallMessageHandler(recordPlatformMessages);
        QVERIFY(m_server.listen());
        Manager::API_BASE = m_server.origin() + QStringLiteral("/api/mini");
        App::main(&m_window);
        // The window shows from the event loop, as in the program.
        QTRY_VERIFY_WITH_TIMEOUT(m_window.isVisible(), 10000);
        QVERIFY(QTest::qWaitForWindowExposed(&m_window, 20000));
        QVERIFY(m_window.windowHandle()->flags() & Qt::FramelessWindowHint);
        activate();
    }

    void signsIn()
    {
        QTRY_VERIFY_WITH_TIMEOUT(find<MyTextField>("email"), 10000);
        Hands::retypeInto(find<MyTextField>("email"), QString::fromLatin1(Sim::demoEmail));
        Hands::retypeInto(find<MyTextField>("password"), QString::fromLatin1(Sim::demoPassword));
        tap(find<MyButton>("login"));
        QTRY_COMPARE_WITH_TIMEOUT(navigator()->currentName(), QStringLiteral("/home"), 20000);
        QCOMPARE(m_server.requestCount(QStringLiteral("/login.php")), 1);
    }

    // The web engine draws the service's map page inside the Wayland window.
    void opensAMapPage()
    {
        tap(find("gpsloc"));
        QTRY_COMPARE_WITH_TIMEOUT(navigator()->currentName(), QStringLiteral("/gps"), 10000);
        WebViewMap *map = navigator()->currentPage()->findChild<WebViewMap *>();
        QVERIFY(map);
        QTRY_VERIFY_WITH_TIMEOUT(map->hasController(), 60000);
        auto *view = dynamic_cast<MapView *>(find("mapView"));
        QVERIFY(view);
        std::optional<QVariant> answer;
        // The answer arrives through a callback, so the optional stays empty until then and the
        // wait below can tell no answer from a wrong one. A page that had not defined L would
        // answer "undefined".
        view->evaluate(QStringLiteral("typeof window.L"), [&](const QVariant &value) { answer = value; });
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 30000);
        QCOMPARE(answer->toString(), QStringLiteral("object"));
        back(QStringLiteral("/home"));
    }

    // A day's recording downloads and plays through the media module.
    void playsARecording()
    {
        tap(find("recplay"));
        QTRY_COMPARE_WITH_TIMEOUT(navigator()->currentName(), QStringLiteral("/recordlist"), 10000);
        tap(find("date"));
        QTRY_VERIFY_WITH_TIMEOUT(OnScreen::dialog(m_window, "dateTimePicker"), 10000);
        tap(OnScreen::dialog(m_window, "dateTimePicker")->findChild<MyButton *>(QStringLiteral("ok")));
        MyListTitle *row = nullptr;
        const auto firstRecording = [&] {
            for (auto *candidate : navigator()->currentPage()->findChildren<MyListTitle *>()) {
                if (candidate->objectName().startsWith(u"record") && candidate->isVisible())
                    return candidate;
            }
            // The cast gives both returns one type, which the lambda's deduced return type
            // requires.
            return static_cast<MyListTitle *>(nullptr);
        };
        QTRY_VERIFY_WITH_TIMEOUT((row = firstRecording()), 20000);
        tap(row);
        QTRY_COMPARE_WITH_TIMEOUT(navigator()->currentName(), QStringLiteral("/playback"), 10000);
        // The macro evaluates this again and again while the page loads, so the null test has to
        // come before isEnabled.
        QTRY_VERIFY_WITH_TIMEOUT(find<MyCircleButton>("pause") && find<MyCircleButton>("pause")->isEnabled(),
                                 30000);
        QTRY_VERIFY_WITH_TIMEOUT(find<QLabel>("speaker") && find<QLabel>("speaker")->text().contains(u" @ "),
                                 30000);
        tap(find("pause"));
        back(QStringLiteral("/recordlist"));
        back(QStringLiteral("/home"));
    }

    // The compositor answers a maximise and a restore; a minimise leaves the window to the
    // compositor, and the console goes on.
    void windowButtonsWork()
    {
        WindowButtons *buttons = windowButtons();
        QVERIFY(buttons);
        tap(buttons->maximizeButton());
        QTRY_VERIFY_WITH_TIMEOUT(m_window.isMaximized(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_window.windowHandle()->width() > 1440, 10000);
        tap(buttons->maximizeButton());
        QTRY_VERIFY_WITH_TIMEOUT(!m_window.isMaximized(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_window.size(), QSize(1440, 850), 10000);

        // A click on the bar is no move: the compositor is asked only once the pointer travels,
        // which a compositor without a seat could not follow.
        auto *bar = buttons->parentWidget();
        Hands::click(bar, QPoint(bar->width() / 2, bar->height() / 2));

        // The compositor's next configure carries no minimised state, so the window may be back to
        // normal by the time anyone looks: what counts is that it was minimised.
        bool minimised = false;
        const auto watch = connect(m_window.windowHandle(), &QWindow::windowStateChanged, this,
                                   [&minimised](Qt::WindowState state) { minimised |= state == Qt::WindowMinimized; });
        tap(buttons->minimizeButton());
        QTRY_VERIFY_WITH_TIMEOUT(minimised, 10000);
        disconnect(watch);
        m_window.showNormal();
        QTRY_VERIFY_WITH_TIMEOUT(m_window.isVisible(), 10000);
        activate();
        tap(find("gpsloc"));
        QTRY_COMPARE_WITH_TIMEOUT(navigator()->currentName(), QStringLiteral("/gps"), 10000);
        back(QStringLiteral("/home"));
    }

    void closes()
    {
        tap(windowButtons()->closeButton());
        QTRY_VERIFY_WITH_TIMEOUT(!m_window.isVisible(), 10000);
        QVERIFY(!m_window.windowHandle() || !m_window.windowHandle()->isVisible());
    }

    void cleanupTestCase()
    {
        // The compositor answers in order: once it has shown a window made now, it has handled
        // every request the closed window sent before, and said anything it had to say of them.
        QWindow later;
        later.resize(64, 64);
        later.show();
        QVERIFY(QTest::qWaitForWindowExposed(&later, 20000));
        const QMutexLocker lock(&platformMessagesLock);
        QVERIFY2(platformMessages.isEmpty(), qPrintable(platformMessages.join(u'\n')));
    }
};

// The macro creates the QApplication before the test object, which it must, as that object holds a
// widget.
QTEST_MAIN(TestWayland)
#include "tst_wayland.moc"
