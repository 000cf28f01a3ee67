#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

struct POC_DEVICE;

// What one poll changed against the one before, the watcher's comparison on its own so that it
// can be measured and fed bad answers.
namespace WatchDiff {

struct Seen
{
    qint64 uid = 0;
    bool online = false;
};

struct Change
{
    qint64 uid = 0;
    bool online = false; // the new state
};

// Brings last up to what was seen and lists the devices seen before whose state changed. A uid
// that is not a device (0 or less) is skipped, and a device seen twice counts once, as first seen.
QList<Change> apply(QHash<qint64, bool> &last, const QList<Seen> &seen);

} // namespace WatchDiff

// Keeps what the operator watches under watch while signed in, whatever page is shown. A pass
// asks for each watched group's members once, pages the device list only for watched devices
// outside those groups, and fetches the GPS tail of each device watched for location, one after
// another with a gap, as the GPS Location page does. It tells Presence what it saw and raises an
// alert when a device went offline or came back, a fix grew old, or a watched device or group is
// gone from the service. A pass that fails keeps what was known and raises nothing; the next one
// tries again.
class Watcher : public QObject
{
    Q_OBJECT

public:
    // The pace, shortened by tests; the same as the GPS Location page's.
    static int passMs;
    static int deviceGapMs;

    static Watcher &instance();

    bool isRunning() const { return m_timer.isActive(); }
    // Passes finished since the start of the process; tests wait for a later one.
    int passes() const { return m_passes; }
    // The IMEI the service last gave for a device, which its detail page is opened by.
    QString iccidOf(qint64 uid) const { return m_iccids.value(uid); }

Q_SIGNALS:
    void passFinished();

private:
    Watcher();
    void start();
    void stop();
    void tick();
    bool current(int run) const { return run == m_run && m_scope; }

    // The steps of one pass, in order.
    void pollGroup(int run, qsizetype index);
    void confirmGroupsGone(int run);
    void pollDevicePage(int run, qint64 pageIdx);
    void compare(int run);
    void pollLocation(int run, qsizetype index);
    void finishPass(int run);

    void see(const POC_DEVICE &device, bool fromGroup);
    void endWatch(qint64 subjectKey, const QString &name);

    QTimer m_timer;
    QPointer<QObject> m_scope;
    int m_run = 0; // bumped by every start and stop; an answer of an older run is dropped
    bool m_passRunning = false;
    int m_passes = 0;

    // Facts about one pass.
    struct Pass
    {
        QList<qint64> gids;
        QList<qint64> failedGids;
        QSet<qint64> wanted;    // watched devices not seen in a group yet
        QList<qint64> location; // devices watched for location
        QList<WatchDiff::Seen> seen;
        QSet<qint64> seenUids;
        QSet<qint64> groupMembers;
        QList<qint64> leaveOut; // what the device list pages leave out
        QHash<qint64, QString> names;
        bool listWhole = true;
    };
    Pass m_pass;

    QHash<qint64, bool> m_last;
    QHash<qint64, QString> m_iccids;
    QSet<qint64> m_stale; // devices whose fix was too old at the last look
    QDateTime m_lastAt;   // the time of the latest pass's answers
};
