/*
 * Filters source rows by the query that setSearch() stores, and counts the rows that carry folded
 * texts, both as shown and in the source.
 */
#include "textfiltermodel.h"

TextFilterModel::TextFilterModel(QObject *parent) : QSortFilterProxyModel(parent)
{
    // A tick changes no text; a rename re-runs the search for that row only.
    setDynamicSortFilter(true);
}

void TextFilterModel::setSearch(const QString &text)
{
    m_query = TextMatch::Query(text);
    invalidateRowsFilter();
}

int TextFilterModel::shownCount() const
{
    // Run over the proxy itself, so only accepted rows are seen: "Select All" and five devices,
    // two of them matching, show three rows but count 2 of 5.
    return countSearchable(this);
}

int TextFilterModel::totalCount() const
{
    return sourceModel() ? countSearchable(sourceModel()) : 0;
}

int TextFilterModel::countSearchable(const QAbstractItemModel *model)
{
    int count = 0;
    for (int row = 0; row < model->rowCount(); ++row)
        count += model->index(row, 0).data(FoldedTextsRole).isValid() ? 1 : 0;
    return count;
}

bool TextFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_query.isEmpty())
        return true;
    const QVariant texts = sourceModel()->index(sourceRow, 0, sourceParent).data(FoldedTextsRole);
    if (!texts.isValid())
        return true;
    // One matching text is enough; a valid but empty list drops out while a search is on.
    const QStringList folded = texts.toStringList();
    return std::any_of(folded.begin(), folded.end(),
                       [this](const QString &text) { return m_query.matches(text); });
}
