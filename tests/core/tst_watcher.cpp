/*
 * Runs the real Watcher against a simulated server and checks what its polling passes do to the
 * alerts, the presence states and the watch list. A test changes the server's data or faults,
 * waits with nextPass() or onePass() until the Watcher has seen the change, then reads the Alerts,
 * Presence and WatchList singletons. Those singletons, the Watcher and the server live through the
 * whole run, so init() puts them into a known state and signs in before each test, and cleanup()
 * signs out. The server has to listen before the API address is set, and both must be done before
 * the first sign-in. WatchDiff::apply is tested directly, without a poll.
 */
#include "alerts.h"
#include "liveclock.h"
#include "livesettings.h"
#include "manager.h"
#include "messages.h"
#include "presence.h"
#include "session.h"
#include "signin.h"
#include "simserver.h"
#include "watcher.h"
#include "watchlist.h"

#include <QTest>

using Seen = QList<WatchDiff::Seen>;
using Changes = QList<QPair<qint64, bool>>;
using Last = QHash<qint64, bool>;

Q_DECLARE_METATYPE(Seen)

namespace {

// Patrol (501): 20001, 20007, 20008, 20006 among its members; 20005 is in no watched group here.
constexpr qint64 patrol = 501;
constexpr qint64 inPatrol = 20007;
constexpr qint64 alone = 20005;

Seen seen(std::initializer_list<std::pair<qint64, bool>> items)
{
    Seen list;
    for (const auto &[uid, online] : items)
        list.append({uid, online});
    return list;
}

// The pointers lead into the alert entries, which a pass may change. The tests therefore call this
// again after each wait instead of keeping an older result.
QList<const Alert *> alertsAbout(qint64 uid)
{
    QList<const Alert *> found;
    for (const Alert &a : Alerts::instance().entries()) {
        if (a.uid == uid)
            found.append(&a);
    }
    return found;
}

} // namespace

// Qt Test calls initTestCase() once and init() and cleanup() around each test, also around each
// row of a data-driven one.
class TestWatcher : public QObject
{
    Q_OBJECT

    Sim::Server m_server;

    // The uid must exist in the server's current data, since the pointer is dereferenced
    // unchecked. The tests look the device up anew for each change because the data is reloaded
    // and can have devices removed.
    Sim::Device &device(qint64 uid) { return *m_server.data().device(int(uid)); }

    // Makes the asynchronous login synchronous by running the event loop until the reply arrives.
    // False means either no reply within 5 s or a reply that is not a success.
    bool signIn()
    {
        QObject receiver;
        std::optional<Envelope> reply;
        SignIn::login(QString::fromLatin1(Sim::demoEmail), QString::fromLatin1(Sim::demoPassword), &receiver,
                      [&](const Envelope &e) { reply = e; });
        return QTest::qWaitFor([&] { return reply.has_value(); }, 5000) && reply->isSuccess();
    }

    // Waits for a pass that started after this call.
    bool nextPass()
    {
        // Waits for two more passes to end, since the next to end may have begun before the call
        // and read old data. With passes() at 7, after is 8 and the wait ends at 9: pass 8 may be
        // half done already, pass 9 starts after it.
        const int after = Watcher::instance().passes() + 1;
        return QTest::qWaitFor([after] { return Watcher::instance().passes() > after; }, 10000);
    }

    int requestsOf(const QString &method) const { return m_server.requestCount(method); }

    // The requests of one whole pass, from the end of the one before to its own end.
    QHash<QString, int> onePass()
    {
        QHash<QString, int> counts;
        int ends = 0;
        // Declared after the counters that the lambda refers to, so it is destroyed first and the
        // connection is gone before they are.
        QObject watching;
        connect(&Watcher::instance(), &Watcher::passFinished, &watching, [&] {
            // The first end only empties the request log, which drops the part of a pass that was
            // already under way. What is logged up to the second end belongs to one complete pass;
            // later ends are ignored.
            if (++ends == 1) {
                m_server.clearRequests();
                return;
            }
            if (ends == 2) {
                for (const Sim::Request &r : m_server.requests())
                    ++counts[r.method];
            }
        });
        // On a timeout the real methods are missing from the result and read as 0, and the extra
        // key names the cause.
        if (!QTest::qWaitFor([&] { return ends >= 2; }, 10000))
            counts.insert(QStringLiteral("timed out"), 1);
        return counts;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A fixed locale keeps the texts of the alerts independent of the machine's settings.
        Messages::setCurrentLocale(Messages::InterfaceLocale{QStringLiteral("en"), QStringLiteral("US")});
        QVERIFY(m_server.listen());
        Manager::API_BASE = m_server.origin() + QStringLiteral("/api/mini");
        // Short intervals keep the waits brief, as each test sits through several passes. They are
        // set before the first use of the Watcher.
        Watcher::passMs = 40;
        Watcher::deviceGapMs = 1;
        // Called for its effect alone: the Watcher has to exist before init() signs in.
        Watcher::instance();
    }

    void init()
    {
        m_server.loadSeed();
        m_server.clearFaults();
        // The client's clock reads the server's, so ages of fixes are worked out against the same
        // time that the server uses. Setting it here also undoes the clock that
        // anOldFixIsToldOnce() puts in.
        LiveClock::setForTesting([this] { return m_server.now(); });
        QVERIFY(signIn());
        Alerts::instance().clear();
        WatchList &list = WatchList::instance();
        // Iterates over a copy, because ending a watch changes the list being walked. Watches
        // outlive a sign-out, so those of the test before have to be ended here.
        for (const WatchList::Device &d : QList(list.devices()))
            list.endDevice(d.uid);
        for (const WatchList::Group &g : QList(list.groups()))
            list.setGroup(g.gid, g.name, false);
        // Last, so that the requests of signing in are not counted in the test.
        m_server.clearRequests();
    }

    // Runs after a failed test as well, so a session or a server time set by one test does not
    // reach the next.
    void cleanup()
    {
        Session::instance().signedOut();
        m_server.setNow(QDateTime());
    }

    void diffCountsEachDeviceOnceAndSkipsWhatIsNoDevice_data()
    {
        QTest::addColumn<Last>("before");
        QTest::addColumn<Seen>("now");
        QTest::addColumn<Changes>("changes");
        QTest::addColumn<Last>("after");

        // An unknown device is recorded but not reported; otherwise the first pass after a sign-in
        // would raise an alert for each device it finds.
        QTest::newRow("first sight is no change")
            << Last{} << seen({{7, false}}) << Changes{} << Last{{7, false}};
        QTest::newRow("went offline, came back")
            << Last{{7, true}, {8, false}} << seen({{7, false}, {8, true}}) << Changes{{7, false}, {8, true}}
            << Last{{7, false}, {8, true}};
        QTest::newRow("unchanged") << Last{{7, true}} << seen({{7, true}}) << Changes{} << Last{{7, true}};
        QTest::newRow("in two groups: once")
            << Last{{7, true}} << seen({{7, false}, {7, false}}) << Changes{{7, false}} << Last{{7, false}};
        // Taking both sightings would report offline and then online in a single pass and leave
        // true in the table. The first one is used and the second dropped.
        QTest::newRow("repeated with another state: the first counts")
            << Last{{7, true}} << seen({{7, false}, {7, true}}) << Changes{{7, false}} << Last{{7, false}};
        // Only positive uids count. The entries with 0 and -3 are neither reported nor stored, as
        // the table afterwards shows.
        QTest::newRow("missing or garbled uid skipped")
            << Last{{7, true}} << seen({{0, false}, {-3, false}, {7, false}}) << Changes{{7, false}}
            << Last{{7, false}};
        // Absence from an answer is not taken as being offline: device 7 keeps true and yields no
        // change.
        QTest::newRow("not seen: kept as it was")
            << Last{{7, true}, {8, true}} << seen({{8, true}}) << Changes{} << Last{{7, true}, {8, true}};
    }

    void diffCountsEachDeviceOnceAndSkipsWhatIsNoDevice()
    {
        QFETCH(Last, before);
        QFETCH(Seen, now);
        QFETCH(Changes, changes);
        QFETCH(Last, after);
        Changes got;
        // apply() updates the table it is given, so before holds the new state afterwards and is
        // compared with after. The changes are compared as a list, so their order counts too.
        for (const WatchDiff::Change &c : WatchDiff::apply(before, now))
            got.append({c.uid, c.online});
        QCOMPARE(got, changes);
        QCOMPARE(before, after);
    }

    // One request per watched group; the device list only for what no watched group holds, and
    // without the devices the groups already gave.
    void aPassAsksForEachThingOnce()
    {
        WatchList &list = WatchList::instance();
        list.setGroup(patrol, QStringLiteral("Patrol"), true);
        list.setDevice(inPatrol, QStringLiteral("巡逻车 4"), true);
        const QHash<QString, int> groupOnly = onePass();
        QCOMPARE(groupOnly.value(QStringLiteral("getPocDeviceListInGroup")), 1);
        QCOMPARE(groupOnly.value(QStringLiteral("getUserDeviceList")), 0);
        // One entry in total: the pass made no request of another kind, and the singly watched
        // device cost nothing because the group's answer already covers it.
        QCOMPARE(groupOnly.size(), 1);

        list.setDevice(alone, QStringLiteral("Unit 8"), true);
        const QHash<QString, int> withOne = onePass();
        QCOMPARE(withOne.value(QStringLiteral("getPocDeviceListInGroup")), 1);
        // At least one and not exactly one, since the device list comes in pages and the device
        // may be on a later page.
        QVERIFY(withOne.value(QStringLiteral("getUserDeviceList")) >= 1);
        const QByteArray body = m_server.lastRequest(QStringLiteral("getUserDeviceList")).body;
        // The uid already known from the group is sent along in the request, which is how the
        // server can leave it out of the answer.
        QVERIFY2(body.contains(QByteArray::number(inPatrol)), body.constData());
    }

    // Watched devices spread over the device list's pages (20 a page) are all found, whichever
    // page they are on, and none is taken for gone.
    void devicesOnEveryPageAreFound()
    {
        WatchList &list = WatchList::instance();
        const QList<Sim::Device> all =
            m_server.devices(m_server.account(QString::fromLatin1(Sim::demoEmail))->userId);
        for (const Sim::Device &d : all)
            list.setDevice(d.uid, d.name, true);
        const QHash<QString, int> pass = onePass();
        // Adding 19 before dividing rounds up to whole pages: 20 devices need 1 request, 21 need
        // 2.
        QCOMPARE(pass.value(QStringLiteral("getUserDeviceList")), int((all.size() + 19) / 20));
        QCOMPARE(list.devices().size(), all.size());
        QVERIFY(Alerts::instance().entries().isEmpty());
    }

    // A device of a watched group that is also watched by itself, and in two watched groups.
    void aDeviceWatchedTwiceAlertsOnce()
    {
        WatchList &list = WatchList::instance();
        // Puts the device into a second group, so that with its own watch there are three reasons
        // to report it. The seed loaded by init() undoes this for later tests.
        m_server.data().group(502)->members.append({int(inPatrol), 0});
        list.setGroup(patrol, QStringLiteral("Patrol"), true);
        list.setGroup(502, QString(), true);
        list.setDevice(inPatrol, QString(), true);
        // The first sighting raises no alert, so the online state has to be seen by a pass before
        // the switch to offline can count as a change.
        device(inPatrol).online = true;
        QVERIFY(nextPass());
        QVERIFY(nextPass());
        QVERIFY(alertsAbout(inPatrol).isEmpty());

        device(inPatrol).online = false;
        QVERIFY(nextPass());
        QVERIFY(nextPass());
        const QList<const Alert *> about = alertsAbout(inPatrol);
        QCOMPARE(about.size(), 1);
        QCOMPARE(about.first()->kind, Alert::Kind::WentOffline);
        QCOMPARE(about.first()->count, 1);
        QCOMPARE(Presence::instance().state(inPatrol)->online, false);
    }

    // A failed poll keeps what was known and raises nothing; an answer with rows whose uid is
    // missing or garbled, or the same device twice, still counts for the rows that are devices.
    void badPollsRaiseNothingAndKeepTheWatch()
    {
        WatchList &list = WatchList::instance();
        list.setGroup(patrol, QStringLiteral("Patrol"), true);
        device(inPatrol).online = true;
        QVERIFY(nextPass());
        QVERIFY(nextPass());

        device(inPatrol).online = false;
        m_server.setFault(QStringLiteral("getPocDeviceListInGroup"), {.status = 500});
        // With the members' request failing and the group list dropped as well, nothing says
        // whether the group still exists. The watch must stay, and the device going offline in the
        // meantime must not show yet.
        m_server.setFault(QStringLiteral("getUserGroupList"), {.drop = true});
        QVERIFY(nextPass());
        QVERIFY(nextPass());
        QVERIFY(Alerts::instance().entries().isEmpty());
        QVERIFY(list.watchesGroup(patrol));

        // One uid is not a number, one is missing, and the last two rows are the same device. Only
        // that device may count, and only once.
        const QByteArray garbled = R"({"ret":0,"result":[{"uid":"x","online":0},{"online":0},
            {"uid":20007,"name":"巡逻车 4","iccid":"864731040003225","online":0},
            {"uid":20007,"name":"巡逻车 4","iccid":"864731040003225","online":0}]})";
        // Replaces the 500 fault for this method. The first usable answer now reveals the change
        // that was hidden during the failures, and later passes with the same answer add nothing,
        // so the count stays 1.
        m_server.setFault(QStringLiteral("getPocDeviceListInGroup"), {.body = garbled});
        QVERIFY(nextPass());
        QVERIFY(nextPass());
        QCOMPARE(alertsAbout(inPatrol).size(), 1);
        QCOMPARE(alertsAbout(inPatrol).first()->count, 1);
        // No other alert exists, so neither the bad rows nor the group members absent from this
        // answer were reported.
        QCOMPARE(Alerts::instance().entries().size(), 1);
    }

    void goneDevicesAndGroupsEndTheirWatches()
    {
        WatchList &list = WatchList::instance();
        list.setGroup(patrol, QStringLiteral("Patrol"), true);
        list.setDevice(alone, QStringLiteral("Unit 8"), true);
        list.setLocation(alone, QStringLiteral("Unit 8"), true);
        QVERIFY(nextPass());
        // Renamed between polls: the watch follows the new name.
        device(alone).name = QStringLiteral("Unit 8b");
        QVERIFY(nextPass());
        QVERIFY(nextPass());
        QCOMPARE(list.devices().value(0).name, QStringLiteral("Unit 8b"));

        // Both disappear from the server itself, unlike a failed poll: the answers still arrive
        // but no longer hold them, and this is what ends a watch.
        m_server.data().devices.removeIf([](const Sim::Device &d) { return d.uid == alone; });
        m_server.data().groups.removeIf([](const Sim::Group &g) { return g.id == patrol; });
        QVERIFY(nextPass());
        QVERIFY(nextPass());
        QVERIFY(list.devices().isEmpty());
        QVERIFY(list.groups().isEmpty());
        QStringList ended;
        for (const Alert &a : Alerts::instance().entries()) {
            if (a.kind == Alert::Kind::WatchEnded)
                ended.append(a.subject);
        }
        // Sorted because the order of the two alerts does not matter here. The device is watched
        // for its state and its location, yet ends in a single alert, which bears the new name.
        ended.sort();
        QCOMPARE(ended, (QStringList{QStringLiteral("Patrol"), QStringLiteral("Unit 8b")}));
    }

    // An old fix is told once while it stays old, a clock set back gives no negative age, and a
    // fix that is fresh again lets the next old one be told.
    void anOldFixIsToldOnce()
    {
        LiveSettings::instance().setFixAgeMinutes(10);
        const QDateTime start = QDateTime::currentDateTime();
        m_server.setNow(start);
        const qint64 uid = 20001; // online, with a GPS period
        // Only the location is watched at first, so going offline shows up as an old fix and not
        // as a WentOffline alert.
        WatchList::instance().setLocation(uid, QStringLiteral("Unit 7"), true);
        QVERIFY(nextPass());
        QVERIFY(alertsAbout(uid).isEmpty());

        device(uid).online = false; // its last fix is now hours old
        QVERIFY(nextPass());
        QVERIFY(nextPass());
        QVERIFY(nextPass());
        QCOMPARE(alertsAbout(uid).size(), 1);
        QCOMPARE(alertsAbout(uid).first()->kind, Alert::Kind::FixStale);
        QCOMPARE(alertsAbout(uid).first()->count, 1);

        // The console's clock jumps a day back, before the fix: fresh, never a negative age.
        // Presence follows what the polls see all the same.
        WatchList::instance().setDevice(uid, QStringLiteral("Unit 7"), true);
        LiveClock::setForTesting([start] { return start.addDays(-1); });
        QVERIFY(nextPass());
        QVERIFY(nextPass());
        QCOMPARE(alertsAbout(uid).first()->count, 1);
        // Online under the clock set back, the device has a fresh fix, which allows the next old
        // one to be told. When it goes offline and the clock is restored, the count goes from 1 to
        // 2 in the same entry.
        device(uid).online = true;
        QVERIFY(nextPass());
        QVERIFY(nextPass());
        QVERIFY(Presence::instance().state(uid)->online);
        device(uid).online = false;
        LiveClock::setForTesting([this] { return m_server.now(); });
        QVERIFY(nextPass());
        QVERIFY(nextPass());
        QCOMPARE(alertsAbout(uid).first()->count, 2);
        // A negative age would appear in the text with a minus sign.
        QVERIFY(!alertsAbout(uid).first()->text.contains(u'-'));
    }

    void anAnswerAfterSignOutIsDropped()
    {
        WatchList::instance().setGroup(patrol, QStringLiteral("Patrol"), true);
        device(inPatrol).online = true;
        QVERIFY(nextPass());
        device(inPatrol).online = false;
        // Holds back the answer, so a request can be left open across the sign-out. The count is
        // taken after the fault is set, so the next request to arrive is one that is held.
        m_server.setFault(QStringLiteral("getPocDeviceListInGroup"), {.untilReleased = true});
        const int asked = requestsOf(QStringLiteral("getPocDeviceListInGroup"));
        QVERIFY(
            QTest::qWaitFor([&] { return requestsOf(QStringLiteral("getPocDeviceListInGroup")) > asked; }));

        // What the old session's answer would do shows before the next session starts.
        bool lateAnswer = false;
        bool started = false;
        QObject watching;
        connect(&Presence::instance(), &Presence::changed, &watching,
                [&](qint64 uid, bool) { lateAnswer = lateAnswer || (uid == inPatrol && !started); });
        // From the new session's start, changes to this device are legitimate and no longer count
        // as late.
        connect(&Session::instance(), &Session::started, &watching, [&] { started = true; });
        const QPointer<QObject> scope = Session::instance().scope();
        Session::instance().signedOut();
        QVERIFY(!Watcher::instance().isRunning());
        // Waits until the old session's scope object is deleted before the answer is released, so
        // the answer arrives when its session is fully gone.
        QVERIFY(QTest::qWaitFor([&] { return scope.isNull(); }));
        m_server.releaseHeld();
        m_server.clearFaults();
        // The complete login exchange gives the released answer time to arrive, so the check on
        // lateAnswer below does not pass merely by being too early.
        QVERIFY(signIn()); // answered after the held one went out
        QVERIFY(!lateAnswer);
        QVERIFY(Alerts::instance().entries().isEmpty());
        QVERIFY(WatchList::instance().watchesGroup(patrol)); // kept for the next sign-in
    }
};

QTEST_GUILESS_MAIN(TestWatcher)
#include "tst_watcher.moc"
