/*
 * Presents the entries of Alerts as rows in reverse order. It keeps no alerts itself, only
 * m_folded, the prepared search texts in entry order, whose size also serves as the row count. The
 * signals of Alerts therefore have to change m_folded in step with the entries, or rows and alerts
 * would drift apart.
 */
#include "alertlistmodel.h"

#include "messages.h"
#include "textfiltermodel.h"
#include "textmatch.h"

AlertListModel::AlertListModel(QObject *parent) : QAbstractListModel(parent)
{
    Alerts &alerts = Alerts::instance();
    connect(&alerts, &Alerts::added, this, [this](int entry) {
        // Newest first: every new entry is row 0.
        beginInsertRows({}, 0, 0);
        // The view gains row 0, but the texts go in at the entry's own number, which is the end of
        // the list: with three entries held, the new one is number 3.
        m_folded.insert(entry, folded(Alerts::instance().entries().at(entry)));
        endInsertRows();
    });
    connect(&alerts, &Alerts::changed, this, [this](int entry) {
        m_folded[entry] = folded(Alerts::instance().entries().at(entry));
        // Turns an entry number into its row: of five entries, number 4 is row 0 and number 1 is
        // row 3.
        const QModelIndex row = index(int(m_folded.size()) - 1 - entry);
        Q_EMIT dataChanged(row, row);
    });
    connect(&alerts, &Alerts::cleared, this, &AlertListModel::reset);
    reset();
}

// Also does the first filling, called from the constructor.
void AlertListModel::reset()
{
    beginResetModel();
    m_folded.clear();
    const QList<Alert> &entries = Alerts::instance().entries();
    m_folded.reserve(entries.size());
    for (const Alert &alert : entries)
        m_folded.append(folded(alert));
    endResetModel();
}

QStringList AlertListModel::folded(const Alert &alert) const
{
    return {TextMatch::fold(alert.subject), TextMatch::fold(alert.text),
            TextMatch::fold(kindText(alert.kind))};
}

QString AlertListModel::kindText(Alert::Kind kind)
{
    switch (kind) {
    case Alert::Kind::WentOffline:
        return Messages::tr(QStringLiteral("alert_kind_offline"));
    case Alert::Kind::CameBack:
        return Messages::tr(QStringLiteral("alert_kind_back"));
    case Alert::Kind::FixStale:
        return Messages::tr(QStringLiteral("alert_kind_fix"));
    case Alert::Kind::Unconfirmed:
        return Messages::tr(QStringLiteral("alert_kind_unconfirmed"));
    case Alert::Kind::WatchEnded:
        return Messages::tr(QStringLiteral("alert_kind_ended"));
    }
    return {};
}

int AlertListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_folded.size());
}

// The pointer leads into the list's own storage, so use it at once and do not keep it across a
// change. A row out of range gives null: row -1 becomes an entry number equal to the size, which
// the upper bound rejects.
const Alert *AlertListModel::alertAt(int row) const
{
    const int entry = entryOf(row);
    const QList<Alert> &entries = Alerts::instance().entries();
    return entry >= 0 && entry < entries.size() ? &entries.at(entry) : nullptr;
}

QVariant AlertListModel::data(const QModelIndex &index, int role) const
{
    const Alert *alert = index.isValid() ? alertAt(index.row()) : nullptr;
    if (!alert)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case SubjectRole:
        return alert->subject;
    case Qt::ToolTipRole:
        return kindText(alert->kind);
    case IdRole:
        return alert->id;
    case KindRole:
        return int(alert->kind);
    case UidRole:
        return alert->uid;
    case TextRole:
        return alert->text;
    case CountRole:
        return alert->count;
    case LastRole:
        return alert->last;
    case AcknowledgedRole:
        return alert->acknowledged;
    case TextFilterModel::FoldedTextsRole:
        return m_folded.at(entryOf(index.row()));
    default:
        return {};
    }
}
