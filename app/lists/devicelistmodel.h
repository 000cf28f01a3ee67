#pragma once

#include "records.h"
#include "textmatch.h"
#include "uidmergemodel.h"

#include <QSet>

#include <optional>

// The rows of the device list: an optional "Select All" row, one row per device in the service's
// order, and an optional "Next Page" row. Accounts hold thousands of devices, so rows are records
// painted by DeviceRowDelegate rather than a widget each. The delegate reads only the roles below,
// so a DeviceFilterModel can sit between this model and the view.
class DeviceListModel : public UidMergeModel
{
    Q_OBJECT

public:
    enum class RowKind
    {
        SelectAll,
        Device,
        NextPage
    };

    enum Role
    {
        KindRole = Qt::UserRole + 1, // RowKind as int
        UidRole,
        IccidRole,
        OnlineRole,
        SelectedRole,
        NewRole, // registered today
        BroadcastRole,
        BroadcastEditRole,
        ArrowRole,
        LoadingRole,   // the "Next Page" row while its page is on the way
        SelectBoxRole, // rows show a check box for their tick (selection for commands)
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
        const SearchTexts before = searchTexts(position);
        change(m_devices[position]);
        refold(position, before);
        const QModelIndex row = indexOfDevice(position);
        Q_EMIT dataChanged(row, row);
    }
    // Same change on every record, one repaint.
    template <typename Change> void changeAll(Change change)
    {
        for (qsizetype i = 0; i < m_devices.size(); ++i) {
            const SearchTexts before = searchTexts(i);
            change(m_devices[i]);
            refold(i, before);
        }
        repaintAll();
    }

    // Whether the device's name, IMEI or uid holds the query.
    bool matches(qsizetype position, const TextMatch::Query &query) const;

    void appendDevices(QList<POC_DEVICE> devices);
    // The rows the refresh asked for again, brought up to date in place; keep carries what the
    // console holds of a row (its tick, a change on its way) into the fresh record.
    void refreshDevices(QList<POC_DEVICE> fresh,
                        const std::function<void(POC_DEVICE &fresh, const POC_DEVICE &held)> &keep);
    // A device's online state as the rows and the filter read it.
    bool isOnline(qsizetype position) const;
    void removeDevice(qsizetype position);
    // Drops every device row and the memory they held.
    void clear();

    void setSelectAllRow(bool shown);
    // While a search narrows the list, "Select All" takes the rows shown, and its row says so.
    void setSelectAllNarrowed(bool narrowed);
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
        bool selectBoxes = false;
        bool operator==(const Look &) const = default;
    };
    const Look &look() const { return m_look; }
    void setLook(const Look &look);

private:
    const QList<POC_DEVICE> &deviceRows() const override { return m_devices; }
    int deviceRowOffset() const override { return deviceOffset(); }
    int deviceOffset() const { return m_selectAllRow ? 1 : 0; }
    void repaintAll();
    // A device's name and IMEI, as received or folded. m_folded holds them folded once, when
    // the device arrives, rather than on every keystroke.
    struct SearchTexts
    {
        QString name;
        QString iccid;
        bool operator==(const SearchTexts &) const = default;
    };
    // Copies share the texts, so taking them before a change costs no allocation.
    SearchTexts searchTexts(qsizetype position) const
    {
        return {m_devices.at(position).name, m_devices.at(position).iccid};
    }
    static SearchTexts folded(const POC_DEVICE &device);
    // Most changes are ticks; only changed texts are folded again.
    void refold(qsizetype position, const SearchTexts &before);

    QList<POC_DEVICE> m_devices;
    QList<SearchTexts> m_folded;
    bool m_selectAllRow = false;
    bool m_selectAllNarrowed = false;
    bool m_nextPageRow = false;
    Look m_look;
};
