/*
 * Presents device records as list rows, where a row number is a position in m_devices plus
 * deviceOffset(): 1 while the "Select All" row is shown, otherwise 0. The folded search texts in
 * m_folded lie at the same positions, so code that adds, removes or replaces records has to treat
 * both lists alike. Flags and list contents change between the begin and end calls that announce
 * them, because rowCount() and the offset are computed from them at once. Changes of look go
 * through setLook(), which repaints the whole list.
 */
#include "devicelistmodel.h"

#include "messages.h"
#include "onlinestate.h"

#include <algorithm>
#include <charconv>

DeviceListModel::DeviceListModel(QObject *parent) : UidMergeModel(parent) {}

bool DeviceListModel::isOnline(qsizetype position) const
{
    const POC_DEVICE &device = m_devices.at(position);
    return OnlineState::online(device.uid, device.online);
}

void DeviceListModel::refreshDevices(QList<POC_DEVICE> fresh,
                                     const std::function<void(POC_DEVICE &, const POC_DEVICE &)> &keep)
{
    // Both lists go in together with the folding function, since m_folded has to keep matching
    // m_devices position by position.
    mergeByUid(m_devices, m_folded, std::move(fresh), deviceOffset(), &DeviceListModel::folded, keep);
}

int DeviceListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is itself a row, and rows have no children.
    if (parent.isValid())
        return 0;
    return int(deviceOffset() + m_devices.size() + (m_nextPageRow ? 1 : 0));
}

QVariant DeviceListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const RowKind kind = kindOf(index);
    // Answered before the branches on kind, because the delegate asks any row for its kind first.
    if (role == KindRole)
        return int(kind);
    if (kind == RowKind::SelectAll)
        return role == Qt::DisplayRole || role == Qt::ToolTipRole
                   ? Messages::tr(m_selectAllNarrowed ? QStringLiteral("selall_shown")
                                                      : QStringLiteral("selall"))
                   : QVariant();
    if (kind == RowKind::NextPage) {
        if (role == LoadingRole)
            return m_look.nextPageLoading;
        return role == Qt::DisplayRole || role == Qt::ToolTipRole
                   ? Messages::tr(m_look.nextPageLoading ? QStringLiteral("loading")
                                                         : QStringLiteral("next_page"))
                   : QVariant();
    }
    // The index is valid and the two other kinds have returned above, so the position is always
    // there to dereference.
    const POC_DEVICE &device = m_devices.at(*devicePosition(index));
    switch (role) {
    case Qt::DisplayRole:
        return device.name;
    case Qt::ToolTipRole:
        return device.name + u'\n' + OnlineState::of(device.uid, device.online).text;
    case Qt::AccessibleTextRole:
    case OnlineTextRole:
    case OnlineColourRole:
        return presenceData(device, role);
    // The online flag is asked for under OnlineStateRole, so this model's own role number is
    // translated here.
    case OnlineRole:
        return presenceData(device, OnlineStateRole);
    case UidRole:
        return device.uid;
    case IccidRole:
        return device.iccid;
    case SelectedRole:
        return device.selected;
    case NewRole:
        // Until today's text is set no row is new. A missing reg_time becomes an empty string,
        // which cannot equal a text that is not empty.
        return !m_look.today.isEmpty() && device.reg_time.value_or(QString()) == m_look.today;
    case BroadcastRole:
        return device.func_broadcast >= 1;
    case BroadcastEditRole:
        return m_look.broadcastEdit;
    case ArrowRole:
        return m_look.arrow;
    case SelectBoxRole:
        return m_look.selectBoxes;
    }
    return {};
}

DeviceListModel::RowKind DeviceListModel::kindOf(const QModelIndex &index) const
{
    // With both extra rows and 3 devices, row 0 is "Select All", rows 1 to 3 are devices and row 4
    // is "Next Page".
    if (m_selectAllRow && index.row() == 0)
        return RowKind::SelectAll;
    if (m_nextPageRow && index.row() == rowCount() - 1)
        return RowKind::NextPage;
    return RowKind::Device;
}

std::optional<qsizetype> DeviceListModel::devicePosition(const QModelIndex &index) const
{
    // Validity is tested first because kindOf() would call an invalid index, whose row is -1, a
    // device.
    if (!index.isValid() || kindOf(index) != RowKind::Device)
        return std::nullopt;
    return index.row() - deviceOffset();
}

QModelIndex DeviceListModel::indexOfDevice(qsizetype position) const
{
    return index(int(position + deviceOffset()));
}

std::optional<qsizetype> DeviceListModel::positionOfUid(qint64 uid) const
{
    for (qsizetype i = 0; i < m_devices.size(); ++i) {
        if (m_devices.at(i).uid == uid)
            return i;
    }
    return std::nullopt;
}

void DeviceListModel::appendDevices(QList<POC_DEVICE> devices)
{
    // An empty page would announce a last row before the first, which beginInsertRows() does not
    // allow.
    if (devices.isEmpty())
        return;
    // New rows go behind the last device and push a "Next Page" row down. With "Select All" and 3
    // devices, 2 more become rows 4 and 5.
    const int first = int(deviceOffset() + m_devices.size());
    beginInsertRows({}, first, first + int(devices.size()) - 1);
    m_folded.reserve(m_folded.size() + devices.size());
    // Folding comes before the append below, which moves the records out of this list.
    for (const POC_DEVICE &device : std::as_const(devices))
        m_folded.append(folded(device));
    m_devices.append(std::move(devices));
    endInsertRows();
}

void DeviceListModel::removeDevice(qsizetype position)
{
    const int row = int(position + deviceOffset());
    beginRemoveRows({}, row, row);
    m_devices.removeAt(position);
    m_folded.removeAt(position);
    endRemoveRows();
}

void DeviceListModel::clear()
{
    beginResetModel();
    // Assigned anew because QList::clear() keeps the allocated capacity. The flags of the extra
    // rows are left as they are.
    m_devices = QList<POC_DEVICE>();
    m_folded = QList<SearchTexts>();
    endResetModel();
}

DeviceListModel::SearchTexts DeviceListModel::folded(const POC_DEVICE &device)
{
    return {TextMatch::fold(device.name), TextMatch::fold(device.iccid)};
}

void DeviceListModel::refold(qsizetype position, const SearchTexts &before)
{
    // The record has already changed here, so the caller must take the earlier texts before
    // applying its change.
    if (searchTexts(position) != before)
        m_folded[position] = folded(m_devices.at(position));
}

bool DeviceListModel::matches(qsizetype position, const TextMatch::Query &query) const
{
    const SearchTexts &texts = m_folded.at(position);
    if (query.matches(texts.name) || query.matches(texts.iccid))
        return true;
    // The uid's digits on the stack: no text kept per device, none made per keystroke.
    char digits[24];
    // A qint64 needs at most 20 characters with its sign, so 24 always suffice and the error code
    // needs no check.
    const auto written = std::to_chars(digits, digits + sizeof digits, m_devices.at(position).uid);
    char16_t uid[sizeof digits];
    const qsizetype length = written.ptr - digits;
    std::copy(digits, written.ptr, uid);
    return query.matches(QStringView(uid, length));
}

void DeviceListModel::setSelectAllRow(bool shown)
{
    if (shown == m_selectAllRow)
        return;
    if (shown) {
        // Inserting row 0 moves every device row down by one, as deviceOffset() goes from 0 to 1
        // with the flag.
        beginInsertRows({}, 0, 0);
        m_selectAllRow = true;
        endInsertRows();
    } else {
        beginRemoveRows({}, 0, 0);
        m_selectAllRow = false;
        endRemoveRows();
    }
}

void DeviceListModel::setSelectAllNarrowed(bool narrowed)
{
    if (narrowed == m_selectAllNarrowed)
        return;
    m_selectAllNarrowed = narrowed;
    // While the row is hidden the flag is only remembered, and the row shows the right text when
    // it appears.
    if (m_selectAllRow)
        Q_EMIT dataChanged(index(0), index(0));
}

void DeviceListModel::setNextPageRow(bool shown)
{
    if (shown == m_nextPageRow)
        return;
    // The same number serves both ways: where the row will be inserted, or where it stands now.
    // With "Select All" and 2 devices it is 3.
    const int row = int(deviceOffset() + m_devices.size());
    if (shown) {
        beginInsertRows({}, row, row);
        m_nextPageRow = true;
        endInsertRows();
    } else {
        beginRemoveRows({}, row, row);
        m_nextPageRow = false;
        endRemoveRows();
    }
}

void DeviceListModel::setLook(const Look &look)
{
    if (look == m_look)
        return;
    m_look = look;
    repaintAll();
}

void DeviceListModel::repaintAll()
{
    // An empty list has no valid first or last index to announce.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}
