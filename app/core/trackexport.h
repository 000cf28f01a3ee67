#pragma once

#include "gps.h"

#include <QList>
#include <QString>

#include <optional>

class QIODevice;

// A track written for other mapping programs: the device's WGS-84 fixes in the order kept, never
// the shifted positions the map shows.
namespace TrackExport {

enum class Format
{
    Gpx,
    Kml
};

struct Track
{
    QString name; // the device's name
    QList<DayFix> fixes;
    // Names of the start and end placemarks (KML only), in the interface language.
    QString startName;
    QString endName;
};

// "2025-08-03T02:15:02Z"; nothing for a moment outside the years 0001 to 9999, which the formats'
// readers cannot be relied on to hold.
std::optional<QString> utcTime(qint64 seconds);

// GPX 1.1: one trk with one trkseg. A fix whose time no format holds keeps its place without a
// time; a fix off the globe's coordinates is left out.
bool writeGpx(QIODevice *device, const Track &track);
// KML 2.2: a LineString through the fixes (when there are two or more), and a Placemark at the
// first and at the last. Same rules for times and coordinates.
bool writeKml(QIODevice *device, const Track &track);

// Written whole at path or not at all; on failure, the reason for the operator.
std::optional<QString> save(const QString &path, Format format, const Track &track);

} // namespace TrackExport
