#pragma once

#include "basepage.h"

// One attempt to bind a device: the IMEI as sent and the service's answer to it.
struct PUSH_IMEI
{
    QString imei;
    QString status;
    bool isok = false;
};

// Binds devices to the account by IMEI, each attempt sent at once and listed with its answer;
// the chosen groups are joined by every new device.
class AddDevicePage : public BasePageWidget
{
    Q_OBJECT

public:
    explicit AddDevicePage(const RouteRequest &request, QWidget *parent = nullptr);
};
