#pragma once

#include "navigator.h"
#include "records.h"

#include <QObject>
#include <QVariant>

// What a page hands back to the page that opened it, as the opener's handler hears it.
class PageResult
{
public:
    // Opens the route over the page on screen, and from now on keeps what it hands back.
    void open(Navigator *navigator, const QString &route, const RouteRequest::Params &params = {},
              const QVariant &argument = {})
    {
        m_value = QStringLiteral("unset");
        m_count = 0;
        navigator->open(route, params, argument, &m_receiver, [this](const QVariant &value) {
            m_value = value;
            ++m_count;
        });
    }

    // How often the page handed something back, and the last of it ("unset" before the first).
    int count() const { return m_count; }
    const QVariant &value() const { return m_value; }

    // The ids of the groups, or the uids of the devices, a picker handed back.
    QList<qint64> groupIds() const
    {
        QList<qint64> ids;
        for (const GROUP &group : m_value.value<QList<GROUP>>())
            ids.append(group.gid);
        return ids;
    }
    QList<qint64> deviceUids() const
    {
        QList<qint64> uids;
        for (const POC_DEVICE &device : m_value.value<QList<POC_DEVICE>>())
            uids.append(device.uid);
        return uids;
    }

private:
    QObject m_receiver;
    QVariant m_value = QStringLiteral("unset");
    int m_count = 0;
};
