#pragma once

#include "records.h"

#include <QAbstractListModel>
#include <QPixmap>
#include <QStyledItemDelegate>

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

// Paints a group row with the look of the shared list row: number disc, title, and the arrow
// (management) or the selected mark (picker), with a frame on the keyboard's current row.
class GroupRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int rowHeight = 48;

    GroupRowDelegate(bool arrow, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    bool m_arrow;
    QPixmap m_checkedIcon;
};
