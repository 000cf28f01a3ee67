#pragma once

#include "ui/watchtoggle.h"

#include <QPersistentModelIndex>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <array>
#include <optional>

class QAbstractItemView;

// Paints a member row with the look of the shared list row. Plain: device picture, name, IMEI or
// "not my device", the selected mark, and the pressed background. Privilege edit: the wide name
// and, below it at the right, the "not my device" badge and the five privilege boxes.
class GroupMemberDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    struct PrivilBox
    {
        qint64 bit;
        const char *name;
        // Empty for the one title that reads the same in every language.
        const char *titleKey;
    };
    // Left to right as the row shows them.
    static const std::array<PrivilBox, 5> privilBoxes;
    static QString boxTitle(const PrivilBox &box);

    // Where a privilege-edit row paints its parts; clicks are tested against the same rectangles.
    struct PrivilGeometry
    {
        QRect title;
        QRect badge;
        std::array<QRect, 5> boxes;
    };
    static PrivilGeometry privilGeometry(const QRect &row, const QFont &font);
    // Where a member row outside privilege edit mode shows its watch chip.
    static QRect watchRect(const QRect &row, const QFont &font, const QModelIndex &index);
    // Whether the last completed tap was on a watch chip, taken once by the row's tap handler.
    bool takeWatchTap() { return m_watchTap.take(); }

    // Watches the view's pointer for the pressed background.
    explicit GroupMemberDelegate(QAbstractItemView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

Q_SIGNALS:
    // A completed click on one of a row's privilege boxes.
    void privilTapped(const QModelIndex &index, qint64 bit);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    void paintPlain(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void paintPrivil(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void setPressedRow(const QModelIndex &index);
    static std::optional<qint64> boxAt(const QRect &row, const QFont &font, const QPoint &point);

    QAbstractItemView *m_view;
    QWidget *m_viewport;
    QPixmap m_deviceIcon;
    QPixmap m_offlineIcon;
    QPixmap m_checkedIcon;
    QPersistentModelIndex m_pressedRow;
    QPersistentModelIndex m_pressedBoxRow;
    qint64 m_pressedBit = 0;
    WatchChipTap m_watchTap;
    bool watchEvent(QEvent *event, const QStyleOptionViewItem &option, const QModelIndex &index);
};
