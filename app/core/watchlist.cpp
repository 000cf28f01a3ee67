/*
 * Holds the watched devices and groups in memory and writes the whole list back as JSON after each
 * change. load() sets the key that makes the list usable and unload() clears it. The setters for
 * devices meet in update(), and the changing methods finish in store(), which also emits
 * changed(). A device stays in the list only while at least one of its two watches is on.
 */
#include "watchlist.h"

#include "common.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

WatchList &WatchList::instance()
{
    static WatchList list;
    return list;
}

// The account is lowercased, so "Anna" and "anna" share one list; the origin is used exactly as
// given.
QString WatchList::keyFor(const QString &account, const QString &origin)
{
    return QStringLiteral("watch/") + origin + u'/' + account.toLower();
}

void WatchList::load(const QString &key)
{
    m_key = key;
    m_devices.clear();
    m_groups.clear();
    // A missing value or text that is not a JSON object becomes an empty object, so both loops
    // below find nothing and the list starts empty.
    const QJsonObject stored =
        QJsonDocument::fromJson(Common::getConfig(key).value_or(QString()).toUtf8()).object();
    for (const QJsonValue &value : stored.value(QStringLiteral("devices")).toArray()) {
        const QJsonObject o = value.toObject();
        Device d{o.value(QStringLiteral("uid")).toInteger(), o.value(QStringLiteral("name")).toString(),
                 o.value(QStringLiteral("presence")).toBool(), o.value(QStringLiteral("location")).toBool()};
        // A hand-edited or older entry that watches nothing is dropped.
        if (d.uid > 0 && (d.presence || d.location) && !device(d.uid))
            m_devices.append(d);
    }
    for (const QJsonValue &value : stored.value(QStringLiteral("groups")).toArray()) {
        const QJsonObject o = value.toObject();
        const Group g{o.value(QStringLiteral("gid")).toInteger(), o.value(QStringLiteral("name")).toString()};
        if (g.gid > 0 && !watchesGroup(g.gid))
            m_groups.append(g);
    }
    Q_EMIT changed();
}

void WatchList::unload()
{
    m_key.clear();
    m_devices.clear();
    m_groups.clear();
    Q_EMIT changed();
}

// The pointer leads into m_devices and holds only until that list is next added to or removed
// from.
WatchList::Device *WatchList::device(qint64 uid)
{
    for (Device &d : m_devices) {
        if (d.uid == uid)
            return &d;
    }
    return nullptr;
}

// False for a device watched only for its location, although it is in the list.
bool WatchList::watchesDevice(qint64 uid) const
{
    return std::any_of(m_devices.cbegin(), m_devices.cend(),
                       [uid](const Device &d) { return d.uid == uid && d.presence; });
}

bool WatchList::watchesLocation(qint64 uid) const
{
    return std::any_of(m_devices.cbegin(), m_devices.cend(),
                       [uid](const Device &d) { return d.uid == uid && d.location; });
}

bool WatchList::watchesGroup(qint64 gid) const
{
    return std::any_of(m_groups.cbegin(), m_groups.cend(), [gid](const Group &g) { return g.gid == gid; });
}

// which selects the flag to change, so both watches share the same steps: find or add the entry,
// set the flag, drop the entry if nothing is left on, store.
void WatchList::update(qint64 uid, const QString &name, bool Device::*which, bool on)
{
    if (!isLoaded() || uid <= 0)
        return;
    Device *d = device(uid);
    if (!d) {
        if (!on)
            return;
        // The new entry has both flags off, so the comparison below sees a difference and the flag
        // gets set.
        m_devices.append(Device{uid, name});
        d = &m_devices.last();
    }
    if (d->*which == on)
        return;
    d->*which = on;
    if (!name.isEmpty())
        d->name = name;
    // Runs after the flag is set, or a newly added entry would be removed at once. d may dangle
    // from here on.
    m_devices.removeIf([](const Device &e) { return !e.presence && !e.location; });
    store();
}

void WatchList::setDevice(qint64 uid, const QString &name, bool on)
{
    update(uid, name, &Device::presence, on);
}

void WatchList::setLocation(qint64 uid, const QString &name, bool on)
{
    update(uid, name, &Device::location, on);
}

void WatchList::setGroup(qint64 gid, const QString &name, bool on)
{
    // Comparing with on covers both directions: adding a group already there and removing one that
    // is not are both left alone, without a store.
    if (!isLoaded() || gid <= 0 || watchesGroup(gid) == on)
        return;
    if (on)
        m_groups.append(Group{gid, name});
    else
        m_groups.removeIf([gid](const Group &g) { return g.gid == gid; });
    store();
}

void WatchList::endDevice(qint64 uid)
{
    if (m_devices.removeIf([uid](const Device &d) { return d.uid == uid; }) > 0)
        store();
}

void WatchList::rename(qint64 uid, const QString &name)
{
    Device *d = device(uid);
    // An empty name does not replace a known one.
    if (d && !name.isEmpty() && d->name != name) {
        d->name = name;
        store();
    }
}

void WatchList::renameGroup(qint64 gid, const QString &name)
{
    for (Group &g : m_groups) {
        if (g.gid == gid && !name.isEmpty() && g.name != name) {
            g.name = name;
            store();
        }
    }
}

void WatchList::store()
{
    QJsonArray devices;
    for (const Device &d : std::as_const(m_devices))
        devices.append(QJsonObject{{QStringLiteral("uid"), d.uid},
                                   {QStringLiteral("name"), d.name},
                                   {QStringLiteral("presence"), d.presence},
                                   {QStringLiteral("location"), d.location}});
    QJsonArray groups;
    for (const Group &g : std::as_const(m_groups))
        groups.append(QJsonObject{{QStringLiteral("gid"), g.gid}, {QStringLiteral("name"), g.name}});
    const QJsonObject all{{QStringLiteral("devices"), devices}, {QStringLiteral("groups"), groups}};
    // Without a key there is no place to write to, but listeners are still told.
    if (isLoaded())
        Common::setConfig(m_key, QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact)));
    Q_EMIT changed();
}
