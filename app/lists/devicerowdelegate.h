#pragma once

#include "ui/watchtoggle.h"

#include <QPersistentModelIndex>
#include <QPixmap>
#include <QStyledItemDelegate>

// Paints the rows of DeviceListModel with the look of the shared list row: device picture, name
// with the "new" mark, IMEI and arrow or the broadcast check box, and the selected mark.
class DeviceRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int rowHeight = 44;

    explicit DeviceRowDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Where a device row shows its broadcast check box in edit mode.
    static QRect broadcastBoxRect(const QRect &row, const QFont &font);
    // Where a device row of the management list shows its watch chip.
    static QRect watchRect(const QRect &row, const QFont &font, bool watching);
    // Whether the last completed tap was on a watch chip, taken once by the row's tap handler.
    bool takeWatchTap() { return m_watchTap.take(); }

Q_SIGNALS:
    // A completed tap on a device row's broadcast check box.
    void broadcastTapped(const QModelIndex &index);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    void paintDevice(QPainter *painter, const QRect &row, const QFont &base, const QModelIndex &index) const;
    static int paintOnline(QPainter *painter, const QRect &row, int right, const QFont &font,
                           const QModelIndex &index);
    // Paints the chip and gives the row's new right end.
    int paintWatch(QPainter *painter, const QRect &row, const QFont &base, const QModelIndex &index) const;
    bool watchEvent(QEvent *event, const QStyleOptionViewItem &option, const QModelIndex &index);

    QPixmap m_onlineIcon;
    QPixmap m_offlineIcon;
    QPixmap m_newIcon;
    QPixmap m_checkedIcon;
    QPersistentModelIndex m_pressedBox;
    WatchChipTap m_watchTap;
};
