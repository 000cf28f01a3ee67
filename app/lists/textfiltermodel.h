#pragma once

#include "textmatch.h"

#include <QSortFilterProxyModel>

// Keeps the rows of its source whose folded texts (TextFilterModel::FoldedTextsRole, a
// QStringList) hold the search text. Rows without such texts ("Select All", "Next Page") always
// stay and are not counted.
class TextFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    // Sources answer this role with TextMatch::fold() of every text a search looks in.
    static constexpr int FoldedTextsRole = Qt::UserRole + 100;

    explicit TextFilterModel(QObject *parent = nullptr);

    void setSearch(const QString &text);
    bool searching() const { return !m_query.isEmpty(); }
    // Searchable rows shown, and in the source.
    int shownCount() const;
    int totalCount() const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    static int countSearchable(const QAbstractItemModel *model);

    TextMatch::Query m_query;
};
