#pragma once

#include "records.h"

#include <QAbstractListModel>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <optional>

// The rows of the device list: an optional "Select All" row, one row per device in the service's
// order, and an optional "Next Page" row. Accounts hold thousands of devices, so rows are records
// painted by DeviceRowDelegate rather than a widget each.
class DeviceListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum class RowKind
    {
        SelectAll,
        Device,
        NextPage
    };

    explicit DeviceListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    RowKind kindOf(const QModelIndex &index) const;
    // Position in devices() of a device row, or nothing for the other rows.
    std::optional<qsizetype> devicePosition(const QModelIndex &index) const;
    QModelIndex indexOfDevice(qsizetype position) const;
    std::optional<qsizetype> positionOfUid(qint64 uid) const;

    const QList<POC_DEVICE> &devices() const { return m_devices; }
    const POC_DEVICE &device(qsizetype position) const { return m_devices.at(position); }
    // Changes one record in place and repaints its row.
    template <typename Change> void changeDevice(qsizetype position, Change change)
    {
        change(m_devices[position]);
        const QModelIndex row = indexOfDevice(position);
        Q_EMIT dataChanged(row, row);
    }
    // Same change on every record, one repaint.
    template <typename Change> void changeAll(Change change)
    {
        for (POC_DEVICE &device : m_devices)
            change(device);
        repaintAll();
    }

    void appendDevices(QList<POC_DEVICE> devices);
    void removeDevice(qsizetype position);
    // Drops every device row and the memory they held.
    void clear();

    void setSelectAllRow(bool shown);
    void setNextPageRow(bool shown);
    bool hasNextPageRow() const { return m_nextPageRow; }

    // How device rows look; every change repaints them.
    struct Look
    {
        bool broadcastEdit = false;
        bool arrow = false;
        // Local date text of today, for the "new" mark.
        QString today;
        bool nextPageLoading = false;
        bool operator==(const Look &) const = default;
    };
    const Look &look() const { return m_look; }
    void setLook(const Look &look);

private:
    int deviceOffset() const { return m_selectAllRow ? 1 : 0; }
    void repaintAll();

    QList<POC_DEVICE> m_devices;
    bool m_selectAllRow = false;
    bool m_nextPageRow = false;
    Look m_look;
};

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

Q_SIGNALS:
    // A completed tap on a device row's broadcast check box.
    void broadcastTapped(const QModelIndex &index);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    void paintDevice(QPainter *painter, const QRect &row, const QFont &base, const POC_DEVICE &device,
                     const DeviceListModel::Look &look) const;

    QPixmap m_onlineIcon;
    QPixmap m_offlineIcon;
    QPixmap m_newIcon;
    QPixmap m_checkedIcon;
    QPersistentModelIndex m_pressedBox;
};
