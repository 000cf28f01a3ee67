#include "notifier.h"

#include "alerts.h"
#include "logging.h"
#include "messages.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

QString summaryOf(const Alert &alert)
{
    return alert.subject.isEmpty() ? Messages::tr(QStringLiteral("alerts")) : alert.subject;
}

QString bodyOf(const Alert &alert)
{
    return alert.count > 1 ? alert.text + QStringLiteral(" (×%1)").arg(alert.count) : alert.text;
}

} // namespace

Notifier &Notifier::instance()
{
    static Notifier notifier;
    return notifier;
}

Notifier::Notifier()
{
    Alerts &alerts = Alerts::instance();
    connect(&alerts, &Alerts::added, this, &Notifier::notify);
    connect(&alerts, &Alerts::changed, this, &Notifier::onChanged);
    connect(&alerts, &Alerts::cleared, this, [this] {
        const QList<quint64> shown = m_shown.keys();
        for (quint64 id : shown)
            closeFor(id);
    });
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                    SLOT(onActionInvoked(uint, QString)));
        bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                    SLOT(onClosed(uint, uint)));
    }
}

void Notifier::setOnActivated(std::function<void(const Alert &)> activated)
{
    m_activated = std::move(activated);
}

void Notifier::notify(int row)
{
    const Alert &alert = Alerts::instance().entries().at(row);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (!std::exchange(m_toldMissing, true))
            qCInfo(lcApp) << "no session bus: alerts are shown in the console only";
        return;
    }
    const quint64 alertId = alert.id;
    const uint replaces = m_shown.value(alertId, 0);
    m_shownCount.insert(alertId, alert.count);
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    call << Messages::tr(QStringLiteral("appTitle")) << replaces << QString() << summaryOf(alert)
         << bodyOf(alert)
         << QStringList{QStringLiteral("default"), Messages::tr(QStringLiteral("alert_open"))}
         << QVariantMap{{QStringLiteral("category"), QStringLiteral("device")}} << -1;
    auto *pending = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, alertId](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            if (!std::exchange(m_toldMissing, true))
                qCInfo(lcApp) << "no desktop notifications:" << reply.error().name()
                              << "- alerts are shown in the console only";
            return;
        }
        const Alert *alert = Alerts::instance().find(alertId);
        if (!alert || alert->acknowledged) {
            // Acknowledged while the notification was on its way.
            QDBusConnection::sessionBus().asyncCall(
                QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("CloseNotification"))
                << reply.value());
            return;
        }
        m_alertOf.remove(m_shown.value(alertId));
        m_shown.insert(alertId, reply.value());
        m_alertOf.insert(reply.value(), alertId);
    });
}

void Notifier::onChanged(int row)
{
    const Alert &alert = Alerts::instance().entries().at(row);
    if (alert.acknowledged) {
        closeFor(alert.id);
        return;
    }
    if (alert.count != m_shownCount.value(alert.id, alert.count))
        notify(row);
}

void Notifier::closeFor(quint64 alertId)
{
    m_shownCount.remove(alertId);
    const auto shown = m_shown.constFind(alertId);
    if (shown == m_shown.cend())
        return;
    const uint id = *shown;
    m_shown.erase(shown);
    m_alertOf.remove(id);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.asyncCall(
            QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("CloseNotification"))
            << id);
}

void Notifier::onActionInvoked(uint id, const QString &action)
{
    const auto alertId = m_alertOf.constFind(id);
    if (alertId == m_alertOf.cend() || action != u"default")
        return;
    const Alert *alert = Alerts::instance().find(*alertId);
    if (alert && m_activated)
        m_activated(*alert);
}

void Notifier::onClosed(uint id, uint)
{
    const auto alertId = m_alertOf.constFind(id);
    if (alertId == m_alertOf.cend())
        return;
    m_shown.remove(*alertId);
    m_alertOf.erase(alertId);
}
