#include "basepage.h"
#include "consolefixture.h"
#include "hands.h"
#include "lists/devicelistmodel.h"
#include "lists/groupmembermodel.h"
#include "liveclock.h"
#include "livesettings.h"
#include "page/devicelist.h"
#include "page/somethingdetail.h"
#include "presence.h"
#include "simserver.h"
#include "ui/liverefresh.h"
#include "ui/mybutton.h"
#include "ui/mycheckbox.h"
#include "ui/searchfield.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

Q_DECLARE_METATYPE(RouteRequest::Params)

namespace {

constexpr int loadTimeout = 5000;
const QString listMethod = QStringLiteral("getUserDeviceList");

// A page the refresh keeps current, and the method its refresh asks.
struct LivePage
{
    QString route;
    RouteRequest::Params params;
    QString method;
};

} // namespace

class TestLiveRefresh : public QObject
{
    Q_OBJECT

    ConsoleFixture m_console;
    Sim::Server &m_server = m_console.server;
    Navigator *m_navigator = nullptr;

    BasePageWidget *current() const { return qobject_cast<BasePageWidget *>(m_navigator->currentPage()); }
    LiveRefresh *live() const { return current()->findChild<LiveRefresh *>(); }

    // Opens the page and waits for its first answer.
    void open(const LivePage &page)
    {
        if (page.route == u"/home")
            m_navigator->reset(page.route);
        else
            m_navigator->open(page.route, page.params);
        QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount(page.method) >= 1, loadTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(current()->state()->loadState == DL::SUCCESS, loadTimeout);
        // The first answer is in once the refresh has started beating.
        QSignalSpy beat(live(), &LiveRefresh::checked);
        QVERIFY(beat.wait(loadTimeout));
    }

    // Moves the clock on and waits until the shown page has looked at it.
    void advance(qint64 seconds)
    {
        m_server.advance(seconds);
        QSignalSpy beat(live(), &LiveRefresh::checked);
        QVERIFY(beat.wait(loadTimeout));
    }

    // Moves the clock on and waits until the pass it starts has ended.
    void refresh(qint64 seconds = 30)
    {
        advance(seconds);
        QTRY_VERIFY_WITH_TIMEOUT(!live()->inFlight(), loadTimeout);
    }

    QString asOf() const
    {
        const auto *line = current()->findChild<QLabel *>(QStringLiteral("asOf"));
        return line && line->isVisible() ? line->text() : QString();
    }

    QList<qint64> listedPages() const
    {
        QList<qint64> pages;
        for (const Sim::Request &request : m_server.requests()) {
            if (request.method != listMethod)
                continue;
            for (const auto &[key, value] : request.query) {
                if (key == u"pageIdx")
                    pages.append(value.toLongLong());
            }
        }
        return pages;
    }

    QString detailValue(const QString &label) const
    {
        for (const TEMP_LIST_ELEMENT &row :
             static_cast<SomethingDetailPageState *>(current()->state())->rows) {
            if (row.label == label)
                return row.value.value_or(QString());
        }
        return QString();
    }

    static QList<LivePage> livePages()
    {
        return {{QStringLiteral("/home"), {}, QStringLiteral("getStateInfo")},
                {QStringLiteral("/devicelist"), {}, listMethod},
                {QStringLiteral("/member"),
                 {{"gid", "501"}, {"gname", "Patrol"}},
                 QStringLiteral("getPocDeviceListInGroup")},
                {QStringLiteral("/devdetail"), {{"iccid", "864731040001005"}}, QStringLiteral("getDevice")}};
    }

private Q_SLOTS:
    void initTestCase()
    {
        LiveRefresh::heartbeatMs = 5;
        LiveClock::setForTesting([this] { return m_server.now(); });
        m_server.setNow(QDateTime(QDate::currentDate(), QTime(10, 0)));
        QVERIFY(m_console.start());
        m_navigator = m_console.navigator;
        QVERIFY(QTest::qWaitForWindowExposed(&m_console.window));
    }

    void init()
    {
        m_server.setNow(QDateTime(QDate::currentDate(), QTime(10, 0)));
        m_server.loadSeed();
        m_server.clearFaults();
        LiveSettings::instance().setRefreshSeconds(30);
        QVERIFY(m_console.signIn());
        Presence::instance().clear();
        m_navigator->reset(QStringLiteral("/home"));
        m_server.clearRequests();
    }

    void cleanup()
    {
        m_server.releaseHeld();
        m_console.closeDialogs();
    }

    // Searched and scrolled with every page in, the list takes the service's changes into its rows
    // and keeps the search and the scroll; each pass asks for the pages one after another.
    void deviceListFollowsTheService()
    {
        open({QStringLiteral("/devicelist"), {}, listMethod});
        auto *page = qobject_cast<DeviceListPage *>(current());
        DeviceListModel *model = page->listModel();
        QListView *view = page->listView();
        auto *search = page->findChild<SearchField *>();
        Hands::typeInto(search->lineEdit(), QStringLiteral("8647"));
        QTRY_COMPARE_WITH_TIMEOUT(model->devices().size(), 50, loadTimeout);
        Hands::scrollToRow(view, page->viewIndex(model->indexOfDevice(40)));
        const int scrolled = view->verticalScrollBar()->value();
        QVERIFY(scrolled > 0);

        m_server.data().device(20001)->online = false;
        m_server.data().device(20045)->name = QStringLiteral("Unit 45 renamed");
        m_server.clearRequests();
        refresh(300);
        QCOMPARE(listedPages(), (QList<qint64>{0, 1, 2}));
        const QModelIndex renamed = model->indexOfDevice(*model->positionOfUid(20045));
        QCOMPARE(renamed.data().toString(), QStringLiteral("Unit 45 renamed"));
        const QModelIndex offline = model->indexOfDevice(*model->positionOfUid(20001));
        QCOMPARE(offline.data(DeviceListModel::OnlineTextRole).toString(),
                 QStringLiteral("Offline since 10:05"));
        QVERIFY(offline.data(Qt::AccessibleTextRole).toString().endsWith(u"Offline since 10:05"));
        QCOMPARE(model->devices().size(), 50);
        QCOMPARE(search->text(), QStringLiteral("8647"));
        QCOMPARE(view->verticalScrollBar()->value(), scrolled);

        // One pass at a time: while its first page is held, later ticks send nothing.
        m_server.setFault(listMethod, {.untilReleased = true, .times = 1});
        m_server.clearRequests();
        advance(30);
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(listMethod), 1, loadTimeout);
        advance(30);
        advance(30);
        QCOMPARE(m_server.requestCount(listMethod), 1);
        // Released, the pass goes on with the next page; the ticks it missed make the next one due.
        m_server.releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(listedPages().size() >= 3, loadTimeout);
        QCOMPARE(listedPages().mid(0, 3), (QList<qint64>{0, 1, 2}));
    }

    void failedRefreshKeepsThePage_data()
    {
        QTest::addColumn<int>("which");
        const QList<LivePage> pages = livePages();
        for (int i = 0; i < pages.size(); ++i)
            QTest::newRow(qPrintable(pages.at(i).route)) << i;
    }

    // A refresh that fails leaves the page as it was and says how old it is; the next good one
    // takes that away.
    void failedRefreshKeepsThePage()
    {
        QFETCH(int, which);
        const LivePage livePage = livePages().at(which);
        open(livePage);
        const QString lastGood = m_server.now().toString(QStringLiteral("HH:mm:ss"));
        QCOMPARE(asOf(), QString());

        m_server.setFault(livePage.method, {.status = 500, .times = 1});
        refresh(30);
        QCOMPARE(asOf(), QStringLiteral("as of ") + lastGood);
        QVERIFY(current()->state()->loadState == DL::SUCCESS);
        QVERIFY(current()->findChild<QLabel *>(QStringLiteral("loadStatus")) == nullptr ||
                !current()->findChild<QLabel *>(QStringLiteral("loadStatus"))->isVisible());

        refresh(30);
        QCOMPARE(asOf(), QString());
    }

    void intervalOff_data() { failedRefreshKeepsThePage_data(); }

    // Off sends nothing however long the page stays; switched on, a due refresh goes at once.
    void intervalOff()
    {
        QFETCH(int, which);
        const LivePage livePage = livePages().at(which);
        LiveSettings::instance().setRefreshSeconds(0);
        open(livePage);
        const int loads = m_server.requestCount(livePage.method);
        advance(3600);
        advance(3600);
        QCOMPARE(m_server.requestCount(livePage.method), loads);

        LiveSettings::instance().setRefreshSeconds(10);
        QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount(livePage.method) > loads, loadTimeout);
    }

    // A page under another one waits, and refreshes as soon as it is on top again if due.
    void pageBackOnTopRefreshes()
    {
        open({QStringLiteral("/devicelist"), {}, listMethod});
        m_navigator->open(QStringLiteral("/setting"));
        m_server.clearRequests();
        m_server.advance(60);
        QCOMPARE(m_server.requestCount(listMethod), 0);
        ConsoleFixture::tap(m_console.find(QStringLiteral("back")));
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(listMethod), 1, loadTimeout);
    }

    // A privilege ticked while a refresh with the old value is on its way keeps the tick.
    void privilegeSurvivesAHeldRefresh()
    {
        const QString members = QStringLiteral("getPocDeviceListInGroup");
        open({QStringLiteral("/member"), {{"gid", "501"}, {"gname", "Patrol"}}, members});
        ConsoleFixture::tap(m_console.find(QStringLiteral("privil_setting")));
        QTRY_VERIFY(!m_console.privilBox(20001, "mute").isEmpty());
        QVERIFY(!m_console.privilTicked(20001, "mute"));

        m_server.setFault(members, {.untilReleased = true, .times = 1});
        m_server.setFault(QStringLiteral("setMemberPrivilInGroup"), {.untilReleased = true, .times = 1});
        advance(30);
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(members), 2, loadTimeout);
        m_console.tapPrivil(20001, "mute");
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(QStringLiteral("setMemberPrivilInGroup")), 1,
                                  loadTimeout);
        QVERIFY(m_console.privilTicked(20001, "mute"));
        // The list answers first, from before the change.
        m_server.releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(!live()->inFlight(), loadTimeout);
        QVERIFY(m_console.privilTicked(20001, "mute"));

        refresh(30);
        QVERIFY(m_console.privilTicked(20001, "mute"));
        QCOMPARE(m_console.memberRow(20002).data(GroupMemberModel::OnlineTextRole).toString(),
                 QStringLiteral("Offline"));
    }

    // The detail page names the online state, and when the console saw the device go offline.
    void detailShowsOfflineSince()
    {
        open({QStringLiteral("/devdetail"), {{"iccid", "864731040001005"}}, QStringLiteral("getDevice")});
        QCOMPARE(detailValue(QStringLiteral("Online state")), QStringLiteral("Online"));
        m_server.data().device(20001)->online = false;
        m_server.advance(7 * 60);
        refresh(0);
        QCOMPARE(detailValue(QStringLiteral("Online state")), QStringLiteral("Offline since 10:07"));

        // Seen elsewhere first, the page reads it at once.
        Presence::instance().observe(20001, true, m_server.now());
        QTRY_COMPARE(detailValue(QStringLiteral("Online state")), QStringLiteral("Online"));
    }

    void settingsRowsChangeTheChoices()
    {
        m_navigator->open(QStringLiteral("/setting"));
        ConsoleFixture::tap(m_console.find(QStringLiteral("refresh_interval")));
        QTRY_VERIFY(m_console.dialog("confirmDialog"));
        ConsoleFixture::tap(
            m_console.dialog("confirmDialog")->findChild<MyCheckBox *>(QStringLiteral("choice10")));
        ConsoleFixture::tap(
            m_console.dialog("confirmDialog")->findChild<MyButton *>(QStringLiteral("confirm")));
        QTRY_COMPARE(LiveSettings::instance().refreshSeconds(), 10);
        bool shows = false;
        for (auto *label : m_console.find(QStringLiteral("refresh_interval"))->findChildren<QLabel *>())
            shows = shows || label->text() == u"10 s";
        QVERIFY(shows);

        QTRY_VERIFY(!m_console.dialog("confirmDialog"));
        ConsoleFixture::tap(m_console.find(QStringLiteral("fix_alert_after")));
        QTRY_VERIFY(m_console.dialog("confirmDialog"));
        ConsoleFixture::tap(
            m_console.dialog("confirmDialog")->findChild<MyCheckBox *>(QStringLiteral("choice30")));
        ConsoleFixture::tap(
            m_console.dialog("confirmDialog")->findChild<MyButton *>(QStringLiteral("cancel")));
        QTRY_VERIFY(!m_console.dialog("confirmDialog"));
        QCOMPARE(LiveSettings::instance().fixAgeMinutes(), LiveSettings::defaultFixAgeMinutes);
    }
};

QTEST_MAIN(TestLiveRefresh)
#include "tst_liverefresh.moc"
