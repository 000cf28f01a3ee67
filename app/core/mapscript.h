#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One position on the map page, as the caller computed it; the bridge never changes it.
struct MapPoint
{
    double lat = 0;
    double lng = 0;
};

// The script texts evaluated in the map page. A call with a coordinate that is not finite gives
// nothing: such a number would read as a script identifier, not a position.
namespace MapScript {

// Shortest decimal form that reads back as the same double, never in exponent form; whole
// numbers keep one decimal place ("22.0").
QString coordinate(double value);
// A single-quoted script string literal holding exactly the text.
QString literal(const QString &text);

std::optional<QString> center(double lat, double lng);
std::optional<QString> addMarker(qint64 id, double lat, double lng, const QString &label);
std::optional<QString> addSpecialMarker(qint64 id, double lat, double lng, const QString &label,
                                        const QString &imageName);
QString delMarker(qint64 id);
// Every point followed by a comma, no spaces: polyline([{lat:22.5,lng:113.9},]).
std::optional<QString> polyline(const QList<MapPoint> &points);
QString clear();

// The map page at the root of the service's web server: the scheme, host and port of apiBase,
// "/amap.html" for a Chinese account, else "/gmap.html", and "?t=" with the given time.
QString pageAddress(const QString &apiBase, bool chineseAccount, qint64 msecsSinceEpoch);

} // namespace MapScript

// The calls of one pass, in order, to be evaluated together. Calls that give no script (a
// coordinate that is not finite) are left out. The pass is kept as its one script text, so that a
// day's track is written once and handed over without copies.
class MapCalls
{
public:
    MapCalls &center(double lat, double lng);
    MapCalls &addMarker(qint64 id, double lat, double lng, const QString &label);
    MapCalls &addSpecialMarker(qint64 id, double lat, double lng, const QString &label,
                               const QString &imageName);
    MapCalls &delMarker(qint64 id);
    MapCalls &polyline(const QList<MapPoint> &points);
    MapCalls &clear();
    // A statement built elsewhere (one of the MapScript texts).
    MapCalls &append(const std::optional<QString> &statement);
    // Room for about this many characters of script.
    void reserve(qsizetype characters) { m_text.reserve(characters); }

    bool isEmpty() const { return m_bounds.isEmpty(); }
    qsizetype size() const { return m_bounds.size(); }
    QStringList statements() const;

    // The one script text for the whole pass. A single call is its text alone; with several, each
    // is guarded so that one failing in the page does not keep the later ones from running.
    QString script() const;

private:
    struct Bounds
    {
        qsizetype start = 0;
        qsizetype end = 0;
    };
    template <typename Write> MapCalls &add(Write write);

    QString m_text;         // every statement already guarded, as script() gives a pass
    QList<Bounds> m_bounds; // each statement within m_text, without its guard
};
