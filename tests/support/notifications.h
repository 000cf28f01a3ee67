/*
 * Answers the desktop notification calls that arrive over the session bus and keeps them in lists
 * for a test to inspect. Once start() has succeeded, calls from the bus land in the public slots,
 * and the signals emitted here go back out through the same registration.
 */
#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A desktop notification service for tests: owns org.freedesktop.Notifications on the session bus
// through a connection of its own, records what it was sent, and clicks a notification on demand.
class TestNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Sent
    {
        uint id = 0;
        uint replaces = 0;
        QString summary;
        QString body;
        QStringList actions;
    };

    QList<Sent> sent;
    QList<uint> closed;

    TestNotifications() : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, busName())) {}
    ~TestNotifications() override { stop(); }

    bool start()
    {
        // The object is registered before the name, so a client that finds the name also finds the
        // object; the chain stops at the first failure, such as a name another service already
        // owns.
        return m_bus.isConnected() &&
               m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                    QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
               m_bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }

    void stop()
    {
        m_bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }

    // The desktop user clicks the notification.
    void click(uint id) { Q_EMIT ActionInvoked(id, QStringLiteral("default")); }

public Q_SLOTS:
    uint Notify(const QString &, uint replaces, const QString &, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &, int)
    {
        // A replacement keeps its id and uses up no new one: replaces 0 gives 1, replaces 1 gives
        // 1 again, and the next 0 gives 2, with three entries in sent.
        const uint id = replaces ? replaces : ++m_lastId;
        sent.append({id, replaces, summary, body, actions});
        return id;
    }
    void CloseNotification(uint id)
    {
        closed.append(id);
        // In the notification specification, reason 3 means closed by a CloseNotification call.
        Q_EMIT NotificationClosed(id, 3);
    }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }

Q_SIGNALS:
    void ActionInvoked(uint id, const QString &action);
    void NotificationClosed(uint id, uint reason);

private:
    static QString busName()
    {
        // Qt hands back the existing connection for a repeated name, so the counter keeps
        // instances apart.
        static int serial = 0;
        return QStringLiteral("test-notifications-%1").arg(++serial);
    }

    QDBusConnection m_bus;
    uint m_lastId = 0;
};
