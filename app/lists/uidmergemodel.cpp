/*
 * Keeps the online state of device rows in step with Presence. A change signal adds its uid to a
 * set, and the first one also starts a zero timer; when that fires, repaintPresence() takes the
 * whole set and sends at most one dataChanged. presenceData() asks OnlineState on each call, so a
 * repainted row reads the state afresh.
 */
#include "uidmergemodel.h"

#include "onlinestate.h"
#include "presence.h"

#include <QTimer>

UidMergeModel::UidMergeModel(QObject *parent) : QAbstractListModel(parent)
{
    connect(&Presence::instance(), &Presence::changed, this, [this](qint64 uid) { onPresenceChanged(uid); });
    connect(&Presence::instance(), &Presence::cleared, this, [this] {
        if (rowCount() > 0)
            Q_EMIT dataChanged(index(0), index(rowCount() - 1));
    });
}

QVariant UidMergeModel::presenceData(const POC_DEVICE &device, int role) const
{
    switch (role) {
    case OnlineStateRole:
        return OnlineState::online(device.uid, device.online);
    case OnlineTextRole:
        return OnlineState::of(device.uid, device.online).text;
    case OnlineColourRole:
        return OnlineState::of(device.uid, device.online).colour;
    case Qt::AccessibleTextRole:
        return device.name + QStringLiteral(", ") + OnlineState::of(device.uid, device.online).text;
    }
    return {};
}

void UidMergeModel::onPresenceChanged(qint64 uid)
{
    if (m_presenceChanged.isEmpty())
        QTimer::singleShot(0, this, [this] { repaintPresence(); });
    m_presenceChanged.insert(uid);
}

void UidMergeModel::repaintPresence()
{
    // Emptied before the signal goes out, so a change arriving from now on starts a timer of its
    // own.
    const QSet<qint64> uids = std::exchange(m_presenceChanged, {});
    const QList<POC_DEVICE> &rows = deviceRows();
    qsizetype first = -1;
    qsizetype last = -1;
    // One range spans the first to the last match, with the rows between: matches at 3 and 40 with
    // an offset of 1 repaint rows 4 to 41.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (uids.contains(rows.at(i).uid)) {
            first = first < 0 ? i : first;
            last = i;
        }
    }
    // No roles named: a filter on online state looks at the rows again.
    if (first >= 0)
        Q_EMIT dataChanged(index(deviceRowOffset() + int(first)), index(deviceRowOffset() + int(last)));
}
