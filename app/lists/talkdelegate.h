#pragma once

#include <QStyledItemDelegate>

// A talk row: the speaker's colour, the name, and at the right the start time and the length; the
// talk heard on a tinted background.
class TalkDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
