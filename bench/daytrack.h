#pragma once

#include "gps.h"

#include <QByteArray>

#include <cmath>

// One device's day as the service stores it, shared by the track benchmarks.
namespace DayTrack {

inline constexpr int lines = 43200;
// 2025-08-03 00:00:00 at UTC+8.
inline constexpr qint64 dayStart = 1754150400;
// The span is read in the zone the benchmark runs in, so take a wide one.
inline constexpr TrackSpan wholeDay{dayStart - 86400, dayStart + 2 * 86400};

// A fix every 2 s along a zig-zag through Shenzhen, as the service writes them.
inline QByteArray text()
{
    QByteArray text;
    text.reserve(lines * 48);
    for (int i = 0; i < lines; ++i) {
        const double lat = 22.54 + 0.01 * std::sin(i / 900.0);
        const double lng = 113.93 + 0.00002 * (i % 3000);
        if (i > 0)
            text += "\r\n";
        text += QByteArray::number(dayStart + 2 * i) + ":LAT=" + QByteArray::number(lat, 'f', 6) +
                ",LNG=" + QByteArray::number(lng, 'f', 6) + ",SPD=36,SAT=9";
    }
    return text;
}

} // namespace DayTrack
