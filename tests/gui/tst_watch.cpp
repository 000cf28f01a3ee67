/*
 * Tests watching devices and groups end to end against a simulated service. A test changes a
 * device on the service's side, waits for the watcher to poll, then checks the alert entries, the
 * title bar badge, the alert panel and the notifications that were sent. Alerts come from a change
 * between polls, so the tests let a pass see the starting state before they change it. The watch
 * list, the alerts and the watcher are singletons that outlive a test, so init() empties the first
 * two. Qt Test runs the slots in the order they are declared, and the first test relies on that.
 */
#include "alerts.h"
#include "consolefixture.h"
#include "hands.h"
#include "lists/alertlistmodel.h"
#include "lists/alertrowdelegate.h"
#include "lists/devicelistmodel.h"
#include "lists/devicerowdelegate.h"
#include "lists/groupmemberdelegate.h"
#include "lists/groupmembermodel.h"
#include "liveclock.h"
#include "notifications.h"
#include "page/alertpanel.h"
#include "page/devicedetail.h"
#include "page/devicelist.h"
#include "pageresult.h"
#include "ui/alertbadge.h"
#include "ui/watchtoggle.h"
#include "watcher.h"
#include "watchlist.h"

#include <QListView>
#include <QTest>

namespace {

constexpr qint64 unit7 = 20001; // online in the seed, in Patrol (501)
const QString unit7Imei = QStringLiteral("864731040001005");
constexpr qint64 unit8 = 20005; // offline in the seed, in no group
constexpr qint64 patrol = 501;
constexpr qint64 inPatrol = 20007;

// A global, because a Qt message handler is a plain function and can carry no state of its own.
QStringList messagesSeen;

// While installed it keeps messages instead of printing them. The category goes in front of the
// text, so a filter on the list matches either one.
void keepMessages(QtMsgType, const QMessageLogContext &context, const QString &text)
{
    messagesSeen.append(QString::fromLatin1(context.category ? context.category : "") + u' ' + text);
}

} // namespace

// One console and one simulated server serve the whole run; only the notification service is made
// anew for each test.
class TestWatch : public QObject
{
    Q_OBJECT

    ConsoleFixture m_console;
    // Must stay below m_console: members are initialised in the order they are declared, and this
    // binds to a part of it.
    Sim::Server &m_server = m_console.server;
    std::unique_ptr<TestNotifications> m_notifications;
    PageResult m_page;

    // Gives the service's own record, so assigning to it changes what the next poll reads. The uid
    // must exist there, as the result is dereferenced unchecked.
    Sim::Device &device(qint64 uid) { return *m_server.data().device(int(uid)); }
    Page *current() const { return m_console.navigator->currentPage(); }
    AlertBadge *badge() const
    {
        return m_console.window.findChild<AlertBadge *>(QStringLiteral("alertBadge"));
    }

    // Two passes that start after this call: the second saw whatever the service had by now.
    bool passesSeeTheService()
    {
        // With passes() at 5 this waits for 7, so a pass already under way at the call is not
        // enough to end the wait. After 10 seconds without them the result is false, which is why
        // callers wrap it in QVERIFY.
        const int after = Watcher::instance().passes() + 2;
        return QTest::qWaitFor([after] { return Watcher::instance().passes() >= after; }, 10000);
    }

    QListView *alertList() const { return m_console.find<QListView>(QStringLiteral("alertList")); }

    // Needs an unacknowledged alert, since the badge is hidden without one.
    void openPanelFromTheBadge()
    {
        QTRY_VERIFY(badge()->isVisible());
        Hands::click(badge());
        QTRY_VERIFY(qobject_cast<AlertPanelPage *>(current()));
        QTRY_VERIFY(alertList() && alertList()->isVisible());
    }

    void acknowledgeRow(int row)
    {
        QListView *list = alertList();
        const QModelIndex index = list->model()->index(row, 0);
        // Scroll before asking for visualRect(): it is relative to the viewport, so scrolling
        // afterwards would leave the click in the wrong place.
        Hands::scrollToRow(list, index);
        Hands::click(list->viewport(),
                     AlertRowDelegate::acknowledgeRect(list->visualRect(index), list->font()).center());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_console.start());
        // Short intervals, so that two full passes fit easily into the waits used below.
        Watcher::passMs = 40;
        Watcher::deviceGapMs = 1;
        // The console reads its time from the simulated server, so the two agree on what is now.
        LiveClock::setForTesting([this] { return m_server.now(); });
    }

    void init()
    {
        m_server.loadSeed();
        m_server.clearFaults();
        QVERIFY(m_console.signIn());
        WatchList &list = WatchList::instance();
        // Walks a copy, because ending a watch changes the list being read.
        for (const WatchList::Device &d : QList(list.devices()))
            list.endDevice(d.uid);
        for (const WatchList::Group &g : QList(list.groups()))
            list.setGroup(g.gid, g.name, false);
        // Comes after the watches are ended, so nothing still watched can leave an entry behind
        // for the next test.
        Alerts::instance().clear();
        m_console.navigator->reset(QStringLiteral("/home"));
        // Only created here. A test that wants notifications calls start() itself, and the first
        // one leaves that out on purpose.
        m_notifications = std::make_unique<TestNotifications>();
    }

    void cleanup()
    {
        m_notifications.reset();
        m_console.closeDialogs();
    }

    // First, while nothing in the run has told of a missing service yet.
    void withoutANotificationServiceThePanelStillWorks()
    {
        WatchList::instance().setDevice(unit8, QStringLiteral("Unit 8"), true);
        // The seed has this device offline. It goes online before the waited passes, so online is
        // the starting state, and the two changes after it give the count of 2 checked in the
        // panel.
        device(unit8).online = true;
        QVERIFY(passesSeeTheService());
        messagesSeen.clear();
        const QtMessageHandler before = qInstallMessageHandler(keepMessages);
        device(unit8).online = false;
        QVERIFY(passesSeeTheService());
        device(unit8).online = true;
        QVERIFY(passesSeeTheService());
        qInstallMessageHandler(before);

        openPanelFromTheBadge();
        QCOMPARE(alertList()->model()->index(0, 0).data(AlertListModel::CountRole).toInt(), 2);
        const QStringList told = messagesSeen.filter(QStringLiteral("notification"));
        // Two alerts were raised with no service to take them, yet at most one message may mention
        // it; none at all passes too.
        QVERIFY2(told.size() <= 1, qPrintable(told.join(u'\n')));
    }

    // Watched from its row: the service turns it off, and the panel, the desktop and the title bar
    // tell; acknowledged, it comes back as a new entry; clicking the notification shows the device.
    void aDeviceWatchedFromItsRowIsFollowed()
    {
        QVERIFY(m_notifications->start());
        ConsoleFixture::tap(m_console.find(QStringLiteral("mydevice")));
        QTRY_VERIFY(qobject_cast<DeviceListPage *>(current()));
        auto *page = qobject_cast<DeviceListPage *>(current());
        QListView *view = page->listView();
        // Looked up again at each use, since a model index does not outlive a refresh of the list.
        const auto row = [&] { return OnScreen::rowWith(view, DeviceListModel::UidRole, unit7); };
        QTRY_VERIFY(row().isValid());
        Hands::scrollToRow(view, row());
        Hands::click(view->viewport(),
                     DeviceRowDelegate::watchRect(view->visualRect(row()), view->font(), false).center());
        QVERIFY(WatchList::instance().watchesDevice(unit7));
        // Lets the watcher see the device online first. That first look must raise nothing, which
        // the hidden badge confirms.
        QVERIFY(passesSeeTheService());
        QCOMPARE(current(), page); // the chip's tap opened nothing
        QVERIFY(!badge()->isVisible());

        device(unit7).online = false;
        QTRY_COMPARE(Alerts::instance().unacknowledged(), 1);
        QTRY_COMPARE(m_notifications->sent.size(), 1);
        QCOMPARE(m_notifications->sent.at(0).summary, QStringLiteral("Unit 7"));
        QVERIFY(m_notifications->sent.at(0).body.contains(QStringLiteral("offline")));
        QVERIFY(m_notifications->sent.at(0).actions.contains(QStringLiteral("default")));
        QTRY_VERIFY(badge()->isVisible());
        QVERIFY(badge()->accessibleName().startsWith(u'1'));

        openPanelFromTheBadge();
        const QModelIndex first = alertList()->model()->index(0, 0);
        QCOMPARE(first.data(AlertListModel::SubjectRole).toString(), QStringLiteral("Unit 7"));
        QCOMPARE(Alert::Kind(first.data(AlertListModel::KindRole).toInt()), Alert::Kind::WentOffline);
        acknowledgeRow(0);
        QCOMPARE(Alerts::instance().unacknowledged(), 0);
        QVERIFY(!badge()->isVisible());
        // Acknowledging in the panel also withdraws the notification from the desktop, by the id
        // it was sent with.
        QTRY_COMPARE(m_notifications->closed, QList<uint>{m_notifications->sent.at(0).id});

        device(unit7).online = true;
        QTRY_COMPARE(Alerts::instance().unacknowledged(), 1);
        QVERIFY(qobject_cast<AlertPanelPage *>(current())); // the button's tap opened nothing
        // The acknowledged entry stays in the list, and the new one goes above it at row 0.
        QCOMPARE(alertList()->model()->rowCount(), 2);
        QCOMPARE(Alert::Kind(alertList()->model()->index(0, 0).data(AlertListModel::KindRole).toInt()),
                 Alert::Kind::CameBack);
        QTRY_COMPARE(m_notifications->sent.size(), 2);
        // Zero means a notification of its own: the earlier one was closed, so there is nothing
        // left to replace.
        QCOMPARE(m_notifications->sent.at(1).replaces, 0u);

        m_notifications->click(m_notifications->sent.at(1).id);
        QTRY_VERIFY(qobject_cast<DeviceDetailPage *>(current()));
        // The page's iccid holds the device's IMEI here, not its uid.
        QCOMPARE(qobject_cast<DeviceDetailPage *>(current())->iccid, unit7Imei);
    }

    // Going offline and back and offline again before anyone looks: one entry counted three
    // times, and one notification replaced rather than three.
    void flappingIsOneEntryWithACount()
    {
        QVERIFY(m_notifications->start());
        m_page.open(m_console.navigator, QStringLiteral("/devdetail"),
                    {{QStringLiteral("iccid"), unit7Imei}});
        QTRY_VERIFY(m_console.find<WatchToggle>(QStringLiteral("watchDevice")));
        ConsoleFixture::tap(m_console.find<WatchToggle>(QStringLiteral("watchDevice")));
        QVERIFY(WatchList::instance().watchesDevice(unit7));
        QCOMPARE(m_console.find<WatchToggle>(QStringLiteral("watchDevice"))->text(),
                 QStringLiteral("Watching"));
        // The toggle watches for online and offline only; following the location is a separate
        // choice.
        QVERIFY(!WatchList::instance().watchesLocation(unit7));
        QVERIFY(passesSeeTheService());

        // The device starts online, so these are three changes: off, on, off. Waiting after each
        // one matters, because a change undone between two polls would not be seen.
        for (bool online : {false, true, false}) {
            device(unit7).online = online;
            QVERIFY(passesSeeTheService());
        }
        QCOMPARE(Alerts::instance().entries().size(), 1);
        QCOMPARE(Alerts::instance().entries().at(0).count, 3);
        QTRY_COMPARE(m_notifications->sent.size(), 3);
        const uint id = m_notifications->sent.at(0).id;
        // Both later ones name the first id, so the desktop shows a single notification that is
        // updated in place.
        QCOMPARE(m_notifications->sent.at(1).replaces, id);
        QCOMPARE(m_notifications->sent.at(2).replaces, id);
        QVERIFY(m_notifications->sent.at(2).body.contains(QStringLiteral("×3")));

        openPanelFromTheBadge();
        QCOMPARE(alertList()->model()->rowCount(), 1);
        QCOMPARE(alertList()->model()->index(0, 0).data(AlertListModel::CountRole).toInt(), 3);
    }

    // The group watched from its page, and one of its members by itself: one alert.
    void aWatchedGroupAndItsMemberAlertOnce()
    {
        QVERIFY(m_notifications->start());
        // Set explicitly so that going offline below is a change.
        device(inPatrol).online = true;
        m_page.open(m_console.navigator, QStringLiteral("/member"),
                    {{QStringLiteral("gid"), QString::number(patrol)},
                     {QStringLiteral("gname"), QStringLiteral("Patrol")}});
        QTRY_VERIFY(m_console.find<WatchToggle>(QStringLiteral("watchGroup")));
        ConsoleFixture::tap(m_console.find<WatchToggle>(QStringLiteral("watchGroup")));
        QVERIFY(WatchList::instance().watchesGroup(patrol));
        QTRY_VERIFY(m_console.memberRow(inPatrol).isValid());
        QListView *members = m_console.memberList();
        Hands::scrollToRow(members, m_console.memberRow(inPatrol));
        Hands::click(members->viewport(),
                     GroupMemberDelegate::watchRect(members->visualRect(m_console.memberRow(inPatrol)),
                                                    members->font(), m_console.memberRow(inPatrol))
                         .center());
        QVERIFY(WatchList::instance().watchesDevice(inPatrol));
        // The tap on the watch chip must not also select the member's row.
        QVERIFY(!m_console.memberRow(inPatrol).data(GroupMemberModel::SelectedRole).toBool());
        QVERIFY(passesSeeTheService());

        device(inPatrol).online = false;
        QVERIFY(passesSeeTheService());
        // The device is covered twice, by the group's watch and by its own, but one change gives
        // one entry.
        QCOMPARE(Alerts::instance().entries().size(), 1);
        QTRY_COMPARE(m_notifications->sent.size(), 1);
    }

    void aDeletedDeviceEndsItsWatchWithANotice()
    {
        QVERIFY(m_notifications->start());
        WatchList::instance().setDevice(unit8, QStringLiteral("Unit 8"), true);
        QVERIFY(passesSeeTheService());
        // Gone from the service altogether, which differs from being offline: the watch itself
        // ends, and the entry's kind says so.
        m_server.data().devices.removeIf([](const Sim::Device &d) { return d.uid == unit8; });
        QTRY_VERIFY(!WatchList::instance().watchesDevice(unit8));
        QCOMPARE(Alerts::instance().entries().size(), 1);
        QCOMPARE(Alerts::instance().entries().at(0).kind, Alert::Kind::WatchEnded);
        QTRY_COMPARE(m_notifications->sent.size(), 1);
        QCOMPARE(m_notifications->sent.at(0).summary, QStringLiteral("Unit 8"));
    }

    // The service ends the sign-in during a poll: the login page, and after signing in again the
    // same watches.
    void aReloginDuringAPollKeepsTheWatchList()
    {
        WatchList::instance().setDevice(unit8, QStringLiteral("Unit 8"), true);
        WatchList::instance().setGroup(patrol, QStringLiteral("Patrol"), true);
        QVERIFY(passesSeeTheService());
        // The fault applies to one request only, so the polls after the new sign-in get normal
        // answers.
        m_server.setFault(QStringLiteral("getUserDeviceList"),
                          {.body = R"({"ret":-4,"msg":"expired"})", .times = 1});
        QTRY_COMPARE(m_console.navigator->stackNames(), QStringList{QStringLiteral("/login")});
        QVERIFY(!Watcher::instance().isRunning());
        QVERIFY(m_console.signIn());
        QVERIFY(WatchList::instance().watchesDevice(unit8));
        QVERIFY(WatchList::instance().watchesGroup(patrol));
        // Also shows that signing in started the watcher again, as passes() would otherwise stand
        // still.
        QVERIFY(passesSeeTheService());
        // Neither the interruption nor the first look after it counts as a change.
        QVERIFY(Alerts::instance().entries().isEmpty());
    }
};

QTEST_MAIN(TestWatch)
#include "tst_watch.moc"
