#include "mapscript.h"

#include <QUrl>

#include <charconv>
#include <cmath>

namespace MapScript {

namespace {

bool finite(double lat, double lng)
{
    return std::isfinite(lat) && std::isfinite(lng);
}

QString position(double lat, double lng)
{
    return coordinate(lat) + QStringLiteral(", ") + coordinate(lng);
}

} // namespace

QString coordinate(double value)
{
    // Fixed notation: the shortest exponent form ("1e-07") would not read as a decimal.
    char buffer[400];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc())
        return QString();
    QString text = QString::fromLatin1(buffer, end - buffer);
    if (std::isfinite(value) && !text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

QString literal(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'\'';
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\'':
            out += QStringLiteral("\\'");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        // Line terminators too for engines older than ES2019, where they end a literal.
        case 0x2028:
            out += QStringLiteral("\\u2028");
            break;
        case 0x2029:
            out += QStringLiteral("\\u2029");
            break;
        default:
            out += c;
        }
    }
    out += u'\'';
    return out;
}

std::optional<QString> center(double lat, double lng)
{
    if (!finite(lat, lng))
        return std::nullopt;
    return QStringLiteral("center(") + position(lat, lng) + u')';
}

std::optional<QString> addMarker(qint64 id, double lat, double lng, const QString &label)
{
    if (!finite(lat, lng))
        return std::nullopt;
    return QStringLiteral("addMarker(%1, ").arg(id) + position(lat, lng) + QStringLiteral(", ") +
           literal(label) + QStringLiteral(", false)");
}

std::optional<QString> addSpecialMarker(qint64 id, double lat, double lng, const QString &label,
                                        const QString &imageName)
{
    if (!finite(lat, lng))
        return std::nullopt;
    return QStringLiteral("addSpecialMarker(%1, ").arg(id) + position(lat, lng) + QStringLiteral(", ") +
           literal(label) + QStringLiteral(", ") + literal(imageName) + u')';
}

QString delMarker(qint64 id)
{
    return QStringLiteral("delMarker(%1)").arg(id);
}

std::optional<QString> polyline(const QList<MapPoint> &points)
{
    QString text = QStringLiteral("polyline([");
    text.reserve(16 + points.size() * 32);
    for (const MapPoint &p : points) {
        if (!finite(p.lat, p.lng))
            return std::nullopt;
        text += QStringLiteral("{lat:") + coordinate(p.lat) + QStringLiteral(",lng:") + coordinate(p.lng) +
                QStringLiteral("},");
    }
    text += QStringLiteral("])");
    return text;
}

QString clear()
{
    return QStringLiteral("clear()");
}

QString pageAddress(const QString &apiBase, bool chineseAccount, qint64 msecsSinceEpoch)
{
    QUrl url(apiBase);
    url.setPath(chineseAccount ? QStringLiteral("/amap.html") : QStringLiteral("/gmap.html"));
    url.setQuery(QStringLiteral("t=%1").arg(msecsSinceEpoch));
    url.setFragment(QString());
    return url.toString(QUrl::RemoveUserInfo);
}

} // namespace MapScript

MapCalls &MapCalls::center(double lat, double lng)
{
    return append(MapScript::center(lat, lng));
}

MapCalls &MapCalls::addMarker(qint64 id, double lat, double lng, const QString &label)
{
    return append(MapScript::addMarker(id, lat, lng, label));
}

MapCalls &MapCalls::addSpecialMarker(qint64 id, double lat, double lng, const QString &label,
                                     const QString &imageName)
{
    return append(MapScript::addSpecialMarker(id, lat, lng, label, imageName));
}

MapCalls &MapCalls::delMarker(qint64 id)
{
    return append(MapScript::delMarker(id));
}

MapCalls &MapCalls::polyline(const QList<MapPoint> &points)
{
    return append(MapScript::polyline(points));
}

MapCalls &MapCalls::clear()
{
    return append(MapScript::clear());
}

MapCalls &MapCalls::append(const std::optional<QString> &statement)
{
    if (statement)
        m_statements.append(*statement);
    return *this;
}

QString MapCalls::script() const
{
    if (m_statements.size() == 1)
        return m_statements.constFirst();
    QString text;
    qsizetype length = 0;
    for (const QString &s : m_statements)
        length += s.size() + 24;
    text.reserve(length);
    for (const QString &s : m_statements)
        text += QStringLiteral("try{") + s + QStringLiteral("}catch(e){}\n");
    return text;
}
