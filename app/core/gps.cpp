#include "gps.h"

#include "background.h"
#include "conv.h"
#include "manager.h"
#include "mapscript.h"

#include <QDateTime>

#include <charconv>
#include <cmath>
#include <cstring>
#include <numbers>
#include <type_traits>

namespace {

template <typename View> using CharOf = std::conditional_t<std::is_same_v<View, QStringView>, QChar, char>;

char16_t unit(QChar c)
{
    return c.unicode();
}

char16_t unit(char c)
{
    return char16_t(static_cast<unsigned char>(c));
}

// See Common::readDecimal; the same reading for text and for ASCII bytes.
template <typename View> std::optional<double> readDecimalOf(View text)
{
    char buffer[512];
    if (text.isEmpty() || text.size() >= qsizetype(sizeof buffer))
        return std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    if (unit(text.at(0)) == u'+' || unit(text.at(0)) == u'-') {
        negative = unit(text.at(0)) == u'-';
        ++i;
    }
    int digits = 0;
    bool point = false;
    qsizetype length = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = unit(text.at(i));
        if (c >= u'0' && c <= u'9')
            ++digits;
        else if (c == u'.' && !point)
            point = true;
        else
            return std::nullopt;
        buffer[length++] = char(c);
    }
    if (digits == 0)
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(buffer, buffer + length, value, std::chars_format::fixed);
    if (error != std::errc() || end != buffer + length || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

// Conv::intValOfText, without a string for the plain digits every service line has.
template <typename View> qint64 timeOf(View text)
{
    if (text.size() > 0 && text.size() <= 18) {
        qint64 value = 0;
        qsizetype i = 0;
        for (; i < text.size(); ++i) {
            const char16_t c = unit(text.at(i));
            if (c < u'0' || c > u'9')
                break;
            value = value * 10 + (c - u'0');
        }
        if (i == text.size())
            return value;
    }
    if constexpr (std::is_same_v<View, QStringView>)
        return Conv::intValOfText(text.toString());
    else
        return Conv::intValOfText(QString::fromLatin1(text));
}

// The fix without its time-stamp text, which costs a local-time conversion; from a text, or from
// bytes that are all ASCII, which read the same as their text.
template <typename View> std::optional<DayFix> parseFields(View line)
{
    using Char = CharOf<View>;
    line = line.trimmed();
    const qsizetype colon = line.indexOf(Char(u':'));
    if (colon < 0 || line.indexOf(Char(u':'), colon + 1) >= 0)
        return std::nullopt;
    const View fields = line.sliced(colon + 1);
    const qsizetype comma = fields.indexOf(Char(u','));
    if (comma < 0)
        return std::nullopt;
    const View first = fields.first(comma);
    const qsizetype nextComma = fields.indexOf(Char(u','), comma + 1);
    const View second =
        nextComma < 0 ? fields.sliced(comma + 1) : fields.sliced(comma + 1, nextComma - comma - 1);
    if (first.size() < 4 || second.size() < 4)
        return std::nullopt;
    return DayFix{timeOf(line.first(colon)), readDecimalOf(first.sliced(4)).value_or(0),
                  readDecimalOf(second.sliced(4)).value_or(0)};
}

bool isAscii(QByteArrayView bytes)
{
    // No early exit, so that the compiler can take many bytes a step.
    unsigned char all = 0;
    for (const char c : bytes)
        all |= static_cast<unsigned char>(c);
    return all < 0x80;
}

QString twoDigits(int value)
{
    return QString::number(value).rightJustified(2, u'0');
}

// Time-stamps of many fixes, as Common::gpsDateTime writes them, at a fraction of its cost: the
// zone's offset is looked up once per quarter hour, the step at which zones change it, and checked
// at both ends of the quarter; a quarter with a change, or a time outside the common years, takes
// the full conversion.
class LocalTimeTexts
{
public:
    QString operator()(qint64 time)
    {
        constexpr qint64 quarter = 15 * 60;
        constexpr qint64 year2100 = 4102444800;
        if (time < 86400 || time >= year2100)
            return Common::gpsDateTime(time);
        const qint64 block = time / quarter;
        if (block != m_block) {
            m_block = block;
            const int first = offsetAt(block * quarter);
            m_offset = first == offsetAt(block * quarter + quarter - 1) ? std::optional(first) : std::nullopt;
        }
        if (!m_offset)
            return Common::gpsDateTime(time);
        const qint64 local = time + *m_offset;
        const qint64 days = local / 86400;
        const int seconds = int(local % 86400);
        int year = 0, month = 0, day = 0;
        QDate(1970, 1, 1).addDays(days).getDate(&year, &month, &day);
        char16_t text[19];
        const auto put = [&text](int at, int value, int width) {
            for (int i = width - 1; i >= 0; --i, value /= 10)
                text[at + i] = char16_t(u'0' + value % 10);
        };
        put(0, year, 4);
        text[4] = u'-';
        put(5, month, 2);
        text[7] = u'-';
        put(8, day, 2);
        text[10] = u' ';
        put(11, seconds / 3600, 2);
        text[13] = u':';
        put(14, seconds / 60 % 60, 2);
        text[16] = u':';
        put(17, seconds % 60, 2);
        return QString(reinterpret_cast<const QChar *>(text), 19);
    }

private:
    static int offsetAt(qint64 time) { return QDateTime::fromSecsSinceEpoch(time).offsetFromUtc(); }

    qint64 m_block = -1;
    std::optional<int> m_offset;
};

double shiftLat(double x, double y)
{
    constexpr double pi = std::numbers::pi;
    double ret = -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::abs(x));
    ret += (20.0 * std::sin(6.0 * x * pi) + 20.0 * std::sin(2.0 * x * pi)) * 2.0 / 3.0;
    ret += (20.0 * std::sin(y * pi) + 40.0 * std::sin(y / 3.0 * pi)) * 2.0 / 3.0;
    ret += (160.0 * std::sin(y / 12.0 * pi) + 320.0 * std::sin(y * pi / 30.0)) * 2.0 / 3.0;
    return ret;
}

double shiftLng(double x, double y)
{
    constexpr double pi = std::numbers::pi;
    double ret = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::abs(x));
    ret += (20.0 * std::sin(6.0 * x * pi) + 20.0 * std::sin(2.0 * x * pi)) * 2.0 / 3.0;
    ret += (20.0 * std::sin(x * pi) + 40.0 * std::sin(x / 3.0 * pi)) * 2.0 / 3.0;
    ret += (150.0 * std::sin(x / 12.0 * pi) + 300.0 * std::sin(x / 30.0 * pi)) * 2.0 / 3.0;
    return ret;
}

qint64 localSeconds(const QString &date, const QString &time)
{
    const QDate day = QDate::fromString(date, QStringLiteral("yyyy-MM-dd"));
    const QTime at = QTime::fromString(time, QStringLiteral("HH:mm:ss"));
    if (!day.isValid() || !at.isValid())
        return 0;
    const QDateTime local(day, at);
    if (local.isValid())
        return local.toSecsSinceEpoch();
    // Inside the hour the clocks skip: the operator means the moment they resume, which is the
    // first whole minute after it that local time holds.
    const QDateTime wall(day, QTime(at.hour(), at.minute()), Qt::UTC);
    for (int minutes = 1; minutes <= 24 * 60; ++minutes) {
        const QDateTime next = wall.addSecs(60 * minutes);
        const QDateTime resumed(next.date(), next.time());
        if (resumed.isValid())
            return resumed.toSecsSinceEpoch();
    }
    return 0;
}

} // namespace

namespace Common {

std::optional<GpsFix> parserGpsLine(QStringView line)
{
    const std::optional<DayFix> fields = parseFields(line);
    if (!fields)
        return std::nullopt;
    return GpsFix{fields->time, fields->lat, fields->lng, gpsDateTime(fields->time)};
}

QString gpsDateTime(qint64 time)
{
    // Beyond a few million years QDateTime's milliseconds would overflow.
    constexpr qint64 limit = qint64(1) << 46;
    if (time > limit || time < -limit)
        return QString();
    const QDateTime at = QDateTime::fromSecsSinceEpoch(time);
    if (!at.isValid())
        return QString();
    const QDate d = at.date();
    const QTime t = at.time();
    return QString::number(d.year()) + u'-' + twoDigits(d.month()) + u'-' + twoDigits(d.day()) + u' ' +
           twoDigits(t.hour()) + u':' + twoDigits(t.minute()) + u':' + twoDigits(t.second());
}

std::optional<double> readDecimal(QStringView text)
{
    return readDecimalOf(text);
}

} // namespace Common

namespace Gcj02 {

bool outOfChina(double lat, double lng)
{
    return lng < 72.004 || lng > 137.8347 || lat < 0.8293 || lat > 55.8271;
}

LatLng fromWgs84(double lat, double lng)
{
    if (outOfChina(lat, lng))
        return {lat, lng};
    constexpr double pi = std::numbers::pi;
    constexpr double a = 6378245.0;
    constexpr double ee = 0.00669342162296594323;
    double dLat = shiftLat(lng - 105.0, lat - 35.0);
    double dLng = shiftLng(lng - 105.0, lat - 35.0);
    const double radLat = lat / 180.0 * pi;
    double magic = std::sin(radLat);
    magic = 1 - ee * magic * magic;
    const double sqrtMagic = std::sqrt(magic);
    dLat = (dLat * 180.0) / ((a * (1 - ee)) / (magic * sqrtMagic) * pi);
    dLng = (dLng * 180.0) / (a / sqrtMagic * std::cos(radLat) * pi);
    return {lat + dLat, lng + dLng};
}

} // namespace Gcj02

namespace {

// The white space around a text, one rule whether it is read as text or as UTF-8 bytes: every
// character that Unicode counts as space (QChar::isSpace), as QString::trimmed removes it.
qsizetype spaceAtStart(QByteArrayView text)
{
    qsizetype at = 0;
    while (at < text.size()) {
        const uchar lead = uchar(text.at(at));
        const qsizetype length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (at + length > text.size())
            break;
        const QString character = QString::fromUtf8(text.sliced(at, length));
        if (character.size() != 1 || !character.at(0).isSpace())
            break;
        at += length;
    }
    return at;
}

qsizetype spaceAtEnd(QByteArrayView text)
{
    qsizetype end = text.size();
    while (end > 0) {
        qsizetype start = end - 1;
        // Back to the lead byte of the last character: at most three continuation bytes.
        while (start > 0 && end - start < 4 && (uchar(text.at(start)) & 0xC0) == 0x80)
            --start;
        const QString character = QString::fromUtf8(text.sliced(start, end - start));
        if (character.size() != 1 || !character.at(0).isSpace())
            break;
        end = start;
    }
    return text.size() - end;
}

QByteArrayView trimmedText(QByteArrayView text)
{
    const qsizetype start = spaceAtStart(text);
    text = text.sliced(start);
    return text.first(text.size() - spaceAtEnd(text));
}

} // namespace

namespace GpsText {

std::optional<GpsFix> lastFix(QStringView text)
{
    text = text.trimmed();
    const qsizetype lineEnd = text.lastIndexOf(u"\r\n");
    return Common::parserGpsLine(lineEnd < 0 ? text : text.mid(lineEnd + 2));
}

std::optional<GpsFix> lastFix(QByteArrayView text)
{
    text = trimmedText(text);
    const qsizetype lineEnd = text.lastIndexOf(QByteArrayView("\r\n"));
    return Common::parserGpsLine(QString::fromUtf8(lineEnd < 0 ? text : text.sliced(lineEnd + 2)));
}

std::optional<QByteArrayView> lastLineOfTail(QByteArrayView tail)
{
    // White space at the end is the whole text's, which the whole text's trimming removes.
    tail = tail.first(tail.size() - spaceAtEnd(tail));
    const qsizetype lineEnd = tail.lastIndexOf(QByteArrayView("\r\n"));
    if (lineEnd < 0)
        return std::nullopt;
    return tail.sliced(lineEnd + 2);
}

void fetchLastFix(const QString &url, QObject *receiver,
                  std::function<void(const std::optional<GpsFix> &)> done)
{
    // A whole text of many megabytes would stall the window while it is searched.
    const auto readWhole = [receiver, done](const QByteArray &text) {
        if (text.size() <= 64 * 1024) {
            done(lastFix(QByteArrayView(text)));
            return;
        }
        runInBackground<std::optional<GpsFix>>(
            receiver, [text] { return lastFix(QByteArrayView(text)); },
            [done](const std::optional<std::optional<GpsFix>> &fix) { done(fix.value_or(std::nullopt)); });
    };
    Manager::getTextTailFromURL(url, tailBytes, receiver,
                                [url, receiver, done, readWhole](const QByteArray &bytes, bool whole) {
                                    if (whole) {
                                        readWhole(bytes);
                                        return;
                                    }
                                    if (const std::optional<QByteArrayView> line = lastLineOfTail(bytes)) {
                                        done(Common::parserGpsLine(QString::fromUtf8(*line)));
                                        return;
                                    }
                                    // The last line is longer than the tail, or the tail is all white space.
                                    Manager::getBytesFromURL(url, receiver, readWhole);
                                });
}

QList<DayFix> dayFixes(QByteArrayView text)
{
    text = trimmedText(text);
    // A service writes ASCII; then no line needs decoding, as its bytes read as its text.
    const bool ascii = isAscii(text);
    QList<DayFix> fixes;
    const char *const data = text.data();
    qsizetype from = 0;
    while (from <= text.size()) {
        qsizetype end = from;
        for (;;) {
            const void *cr = end < text.size() ? std::memchr(data + end, '\r', text.size() - end) : nullptr;
            if (!cr) {
                end = text.size();
                break;
            }
            end = static_cast<const char *>(cr) - data;
            if (end + 1 < text.size() && data[end + 1] == '\n')
                break;
            ++end;
        }
        const QByteArrayView line = text.sliced(from, end - from);
        from = end + 2;
        std::optional<DayFix> fix;
        if (ascii || isAscii(line))
            fix = parseFields(line);
        else if (line.contains(':')) // only a line with a colon can be a fix
            fix = parseFields(QStringView(QString::fromUtf8(line)));
        if (fix)
            fixes.append(*fix);
    }
    return fixes;
}

} // namespace GpsText

TrackSpan TrackSpan::of(const QString &date, const QString &startTime, const QString &endTime)
{
    return {localSeconds(date, startTime), localSeconds(date, endTime)};
}

namespace GpsTrack {

QList<TrackPoint> build(const QList<DayFix> &fixes, const TrackSpan &span)
{
    QList<TrackPoint> points;
    points.reserve(fixes.size());
    LocalTimeTexts dateTime;
    for (const DayFix &fix : fixes) {
        if (!span.contains(fix.time))
            continue;
        TrackPoint point;
        point.time = fix.time;
        point.position = Gcj02::fromWgs84(fix.lat, fix.lng);
        point.marked = points.size() % 4 == 0;
        if (point.marked)
            point.datetime = dateTime(point.time);
        points.append(point);
    }
    if (!points.isEmpty() && points.last().datetime.isEmpty())
        points.last().datetime = dateTime(points.last().time);
    return points;
}

MapCalls mapCalls(const QList<TrackPoint> &points)
{
    MapCalls calls;
    // A point of the line takes about 45 characters, a marker about 90.
    calls.reserve(256 + points.size() * (48 + 100 / 4));
    QList<MapPoint> line;
    line.reserve(points.size());
    for (const TrackPoint &p : points) {
        if (p.marked)
            calls.addMarker(p.time, p.position.lat, p.position.lng, p.datetime);
        line.append({p.position.lat, p.position.lng});
    }
    if (!points.isEmpty()) {
        // With one fix the end marker takes the start marker's place under the same id.
        for (const auto &[p, image] :
             {std::pair(points.first(), "start.png"), std::pair(points.last(), "end.png")}) {
            calls.delMarker(p.time);
            calls.addSpecialMarker(p.time, p.position.lat, p.position.lng, p.datetime,
                                   QString::fromLatin1(image));
        }
    }
    calls.polyline(line);
    if (!points.isEmpty())
        calls.center(points.last().position.lat, points.last().position.lng);
    return calls;
}

} // namespace GpsTrack
