#pragma once

#include "basepage.h"

// The groups one device belongs to, ticked; OK sends only what changed.
class SetDeviceGroupPage : public BasePageWidget
{
    Q_OBJECT
public:
    explicit SetDeviceGroupPage(const RouteRequest &request, QWidget *parent = nullptr);
};
