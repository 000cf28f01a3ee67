#pragma once

#include "basepage.h"
#include "json.h"

#include <optional>

// One device of the chosen group and how far its cell lookup has come.
struct CellLocation
{
    qint64 uid = 0;
    QString name;
    bool online = false;
    double latitude = 0;
    double longitude = 0;
    std::optional<QString> place;
    bool done = false;   // needs no more lookups: offline, located, or given up
    bool failed = false; // given up: a short answer or too many tries
    int tries = 0;

    static CellLocation fromJson(const Json &object);
    bool located() const { return done && !failed && place.has_value(); }
};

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
