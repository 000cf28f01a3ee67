/*
 * Passes device rows that meet the online condition and the search, and lets through rows that
 * stand for no device. The setters filter again only when their value really changes; for a query
 * the folded forms are compared.
 */
#include "devicefiltermodel.h"

DeviceFilterModel::DeviceFilterModel(DeviceListModel *source, QObject *parent)
    : QSortFilterProxyModel(parent), m_source(source)
{
    setSourceModel(source);
}

void DeviceFilterModel::setQuery(const QString &text)
{
    TextMatch::Query query(text);
    if (query.folded() == m_query.folded())
        return;
    m_query = std::move(query);
    invalidate();
}

void DeviceFilterModel::setOnlineOnly(bool onlineOnly)
{
    if (onlineOnly == m_onlineOnly)
        return;
    m_onlineOnly = onlineOnly;
    invalidate();
}

// Looks only at the first and last row for rows that are no device, so it relies on them standing
// nowhere else. The test for more than one row keeps a lone row from being subtracted twice: 1 - 1
// = 0.
int DeviceFilterModel::deviceRowCount() const
{
    int others = 0;
    const int rows = rowCount();
    if (rows > 0 && index(0, 0).data(DeviceListModel::KindRole) != int(DeviceListModel::RowKind::Device))
        ++others;
    if (rows > 1 &&
        index(rows - 1, 0).data(DeviceListModel::KindRole) != int(DeviceListModel::RowKind::Device))
        ++others;
    return rows - others;
}

bool DeviceFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    const std::optional<qsizetype> position = m_source->devicePosition(m_source->index(sourceRow));
    if (!position)
        return true;
    if (m_onlineOnly && !m_source->isOnline(*position))
        return false;
    return m_query.isEmpty() || m_source->matches(*position, m_query);
}
