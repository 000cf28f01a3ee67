#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>

#include <optional>

// Online state of devices as this console has seen it in any answer since the sign-in: device
// lists, member lists, detail pages and the watcher all report here, so every place that names a
// device shows the same state and when it went offline.
class Presence : public QObject
{
    Q_OBJECT

public:
    struct State
    {
        bool online = false;
        QDateTime seenAt; // the latest answer that named the device
        // When the console first saw it offline after seeing it online; nothing when it was offline
        // the first time it was seen, since how long it had been is not known.
        std::optional<QDateTime> offlineSince;
    };

    static Presence &instance();

    // An answer read at `at` says the device is online or not. An answer older than the latest one
    // already seen for the device is ignored, so a slow reply cannot undo a newer one.
    void observe(qint64 uid, bool online, const QDateTime &at = QDateTime::currentDateTime());
    // The device is gone from the service.
    void forget(qint64 uid);
    std::optional<State> state(qint64 uid) const;
    // Everything seen is dropped: at sign-out, or when the service or account changes.
    void clear();

Q_SIGNALS:
    // First sight of a device, or a change between online and offline.
    void changed(qint64 uid, bool online);
    void cleared();

private:
    QHash<qint64, State> m_states;
};
