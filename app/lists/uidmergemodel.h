#pragma once

#include "records.h"

#include <QAbstractListModel>
#include <QHash>
#include <QSet>

#include <functional>

// A list model of devices that a refresh brings up to date in place: rows are matched by uid, so
// a row that went is removed, a new one inserted, a moved one moved and only changed rows
// repainted. The view keeps its scroll position, current row and ticks, and a long list costs a
// walk over it rather than a rebuild.
class UidMergeModel : public QAbstractListModel
{
public:
    // Roles a row of either model repaints when the console sees its device's online state change.
    enum PresenceRole
    {
        OnlineStateRole = Qt::UserRole + 64, // bool
        OnlineTextRole,                      // "Online", "Offline since 10:05"
        OnlineColourRole,
    };

    explicit UidMergeModel(QObject *parent = nullptr);

    // Whether a refresh brought anything new for the record.
    static bool sameDevice(const POC_DEVICE &a, const POC_DEVICE &b);

protected:
    // The device rows and the row of the first one.
    virtual const QList<POC_DEVICE> &deviceRows() const = 0;
    virtual int deviceRowOffset() const { return 0; }
    // The online roles of a device row; nothing for other rows.
    QVariant presenceData(const POC_DEVICE &device, int role) const;

    // held[i] is row offset + i; side[i] is what the model keeps beside it (folded search texts).
    // keep carries what only the console knows (ticks, a change on its way) from the held record
    // into the fresh one.
    template <typename Side, typename Fold>
    void mergeByUid(QList<POC_DEVICE> &held, QList<Side> &side, QList<POC_DEVICE> fresh, int offset,
                    Fold fold, const std::function<void(POC_DEVICE &fresh, const POC_DEVICE &held)> &keep);

private:
    // Changes come one device at a time (a whole list on first sight); the rows repaint once, a
    // turn later.
    void onPresenceChanged(qint64 uid);
    void repaintPresence();

    QSet<qint64> m_presenceChanged;
};

inline bool UidMergeModel::sameDevice(const POC_DEVICE &a, const POC_DEVICE &b)
{
    return a.uid == b.uid && a.user_id == b.user_id && a.iccid == b.iccid && a.name == b.name &&
           a.iccid1 == b.iccid1 && a.iccid2 == b.iccid2 && a.reg_time == b.reg_time &&
           a.expired_time == b.expired_time && a.gps_expired_time == b.gps_expired_time &&
           a.rec_expired_time == b.rec_expired_time && a.func_broadcast == b.func_broadcast &&
           a.privil == b.privil && a.disabled == b.disabled && a.online == b.online &&
           a.selected == b.selected;
}

template <typename Side, typename Fold>
void UidMergeModel::mergeByUid(QList<POC_DEVICE> &held, QList<Side> &side, QList<POC_DEVICE> fresh,
                               int offset, Fold fold,
                               const std::function<void(POC_DEVICE &, const POC_DEVICE &)> &keep)
{
    QHash<qint64, qsizetype> wanted;
    wanted.reserve(fresh.size());
    for (qsizetype i = 0; i < fresh.size(); ++i)
        wanted.insert(fresh.at(i).uid, i);

    // Gone rows first, from the end, a run of neighbours at a time.
    for (qsizetype i = held.size() - 1; i >= 0;) {
        if (wanted.contains(held.at(i).uid)) {
            --i;
            continue;
        }
        qsizetype first = i;
        while (first > 0 && !wanted.contains(held.at(first - 1).uid))
            --first;
        beginRemoveRows({}, offset + int(first), offset + int(i));
        held.remove(first, i - first + 1);
        side.remove(first, i - first + 1);
        endRemoveRows();
        i = first - 1;
    }

    qsizetype changedFirst = -1;
    qsizetype changedLast = -1;
    const auto flushChanged = [&] {
        if (changedFirst >= 0)
            Q_EMIT dataChanged(index(offset + int(changedFirst)), index(offset + int(changedLast)));
        changedFirst = changedLast = -1;
    };
    for (qsizetype i = 0; i < fresh.size(); ++i) {
        POC_DEVICE &record = fresh[i];
        if (i >= held.size() || held.at(i).uid != record.uid) {
            flushChanged();
            qsizetype from = -1;
            for (qsizetype j = i + 1; j < held.size(); ++j) {
                if (held.at(j).uid == record.uid) {
                    from = j;
                    break;
                }
            }
            if (from >= 0) {
                beginMoveRows({}, offset + int(from), offset + int(from), {}, offset + int(i));
                held.move(from, i);
                side.move(from, i);
                endMoveRows();
            } else {
                beginInsertRows({}, offset + int(i), offset + int(i));
                held.insert(i, record);
                side.insert(i, fold(record));
                endInsertRows();
                continue;
            }
        }
        keep(record, held.at(i));
        if (sameDevice(record, held.at(i)))
            continue;
        held[i] = std::move(record);
        side[i] = fold(held.at(i));
        if (changedFirst < 0)
            changedFirst = i;
        else if (changedLast != i - 1)
            flushChanged(), changedFirst = i;
        changedLast = i;
    }
    flushChanged();
}
