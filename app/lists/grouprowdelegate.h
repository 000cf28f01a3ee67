#pragma once

#include <QPixmap>
#include <QStyledItemDelegate>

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
