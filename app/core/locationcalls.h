#pragma once

#include "records.h"
#include "servicecall.h"

// One device of a group's cell lookup and how far its lookup has come.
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

// Where the devices are: by the mobile-network cells they use, and by their GPS.
namespace LocationCalls {

// The group's devices, none looked up yet; a missing list reads as empty. Starts the service's
// cell lookups afresh.
void getGroupCellLocation(qint64 gid, QObject *receiver, Done<QList<CellLocation>> done);

// What one cell lookup gave.
struct CellPosition
{
    enum class State
    {
        NotReady,  // the service has no position yet: ask again later
        Located,   // lat, lng and place are set
        Unreadable // too few fields, or coordinates that are not decimals
    };
    State state = State::NotReady;
    double lat = 0;
    double lng = 0;
    QString place;
};

void getDeviceLatLng(qint64 uid, QObject *receiver, Done<CellPosition> done);

// The address of the device's live GPS text ("" when the answer names none).
void getRealLocation(qint64 tuid, QObject *receiver, Done<QString> done);
// The address of the GPS text of that day (yyyy-MM-dd, China time).
void getTracker(qint64 tuid, const QString &date, QObject *receiver, Done<QString> done);

QList<ServiceCall::Method> methods();

} // namespace LocationCalls
