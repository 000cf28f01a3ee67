/*
 * Checks that windows return to the place saved for them, and that they get a default place when
 * the saved one cannot be used. Each table row stores a placement text in the settings, shows a
 * window through App::readyToShow and compares the screen and geometry it lands on. Another test
 * sends a maximised window through Placement::save and load, and the last one follows a map window
 * through closing, a new sign-in and the loss of its screen. All of it relies on the two-screen
 * layout of the offscreen platform, which the last test changes while running and then puts back.
 */
#include "common.h"
#include "consolefixture.h"
#include "fakemapview.h"
#include "main.h"
#include "mapwindow.h"
#include "page/locgpslocation.h"
#include "placement.h"
#include "webviewmap.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QScreen>
#include <QTimeZone>

#include <qpa/qplatformnativeinterface.h>

namespace {

// Looks the screen up afresh on each call, since screens come and go during the tests; null means
// that no screen of that name is plugged in now.
QScreen *screenNamed(const QString &name)
{
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen->name() == name)
            return screen;
    }
    return nullptr;
}

// The offscreen platform's screens, as its configuration file gives them.
QJsonObject screensConfig(bool withSecond)
{
    // Second begins at x 1920, right where Main ends, so the desktop spans x 0 to 3519 without a
    // gap. The rectangles in the tests use these shared coordinates.
    QJsonArray screens{QJsonObject{{"name", "Main"}, {"x", 0}, {"y", 0}, {"width", 1920}, {"height", 1080}}};
    if (withSecond)
        screens.append(
            QJsonObject{{"name", "Second"}, {"x", 1920}, {"y", 0}, {"width", 1600}, {"height", 1000}});
    return QJsonObject{{"windowFrameMargins", false}, {"screens", screens}};
}

// Plugs the second screen in or out, as the offscreen platform lets a test do.
bool setSecondScreen(bool plugged)
{
    using SetConfiguration = void (*)(const QJsonObject &, QPlatformNativeInterface *);
    // The platform plugin gives its configuration function by name as an untyped pointer. Where
    // there is none, the result is null and the caller gets false.
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    auto set =
        native ? reinterpret_cast<SetConfiguration>(native->nativeResourceForIntegration("setConfiguration"))
               : nullptr;
    if (!set)
        return false;
    set(screensConfig(plugged), native);
    // Succeeds once the screen list agrees with the request: with plugged false, the wait ends
    // when Second can no longer be found.
    return QTest::qWaitFor([&] { return (screenNamed(QStringLiteral("Second")) != nullptr) == plugged; });
}

const QRect firstStart(240, 115, 1440, 850); // 1440 x 850 in the middle of Main

} // namespace

// Where the windows come back, on two offscreen screens (Main 1920 x 1080, Second 1600 x 1000
// to its right).
class TestPlacement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // When this fails, Qt Test skips the other tests, which all count on both screens being there.
    void initTestCase() { QCOMPARE(QGuiApplication::screens().size(), 2); }

    void startsWhereItWasLeft_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<bool>("maximized");
        // Placement::toText writes the saved texts, so these rows do not depend on the format;
        // only the garbage row spells out raw text.
        const auto on = [](const char *screen, QRect r, const char *state) {
            return Placement{QString::fromLatin1(screen), r,
                             qstrcmp(state, "maximized") == 0 ? Placement::State::Maximized
                                                              : Placement::State::Normal}
                .toText();
        };
        QTest::newRow("first start ever") << QString() << "Main" << firstStart << false;
        QTest::newRow("second screen") << on("Second", {2000, 100, 1200, 800}, "normal") << "Second"
                                       << QRect(2000, 100, 1200, 800) << false;
        // The empty rectangle is not compared: a maximised window is checked against the available
        // geometry of its screen.
        QTest::newRow("second screen, maximised")
            << on("Second", {2000, 100, 1200, 800}, "maximized") << "Second" << QRect() << true;
        // The text names Second but breaks off and has a word for x, so none of it is used and the
        // window starts on Main.
        QTest::newRow("garbage") << QStringLiteral("{\"screen\":\"Second\",\"x\":\"left\"") << "Main"
                                 << firstStart << false;
        QTest::newRow("ten times the screen")
            << on("Second", {1920, 0, 16000, 10000}, "normal") << "Main" << firstStart << false;
        QTest::newRow("screen gone") << on("Projector", {100, 100, 1200, 800}, "normal") << "Main"
                                     << firstStart << false;
        // Main ends at x 1920 while this rectangle reaches 1500 + 1200 = 2700, so starting on the
        // right screen is not enough for a place to be kept.
        QTest::newRow("off its screen's area")
            << on("Main", {1500, 100, 1200, 800}, "normal") << "Main" << firstStart << false;
    }
    void startsWhereItWasLeft()
    {
        QFETCH(QString, saved);
        QFETCH(QString, screen);
        QFETCH(QRect, geometry);
        QFETCH(bool, maximized);
        // Stored before readyToShow, because the window gets its place in that call.
        Common::setConfig(QStringLiteral("placement_main"), saved);
        QWidget window(nullptr, Qt::FramelessWindowHint);
        App::readyToShow(&window);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(window.screen()->name(), screen);
        QCOMPARE(window.isMaximized(), maximized);
        if (maximized)
            QTRY_COMPARE(window.geometry(), screenNamed(screen)->availableGeometry());
        else
            QCOMPARE(window.geometry(), geometry);
    }

    // A place kept and read back is the same place, maximised windows keeping their normal size.
    void keptAndReadBack()
    {
        QWidget window(nullptr, Qt::FramelessWindowHint);
        // Set before maximising, so the 900 x 700 expected below can only come from the normal
        // geometry, not from the size the window has when it is saved.
        window.setGeometry(2100, 50, 900, 700);
        window.showMaximized();
        QTRY_VERIFY(window.isMaximized());
        Placement::save(QStringLiteral("placement_test"), &window);
        const std::optional<Placement> read = Placement::load(QStringLiteral("placement_test"));
        QVERIFY(read);
        QCOMPARE(read->screen, QStringLiteral("Second"));
        QCOMPARE(read->state, Placement::State::Maximized);
        QCOMPARE(read->geometry.size(), QSize(900, 700));
    }

    // The account's map windows come back after its next sign-in, each with its selection and on
    // its screen; unplugging that screen moves them to the one left.
    void mapWindowsAfterSignIn()
    {
        FakeMapFactory map;
        WebViewMap::setFactoryForTesting(&map);
        LocGpsLocationPage::refreshMs = 3600 * 1000;
        LocGpsLocationPage::deviceGapMs = 10;
        ConsoleFixture console;
        QVERIFY(console.start());
        console.server.setNow(QDateTime(QDate(2025, 8, 3), QTime(10, 15), QTimeZone(8 * 3600)));
        console.server.loadSeed();
        QVERIFY(console.signIn());
        console.navigator->reset(QStringLiteral("/home"));
        SIMPLE_DEVICE unit;
        unit.uid = 20008;
        unit.name = QStringLiteral("Unit 8");
        QPointer<MapWindow> window = MapWindow::open({unit});
        QVERIFY(window);
        // Moved to the second screen by the window manager.
        window->setGeometry(2000, 100, 800, 600);
        QTRY_COMPARE(window->screen()->name(), QStringLiteral("Second"));
        MapWindow::closeAll();
        // The QPointer turns null only when the window is deleted, so the one found after the next
        // sign-in is a new window.
        QTRY_VERIFY(!window);

        console.navigator->reset(QStringLiteral("/login"));
        QVERIFY(MapWindow::openWindows().isEmpty());
        QVERIFY(console.signIn());
        console.navigator->reset(QStringLiteral("/home"));
        QTRY_COMPARE(MapWindow::openWindows().size(), 1);
        MapWindow *back = MapWindow::openWindows().constFirst();
        QCOMPARE(back->devices().constFirst().uid, 20008);
        QTRY_COMPARE(back->screen()->name(), QStringLiteral("Second"));
        QCOMPARE(back->geometry(), QRect(2000, 100, 800, 600));

        // Has to be in effect before the screen goes, as the move to Main is expected to follow
        // from the unplugging alone.
        Placement::keepWindowsOnScreens();
        QVERIFY(setSecondScreen(false));
        QTRY_VERIFY(screenNamed(QStringLiteral("Main"))->geometry().contains(back->geometry()));
        QVERIFY(setSecondScreen(true));
        MapWindow::closeAll();
        Common::setConfig(MapWindow::settingKey(), QString());
        // The factory is a local of this test, so the pointer to it must not outlive the function.
        WebViewMap::setFactoryForTesting(nullptr);
    }
};

QTEST_MAIN(TestPlacement)
#include "tst_placement.moc"
