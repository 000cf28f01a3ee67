#pragma once

#include "records.h"

#include <QAbstractListModel>

#include <optional>

// The account's groups in the service's order, each with its tick in the picker. The display role
// is the title; GroupRowDelegate paints a row from the roles alone, so a filter may sit between.
class GroupListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role
    {
        IdRole = Qt::UserRole + 1,
        SelectedRole,
        // 1 for the first group of the whole list, filtered or not.
        NumberRole,
    };

    explicit GroupListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    const QList<GROUP> &groups() const { return m_groups; }
    void setGroups(QList<GROUP> groups);
    // Nothing when the group is not in the list.
    std::optional<qsizetype> positionOfGid(qint64 gid) const;
    void setSelected(qsizetype position, bool selected);
    void setTitle(qsizetype position, const QString &title);

private:
    QList<GROUP> m_groups;
    // Title and id folded for the search, in the order of m_groups.
    QList<QStringList> m_folded;
};
