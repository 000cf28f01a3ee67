#pragma once

#include "gps.h"

#include <QList>
#include <QString>

#include <optional>

// What a track amounts to, from its WGS-84 fixes in the order kept.
struct TrackFigures
{
    qsizetype fixes = 0;
    // Great-circle distances between consecutive fixes, added up.
    double metres = 0;
    // From the earliest fix to the latest, so that a line out of order shortens nothing.
    qint64 seconds = 0;
    // Metres per second between consecutive fixes at least 1 s apart; nothing without such a pair.
    std::optional<double> maxSpeed;

    static TrackFigures of(const QList<DayFix> &fixes);

    // "8,640 fixes · 151.2 km · 23 h 59 min · max 54 km/h" in the interface language.
    QString text() const;
};

// Haversine on the mean Earth radius (6,371,008.8 m): within 0.5 % of the ellipsoid's geodesic,
// far below what the fixes' own noise adds up to.
double greatCircleMetres(double lat1, double lng1, double lat2, double lng2);
