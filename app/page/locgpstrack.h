#pragma once

#include "basepage.h"

#include <QDate>

// One device's GPS track of one day, narrowed to a span of that day.
class LocGpsTrackPage : public BasePageWidget
{
    Q_OBJECT
public:
    explicit LocGpsTrackPage(const RouteRequest &request, QWidget *parent = nullptr);

    // The first day the date picker offers.
    static QDate firstDay() { return {2025, 8, 1}; }
};
