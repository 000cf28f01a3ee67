#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

class MapCalls;
class QObject;

// One fix of a GPS line: time in seconds since the epoch, WGS-84 degrees as written, and the
// time as a local time-stamp text.
struct GpsFix
{
    qint64 time = 0;
    double lat = 0;
    double lng = 0;
    QString datetime;
};

// A fix of the day as kept for drawing, without its time-stamp text.
struct DayFix
{
    qint64 time = 0;
    double lat = 0;
    double lng = 0;
};

struct LatLng
{
    double lat = 0;
    double lng = 0;
};

namespace Common {

// time ":" 4 chars + latitude "," 4 chars + longitude ["," ...]; nothing for any other shape.
std::optional<GpsFix> parserGpsLine(QStringView line);
inline std::optional<GpsFix> parserGpsLine(const QString &line)
{
    return parserGpsLine(QStringView(line));
}

// "2025-08-03 10:15:02" in local time; "" for a time no date can hold.
QString gpsDateTime(qint64 time);

// An optional sign, digits, an optional point and fraction; nothing for any other text and for
// a value beyond a double, so the result is always finite.
std::optional<double> readDecimal(QStringView text);

} // namespace Common

namespace Gcj02 {

// The rough mainland-China box of the published conversion; outside it nothing is shifted.
bool outOfChina(double lat, double lng);
LatLng fromWgs84(double lat, double lng);

} // namespace Gcj02

namespace GpsText {

// The last "\r\n"-separated line of the trimmed text, read as a fix; reads only that line.
std::optional<GpsFix> lastFix(QStringView text);
// The same from UTF-8 bytes, decoding only that line.
std::optional<GpsFix> lastFix(QByteArrayView text);
// The last line of a text from its tail alone, the line that lastFix reads from the whole text:
// the tail's first line may be cut anywhere and is never read. Nothing when no whole line is in
// the tail.
std::optional<QByteArrayView> lastLineOfTail(QByteArrayView tail);
// How much of the end of a live text is asked for: a few dozen lines.
inline constexpr qint64 tailBytes = 4096;
// The fix lastFix reads from the whole text at url (fetched as Manager::getBytesFromURL does),
// read from the text's last tailBytes when the service serves ranges. done runs only while
// receiver lives.
void fetchLastFix(const QString &url, QObject *receiver,
                  std::function<void(const std::optional<GpsFix> &)> done);
// The fixes of the trimmed UTF-8 text's "\r\n"-separated lines, in order; a line that is no fix
// is left out. A day costs its fixes, whatever its text holds besides.
QList<DayFix> dayFixes(QByteArrayView text);

} // namespace GpsText

// The seconds of one day's span: start time ":01" to end time ":59", both ends included.
struct TrackSpan
{
    qint64 start = 0;
    qint64 end = 0;

    // date "2025-08-03", times "08:30:01" and "09:15:59", all read as local time; a time the
    // clocks skip reads as the moment they resume.
    static TrackSpan of(const QString &date, const QString &startTime, const QString &endTime);
    bool contains(qint64 time) const { return time >= start && time <= end; }
};

// The fixes of a day within a span, converted to GCJ-02 and ready to draw.
struct TrackPoint
{
    qint64 time = 0;
    LatLng position;
    QString datetime;    // only on marked fixes, the first and the last: the rest never show it
    bool marked = false; // every fourth kept fix, from the first
};

namespace GpsTrack {

QList<TrackPoint> build(const QList<DayFix> &fixes, const TrackSpan &span);
// The map calls that draw the points: markers, start and end, the line, the centre.
MapCalls mapCalls(const QList<TrackPoint> &points);

} // namespace GpsTrack
