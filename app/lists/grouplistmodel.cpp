/*
 * Holds the group records and, beside them, a second list with each group's folded search texts,
 * and answers views and filters through roles. setGroups rebuilds both lists inside one model
 * reset, while setTitle rewrites one entry in each, so a row number means the same group in both.
 * Later changes go by position, which positionOfGid finds, and announce just the roles they touch.
 */
#include "grouplistmodel.h"

#include "textfiltermodel.h"

namespace {

QStringList foldedTexts(const GROUP &group)
{
    return {TextMatch::fold(group.title), QString::number(group.gid)};
}

} // namespace

GroupListModel::GroupListModel(QObject *parent) : QAbstractListModel(parent) {}

int GroupListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_groups.size());
}

QVariant GroupListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_groups.size())
        return {};
    const GROUP &group = m_groups.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return group.title;
    case IdRole:
        return group.gid;
    case SelectedRole:
        return group.selected;
    case NumberRole:
        return index.row() + 1;
    case TextFilterModel::FoldedTextsRole:
        return m_folded.at(index.row());
    default:
        return {};
    }
}

void GroupListModel::setGroups(QList<GROUP> groups)
{
    beginResetModel();
    m_groups = std::move(groups);
    m_folded.clear();
    m_folded.reserve(m_groups.size());
    for (const GROUP &group : std::as_const(m_groups))
        m_folded.append(foldedTexts(group));
    endResetModel();
}

std::optional<qsizetype> GroupListModel::positionOfGid(qint64 gid) const
{
    for (qsizetype i = 0; i < m_groups.size(); ++i) {
        if (m_groups.at(i).gid == gid)
            return i;
    }
    return std::nullopt;
}

void GroupListModel::setSelected(qsizetype position, bool selected)
{
    // A tick that is already as asked emits nothing, so views are not woken for it.
    if (m_groups.at(position).selected == selected)
        return;
    m_groups[position].selected = selected;
    const QModelIndex row = index(int(position));
    Q_EMIT dataChanged(row, row, {SelectedRole});
}

void GroupListModel::setTitle(qsizetype position, const QString &title)
{
    // Both lists change before the signal goes out, because a filter may read the folded texts as
    // soon as dataChanged reaches it.
    m_groups[position].title = title;
    m_folded[position] = foldedTexts(m_groups.at(position));
    const QModelIndex row = index(int(position));
    Q_EMIT dataChanged(row, row, {Qt::DisplayRole, Qt::ToolTipRole, TextFilterModel::FoldedTextsRole});
}
