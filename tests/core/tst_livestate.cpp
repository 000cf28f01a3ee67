/*
 * Checks how device presence, the alert list and the live settings behave as reports come in. The
 * tests work on process-wide singletons and pass in times counted from one fixed moment, so none
 * of them waits on the clock. That state outlives a test function, so init() empties it before
 * each one. Signal spies count what the objects announce, beside what they hold.
 */
#include "alerts.h"
#include "common.h"
#include "livesettings.h"
#include "presence.h"

#include <QSignalSpy>
#include <QTest>

class TestLiveState : public QObject
{
    Q_OBJECT

    const QDateTime t0 = QDateTime(QDate(2026, 5, 4), QTime(9, 0));

private Q_SLOTS:
    void init()
    {
        Presence::instance().clear();
        Alerts::instance().clear();
        // The default is read only while the key is absent, which settingsReadGarbleAsTheDefault()
        // needs for its first check.
        Common::removeConfig(QStringLiteral("live_refresh_seconds"));
        Common::removeConfig(QStringLiteral("live_fix_age_minutes"));
    }

    void presenceKeepsWhenADeviceWentOffline()
    {
        Presence &presence = Presence::instance();
        QSignalSpy changes(&presence, &Presence::changed);

        presence.observe(7, false, t0);
        QCOMPARE(presence.state(7)->offlineSince, std::nullopt); // how long is not known
        presence.observe(7, true, t0.addSecs(60));
        presence.observe(7, false, t0.addSecs(120));
        presence.observe(7, false, t0.addSecs(180));
        // The repeat at 180 s moves seenAt but not offlineSince, which stays at the change at 120
        // s.
        QCOMPARE(presence.state(7)->offlineSince, t0.addSecs(120));
        QCOMPARE(presence.state(7)->seenAt, t0.addSecs(180));

        // A reply read before the latest one cannot undo it.
        presence.observe(7, true, t0.addSecs(90));
        QVERIFY(!presence.state(7)->online);
        // Five observations give three signals: first seen offline, online, offline again. The
        // repeat and the late reply for 90 s are silent.
        QCOMPARE(changes.count(), 3);

        presence.forget(7);
        QCOMPARE(presence.state(7), std::nullopt);
    }

    void alertsOfOneSubjectStayOneEntryUntilAcknowledged()
    {
        Alerts &alerts = Alerts::instance();
        QSignalSpy counts(&alerts, &Alerts::unacknowledgedChanged);
        auto about = [&](qint64 uid, int minute) {
            Alert what;
            what.uid = uid;
            what.subject = QStringLiteral("Unit %1").arg(uid);
            what.last = t0.addSecs(minute * 60);
            return what;
        };

        const auto first = alerts.raise(Alert::Kind::WentOffline, 7, about(7, 0));
        const auto back = alerts.raise(Alert::Kind::CameBack, 7, about(7, 1));
        const auto again = alerts.raise(Alert::Kind::WentOffline, 7, about(7, 2));
        const auto other = alerts.raise(Alert::Kind::WentOffline, 8, about(8, 2));
        const auto stale = alerts.raise(Alert::Kind::FixStale, 7, about(7, 3));
        // Offline and back for unit 7 share one entry; another unit, or a stale fix of the same
        // unit, opens its own. Five raises thus leave three entries.
        QVERIFY(first.isNew && !back.isNew && !again.isNew && other.isNew && stale.isNew);
        QCOMPARE(back.id, first.id);
        QCOMPARE(alerts.entries().size(), 3);
        const Alert *flapping = alerts.find(first.id);
        QCOMPARE(flapping->count, 3);
        QCOMPARE(flapping->kind, Alert::Kind::WentOffline);
        QCOMPARE(flapping->first, t0);
        QCOMPARE(flapping->last, t0.addSecs(120));
        QCOMPARE(alerts.unacknowledged(), 3);

        alerts.acknowledge(first.id);
        // The second call for the same entry must not lower the count again: 3 goes to 2, not to
        // 1.
        alerts.acknowledge(first.id);
        QCOMPARE(alerts.unacknowledged(), 2);
        const auto after = alerts.raise(Alert::Kind::CameBack, 7, about(7, 4));
        QVERIFY(after.isNew);
        QVERIFY(after.id != first.id);

        alerts.acknowledgeAll();
        QCOMPARE(alerts.unacknowledged(), 0);
        QVERIFY(alerts.raise(Alert::Kind::WentOffline, 8, about(8, 5)).isNew);
        // The signal carries the new count: 0 after acknowledgeAll(), then 1 for the entry just
        // raised.
        QCOMPARE(counts.last().at(0).toInt(), 1);
    }

    void settingsReadGarbleAsTheDefault()
    {
        LiveSettings &settings = LiveSettings::instance();
        QCOMPARE(settings.refreshSeconds(), LiveSettings::defaultRefreshSeconds);
        settings.setRefreshSeconds(0);
        QCOMPARE(settings.refreshSeconds(), 0);
        settings.setRefreshSeconds(-5);
        // Zero is a value of its own here, and a negative number is read as zero.
        QCOMPARE(settings.refreshSeconds(), 0);
        settings.setFixAgeMinutes(0);
        // The age has a floor of one minute, unlike the refresh interval, which may be 0.
        QCOMPARE(settings.fixAgeMinutes(), 1);
        settings.setFixAgeMinutes(15);
        QCOMPARE(settings.fixAgeMinutes(), 15);
    }
};

QTEST_GUILESS_MAIN(TestLiveState)

#include "tst_livestate.moc"
