#pragma once

#include "basepage.h"

#include <functional>

// The latest GPS fix of chosen devices on the map, refreshed every 30 seconds while the page is open.
class LocGpsLocationPage : public BasePageWidget
{
    Q_OBJECT
public:
    explicit LocGpsLocationPage(const RouteRequest &request, QWidget *parent = nullptr);

    // The waits, shortened by tests.
    static int deviceGapMs;
    static int refreshMs;
    // The seconds since the epoch that fix ages count to: the machine's clock, as the fixes carry
    // absolute times. Tests put it on the local service's clock.
    static std::function<qint64()> clock;
};
