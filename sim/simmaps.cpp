/*
 * Answers requests for the map pages and what they load, from files compiled into the program and
 * from a Leaflet folder on disk. serveMapPage() turns the path into a file name and sendFile()
 * sends the content, typed by the suffix of the path asked for. A path outside its set gets no
 * answer, only false, so the caller can still deal with it.
 */
#include "simmaps.h"
#include "simdata.h"
#include "simhttp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

static void initMapResource()
{
    // Q_INIT_RESOURCE must not be used inside a namespace, so this helper stays outside Sim.
    Q_INIT_RESOURCE(maps);
}

namespace Sim {

namespace {

// Debian's libjs-leaflet; a test or a packager may point elsewhere.
QString leafletFolder()
{
    const QString custom = qEnvironmentVariable("KESTREL_SIM_LEAFLET");
    return custom.isEmpty() ? QStringLiteral("/usr/share/javascript/leaflet") : custom;
}

QByteArray contentType(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix();
    if (suffix == u"html")
        return "text/html; charset=utf-8";
    if (suffix == u"js")
        return "application/javascript; charset=utf-8";
    if (suffix == u"css")
        return "text/css; charset=utf-8";
    if (suffix == u"png")
        return "image/png";
    if (suffix == u"geojson")
        return "application/geo+json";
    return "application/octet-stream";
}

// On false nothing has been sent, so the caller still owes the answer.
bool sendFile(const QString &file, const QString &servedAs, Exchange &exchange)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    exchange.reply(200, f.readAll(), contentType(servedAs));
    return true;
}

// Only plain names below the Leaflet folder: no "..", no absolute paths.
std::optional<QString> leafletFile(const QString &relative)
{
    static const QRegularExpression safe(
        QRegularExpression::anchoredPattern(QStringLiteral("(images/)?[A-Za-z0-9_-]+(\\.[A-Za-z0-9_-]+)+")));
    // "images/layers.png" passes; a name without a suffix or with two dots in a row does not.
    if (!safe.match(relative).hasMatch())
        return std::nullopt;
    return QDir(leafletFolder()).filePath(relative);
}

} // namespace

bool serveMapPage(const Request &request, Exchange exchange)
{
    // Runs once, on the first call, before a ":/" file is opened.
    static const bool resources = (initMapResource(), true);
    Q_UNUSED(resources);
    const QString &path = request.path;
    std::optional<QString> file;
    if (path == u"/amap.html" || path == u"/gmap.html")
        file = QStringLiteral(":/sim/web/map.html");
    else if (path == u"/maps/map.js" || path == u"/maps/world.geojson")
        file = QStringLiteral(":/sim/web/") + path.mid(QStringLiteral("/maps/").size());
    else if (path == u"/marker_red.png" || path == u"/start.png" || path == u"/end.png")
        file = QStringLiteral(":/sim/web") + path;
    else if (path.startsWith(u"/maps/leaflet/"))
        file = leafletFile(path.mid(QStringLiteral("/maps/leaflet/").size()));
    else
        return false;
    // Another verb, a refused name and an unreadable file all end in the same 404.
    if (request.verb != u"GET" || !file || !sendFile(*file, path, exchange))
        exchange.reply(404, "not found", "text/plain; charset=utf-8");
    return true;
}

} // namespace Sim
