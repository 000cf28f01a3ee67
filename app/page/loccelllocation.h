#pragma once

#include "basepage.h"

// A talk group's devices at the positions of the mobile-network cells they use.
class LocCellLocationPage : public BasePageWidget
{
    Q_OBJECT
public:
    explicit LocCellLocationPage(const RouteRequest &request, QWidget *parent = nullptr);

    // The waits, shortened by tests.
    static int deviceGapMs;
    static int passGapMs;
    static constexpr int maxTries = 10;
};
