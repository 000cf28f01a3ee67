#pragma once

#include "somethingdetail.h"

// One device of the account: its identifiers, name, status and service periods, and the commands
// of its bottom bar. Closes with a QVariantMap {"uid", "action": "del" | "name", "param"} when the
// device was deleted or renamed, so the device list can follow without a reload.
class DeviceDetailPage : public SomethingDetailPage
{
    Q_OBJECT

public:
    explicit DeviceDetailPage(const RouteRequest &request, QWidget *parent = nullptr);

    // The device's IMEI, as the service calls it.
    QString iccid;
};
