#include "consolefixture.h"
#include "consolesteps.h"
#include "fakemapview.h"
#include "hands.h"
#include "lists/fixagelist.h"
#include "localservice.h"
#include "mapwindow.h"
#include "page/locgpslocation.h"
#include "ui/mybutton.h"
#include "ui/titlebar.h"
#include "ui/windowbuttons.h"
#include "webviewmap.h"
#include "windowframe.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QTimeZone>

namespace {

const QDateTime serviceNow(QDate(2025, 8, 3), QTime(10, 15, 0), QTimeZone(8 * 3600));

// The devices a request asked for, in order.
QList<qint64> tuids(const QList<Sim::Request> &requests, qsizetype from = 0)
{
    QList<qint64> asked;
    for (qsizetype i = from; i < requests.size(); ++i) {
        if (requests.at(i).method == u"getRealLocation")
            asked.append(Sim::queryValue(requests.at(i), QStringLiteral("tuid")).toLongLong());
    }
    return asked;
}

} // namespace

// The live map in windows of its own, beside the main window, against the local service.
class TestMapWindow : public QObject
{
    Q_OBJECT
    ConsoleFixture m_console;
    FakeMapFactory m_map;

    Sim::Server &server() { return m_console.server; }
    BasePageWidget *framePage() const
    {
        return qobject_cast<BasePageWidget *>(m_console.navigator->currentPage());
    }
    QString route() const { return m_console.navigator->currentPage()->request().route(); }

    void tap(const char *name)
    {
        auto *control = m_console.find<QWidget>(QLatin1String(name));
        QVERIFY2(control, name);
        ConsoleFixture::tap(control);
    }

    void tapMenu(const char *row)
    {
        QVERIFY(framePage());
        Hands::click(framePage()->sideMenu()->findChild<QWidget *>(QString::fromLatin1(row)));
    }

    // GPS Location with these devices, then "Open in its own window": the window it opened.
    MapWindow *openWindowOn(const QList<qint64> &uids)
    {
        const QList<MapWindow *> before = MapWindow::openWindows();
        m_console.navigator->reset(QStringLiteral("/home"));
        tapMenu("gpsloc");
        [&] { QTRY_COMPARE(route(), QStringLiteral("/gps")); }();
        tap("sel_device");
        [&] { QTRY_COMPARE(route(), QStringLiteral("/devicelist")); }();
        ConsoleSteps::pickDevices(m_console, uids);
        [&] { QTRY_COMPARE(route(), QStringLiteral("/gps")); }();
        [&] { QTRY_VERIFY(m_console.find<QWidget>(QStringLiteral("open_map_window"))); }();
        tap("open_map_window");
        MapWindow *opened = nullptr;
        (void)QTest::qWaitFor([&] {
            for (MapWindow *w : MapWindow::openWindows()) {
                if (!before.contains(w))
                    opened = w;
            }
            return opened != nullptr;
        });
        return opened;
    }

    static QAbstractButton *closeButtonOf(QWidget *window)
    {
        return WindowFrame::of(window)->titleBar()->windowButtons()->closeButton();
    }

    // A request the main window makes, seen by the service after anything sent before it.
    void marker()
    {
        const int lists = server().requestCount(QStringLiteral("getStateInfo"));
        m_console.navigator->reset(QStringLiteral("/home"));
        QTRY_VERIFY(server().requestCount(QStringLiteral("getStateInfo")) > lists);
    }

private Q_SLOTS:
    void initTestCase()
    {
        LocalService::AnswerLog::install();
        WebViewMap::setFactoryForTesting(&m_map);
        QVERIFY(m_console.start());
        server().setNow(serviceNow);
        server().loadSeed();
        QVERIFY(m_console.signIn());
        LocGpsLocationPage::deviceGapMs = 20;
        LocGpsLocationPage::refreshMs = 300;
        LocGpsLocationPage::clock = [this] { return server().now().toSecsSinceEpoch(); };
    }

    void cleanup()
    {
        server().clearFaults();
        if (!Manager::instance().token)
            QVERIFY(m_console.signIn());
        // Each case starts without windows, and without any to bring back at the next sign-in.
        MapWindow::closeAll();
        Common::setConfig(MapWindow::settingKey(), QString());
        m_console.navigator->reset(QStringLiteral("/home"));
    }

    // The map, its selection and its fix list move to the window, which keeps refreshing while
    // the main window is elsewhere; closed, it asks nothing more and its timers go with it.
    void refreshOutlivesThePage()
    {
        QPointer<MapWindow> window = openWindowOn({20001, 20008});
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QVERIFY(window->caption().contains(u", "));
        QCOMPARE(WindowFrame::of(window)->findChild<QLabel *>(QStringLiteral("caption"))->text(),
                 window->caption());
        // The page gave its selection away: its list is hidden and its timer stopped.
        QVERIFY(!m_console.find<FixAgeList>(QStringLiteral("fixAges"))->isVisible());

        tapMenu("mydevice");
        QTRY_COMPARE(route(), QStringLiteral("/devicelist"));
        const qsizetype left = server().requests().size();
        const int evaluations = m_map.evaluations;
        // Two further passes, each device in turn, each pass's calls in one evaluation.
        // The pass under way when the page was left may be half done: count from the next pass.
        const auto passes = [&] {
            const QList<qint64> asked = tuids(server().requests(), left);
            return asked.mid(asked.indexOf(20001));
        };
        QTRY_VERIFY_WITH_TIMEOUT(passes().size() >= 4, 10000);
        QCOMPARE(passes().mid(0, 4), (QList<qint64>{20001, 20008, 20001, 20008}));
        QTRY_VERIFY(m_map.evaluations > evaluations);
        const QStringList markers = m_map.callsStartingWith(QStringLiteral("addSpecialMarker(20008"));
        QVERIFY(!markers.isEmpty());
        auto *list = window->findChild<FixAgeList *>(QStringLiteral("fixAges"));
        QCOMPARE(list->model()->rowCount(), 2);

        const QList<QTimer *> timers = window->findChildren<QTimer *>();
        QVERIFY(!timers.isEmpty());
        Hands::click(closeButtonOf(window));
        QTRY_VERIFY(!window);
        const qsizetype closed = server().requests().size();
        marker();
        // A pass that was between two devices may have had one request under way; none after.
        QVERIFY(tuids(server().requests(), closed).size() <= 1);
        const qsizetype settled = server().requests().size();
        marker();
        QVERIFY(tuids(server().requests(), settled).isEmpty());
    }

    // Two windows of the same devices each refresh on their own; closing one leaves the other.
    void twoWindowsOfTheSameDevices()
    {
        QPointer<MapWindow> first = openWindowOn({20008});
        QPointer<MapWindow> second = openWindowOn({20008});
        QVERIFY(first && second && first != second);
        QCOMPARE(MapWindow::openWindows().size(), 2);
        Hands::click(closeButtonOf(first));
        QTRY_VERIFY(!first);
        const qsizetype from = server().requests().size();
        QTRY_VERIFY_WITH_TIMEOUT(tuids(server().requests(), from).size() >= 2, 10000);
        QVERIFY(second && second->isVisible());
    }

    // Signing out from the settings page, and the service ending the sign-in, close them all.
    void signInEndsCloseAll_data()
    {
        QTest::addColumn<bool>("byService");
        QTest::newRow("log out") << false;
        QTest::newRow("sign-in ended (-4)") << true;
    }
    void signInEndsCloseAll()
    {
        QFETCH(bool, byService);
        QPointer<MapWindow> first = openWindowOn({20001});
        QPointer<MapWindow> second = openWindowOn({20001, 20008});
        QVERIFY(first && second);
        if (byService) {
            server().setFault(QStringLiteral("getRealLocation"), {.body = R"({"ret":-4,"msg":"relogin"})"});
        } else {
            m_console.navigator->open(QStringLiteral("/setting"));
            QTRY_VERIFY(m_console.find<MyButton>(QStringLiteral("logout")));
            tap("logout");
        }
        QTRY_VERIFY_WITH_TIMEOUT(!first && !second, 10000);
        QTRY_COMPARE(route(), QStringLiteral("/login"));
        QVERIFY(MapWindow::openWindows().isEmpty());
    }

    // A device the service no longer knows leaves the window open, saying why.
    void deletedDeviceSaysWhy()
    {
        server().setFault(QStringLiteral("getRealLocation"),
                          {.body = R"({"ret":1,"msg":"Device not found"})"});
        QPointer<MapWindow> window = openWindowOn({20008});
        QVERIFY(window);
        QTRY_VERIFY(window->findChild<QLabel *>(QStringLiteral("why"))->isVisible());
        QVERIFY(window->findChild<QLabel *>(QStringLiteral("why"))->text().endsWith(u": Device not found"));
    }

    // Closing the main window leaves nothing running. Last: the console is closed after it.
    void closesWithTheMainWindow()
    {
        QPointer<MapWindow> window = openWindowOn({20008});
        QVERIFY(window);
        m_console.navigator->reset(QStringLiteral("/home"));
        Hands::click(closeButtonOf(&m_console.window));
        QTRY_VERIFY(!m_console.window.isVisible());
        QTRY_VERIFY(!window);
    }
};

QTEST_MAIN(TestMapWindow)
#include "tst_mapwindow.moc"
