#pragma once

#include "basepage.h"
#include "records.h"

class DeviceListModel;
class QListView;

// The account's devices, paged by the service. Opened from the side menu it manages them (detail
// page, broadcast permissions); opened with "selMode" "true" it is the device picker of other pages
// and hands back a QList<POC_DEVICE>: the ticked devices, or allDevices() alone, or nothing.
class DeviceListPage : public BasePageWidget
{
    Q_OBJECT

public:
    // Nothing when a flag parameter is neither "true" nor "false".
    static DeviceListPage *create(const RouteRequest &request);

    // The picker's stand-in for every device of the account.
    static POC_DEVICE allDevices();

    // Opens the picker as the group pages use it: several devices, no "Select All" shortcut back,
    // the given uids left out of the list. done gets the picked uids, and runs only when some were
    // picked and the receiver still lives.
    static void pickDevices(QObject *receiver, const QList<qint64> &leaveOut,
                            std::function<void(const QList<qint64> &uids)> done);

    bool selMode = false;
    bool selOne = false;
    bool selAll2Back = true;
    // Sent as the body of every list request: uids the service leaves out of the answer.
    QList<qint64> uids;

    QListView *listView() const;
    DeviceListModel *listModel() const;
    // Where a row of listModel() is in the view, which shows it through the search filter;
    // invalid while the filter hides it.
    QModelIndex viewIndex(const QModelIndex &modelIndex) const;

private:
    DeviceListPage(const RouteRequest &request, bool selMode, bool selOne, bool selAll2Back);
};
