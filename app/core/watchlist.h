#pragma once

#include <QList>
#include <QObject>
#include <QString>

// What the operator watches: devices (each also for its location, or not) and whole groups. The
// list belongs to an account of a service and is kept in the settings store under a key naming
// both, so it comes back at the next sign-in there.
class WatchList : public QObject
{
    Q_OBJECT

public:
    struct Device
    {
        qint64 uid = 0;
        QString name;
        bool presence = false; // went offline, came back
        bool location = false; // the GPS fix grows old
    };
    struct Group
    {
        qint64 gid = 0;
        QString name;
    };

    static WatchList &instance();
    static QString keyFor(const QString &account, const QString &origin);

    // Reads the stored list under the key; every change is stored there until unload().
    void load(const QString &key);
    // Forgets the list in memory; the stored one stays.
    void unload();
    bool isLoaded() const { return !m_key.isEmpty(); }

    const QList<Device> &devices() const { return m_devices; }
    const QList<Group> &groups() const { return m_groups; }
    bool watchesDevice(qint64 uid) const;
    bool watchesLocation(qint64 uid) const;
    bool watchesGroup(qint64 gid) const;

    void setDevice(qint64 uid, const QString &name, bool on);
    void setLocation(qint64 uid, const QString &name, bool on);
    void setGroup(qint64 gid, const QString &name, bool on);
    // The device is gone from the service: both of its watches end.
    void endDevice(qint64 uid);
    // A name the service now gives; nothing is stored when it is the same.
    void rename(qint64 uid, const QString &name);
    void renameGroup(qint64 gid, const QString &name);

Q_SIGNALS:
    void changed();

private:
    Device *device(qint64 uid);
    void update(qint64 uid, const QString &name, bool Device::*which, bool on);
    void store();

    QString m_key;
    QList<Device> m_devices;
    QList<Group> m_groups;
};
