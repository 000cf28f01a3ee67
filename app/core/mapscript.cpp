/*
 * Turns map operations into script text for the map page. The write functions append one call to a
 * string and report false when a coordinate is not finite. Two kinds of caller share them: the
 * MapScript functions pass a fresh string through statement() and get one bare call or nothing,
 * while MapCalls passes its growing m_text through add(), which wraps the call in a guard and
 * notes where it lies. Numbers are formatted in stack buffers, so a long track needs no temporary
 * string per value.
 */
#include "mapscript.h"

#include <QUrl>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace {

// std::to_chars would write "nan" or "inf" for such values, so each writer that takes coordinates
// checks here before formatting them.
bool finite(double lat, double lng)
{
    return std::isfinite(lat) && std::isfinite(lng);
}

// Room for any double in fixed notation (309 digits, sign, point, ".0") and a little text.
constexpr int numberRoom = 400;

// The number's text at out; returns its end. See MapScript::coordinate.
char *writeCoordinate(char *out, double value)
{
    // Fixed notation: the shortest exponent form ("1e-07") would not read as a decimal.
    const auto [end, ec] = std::to_chars(out, out + numberRoom - 2, value, std::chars_format::fixed);
    // The limit passed above is two short of numberRoom, which keeps space for the ".0" added
    // below.
    if (ec != std::errc())
        return out;
    // A whole number comes out without a point: 22 is written as "22" and becomes "22.0", while
    // 22.5 stays as it is. A value that is not finite gets no suffix.
    if (std::isfinite(value) && std::find(out, end, '.') == end) {
        end[0] = '.';
        end[1] = '0';
        return end + 2;
    }
    return end;
}

// Writes no terminating zero and checks no room; the caller's buffer must be large enough. The
// returned end is where the next piece starts.
char *writeText(char *out, std::string_view text)
{
    return std::copy(text.begin(), text.end(), out);
}

// The view lets the characters widen straight into out without a temporary QString. It reads each
// byte as one character, so the buffer must hold ASCII only.
void appendAscii(QString &out, const char *begin, const char *end)
{
    out.append(QLatin1StringView(begin, end - begin));
}

// "name(id, lat, lng, " for the marker calls.
void appendMarkerStart(QString &out, std::string_view name, qint64 id, double lat, double lng)
{
    // Two of the three parts are for the coordinates; the third holds the name, the id and the
    // separators.
    char buffer[3 * numberRoom];
    char *at = writeText(buffer, name);
    *at++ = '(';
    // The longest qint64 takes 20 characters with its sign, so 24 are enough and the error code
    // need not be looked at.
    at = std::to_chars(at, at + 24, id).ptr;
    at = writeText(at, ", ");
    at = writeCoordinate(at, lat);
    at = writeText(at, ", ");
    at = writeCoordinate(at, lng);
    at = writeText(at, ", ");
    appendAscii(out, buffer, at);
}

// Copies unescaped runs whole and interrupts them only at a character that needs an escape. For
// a'b the quote at index 1 first flushes "a", then adds \' and sets plain to 2; the rest, "b",
// follows after the loop, giving 'a\'b'.
void appendLiteral(QString &out, QStringView text)
{
    out += u'\'';
    qsizetype plain = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QStringView escaped;
        switch (text.at(i).unicode()) {
        case '\\':
            escaped = u"\\\\";
            break;
        case '\'':
            escaped = u"\\'";
            break;
        case '\r':
            escaped = u"\\r";
            break;
        case '\n':
            escaped = u"\\n";
            break;
        // Line terminators too for engines older than ES2019, where they end a literal.
        case 0x2028:
            escaped = u"\\u2028";
            break;
        case 0x2029:
            escaped = u"\\u2029";
            break;
        default:
            // Continues the for loop, not just the switch, so an ordinary character stays in the
            // pending run.
            continue;
        }
        out += text.sliced(plain, i - plain);
        out += escaped;
        plain = i + 1;
    }
    out += text.sliced(plain);
    out += u'\'';
}

bool writeCenter(QString &out, double lat, double lng)
{
    // Tested before anything is appended, so a refused call leaves out untouched.
    if (!finite(lat, lng))
        return false;
    char buffer[3 * numberRoom];
    char *at = writeText(buffer, "center(");
    at = writeCoordinate(at, lat);
    at = writeText(at, ", ");
    at = writeCoordinate(at, lng);
    *at++ = ')';
    appendAscii(out, buffer, at);
    return true;
}

bool writeMarker(QString &out, qint64 id, double lat, double lng, QStringView label)
{
    if (!finite(lat, lng))
        return false;
    appendMarkerStart(out, "addMarker", id, lat, lng);
    // The label must go through the literal writer: a quote or line break copied raw would end the
    // string early and break the call.
    appendLiteral(out, label);
    out += u", false)";
    return true;
}

bool writeSpecialMarker(QString &out, qint64 id, double lat, double lng, QStringView label,
                        QStringView imageName)
{
    if (!finite(lat, lng))
        return false;
    appendMarkerStart(out, "addSpecialMarker", id, lat, lng);
    appendLiteral(out, label);
    out += u", ";
    appendLiteral(out, imageName);
    out += u')';
    return true;
}

// Has no coordinate that could be refused and so returns true at all times; the bool only gives it
// the shape add() expects. The name, the widest id and the brackets stay well below 48 characters.
bool writeDelMarker(QString &out, qint64 id)
{
    char buffer[48];
    char *at = writeText(buffer, "delMarker(");
    at = std::to_chars(at, at + 24, id).ptr;
    *at++ = ')';
    appendAscii(out, buffer, at);
    return true;
}

// May leave part of the text written when it fails; the caller drops it.
bool writePolyline(QString &out, const QList<MapPoint> &points)
{
    // An empty list passes the loop untouched and gives "polyline([])".
    out += u"polyline([";
    for (const MapPoint &p : points) {
        if (!finite(p.lat, p.lng))
            return false;
        char buffer[3 * numberRoom];
        char *at = writeText(buffer, "{lat:");
        at = writeCoordinate(at, p.lat);
        at = writeText(at, ",lng:");
        at = writeCoordinate(at, p.lng);
        at = writeText(at, "},");
        appendAscii(out, buffer, at);
    }
    out += u"])";
    return true;
}

// Runs a writer on an empty string of its own, so whatever a failing writer left behind is
// discarded with it.
template <typename Write> std::optional<QString> statement(Write write)
{
    QString text;
    if (!write(text))
        return std::nullopt;
    return text;
}

} // namespace

namespace MapScript {

QString coordinate(double value)
{
    char buffer[numberRoom];
    return QString::fromLatin1(buffer, writeCoordinate(buffer, value) - buffer);
}

QString literal(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    appendLiteral(out, text);
    return out;
}

std::optional<QString> center(double lat, double lng)
{
    return statement([&](QString &out) { return writeCenter(out, lat, lng); });
}

std::optional<QString> addMarker(qint64 id, double lat, double lng, const QString &label)
{
    return statement([&](QString &out) { return writeMarker(out, id, lat, lng, label); });
}

std::optional<QString> addSpecialMarker(qint64 id, double lat, double lng, const QString &label,
                                        const QString &imageName)
{
    return statement([&](QString &out) { return writeSpecialMarker(out, id, lat, lng, label, imageName); });
}

QString delMarker(qint64 id)
{
    QString text;
    writeDelMarker(text, id);
    return text;
}

std::optional<QString> polyline(const QList<MapPoint> &points)
{
    return statement([&](QString &out) {
        // An estimate only: the fixed text of a point takes 12 characters, which leaves 18 for
        // each number. Longer numbers just make the string grow.
        out.reserve(16 + points.size() * 48);
        return writePolyline(out, points);
    });
}

QString clear()
{
    return QStringLiteral("clear()");
}

QString pageAddress(const QString &apiBase, bool chineseAccount, qint64 msecsSinceEpoch)
{
    // Only scheme, host and port survive: the path, such as "/api/mini", and any query are
    // replaced, the fragment is cleared, and user name and password are dropped on output.
    QUrl url(apiBase);
    url.setPath(chineseAccount ? QStringLiteral("/amap.html") : QStringLiteral("/gmap.html"));
    url.setQuery(QStringLiteral("t=%1").arg(msecsSinceEpoch));
    url.setFragment(QString());
    return url.toString(QUrl::RemoveUserInfo);
}

} // namespace MapScript

// Appends one guarded call, or nothing. For clear() on an empty pass, guard is 0, start is 4 after
// "try{" and end is 11, so the bounds cover exactly "clear()".
template <typename Write> MapCalls &MapCalls::add(Write write)
{
    const qsizetype guard = m_text.size();
    m_text += u"try{";
    const qsizetype start = m_text.size();
    if (!write(m_text)) {
        // Cutting back to guard, not start, removes the opened "try{" along with any half-written
        // call.
        m_text.truncate(guard);
        return *this;
    }
    m_bounds.append({start, m_text.size()});
    m_text += u"}catch(e){}\n";
    return *this;
}

MapCalls &MapCalls::center(double lat, double lng)
{
    return add([&](QString &out) { return writeCenter(out, lat, lng); });
}

MapCalls &MapCalls::addMarker(qint64 id, double lat, double lng, const QString &label)
{
    return add([&](QString &out) { return writeMarker(out, id, lat, lng, label); });
}

MapCalls &MapCalls::addSpecialMarker(qint64 id, double lat, double lng, const QString &label,
                                     const QString &imageName)
{
    return add([&](QString &out) { return writeSpecialMarker(out, id, lat, lng, label, imageName); });
}

MapCalls &MapCalls::delMarker(qint64 id)
{
    return add([&](QString &out) { return writeDelMarker(out, id); });
}

MapCalls &MapCalls::polyline(const QList<MapPoint> &points)
{
    // The 32 covers the guard and the fixed text of the call, 28 characters together.
    m_text.reserve(m_text.size() + 32 + points.size() * 48);
    return add([&](QString &out) { return writePolyline(out, points); });
}

MapCalls &MapCalls::clear()
{
    return add([](QString &out) {
        out += u"clear()";
        return true;
    });
}

// An absent statement makes the writer return false, so add() takes its guard back out. The text
// is inserted as given, without escaping.
MapCalls &MapCalls::append(const std::optional<QString> &statement)
{
    return add([&](QString &out) {
        if (statement)
            out += *statement;
        return statement.has_value();
    });
}

QStringList MapCalls::statements() const
{
    QStringList list;
    list.reserve(m_bounds.size());
    for (const Bounds &b : m_bounds)
        list.append(m_text.sliced(b.start, b.end - b.start));
    return list;
}

// A lone call is cut out of its guard, so an error in it reaches whoever evaluates the script. An
// empty pass gives an empty text.
QString MapCalls::script() const
{
    if (m_bounds.size() == 1)
        return m_text.sliced(m_bounds.first().start, m_bounds.first().end - m_bounds.first().start);
    return m_text;
}
