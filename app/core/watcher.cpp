/*
 * Runs a chain of service requests on a timer, one answer starting the next request, and turns
 * what differs from earlier passes into alerts. tick() fills m_pass from the watch list, the group
 * and device list answers add to it through see(), and compare() settles who is gone or changed
 * before the fixes are fetched. m_pass lasts for one pass, while m_last, m_stale and m_iccids
 * carry over until stop(). Every callback checks current(run) before it touches this state, so an
 * answer that arrives after the session ended does nothing.
 */
#include "watcher.h"

#include "alerts.h"
#include "devicecalls.h"
#include "gps.h"
#include "groupcalls.h"
#include "liveclock.h"
#include "livesettings.h"
#include "locationcalls.h"
#include "messages.h"
#include "presence.h"
#include "session.h"
#include "watchlist.h"

namespace WatchDiff {

// With last = {5: online}, seeing 5 offline and 6 online gives one change, {5, offline}; 6 is only
// recorded. Devices missing from seen keep their entry in last, so a pass that could not read them
// does not look like a change.
QList<Change> apply(QHash<qint64, bool> &last, const QList<Seen> &seen)
{
    QList<Change> changes;
    QSet<qint64> counted;
    counted.reserve(seen.size());
    for (const Seen &s : seen) {
        if (s.uid <= 0 || counted.contains(s.uid))
            continue;
        counted.insert(s.uid);
        const auto before = last.find(s.uid);
        if (before == last.end()) {
            // The first sight of a device is a starting point, not a change, so the first pass
            // after a sign-in raises no alert for devices that are already offline.
            last.insert(s.uid, s.online);
        } else if (*before != s.online) {
            *before = s.online;
            changes.append({s.uid, s.online});
        }
    }
    return changes;
}

} // namespace WatchDiff

int Watcher::passMs = 30000;
int Watcher::deviceGapMs = 1000;

Watcher &Watcher::instance()
{
    static Watcher watcher;
    return watcher;
}

Watcher::Watcher()
{
    connect(&m_timer, &QTimer::timeout, this, &Watcher::tick);
    connect(&Session::instance(), &Session::started, this, &Watcher::start);
    connect(&Session::instance(), &Session::ended, this, &Watcher::stop);
    // A session that began before this object existed has already sent its started signal, so the
    // watch is started by hand.
    if (Session::instance().isActive())
        start();
}

void Watcher::start()
{
    // Clears what the previous session knew and moves m_run on, so two starts in a row cannot
    // leave two passes working on the same state.
    stop();
    m_scope = Session::instance().scope();
    m_timer.start(passMs);
    // After the sign-in's own handler: the console may move to the service it signed in to.
    QTimer::singleShot(0, this, &Watcher::tick);
}

void Watcher::stop()
{
    // Requests already sent are not called back; their callbacks hold the old number and fail
    // current().
    ++m_run;
    m_timer.stop();
    m_scope = nullptr;
    m_passRunning = false;
    m_last.clear();
    m_iccids.clear();
    m_stale.clear();
    m_lastAt = QDateTime();
}

// A pass still running when the next is due is left to finish, as on the GPS Location page.
void Watcher::tick()
{
    // m_passRunning also protects m_pass, which the running pass's callbacks still read and which
    // is replaced just below.
    if (m_passRunning || !m_scope || !WatchList::instance().isLoaded())
        return;
    const WatchList &list = WatchList::instance();
    m_pass = Pass{};
    for (const WatchList::Group &g : list.groups())
        m_pass.gids.append(g.gid);
    for (const WatchList::Device &d : list.devices()) {
        // Devices watched only for location go in too, so that their names are refreshed and their
        // disappearance is noticed.
        m_pass.wanted.insert(d.uid);
        if (d.location)
            m_pass.location.append(d.uid);
    }
    m_passRunning = true;
    pollGroup(m_run, 0);
}

void Watcher::see(const POC_DEVICE &device, bool fromGroup)
{
    if (device.uid <= 0)
        return;
    // A device may be added twice, by two groups for instance; WatchDiff::apply() counts the first
    // entry only.
    m_pass.seen.append({device.uid, device.online});
    m_pass.seenUids.insert(device.uid);
    m_pass.names.insert(device.uid, device.name);
    if (!device.iccid.isEmpty())
        m_iccids.insert(device.uid, device.iccid);
    if (fromGroup)
        m_pass.groupMembers.insert(device.uid);
    // What remains in wanted after the groups decides whether the device list is asked for at all,
    // and what remains after the pages is taken as gone.
    m_pass.wanted.remove(device.uid);
}

// Asks for one group at a time: the answer, good or bad, leads to index + 1, and an index past the
// end moves the pass on to the next step.
void Watcher::pollGroup(int run, qsizetype index)
{
    if (index >= m_pass.gids.size()) {
        confirmGroupsGone(run);
        return;
    }
    const qint64 gid = m_pass.gids.at(index);
    GroupCalls::getPocDeviceListInGroup<POC_DEVICE>(
        gid, std::nullopt, m_scope, [this, run, index, gid](const Answer<QList<POC_DEVICE>> &rsp) {
            if (!current(run))
                return;
            if (rsp.value) {
                for (const POC_DEVICE &device : *rsp.value)
                    see(device, true);
            } else {
                // Kept for confirmGroupsGone(), since a failure here does not tell a deleted group
                // from a passing error.
                m_pass.failedGids.append(gid);
            }
            pollGroup(run, index + 1);
        });
}

// A group whose members could not be read is gone only when the account's group list, read
// whole, no longer has it; any other failure is one to try again.
void Watcher::confirmGroupsGone(int run)
{
    if (m_pass.failedGids.isEmpty()) {
        pollDevicePage(run, 0);
        return;
    }
    GroupCalls::getUserGroupList(m_scope, [this, run](const Answer<QList<GROUP>> &rsp) {
        if (!current(run))
            return;
        if (rsp.value) {
            QSet<qint64> present;
            for (const GROUP &g : *rsp.value)
                present.insert(g.gid);
            for (qint64 gid : std::as_const(m_pass.failedGids)) {
                if (present.contains(gid))
                    continue;
                // The name is copied out before setGroup() drops the entry that holds it.
                QString name;
                for (const WatchList::Group &g : WatchList::instance().groups()) {
                    if (g.gid == gid)
                        name = g.name;
                }
                WatchList::instance().setGroup(gid, name, false);
                // The minus sign keeps groups apart from devices in the alert's key: group 7 is
                // -7, device 7 is 7.
                endWatch(-gid, name);
            }
        }
        pollDevicePage(run, 0);
    });
}

// Page numbers start at 0, so with a page count of 3 the last one asked for is 2. Paging stops
// early once wanted is empty.
void Watcher::pollDevicePage(int run, qint64 pageIdx)
{
    if (m_pass.wanted.isEmpty()) {
        compare(run);
        return;
    }
    // Devices already seen in a group are left out, so the pages hold only what is still wanted
    // and the rest of the account. The same for every page: the service pages what is left.
    if (pageIdx == 0)
        m_pass.leaveOut = QList<qint64>(m_pass.seenUids.cbegin(), m_pass.seenUids.cend());
    DeviceCalls::getUserDeviceList(
        pageIdx, m_pass.leaveOut, m_scope, [this, run, pageIdx](const Answer<DeviceCalls::DevicePage> &rsp) {
            if (!current(run))
                return;
            if (!rsp.value) {
                // An unread page may have held the wanted devices, so compare() must not take them
                // as gone. It still compares those that were seen.
                m_pass.listWhole = false;
                compare(run);
                return;
            }
            for (const POC_DEVICE &device : rsp.value->devices)
                see(device, false);
            // A service that keeps answering the same page would page for ever.
            if (!m_pass.wanted.isEmpty() && rsp.value->pageIdx == pageIdx && pageIdx + 1 < rsp.value->page)
                pollDevicePage(run, pageIdx + 1);
            else
                compare(run);
        });
}

// Gone devices are dealt with first, so that they are neither compared nor asked for a location
// later in the same pass.
void Watcher::compare(int run)
{
    WatchList &list = WatchList::instance();
    if (m_pass.listWhole) {
        for (qint64 uid : std::as_const(m_pass.wanted)) {
            QString name;
            for (const WatchList::Device &d : list.devices()) {
                if (d.uid == uid)
                    name = d.name;
            }
            list.endDevice(uid);
            // Without its old state, a device that is watched again later starts afresh instead of
            // being compared with a state from before it vanished.
            m_last.remove(uid);
            m_stale.remove(uid);
            m_pass.location.removeAll(uid);
            endWatch(uid, name);
        }
    }

    // Presence keeps the newest answer of a device; a clock set back must not make this one older.
    const QDateTime at = std::max(LiveClock::now(), m_lastAt);
    m_lastAt = at;
    Presence &presence = Presence::instance();
    for (const WatchDiff::Seen &s : std::as_const(m_pass.seen))
        presence.observe(s.uid, s.online, at);
    for (auto it = m_pass.names.cbegin(); it != m_pass.names.cend(); ++it)
        list.rename(it.key(), it.value());

    // Devices seen on the device list pages that nobody watches are not compared.
    QList<WatchDiff::Seen> watched;
    watched.reserve(m_pass.seen.size());
    for (const WatchDiff::Seen &s : std::as_const(m_pass.seen)) {
        if (m_pass.groupMembers.contains(s.uid) || list.watchesDevice(s.uid))
            watched.append(s);
    }
    // Only watched devices reach m_last, so it does not fill up with the rest of the account.
    for (const WatchDiff::Change &change : WatchDiff::apply(m_last, watched)) {
        Alert what;
        what.uid = change.uid;
        what.subject = m_pass.names.value(change.uid);
        what.text = Messages::tr(change.online ? QStringLiteral("alert_came_back")
                                               : QStringLiteral("alert_went_offline"));
        what.last = at;
        Alerts::instance().raise(change.online ? Alert::Kind::CameBack : Alert::Kind::WentOffline, change.uid,
                                 what);
    }
    pollLocation(run, 0);
}

// Each device leads to the next through the next callback, whether its fix was fetched or not. The
// gap follows the last device too, so two devices mean two gaps before finishPass().
void Watcher::pollLocation(int run, qsizetype index)
{
    if (index >= m_pass.location.size()) {
        finishPass(run);
        return;
    }
    const qint64 uid = m_pass.location.at(index);
    const auto next = [this, run, index] {
        // With m_scope as the context, the timer does not fire once that object is destroyed;
        // current() covers a run replaced while it lives.
        QTimer::singleShot(deviceGapMs, m_scope, [this, run, index] {
            if (current(run))
                pollLocation(run, index + 1);
        });
    };
    LocationCalls::getRealLocation(uid, m_scope, [this, run, uid, next](const Answer<QString> &rsp) {
        if (!current(run))
            return;
        if (!rsp.value || rsp.value->isEmpty()) {
            next();
            return;
        }
        GpsText::fetchLastFix(*rsp.value, m_scope, [this, run, uid, next](const std::optional<GpsFix> &fix) {
            if (!current(run))
                return;
            if (fix) {
                const QDateTime at = LiveClock::now();
                // A clock set back makes no fix younger than now.
                const qint64 age = std::max<qint64>(0, at.toSecsSinceEpoch() - fix->time);
                // With a limit of 10 minutes, a fix 600 s old still passes and one 601 s old is
                // stale, reported as 10 minutes by the whole division below.
                const bool stale = age > qint64(LiveSettings::instance().fixAgeMinutes()) * 60;
                // m_stale holds the alert to one per spell: it comes again only after a fresh
                // enough fix has removed the device. A fix that could not be fetched changes
                // nothing.
                if (stale && !m_stale.contains(uid)) {
                    m_stale.insert(uid);
                    Alert what;
                    what.uid = uid;
                    what.subject = m_pass.names.value(uid);
                    // names holds only devices seen in this pass; after a failed list request the
                    // watch list's own name stands in.
                    if (what.subject.isEmpty()) {
                        for (const WatchList::Device &d : WatchList::instance().devices()) {
                            if (d.uid == uid)
                                what.subject = d.name;
                        }
                    }
                    what.text = Messages::tr(QStringLiteral("alert_fix_stale")).arg(age / 60);
                    what.last = at;
                    Alerts::instance().raise(Alert::Kind::FixStale, uid, what);
                } else if (!stale) {
                    m_stale.remove(uid);
                }
            }
            next();
        });
    });
}

void Watcher::finishPass(int run)
{
    if (!current(run))
        return;
    // Until this is cleared, tick() starts no new pass, so every path through the steps has to end
    // here or in stop().
    m_passRunning = false;
    ++m_passes;
    Q_EMIT passFinished();
}

// The sign of subjectKey tells the kinds apart: a device's uid is positive, a group comes as its
// negated gid and leaves the alert's uid at 0.
void Watcher::endWatch(qint64 subjectKey, const QString &name)
{
    Alert what;
    what.uid = subjectKey > 0 ? subjectKey : 0;
    what.subject = name;
    what.text = Messages::tr(subjectKey > 0 ? QStringLiteral("alert_device_gone")
                                            : QStringLiteral("alert_group_gone"));
    what.last = LiveClock::now();
    Alerts::instance().raise(Alert::Kind::WatchEnded, subjectKey, what);
}
