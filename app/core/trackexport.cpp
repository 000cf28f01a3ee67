#include "trackexport.h"

#include <QSaveFile>
#include <QXmlStreamWriter>

#include <charconv>

namespace TrackExport {

namespace {

constexpr qint64 firstSecond = -62135596800; // 0001-01-01T00:00:00Z
constexpr qint64 lastSecond = 253402300799;  // 9999-12-31T23:59:59Z

// A NaN fails these comparisons, so such a fix is left out as well.
bool onTheGlobe(const DayFix &fix)
{
    return fix.lat >= -90 && fix.lat <= 90 && fix.lng >= -180 && fix.lng <= 180;
}

// The shortest text that reads back as the same double, without an exponent: xsd:decimal has none.
QString decimal(double value)
{
    // Without an exponent a double close to zero can take more than 300 characters; 400 holds any
    // of them. to_chars ignores the locale, so the separator is a point.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

// What XML 1.0 can hold of a text from the service: tab, line feed, carriage return and the other
// characters from U+0020 on, but for the surrogates and U+FFFE, U+FFFF; the rest is left out.
QString xmlText(const QString &text)
{
    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            kept.append(text.at(i));
            kept.append(text.at(++i));
            continue;
        }
        const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c < 0xD800) ||
                             (c >= 0xE000 && c <= 0xFFFD);
        if (allowed)
            kept.append(text.at(i));
    }
    return kept;
}

void writeTime(QXmlStreamWriter &xml, const QString &element, qint64 seconds)
{
    if (const std::optional<QString> time = utcTime(seconds))
        xml.writeTextElement(element, *time);
}

void writeKmlPoint(QXmlStreamWriter &xml, const QString &name, const DayFix &fix)
{
    xml.writeStartElement(QStringLiteral("Placemark"));
    xml.writeTextElement(QStringLiteral("name"), xmlText(name));
    if (const std::optional<QString> time = utcTime(fix.time)) {
        xml.writeStartElement(QStringLiteral("TimeStamp"));
        xml.writeTextElement(QStringLiteral("when"), *time);
        xml.writeEndElement();
    }
    xml.writeStartElement(QStringLiteral("Point"));
    xml.writeTextElement(QStringLiteral("coordinates"), decimal(fix.lng) + u',' + decimal(fix.lat));
    xml.writeEndElement();
    xml.writeEndElement();
}

// writeKml filters beforehand because it needs the count, the first and the last of the fixes that
// remain.
QList<DayFix> onlyOnTheGlobe(const QList<DayFix> &fixes)
{
    QList<DayFix> kept;
    kept.reserve(fixes.size());
    for (const DayFix &fix : fixes) {
        if (onTheGlobe(fix))
            kept.append(fix);
    }
    return kept;
}

} // namespace

// Worked example: 1754187302 is day 20303 and second 8102. The shifted day 739771 lies in era 5 at
// day 9286, which is year 25 of the era and day 155 of a year starting in March. That gives mp 5,
// day 3, month 8 and year 2025, so the text is "2025-08-03T02:15:02Z".
std::optional<QString> utcTime(qint64 seconds)
{
    if (seconds < firstSecond || seconds > lastSecond)
        return std::nullopt;
    // Days to a civil date in the proleptic Gregorian calendar, without QDateTime's cost per fix.
    qint64 days = seconds / 86400;
    qint64 second = seconds % 86400;
    // Division truncates towards zero, so moments before 1970 need a step back: -1 becomes day -1,
    // second 86399, the last second of 1969.
    if (second < 0) {
        second += 86400;
        --days;
    }
    // Counts days from 1 March of the year 0 instead of 1 January 1970. With years starting in
    // March, a leap day is the last day of its year and shifts no month.
    days += 719468;
    // An era is 400 years, 146097 days, after which the calendar repeats. The offset for negative
    // counts makes the truncating division round down.
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 dayOfEra = days - era * 146097;
    // Takes out the leap days passed so far, so that dividing by 365 gives a year from 0 to 399.
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Five months from March on have 153 days together; mp runs from 0 for March to 11 for
    // February.
    const qint64 mp = (5 * dayOfYear + 2) / 153;
    const qint64 day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const qint64 month = mp < 10 ? mp + 3 : mp - 9;
    // January and February end a year that began in March, so they belong to the next calendar
    // year.
    const qint64 year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    char text[21];
    // Fills digits from the right and pads with zeros; the range check above keeps the year within
    // four digits.
    const auto put = [&text](int at, qint64 value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[at + i] = char('0' + value % 10);
    };
    put(0, year, 4);
    text[4] = '-';
    put(5, month, 2);
    text[7] = '-';
    put(8, day, 2);
    text[10] = 'T';
    put(11, second / 3600, 2);
    text[13] = ':';
    put(14, second / 60 % 60, 2);
    text[16] = ':';
    put(17, second % 60, 2);
    text[19] = 'Z';
    // The array has no terminating zero, so the length is passed.
    return QString::fromLatin1(text, 20);
}

bool writeGpx(QIODevice *device, const Track &track)
{
    QXmlStreamWriter xml(device);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument();
    xml.writeDefaultNamespace(QStringLiteral("http://www.topografix.com/GPX/1/1"));
    xml.writeNamespace(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"), QStringLiteral("xsi"));
    xml.writeStartElement(QStringLiteral("gpx"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.1"));
    xml.writeAttribute(QStringLiteral("creator"), QStringLiteral("Kestrel Console"));
    xml.writeAttribute(
        QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"), QStringLiteral("schemaLocation"),
        QStringLiteral("http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd"));
    xml.writeStartElement(QStringLiteral("trk"));
    xml.writeTextElement(QStringLiteral("name"), xmlText(track.name));
    xml.writeStartElement(QStringLiteral("trkseg"));
    for (const DayFix &fix : track.fixes) {
        if (!onTheGlobe(fix))
            continue;
        xml.writeStartElement(QStringLiteral("trkpt"));
        xml.writeAttribute(QStringLiteral("lat"), decimal(fix.lat));
        // GPX ends longitudes just short of 180; that meridian is also -180.
        xml.writeAttribute(QStringLiteral("lon"), decimal(fix.lng == 180 ? -180 : fix.lng));
        writeTime(xml, QStringLiteral("time"), fix.time);
        xml.writeEndElement();
    }
    xml.writeEndDocument();
    return !xml.hasError();
}

bool writeKml(QIODevice *device, const Track &track)
{
    const QList<DayFix> fixes = onlyOnTheGlobe(track.fixes);
    QXmlStreamWriter xml(device);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument();
    xml.writeDefaultNamespace(QStringLiteral("http://www.opengis.net/kml/2.2"));
    xml.writeStartElement(QStringLiteral("kml"));
    xml.writeStartElement(QStringLiteral("Document"));
    xml.writeTextElement(QStringLiteral("name"), xmlText(track.name));
    // A LineString needs two positions; one fix is shown by its placemarks alone.
    if (fixes.size() >= 2) {
        xml.writeStartElement(QStringLiteral("Placemark"));
        xml.writeTextElement(QStringLiteral("name"), xmlText(track.name));
        xml.writeStartElement(QStringLiteral("LineString"));
        xml.writeTextElement(QStringLiteral("tessellate"), QStringLiteral("1"));
        xml.writeStartElement(QStringLiteral("coordinates"));
        for (const DayFix &fix : fixes)
            xml.writeCharacters(decimal(fix.lng) + u',' + decimal(fix.lat) + u'\n');
        xml.writeEndElement();
        xml.writeEndElement();
        xml.writeEndElement();
    }
    if (!fixes.isEmpty()) {
        writeKmlPoint(xml, track.startName, fixes.first());
        writeKmlPoint(xml, track.endName, fixes.last());
    }
    xml.writeEndDocument();
    return !xml.hasError();
}

std::optional<QString> save(const QString &path, Format format, const Track &track)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const bool written = format == Format::Gpx ? writeGpx(&file, track) : writeKml(&file, track);
    // Without a commit the temporary file goes and nothing is left at path.
    if (!written) {
        // The writer stops at a failed write of the file, whose error says why.
        const QString reason = file.error() != QFileDevice::NoError ? file.errorString() : QString();
        file.cancelWriting();
        return reason.isEmpty() ? QStringLiteral("the track could not be written as %1")
                                      .arg(format == Format::Gpx ? QStringLiteral("GPX") : QStringLiteral("KML"))
                                : reason;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace TrackExport
