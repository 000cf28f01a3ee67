/*
 * Works out a track's length, time span and top speed in one pass over its fixes, then words them
 * in the interface language. of adds up the great-circle distance between neighbours in list
 * order, while text only formats the stored figures.
 */
#include "trackfigures.h"

#include "messages.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double earthRadius = 6371008.8;
constexpr double radians = std::numbers::pi / 180;

// Takes degrees, plus the cosines of both latitudes so that a walk along a track computes each
// once. The 180th meridian needs no special case: from 179.9 to -179.9 the squared sine of half
// the difference equals that for 0.2 degrees.
double haversine(double lat1, double cosLat1, double lng1, double lat2, double cosLat2, double lng2)
{
    const double sinLat = std::sin((lat2 - lat1) * radians / 2);
    const double sinLng = std::sin((lng2 - lng1) * radians / 2);
    const double h = sinLat * sinLat + cosLat1 * cosLat2 * sinLng * sinLng;
    // Rounding may take h a hair past 1 for points at opposite ends of the Earth.
    return 2 * earthRadius * std::asin(std::sqrt(std::min(1.0, h)));
}

QString tr(const char *key)
{
    return Messages::tr(QLatin1String(key));
}

} // namespace

double greatCircleMetres(double lat1, double lng1, double lat2, double lng2)
{
    return haversine(lat1, std::cos(lat1 * radians), lng1, lat2, std::cos(lat2 * radians), lng2);
}

TrackFigures TrackFigures::of(const QList<DayFix> &fixes)
{
    TrackFigures figures;
    figures.fixes = fixes.size();
    if (fixes.isEmpty())
        return figures;
    // Fixes need not be in time order: times 100, 50 and 160 span 110 s.
    qint64 earliest = fixes.first().time;
    qint64 latest = earliest;
    double cosPrevious = std::cos(fixes.first().lat * radians);
    for (qsizetype i = 1; i < fixes.size(); ++i) {
        const DayFix &a = fixes.at(i - 1);
        const DayFix &b = fixes.at(i);
        const double cosLat = std::cos(b.lat * radians);
        const double metres = haversine(a.lat, cosPrevious, a.lng, b.lat, cosLat, b.lng);
        cosPrevious = cosLat;
        figures.metres += metres;
        earliest = std::min(earliest, b.time);
        latest = std::max(latest, b.time);
        // In doubles: times come from the service and may lie anywhere in 64 bits.
        const double apart = std::abs(double(b.time) - double(a.time));
        // Fixes within the same second add distance but no speed, which also avoids dividing by
        // zero. Without a usable pair maxSpeed stays empty.
        if (apart >= 1)
            figures.maxSpeed = std::max(figures.maxSpeed.value_or(0), metres / apart);
    }
    // The span of two 64-bit times can exceed qint64, so it is taken unsigned and capped.
    const quint64 span = quint64(latest) - quint64(earliest);
    figures.seconds = qint64(std::min<quint64>(span, std::numeric_limits<qint64>::max()));
    return figures;
}

QString TrackFigures::text() const
{
    const QLocale locale(Messages::currentLanguage());
    const QString count = fixes == 1 ? tr("track_one_fix") : tr("track_fixes").arg(locale.toString(fixes));
    const QString distance = metres < 1000 ? tr("track_m").arg(locale.toString(std::lround(metres)))
                                           : tr("track_km").arg(locale.toString(metres / 1000, 'f', 1));
    QString duration;
    // Units are cut, not rounded: 3725 s gives 1 hour and "02" minutes.
    if (seconds < 60)
        duration = tr("track_s").arg(seconds);
    else if (seconds < 3600)
        duration = tr("track_min").arg(seconds / 60);
    else
        duration = tr("track_h_min")
                       .arg(locale.toString(seconds / 3600))
                       .arg(seconds % 3600 / 60, 2, 10, QLatin1Char('0'));
    QStringList parts{count, distance, duration};
    // Metres per second times 3.6 are kilometres per hour: 10 reads as 36.
    if (maxSpeed)
        parts.append(tr("track_max_speed").arg(locale.toString(std::lround(*maxSpeed * 3.6))));
    return parts.join(QStringLiteral(" · "));
}
