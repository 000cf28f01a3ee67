#pragma once

#include "basepage.h"

// The latest GPS fix of chosen devices on the map, refreshed every 30 seconds while the page is open.
class LocGpsLocationPage : public BasePageWidget
{
    Q_OBJECT
public:
    explicit LocGpsLocationPage(const RouteRequest &request, QWidget *parent = nullptr);

    // The waits, shortened by tests.
    static int deviceGapMs;
    static int refreshMs;
};
