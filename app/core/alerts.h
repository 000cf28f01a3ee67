#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

// The alerts of this run of the console: what a watched device or a sent message did that needs
// the dispatcher. A subject that keeps changing (a device going offline and back again and again)
// stays one entry, counted, until the dispatcher acknowledges it; the next change after that
// starts a new entry.
struct Alert
{
    enum class Kind
    {
        WentOffline,
        CameBack,
        FixStale,    // the last GPS fix is older than the operator's threshold
        Unconfirmed, // a sent message's period ended with target devices that did not confirm
        WatchEnded,  // the watched device or group is gone from the service
    };
    // Kinds that merge into one entry per subject.
    enum class Family
    {
        Presence,
        FixAge,
        Delivery,
        Watch
    };

    quint64 id = 0; // unique in the run, never reused
    Kind kind = Kind::WentOffline;
    qint64 uid = 0;       // the device; 0 when the alert is not about one device
    qint64 messageId = 0; // the message of an Unconfirmed alert, else 0
    QString subject;      // the device's or message's name as shown
    QString text;         // what happened, as shown
    QDateTime first;
    QDateTime last;
    int count = 1;
    bool acknowledged = false;

    static Family familyOf(Kind kind);
};

class Alerts : public QObject
{
    Q_OBJECT

public:
    struct Raised
    {
        quint64 id = 0;
        bool isNew = false; // false when it was counted into an unacknowledged entry
    };

    static Alerts &instance();

    // The subject key is the device uid, or the message id for delivery alerts. An unacknowledged
    // entry of the same family and subject takes the new kind, text and time and counts one more.
    Raised raise(Alert::Kind kind, qint64 subjectKey, const Alert &what);

    const QList<Alert> &entries() const { return m_entries; } // oldest first
    const Alert *find(quint64 id) const;
    int unacknowledged() const { return m_unacknowledged; }

    void acknowledge(quint64 id);
    void acknowledgeAll();
    void clear();

Q_SIGNALS:
    void added(int row);
    void changed(int row);
    void unacknowledgedChanged(int count);
    void cleared();

private:
    int rowOf(quint64 id) const;

    QList<Alert> m_entries;
    QHash<quint64, int> m_rowById;
    // Unacknowledged entries by family and subject.
    QHash<QPair<int, qint64>, quint64> m_open;
    QHash<quint64, QPair<int, qint64>> m_keyOf;
    quint64 m_nextId = 1;
    int m_unacknowledged = 0;
};
