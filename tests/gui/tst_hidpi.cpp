#include "basepage.h"
#include "consolefixture.h"
#include "handles.h"
#include "lists/devicelistmodel.h"
#include "localservice.h"
#include "page/devicelist.h"
#include "ui/pixmaps.h"
#include "ui/searchfield.h"

#include <QScrollBar>

// On a dense screen (the suite runs at QT_SCALE_FACTOR 2, and again at 3) every picture has a
// device pixel for each screen pixel it covers: none is drawn stretched from a smaller pixmap.
class TestHiDpi : public QObject
{
    Q_OBJECT

    ConsoleFixture m_console;

    // The application-wide ratio is the highest among the screens, while blurredPictures asks each
    // label for its own. It needs a running QGuiApplication.
    static qreal screenRatio() { return qGuiApp->devicePixelRatio(); }

    // The labels' pictures on the current page and in the window's frame, named for a failure.
    QStringList blurredPictures() const
    {
        QStringList found;
        for (QLabel *label : m_console.window.findChildren<QLabel *>()) {
            const QPixmap pixmap = label->pixmap();
            if (pixmap.isNull() || !label->isVisible())
                continue;
            // A label with scaled contents stretches its pixmap over the contents rectangle, so
            // that rectangle counts; otherwise the pixmap's own logical size does. At ratio 2, a
            // 48x48 pixmap scaled into 30x30 needs 60 pixels a side and is reported.
            const QSizeF shown = label->hasScaledContents() ? QSizeF(label->contentsRect().size())
                                                            : pixmap.deviceIndependentSize();
            const QSizeF needed = shown * label->devicePixelRatioF();
            // The ratio test also catches a pixmap large enough but tagged too low, such as
            // 200x200 at ratio 1 scaled into 24x24 on a ratio 2 screen. Half a pixel of slack
            // absorbs fractional sizes.
            if (pixmap.devicePixelRatio() < label->devicePixelRatioF() ||
                pixmap.width() < needed.width() - 0.5 || pixmap.height() < needed.height() - 0.5) {
                QStringList path;
                for (QObject *o = label; o && o != &m_console.window; o = o->parent())
                    path.prepend(o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className())
                                                           : o->objectName());
                found.append(QStringLiteral("%1: %2x%3 at ratio %4")
                                 .arg(path.join(u'/'))
                                 .arg(pixmap.width())
                                 .arg(pixmap.height())
                                 .arg(pixmap.devicePixelRatio()));
            }
        }
        return found;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // At ratio 1 a helper that ignored the screen would still pass.
        QVERIFY2(screenRatio() >= 2, "run with QT_SCALE_FACTOR=2 or more");
        QVERIFY(m_console.start());
        QVERIFY(m_console.signIn());
        QVERIFY(QTest::qWaitForWindowExposed(&m_console.window));
    }

    // Nothing may be in flight at exit: the network's own thread frees an aborted transfer only
    // when it gets to run.
    void cleanupTestCase()
    {
        m_console.navigator->reset(QStringLiteral("/login"));
        // The closed pages go, aborting what they had on its way; the network's own thread frees
        // those transfers before it takes a request sent after them, whose answer is the marker.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        LocalService::roundTrip(m_console.server);
    }

    void helpersDrawForTheScreen_data()
    {
        QTest::addColumn<QPixmap>("pixmap");
        QTest::addColumn<QSize>("logical");
        const QString device = QStringLiteral(":/images/device.png");
        QTest::newRow("to height, no ratio asked") << Pixmaps::toHeight(device, 24) << QSize(24, 24);
        // The ratio asked is 2 but the screen's ratio is expected, so in the run at 3 this row
        // must still give 72x72 pixels.
        QTest::newRow("to height at 2") << Pixmaps::toHeight(device, 24, 2.0) << QSize(24, 24);
        QTest::newRow("to width, no ratio asked")
            << Pixmaps::toWidth(QStringLiteral(":/images/checked.png"), 16) << QSize(16, 16);
        // Tinting and fading start from a finished pixmap, and the result must keep its ratio as
        // well as its size.
        QTest::newRow("tinted") << Pixmaps::tinted(Pixmaps::toHeight(device, 24, 2.0), Qt::red)
                                << QSize(24, 24);
        QTest::newRow("faded") << Pixmaps::faded(Pixmaps::toHeight(QStringLiteral(":/images/logo.png"), 100),
                                                 0.85)
                               << QSize(100, 100);
        QTest::newRow("canvas") << Pixmaps::canvas(QSize(14, 14)) << QSize(14, 14);
    }

    void helpersDrawForTheScreen()
    {
        QFETCH(QPixmap, pixmap);
        QFETCH(QSize, logical);
        QVERIFY(!pixmap.isNull());
        QCOMPARE(pixmap.devicePixelRatio(), screenRatio());
        QCOMPARE(pixmap.deviceIndependentSize(), QSizeF(logical));
        // Logical size and ratio are checked apart from the raw pixels: 24x24 at ratio 2 must be
        // 48x48.
        QCOMPARE(pixmap.size(), (QSizeF(logical) * screenRatio()).toSize());
    }

    void everyPicture_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<RouteRequest::Params>("params");
        QTest::newRow("login") << "/login" << RouteRequest::Params{};
        QTest::newRow("home") << "/home" << RouteRequest::Params{};
        QTest::newRow("settings") << "/setting" << RouteRequest::Params{};
        QTest::newRow("device list") << "/devicelist" << RouteRequest::Params{};
        QTest::newRow("device detail") << "/devdetail" << RouteRequest::Params{{"iccid", "864731040001005"}};
        QTest::newRow("group list") << "/grouplist" << RouteRequest::Params{};
        QTest::newRow("members") << "/member" << RouteRequest::Params{{"gid", "501"}, {"gname", "Patrol"}};
        QTest::newRow("new group") << "/addgroup" << RouteRequest::Params{};
        QTest::newRow("register") << "/reg" << RouteRequest::Params{};
        QTest::newRow("task messages") << "/msghistory" << RouteRequest::Params{};
        QTest::newRow("recordings") << "/recordlist" << RouteRequest::Params{};
    }

    void everyPicture()
    {
        QFETCH(QString, route);
        QFETCH(RouteRequest::Params, params);
        // Each row starts from a fresh stack with home at the bottom; the home row is then already
        // where it should be.
        m_console.navigator->reset(QStringLiteral("/home"));
        if (route != u"/home")
            m_console.navigator->open(route, params);
        // Without this, a page that sent the user elsewhere would have the wrong pictures
        // measured.
        QCOMPARE(m_console.navigator->currentPage()->request().route(), route);
        // Pages with a list show their rows once the service has answered.
        (void)QTest::qWaitFor(
            [this] {
                // The label is looked up again on each poll, and a page without one ends the wait
                // at once. A timeout is not a failure in itself: the pictures are then checked as
                // they stand.
                auto *status = m_console.find<QLabel>(QStringLiteral("loadStatus"));
                return !status || !status->isVisible() || status->text().isEmpty();
            },
            5000);
        const QStringList blurred = blurredPictures();
        QVERIFY2(blurred.isEmpty(), qPrintable(blurred.join(u'\n')));
    }

    // A user's hands land where things are drawn on a dense screen too: a side-menu row, a search
    // field and its small clear button, a scroll bar's handle dragged, and a row the wheel brings
    // back into sight.
    void handsLandWhereTheyPoint()
    {
        m_console.navigator->reset(QStringLiteral("/home"));
        auto *home = qobject_cast<BasePageWidget *>(m_console.navigator->currentPage());
        QVERIFY(home);
        m_console.tap(home->sideMenu()->findChild<QWidget *>(QStringLiteral("mydevice")));
        auto *page = qobject_cast<DeviceListPage *>(m_console.navigator->currentPage());
        QVERIFY(page);
        QTRY_VERIFY(page->state()->loadState == DL::SUCCESS);
        QListView *view = page->listView();
        const int allRows = view->model()->rowCount();
        QVERIFY(allRows > 1);

        // A search loads the rest of the account behind the list; the user waits for its bar to go.
        auto *search = page->findChild<SearchField *>();
        Hands::typeInto(search, QStringLiteral("Unit"));
        QCOMPARE(search->text(), QStringLiteral("Unit"));
        QTRY_VERIFY(!page->findChild<QWidget *>(QStringLiteral("searchProgress"))->isVisible());
        const int found = view->model()->rowCount();
        QVERIFY(found < allRows);
        Hands::click(search->findChild<QWidget *>(QStringLiteral("searchClear")));
        QCOMPARE(search->text(), QString());
        QVERIFY(view->model()->rowCount() > found);

        QScrollBar *bar = view->verticalScrollBar();
        QVERIFY2(bar->isVisible() && bar->maximum() > 0, "the list needs to scroll here");
        const QRect slider = Handles::handleOf(bar);
        Hands::drag(bar, slider.center(), QPoint(slider.center().x(), bar->height() + 40));
        QCOMPARE(bar->value(), bar->maximum());

        const QModelIndex first = page->viewIndex(page->listModel()->indexOfDevice(0));
        const QString iccid = first.data(DeviceListModel::IccidRole).toString();
        QVERIFY(!iccid.isEmpty());
        Hands::clickRow(view, first);
        QTRY_COMPARE(m_console.navigator->currentPage()->request().route(), QStringLiteral("/devdetail"));
        QCOMPARE(m_console.navigator->currentPage()->request().text(QStringLiteral("iccid")),
                 std::optional<QString>(iccid));
    }
};

QTEST_MAIN(TestHiDpi)
#include "tst_hidpi.moc"
