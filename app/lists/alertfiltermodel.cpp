/*
 * Narrows the alert rows by kind before the inherited text search sees them. A row must pass both
 * tests; with no kind chosen the search alone decides.
 */
#include "alertfiltermodel.h"

#include "alertlistmodel.h"

void AlertFilterModel::setKind(std::optional<Alert::Kind> kind)
{
    if (m_kind == kind)
        return;
    m_kind = kind;
    invalidateRowsFilter();
}

bool AlertFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_kind) {
        const QModelIndex row = sourceModel()->index(sourceRow, 0, sourceParent);
        if (row.data(AlertListModel::KindRole).toInt() != int(*m_kind))
            return false;
    }
    return TextFilterModel::filterAcceptsRow(sourceRow, sourceParent);
}
