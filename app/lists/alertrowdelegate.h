#pragma once

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

// Paints the rows of AlertListModel: a mark of the kind's colour, the device or message, what
// happened and how often ("×3"), the time, and an Acknowledge button while the entry is open
// ("Acknowledged" after).
class AlertRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int rowHeight = 56;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Where an open entry's row shows its Acknowledge button.
    static QRect acknowledgeRect(const QRect &row, const QFont &font);
    // Whether the last completed tap was on a button, taken once by the row's click handler.
    bool takeButtonTap() { return std::exchange(m_buttonTapped, false); }

Q_SIGNALS:
    void acknowledgeTapped(const QModelIndex &index);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    QPersistentModelIndex m_pressed;
    bool m_buttonTapped = false;
};
