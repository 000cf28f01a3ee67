#include "basepage.h"
#include "consolefixture.h"
#include "hands.h"
#include "toast.h"
#include "ui/titlebar.h"
#include "ui/windowbuttons.h"
#include "windowframe.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>

// The window's chrome as a user meets it on every page: buttons to minimise, maximise and close,
// a bar to move it by, edges to resize it, and a size below which it does not shrink.
class TestWindowFrame : public QObject
{
    Q_OBJECT

    ConsoleFixture m_console;

    // Events sent here are delivered by Qt to whatever lies under the point, overlays included, as
    // with a real pointer. An event sent straight to a widget would pass a toast or the frame's
    // edges by.
    QWindow *handle() { return m_console.window.windowHandle(); }

    // The window buttons the user sees: in the frame's title bar or in the page's own bar.
    WindowButtons *visibleButtons() const
    {
        // Null means either no set of buttons or more than one, so a single check in the callers
        // covers both. Visibility is judged relative to the window, so it does not depend on the
        // window itself being shown.
        WindowButtons *found = nullptr;
        for (auto *buttons : m_console.window.findChildren<WindowButtons *>()) {
            if (buttons->isVisibleTo(&m_console.window)) {
                if (found)
                    return nullptr; // two sets would be one too many
                found = buttons;
            }
        }
        return found;
    }

    // Starts from /home whatever page the last test ended on, and does not open /home a second
    // time on top of itself. The pending events are handled before the caller looks at the page.
    void openAlone(const QString &route)
    {
        m_console.navigator->reset(QStringLiteral("/home"));
        if (route != QLatin1String("/home"))
            m_console.navigator->open(route);
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The order is fixed: the console must run before it can sign in, and the window must be
        // on screen before input is sent to it.
        QVERIFY(m_console.start());
        QVERIFY(m_console.signIn());
        QVERIFY(QTest::qWaitForWindowExposed(&m_console.window));
    }

    void cleanup()
    {
        // Runs after failed tests too. A toast left over would take the next test's presses, and
        // the size is set after showNormal() because it is meant for the normal window, not a
        // maximised one.
        Toast::hide();
        m_console.window.showNormal();
        m_console.window.resize(1440, 850);
    }

    void everyPageHasTheWindowButtonsAndAMoveArea()
    {
        const QStringList routes = m_console.navigator->routes();
        // A list that came back empty would let the loop below pass without checking anything.
        QVERIFY(routes.size() >= 25);
        for (const QString &route : routes) {
            openAlone(route);
            // Makes sure the page asked for is the one on show, so that the buttons checked are
            // not those of a page opened in its place.
            QCOMPARE(m_console.navigator->currentPage()->request().route(), route);
            WindowButtons *buttons = visibleButtons();
            QVERIFY2(buttons, qPrintable(route));
            // Top right of the window, in a bar that moves the window.
            QCOMPARE(buttons->mapTo(&m_console.window, QPoint(buttons->width(), 0)),
                     QPoint(m_console.window.width(), 0));
            // The cast must succeed for a page's own bar as well, so code that handles a TitleBar
            // also works on those pages.
            QVERIFY2(qobject_cast<TitleBar *>(buttons->parentWidget()), qPrintable(route));
        }
    }

    void barsOfPagesWithoutTheTitleBar()
    {
        for (const char *route : {"/reg", "/forgetpwd", "/membershare"}) {
            openAlone(QLatin1String(route));
            // Looked up by name, since the type alone would also match the bar that belongs to the
            // page.
            QVERIFY(!m_console.window.findChild<TitleBar *>(QStringLiteral("titleBar"))->isVisible());
            QVERIFY(m_console.find<MyAppBar>(QString()) != nullptr);
        }
        openAlone(QStringLiteral("/devicelist"));
        QVERIFY(m_console.window.findChild<TitleBar *>(QStringLiteral("titleBar"))->isVisible());
    }

    void doubleClickOnAnApplicationBarMaximisesAndRestores()
    {
        openAlone(QStringLiteral("/reg"));
        auto *bar = m_console.navigator->currentPage()->findChild<MyAppBar *>();
        QVERIFY(bar);
        // The bar is laid out anew at each size, so its middle is read each time.
        const auto middle = [bar] { return bar->findChild<QWidget *>(QStringLiteral("title"))->geometry().center(); };
        Hands::doubleClick(bar, middle());
        QTRY_VERIFY(m_console.window.isMaximized());
        QTRY_VERIFY(m_console.window.size() != QSize(1440, 850));
        Hands::doubleClick(bar, middle());
        QTRY_VERIFY(!m_console.window.isMaximized());
    }

    // The frame's buttons on a page with the title bar, and those of a page's own bar.
    void windowButtonsMaximiseMinimiseAndClose_data()
    {
        QTest::addColumn<QString>("route");
        QTest::newRow("title bar") << "/devicelist";
        QTest::newRow("application bar") << "/reg";
    }

    void windowButtonsMaximiseMinimiseAndClose()
    {
        QFETCH(QString, route);
        openAlone(route);
        WindowButtons *buttons = visibleButtons();
        QVERIFY(buttons);
        m_console.waitForToastsToGo();
        Hands::click(buttons->maximizeButton());
        QTRY_VERIFY(m_console.window.isMaximized());
        Hands::click(buttons->maximizeButton());
        QTRY_VERIFY(!m_console.window.isMaximized());
        Hands::click(buttons->minimizeButton());
        QTRY_VERIFY(m_console.window.isMinimized());
        m_console.window.showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(&m_console.window));
        Hands::click(buttons->closeButton());
        QTRY_VERIFY(!m_console.window.isVisible());
        m_console.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_console.window));
    }

    // A window that becomes active with nothing focused gives the keyboard to its page: the first
    // field takes the cursor, and a page without one holds the focus itself, so that Tab starts
    // on the page's first control. Never to a window button, where Space would minimise.
    void theKeyboardStartsOnThePage_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("focused");  // a field, or "" for the page itself
        QTest::addColumn<QString>("afterTab"); // "" where it depends on the accounts remembered
        QTest::newRow("login") << "/login"
                               << "email" << QString();
        QTest::newRow("home") << "/home" << QString() << "settings";
        // The map takes keys, but is no field to type into.
        QTest::newRow("map") << "/gps" << QString() << "settings";
        // The page's own bar carries the window buttons.
        QTest::newRow("new account") << "/reg"
                                     << "email"
                                     << "password";
    }

    void theKeyboardStartsOnThePage()
    {
        QFETCH(QString, route);
        QFETCH(QString, focused);
        QFETCH(QString, afterTab);
        m_console.navigator->reset(route);
        // The new page takes the keyboard in a queued step: it runs now, before the focus goes.
        QCoreApplication::sendPostedEvents();
        if (QWidget *f = m_console.window.focusWidget())
            f->clearFocus();
        QVERIFY(!m_console.window.focusWidget());
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        m_console.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&m_console.window));

        Page *page = m_console.navigator->currentPage();
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        if (focused.isEmpty())
            QCOMPARE(focus, page);
        else
            QCOMPARE(OnScreen::controlName(focus), focused);
        if (!afterTab.isEmpty()) {
            Hands::key(Qt::Key_Tab);
            QCOMPARE(OnScreen::controlName(QApplication::focusWidget()), afterTab);
        }
    }

    // A page opened by a click keeps the keyboard on itself while it loads and redraws, never on a
    // window button: Space then leaves the window as it is, and Tab starts on the page.
    void aPageOpenedByAClickHoldsTheKeyboard_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("opens");
        QTest::newRow("group list") << "/home" << "mygroup" << "/grouplist";
        QTest::newRow("device list") << "/home" << "mydevice" << "/devicelist";
        QTest::newRow("group picker") << "/cellloc" << "sel_group" << "/grouplist";
        QTest::newRow("group picker of a task message") << "/sendmsg" << "selgroups" << "/grouplist";
    }

    void aPageOpenedByAClickHoldsTheKeyboard()
    {
        QFETCH(QString, from);
        QFETCH(QString, control);
        QFETCH(QString, opens);
        openAlone(from);
        m_console.waitForToastsToGo();
        Hands::click(m_console.find(control));
        QTRY_COMPARE(m_console.navigator->currentPage()->request().route(), opens);
        auto *page = qobject_cast<BasePageWidget *>(m_console.navigator->currentPage());
        QTRY_VERIFY(page->state()->loadState != DL::LOADING);
        m_console.waitForToastsToGo();
        QWidget *focus = Hands::focused();
        QVERIFY2(focus && (focus == page || page->isAncestorOf(focus)), qPrintable(OnScreen::controlName(focus)));
        Hands::key(Qt::Key_Space);
        QVERIFY(!m_console.window.isMinimized());
    }

    // A page that goes takes the focus with it, and Qt would hand it on down the chain to a
    // window button. The page that comes takes it instead.
    void theKeyboardFollowsThePage()
    {
        m_console.navigator->reset(QStringLiteral("/login"));
        m_console.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&m_console.window));
        const auto typeInto = [&](const char *name, const char *text) {
            Hands::retypeInto(m_console.find<MyTextField>(QLatin1String(name)), QLatin1String(text));
        };
        typeInto("email", Sim::demoEmail);
        typeInto("password", Sim::demoPassword);
        Hands::key(Qt::Key_Return);
        QTRY_COMPARE(m_console.navigator->currentName(), QStringLiteral("/home"));
        QTRY_COMPARE(QApplication::focusWidget(), m_console.navigator->currentPage());
        Hands::key(Qt::Key_Space);
        QVERIFY(!m_console.window.isMinimized());
        Hands::key(Qt::Key_Tab);
        QCOMPARE(OnScreen::controlName(QApplication::focusWidget()), QStringLiteral("settings"));

        // Back by keyboard from a page the keyboard opened.
        const auto tabTo = [](const QString &name) {
            for (int i = 0; i < 30 && OnScreen::controlName(QApplication::focusWidget()) != name; ++i)
                Hands::key(Qt::Key_Tab);
            return OnScreen::controlName(QApplication::focusWidget());
        };
        QCOMPARE(tabTo(QStringLiteral("mydevice")), QStringLiteral("mydevice"));
        Hands::key(Qt::Key_Space);
        QTRY_COMPARE(m_console.navigator->currentName(), QStringLiteral("/devicelist"));
        QTRY_COMPARE(QApplication::focusWidget(), m_console.navigator->currentPage());
        QCOMPARE(tabTo(QStringLiteral("back")), QStringLiteral("back"));
        Hands::key(Qt::Key_Space);
        QTRY_COMPARE(m_console.navigator->currentName(), QStringLiteral("/home"));
        QTRY_COMPARE(QApplication::focusWidget(), m_console.navigator->currentPage());
    }

    // Offscreen the window system cannot move the window itself, so the bar moves it by hand; a
    // maximised window stays where it is.
    void draggingTheTitleBarMovesTheWindow()
    {
        openAlone(QStringLiteral("/devicelist"));
        QVERIFY(!handle()->startSystemMove());
        m_console.window.move(100, 100);
        QTRY_COMPARE(m_console.window.pos(), QPoint(100, 100));
        // The page's loading toast takes the pointer over the whole window while it shows.
        QTRY_VERIFY_WITH_TIMEOUT(m_console.visibleToasts().isEmpty(), 15000);
        const QPoint onBar(400, 18);
        // The window follows the pointer, so the pointer stays over the same spot of the bar.
        Hands::drag(&m_console.window, onBar, onBar + QPoint(40, 30));
        QTRY_COMPARE(m_console.window.pos(), QPoint(140, 130));

        m_console.window.showMaximized();
        const QPoint maximisedAt = m_console.window.screen()->availableGeometry().topLeft();
        QTRY_COMPARE(m_console.window.pos(), maximisedAt);
        Hands::drag(&m_console.window, onBar, onBar + QPoint(40, 30));
        QCoreApplication::processEvents();
        QCOMPARE(m_console.window.pos(), maximisedAt);
        QVERIFY(m_console.window.isMaximized());
    }

    // A loading toast takes the page's presses, not the window's handles: on both kinds of bar the
    // window still moves, maximises, restores, minimises and closes, while the page's own control in
    // the bar (the back arrow) stays out of reach.
    void theWindowStaysInHandUnderALoadingToast_data()
    {
        QTest::addColumn<QString>("route");
        QTest::newRow("title bar") << "/devicelist";
        QTest::newRow("application bar") << "/reg";
    }

    void theWindowStaysInHandUnderALoadingToast()
    {
        QFETCH(QString, route);
        openAlone(route);
        QTRY_VERIFY_WITH_TIMEOUT(m_console.visibleToasts().isEmpty(), 15000);
        m_console.window.move(100, 100);
        QTRY_COMPARE(m_console.window.pos(), QPoint(100, 100));
        WindowButtons *buttons = visibleButtons();
        QVERIFY(buttons);
        auto *bar = qobject_cast<TitleBar *>(buttons->parentWidget());
        QVERIFY(bar);
        const auto centreOf = [this](QWidget *w) { return w->mapTo(&m_console.window, w->rect().center()); };
        // Left of the window buttons, clear of anything the page put in the bar.
        const auto onBar = [buttons, this] {
            return buttons->mapTo(&m_console.window, QPoint(-60, buttons->height() / 2));
        };
        Toast::show(QStringLiteral("Pls wait"), 600);
        QCOMPARE(m_console.visibleToasts().size(), 1);

        if (QWidget *back = bar->findChild<QWidget *>(QStringLiteral("back"))) {
            Hands::clickAt(&m_console.window, centreOf(back));
            QCoreApplication::processEvents();
            QCOMPARE(m_console.navigator->currentPage()->request().route(), route);
        }

        Hands::clickAt(&m_console.window, centreOf(buttons->maximizeButton()));
        QTRY_VERIFY(m_console.window.isMaximized());
        Hands::doubleClick(&m_console.window, onBar());
        QTRY_VERIFY(!m_console.window.isMaximized());
        m_console.window.move(100, 100);
        QTRY_COMPARE(m_console.window.pos(), QPoint(100, 100));

        const QPoint grip = onBar();
        Hands::drag(&m_console.window, grip, grip + QPoint(40, 30));
        QTRY_COMPARE(m_console.window.pos(), QPoint(140, 130));

        Hands::clickAt(&m_console.window, centreOf(buttons->minimizeButton()));
        QTRY_VERIFY(m_console.window.isMinimized());
        m_console.window.showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(&m_console.window));
        Hands::clickAt(&m_console.window, centreOf(buttons->closeButton()));
        QTRY_VERIFY(!m_console.window.isVisible());
        Toast::hide();
        m_console.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_console.window));
    }

    // Under a toast the window's handles are what lies beneath it: over a dialog that is the
    // dialog's barrier, so neither the bar nor the buttons react, and the dialog stays open.
    void aToastOverADialogLetsNothingThrough()
    {
        openAlone(QStringLiteral("/devicelist"));
        m_console.waitForToastsToGo();
        std::optional<std::optional<int>> result;
        Common::showConfirmDialog(&m_console.window, QStringLiteral("Still here?"), 0, {},
                                  [&result](std::optional<int> value) { result = value; });
        ModalOverlay *dialog = m_console.dialog("confirmDialog");
        QVERIFY(dialog);
        Toast::show(QStringLiteral("Pls wait"), 600);
        WindowButtons *buttons = visibleButtons();
        QVERIFY(buttons);
        const QPoint onBar = buttons->mapTo(&m_console.window, QPoint(-60, buttons->height() / 2));
        Hands::doubleClick(&m_console.window, onBar);
        Hands::clickAt(&m_console.window,
                       buttons->maximizeButton()->mapTo(&m_console.window, QPoint(20, 15)));
        Hands::clickAt(&m_console.window, buttons->closeButton()->mapTo(&m_console.window, QPoint(20, 15)));

        // Once the toast has gone the dialog answers its own button, after everything above.
        Toast::hide();
        Hands::click(dialog->findChild<QWidget *>(QStringLiteral("confirm")));
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, std::optional<int>(1));
        QVERIFY(!m_console.window.isMaximized());
        QVERIFY(m_console.window.isVisible());
    }

    void edgeHitTesting_data()
    {
        // For a window of 1440 x 850 the bands are five pixels deep: 0 to 4 on the left and top,
        // 1435 to 1439 on the right, 845 to 849 at the bottom. A point in two bands gives both
        // edges; a point outside the window gives none, though it may be only one pixel away.
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<int>("edges");
        const int none = 0;
        const int L = Qt::LeftEdge, R = Qt::RightEdge, T = Qt::TopEdge, B = Qt::BottomEdge;
        QTest::newRow("top left corner") << QPoint(0, 0) << (T | L);
        QTest::newRow("corner band, inner pixel") << QPoint(4, 4) << (T | L);
        QTest::newRow("just inside") << QPoint(5, 5) << none;
        QTest::newRow("top edge") << QPoint(720, 0) << T;
        QTest::newRow("top right corner") << QPoint(1439, 2) << (T | R);
        QTest::newRow("right edge") << QPoint(1435, 425) << R;
        QTest::newRow("right of the right band's inside") << QPoint(1434, 425) << none;
        QTest::newRow("bottom right corner") << QPoint(1439, 849) << (B | R);
        QTest::newRow("bottom edge") << QPoint(720, 845) << B;
        QTest::newRow("bottom left corner") << QPoint(3, 846) << (B | L);
        QTest::newRow("left edge") << QPoint(0, 425) << L;
        QTest::newRow("middle") << QPoint(720, 425) << none;
        QTest::newRow("outside left") << QPoint(-1, 425) << none;
        QTest::newRow("outside below") << QPoint(720, 850) << none;
    }

    void edgeHitTesting()
    {
        QFETCH(QPoint, pos);
        QFETCH(int, edges);
        // The size has to match the one the rows are written for. The edges are compared as int
        // because that is the type of the column.
        QCOMPARE(int(WindowFrame::edgesAt(pos, QSize(1440, 850))), edges);
    }

    void hoverShowsTheResizeCursor()
    {
        openAlone(QStringLiteral("/devicelist"));
        m_console.waitForToastsToGo();
        Hands::hover(&m_console.window, QPoint(1438, 400));
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::SizeHorCursor);
        Hands::hover(&m_console.window, QPoint(1439, 849));
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::SizeFDiagCursor);
        Hands::hover(&m_console.window, QPoint(700, 400));
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void draggingAnEdgeResizesDownToTheMinimumAndOverlaysFollow()
    {
        openAlone(QStringLiteral("/home"));
        Common::showConfirmDialog(&m_console.window, QStringLiteral("Still here?"), 0, {},
                                  [](std::optional<int>) {});
        ModalOverlay *dialog = m_console.dialog("confirmDialog");
        QVERIFY(dialog);

        Hands::drag(&m_console.window, QPoint(1438, 848), QPoint(1338, 798));
        QTRY_COMPARE(m_console.window.size(), QSize(1340, 800));
        QTRY_COMPARE(dialog->geometry(), m_console.window.rect());

        // Far past the minimum: the window stops at it.
        Hands::drag(&m_console.window, QPoint(1338, 400), QPoint(10, 400));
        QTRY_COMPARE(m_console.window.width(), WindowFrame::minimumWindowSize.width());
        QTRY_COMPARE(dialog->geometry(), m_console.window.rect());
        QVERIFY(dialog->finish());
    }

    void resizeByHandKeepsTheOppositeEdges_data()
    {
        QTest::addColumn<int>("edges");
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<QRect>("expected");
        const QRect start(100, 100, 1440, 850);
        // The right edge stays at 1540: the left side goes from 100 to 140 and the width from 1440
        // to 1400.
        QTest::newRow("left inwards") << int(Qt::LeftEdge) << QPoint(40, 0) << QRect(140, 100, 1400, 850);
        // Moving by 1000 would leave a width of 440, so it stops at the minimum of 1024. The right
        // edge must still be at 1540, which puts the left side at 1540 - 1024 = 516, not at 1100.
        QTest::newRow("left past the minimum")
            << int(Qt::LeftEdge) << QPoint(1000, 0) << QRect(516, 100, 1024, 850);
        // Dragging up by 50 raises the top to 50 and the height to 900, with the bottom still at
        // 950.
        QTest::newRow("top outwards") << int(Qt::TopEdge) << QPoint(0, -50) << QRect(100, 50, 1440, 900);
        // The two edges answer the same movement in opposite ways: 10 to the right adds width, 10
        // down takes away height.
        QTest::newRow("top right corner")
            << int(Qt::TopEdge | Qt::RightEdge) << QPoint(10, 10) << QRect(100, 110, 1450, 840);
        // 850 - 600 would be 250, so the height stops at 640. The top does not move, as the
        // dragged edge is the bottom one.
        QTest::newRow("bottom past the minimum")
            << int(Qt::BottomEdge) << QPoint(0, -600) << QRect(100, 100, 1440, 640);
    }

    void resizeByHandKeepsTheOppositeEdges()
    {
        QFETCH(int, edges);
        QFETCH(QPoint, delta);
        QFETCH(QRect, expected);
        // A pure calculation on rectangles, so its limits can be tested without a window or a
        // pointer.
        QCOMPARE(WindowFrame::resized(QRect(100, 100, 1440, 850), Qt::Edges(edges), delta,
                                      WindowFrame::minimumWindowSize),
                 expected);
    }

    void everyPageLaysOutAtTheMinimumSize()
    {
        QCOMPARE(m_console.window.minimumSize(), WindowFrame::minimumWindowSize);
        // Set once for all routes; openAlone() does not touch the size, and cleanup() brings the
        // usual one back.
        m_console.window.resize(WindowFrame::minimumWindowSize);
        for (const QString &route : m_console.navigator->routes()) {
            openAlone(route);
            Page *page = m_console.navigator->currentPage();
            // The page gets its size from the navigator by way of events, so its needs are
            // compared only once it fills it.
            QTRY_COMPARE(page->size(), m_console.navigator->size());
            // The smallest size the page's layout can work with. If it were larger than the page,
            // parts would be cut off or overlap at the minimum window size.
            const QSize needed = page->minimumSizeHint();
            QVERIFY2(
                needed.width() <= page->width() && needed.height() <= page->height(),
                qPrintable(
                    QStringLiteral("%1 needs %2 x %3").arg(route).arg(needed.width()).arg(needed.height())));
        }
    }
};

QTEST_MAIN(TestWindowFrame)
#include "tst_windowframe.moc"
