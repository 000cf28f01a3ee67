#pragma once

#include "devicelistmodel.h"
#include "textmatch.h"

#include <QSortFilterProxyModel>

// The rows of DeviceListModel that hold the query in a device's name, IMEI or uid, and only online
// devices when asked. "Select All" and "Next Page" rows always pass.
class DeviceFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit DeviceFilterModel(DeviceListModel *source, QObject *parent = nullptr);

    // Both filter again with one layout change rather than a removal or insertion per run of rows:
    // the first letter of a search hides thousands of runs, and the view lays itself out once.
    void setQuery(const QString &text);
    void setOnlineOnly(bool onlineOnly);
    bool isFiltering() const { return !m_query.isEmpty() || m_onlineOnly; }
    // Device rows that pass.
    int deviceRowCount() const;
    DeviceListModel *devices() const { return m_source; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    DeviceListModel *m_source;
    TextMatch::Query m_query;
    bool m_onlineOnly = false;
};
