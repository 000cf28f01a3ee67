/*
 * Checks the figures computed from a day's fixes, the UTC time texts, and the GPX and KML files a
 * track is exported to. Export tests write a track to memory or to a temporary folder, parse the
 * bytes with independent readers into a ReadBack, and compare that with the fixes that went in.
 * The readers share nothing with the exporter, so a mistake in the writing cannot cancel itself
 * out in the reading. Save tests also force failures and look at what is left on disk. Expected
 * times in the export tests come from TrackExport::utcTime, which has its own tests against fixed
 * texts and QDateTime.
 */
#include "messages.h"
#include "trackexport.h"
#include "trackfigures.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <csignal>
#include <sys/resource.h>

// Lets the enum serve as a data column type, so that one test body can run for both formats
// through addColumn and QFETCH.
Q_DECLARE_METATYPE(TrackExport::Format)

namespace {

// 2025-08-03 10:15:02 at UTC+8.
constexpr qint64 t0 = 1754187302;

// A degree of arc on the mean Earth radius: pi * 6,371,008.8 m / 180.
constexpr double degree = 111195.08;

// Coordinates stay as the text found in the file, so nothing is lost before compareAt converts
// them. A time of nullopt means that the file has no time element for the point, which differs
// from an empty one.
struct Point
{
    QString lat;
    QString lon;
    std::optional<QString> time;
};

// What a reader of the file finds, GPX or KML alike: the track's name, its points in order, and
// for KML the start and end placemarks.
struct ReadBack
{
    // Empty means that the file was accepted. A later problem overwrites an earlier one, so a
    // failed test shows the last one found.
    QString error;
    QString name;
    QList<Point> points;
    QList<std::pair<QString, Point>> placemarks;
};

// KML puts longitude first: "113.9,22.5" gives lat "22.5" and lon "113.9". An altitude after them
// is ignored, and a missing part becomes an empty string because value() tolerates an index out of
// range.
Point kmlPoint(const QString &tuple)
{
    const QStringList parts = tuple.split(u',');
    return {parts.value(1), parts.value(0), std::nullopt};
}

// Follows the nesting as a path of element names below the root and picks values by their full
// path. A name or time in an unexpected place is therefore not picked up, and the comparison in
// the test fails.
ReadBack readGpx(const QByteArray &bytes)
{
    ReadBack back;
    QXmlStreamReader xml(bytes);
    const QString ns = QStringLiteral("http://www.topografix.com/GPX/1/1");
    if (!xml.readNextStartElement() || xml.name() != u"gpx" || xml.namespaceUri() != ns ||
        xml.attributes().value(QLatin1String("version")) != u"1.1") {
        back.error = QStringLiteral("not GPX 1.1");
        return back;
    }
    QStringList path;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            // The root was consumed before the loop and is not on the path, so its end tag arrives
            // with the path already empty.
            if (xml.isEndElement() && !path.isEmpty())
                path.removeLast();
            continue;
        }
        if (xml.namespaceUri() != ns)
            back.error = QStringLiteral("foreign element ") + xml.name().toString();
        path.append(xml.name().toString());
        const QString at = path.join(u'/');
        // The point is appended at the start tag, before its children are read, so that a time
        // inside it can go to points.last(). The name stays on the path until the end tag;
        // otherwise the time would not match trk/trkseg/trkpt/time.
        if (at == u"trk/trkseg/trkpt") {
            back.points.append({xml.attributes().value(QLatin1String("lat")).toString(),
                                xml.attributes().value(QLatin1String("lon")).toString(), std::nullopt});
            continue;
        }
        if (at == u"trk/name")
            back.name = xml.readElementText();
        else if (at == u"trk/trkseg/trkpt/time")
            back.points.last().time = xml.readElementText();
        else
            continue;
        // readElementText() has already read past the end tag, so the loop gets no end event for
        // this element. Its name has to come off the path here, or all later paths would be one
        // level too deep.
        path.removeLast();
    }
    if (xml.hasError())
        back.error = xml.errorString();
    return back;
}

// Works with a path like readGpx, but collects two things: the tuples of the line into points, and
// one entry for each named placemark, the line's own included. It relies on a placemark's name
// coming before its TimeStamp and Point, since those fill the last entry.
ReadBack readKml(const QByteArray &bytes)
{
    ReadBack back;
    QXmlStreamReader xml(bytes);
    const QString ns = QStringLiteral("http://www.opengis.net/kml/2.2");
    if (!xml.readNextStartElement() || xml.name() != u"kml" || xml.namespaceUri() != ns) {
        back.error = QStringLiteral("not KML 2.2");
        return back;
    }
    QStringList path;
    int lines = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            if (xml.isEndElement() && !path.isEmpty())
                path.removeLast();
            continue;
        }
        if (xml.namespaceUri() != ns)
            back.error = QStringLiteral("foreign element ") + xml.name().toString();
        path.append(xml.name().toString());
        const QString at = path.join(u'/');
        if (at == u"Document/name") {
            back.name = xml.readElementText();
        } else if (at == u"Document/Placemark/LineString/coordinates") {
            ++lines;
            // The tuples are separated by any run of spaces or line breaks. Skipping empty parts
            // keeps a break before the first or after the last tuple from becoming a point without
            // coordinates.
            for (const QString &tuple :
                 xml.readElementText().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
                back.points.append(kmlPoint(tuple));
        } else if (at == u"Document/Placemark/name") {
            back.placemarks.append({xml.readElementText(), {}});
        } else if (at == u"Document/Placemark/TimeStamp/when") {
            back.placemarks.last().second.time = xml.readElementText();
        } else if (at == u"Document/Placemark/Point/coordinates") {
            // kmlPoint() returns a point without a time, so assigning it would wipe a time read
            // earlier from TimeStamp. It is kept aside and put back.
            const std::optional<QString> time = back.placemarks.last().second.time;
            back.placemarks.last().second = kmlPoint(xml.readElementText().trimmed());
            back.placemarks.last().second.time = time;
        } else {
            continue;
        }
        path.removeLast();
    }
    if (xml.hasError())
        back.error = xml.errorString();
    // Points of several lines would run together in one list and could still match the fixes, so a
    // second line counts as an error of its own.
    if (lines > 1)
        back.error = QStringLiteral("more than one line");
    return back;
}

// A failed write comes back as an empty array, which callers can tell from success because a valid
// file has at least a root element.
QByteArray written(TrackExport::Format format, const TrackExport::Track &track)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const bool ok = format == TrackExport::Format::Gpx ? TrackExport::writeGpx(&buffer, track)
                                                       : TrackExport::writeKml(&buffer, track);
    return ok ? buffer.data() : QByteArray();
}

// A point as the file should hold it: the input's own double, and its time where one is held.
void compareAt(const Point &got, const DayFix &fix, const QString &where)
{
    // Equality is exact, without a tolerance: the file must carry enough digits for each double to
    // survive the trip to text and back. A failed check returns from this helper only, so the
    // caller goes on while the test is already marked as failed.
    QVERIFY2(got.lat.toDouble() == fix.lat, qPrintable(where + u' ' + got.lat));
    QVERIFY2(got.lon.toDouble() == fix.lng, qPrintable(where + u' ' + got.lon));
    QCOMPARE(got.time, TrackExport::utcTime(fix.time));
}

} // namespace

// Qt Test runs each private slot as a test, and one whose name has a _data twin runs once for each
// row of it. The columns are matched by name in QFETCH, so the names in both must stay the same.
class TestTrack : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void figures_data()
    {
        QTest::addColumn<QList<DayFix>>("fixes");
        QTest::addColumn<double>("metres");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<double>("maxSpeed"); // -1: none
        // Two legs of one degree each: the first takes 3600 s, the second 1800 s. The highest
        // speed is the second leg's, 111195.08 / 1800 or about 61.8 m/s, not the average over 5400
        // s.
        QTest::newRow("a degree east on the equator, then one north")
            << QList<DayFix>{{t0, 0, 0}, {t0 + 3600, 0, 1}, {t0 + 5400, 1, 1}} << 2 * degree << qint64(5400)
            << degree / 1800;
        // Along the parallel the arc is degree * cos 60°; the great circle undercuts it by 0.001 %.
        QTest::newRow("a degree of longitude at 60° N")
            << QList<DayFix>{{t0, 60, 10}, {t0 + 100, 60, 11}} << degree / 2 << qint64(100) << degree / 200;
        // The pair at the same second would give an endless speed; it counts in the distance only.
        QTest::newRow("a pair less than 1 s apart")
            << QList<DayFix>{{t0, 0, 0}, {t0, 0.01, 0}, {t0 + 100, 0.02, 0}} << degree / 50 << qint64(100)
            << degree / 10000;
        // Distance follows the list order: 0.01 degree to the second fix and nothing to the third.
        // Sorting by time would give 0.02 degree. The duration still runs from the earliest to the
        // latest time, 100 s, and the speed takes the gap of 50 s without its sign: 0.01 degree /
        // 50 s is degree / 5000.
        QTest::newRow("lines out of order")
            << QList<DayFix>{{t0 + 50, 0, 0}, {t0, 0.01, 0}, {t0 + 100, 0.01, 0}} << degree / 100
            << qint64(100) << degree / 5000;
        // A single fix forms no pair, so there is no speed at all rather than a speed of zero; the
        // -1 in the column stands for that.
        QTest::newRow("one fix") << QList<DayFix>{{t0, 22.5, 113.9}} << 0.0 << qint64(0) << -1.0;
        QTest::newRow("two fixes at the same time")
            << QList<DayFix>{{t0, 0, 0}, {t0, 0.01, 0}} << degree / 100 << qint64(0) << -1.0;
        QTest::newRow("none") << QList<DayFix>{} << 0.0 << qint64(0) << -1.0;
    }

    void figures()
    {
        QFETCH(QList<DayFix>, fixes);
        QFETCH(double, metres);
        QFETCH(qint64, seconds);
        QFETCH(double, maxSpeed);
        const TrackFigures figures = TrackFigures::of(fixes);
        QCOMPARE(figures.fixes, fixes.size());
        // The tolerance is 0.1 % of the expected value, which covers the small gap between great
        // circle and parallel. For an expected distance of 0 it shrinks to 0, so the result has to
        // be exactly 0.
        QVERIFY2(std::abs(figures.metres - metres) <= metres * 0.001,
                 qPrintable(QString::number(figures.metres)));
        QCOMPARE(figures.seconds, seconds);
        QCOMPARE(figures.maxSpeed.has_value(), maxSpeed >= 0);
        if (maxSpeed >= 0)
            QVERIFY2(std::abs(*figures.maxSpeed - maxSpeed) <= maxSpeed * 0.001,
                     qPrintable(QString::number(*figures.maxSpeed)));
    }

    void figureTexts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<qsizetype>("fixes");
        QTest::addColumn<double>("metres");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<double>("maxSpeed"); // -1: none
        QTest::addColumn<QString>("text");
        // 86340 s is 23 * 3600 + 59 * 60, hence 23 h 59 min, and 15 m/s times 3.6 is 54 km/h. The
        // count gets a thousands separator in both languages.
        QTest::newRow("a day") << "en" << qsizetype(8640) << 151249.0 << qint64(86340) << 15.0
                               << "8,640 fixes · 151.2 km · 23 h 59 min · max 54 km/h";
        QTest::newRow("a day, Chinese") << "zh" << qsizetype(8640) << 151249.0 << qint64(86340) << 15.0
                                        << "8,640 个定位点 · 151.2 公里 · 23 小时 59 分 · 最高 54 公里/小时";
        // The 59 spare seconds are dropped, not rounded up to 06 minutes, and the single-digit
        // minute is padded to 05.
        QTest::newRow("hours, minutes in two digits")
            << "en" << qsizetype(900) << 12345.0 << qint64(3 * 3600 + 5 * 60 + 59) << 10.0
            << "900 fixes · 12.3 km · 3 h 05 min · max 36 km/h";
        // Below 1000 m the distance is in whole metres, 850.4 to 850. Minutes are cut, 20.5 to 20,
        // while speed is rounded: 3 m/s is 10.8 km/h and shows as 11.
        QTest::newRow("under a kilometre, under an hour")
            << "zh" << qsizetype(12) << 850.4 << qint64(1230) << 3.0
            << "12 个定位点 · 850 米 · 20 分 · 最高 11 公里/小时";
        // Covers the singular "fix" and a missing speed, which leaves out its whole part of the
        // text, separator included.
        QTest::newRow("one fix") << "en" << qsizetype(1) << 0.0 << qint64(0) << -1.0 << "1 fix · 0 m · 0 s";
    }

    void figureTexts()
    {
        QFETCH(QString, language);
        QFETCH(qsizetype, fixes);
        QFETCH(double, metres);
        QFETCH(qint64, seconds);
        QFETCH(double, maxSpeed);
        QFETCH(QString, text);
        Messages::setCurrentLocale(Messages::InterfaceLocale{
            language, language == u"zh" ? QStringLiteral("CN") : QStringLiteral("US")});
        TrackFigures figures{fixes, metres, seconds, std::nullopt};
        if (maxSpeed >= 0)
            figures.maxSpeed = maxSpeed;
        QCOMPARE(figures.text(), text);
        Messages::setCurrentLocale(std::nullopt);
    }

    void utcTimes_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text"); // empty: none
        QTest::newRow("a fix of the day") << t0 << "2025-08-03T02:15:02Z";
        QTest::newRow("the epoch") << qint64(0) << "1970-01-01T00:00:00Z";
        // Times before 1970 need division that rounds down: -1 / 86400 in C++ gives day 0, while
        // the right answer is day -1 at second 86399.
        QTest::newRow("a second before it") << qint64(-1) << "1969-12-31T23:59:59Z";
        QTest::newRow("a leap day") << qint64(1709208000) << "2024-02-29T12:00:00Z";
        // This and the next three rows sit on both sides of each limit. Years 1 to 9999 have a
        // text; one second outside either end gives none.
        QTest::newRow("first second of year 1") << qint64(-62135596800) << "0001-01-01T00:00:00Z";
        QTest::newRow("year 0") << qint64(-62135596801) << "";
        QTest::newRow("last second of 9999") << qint64(253402300799) << "9999-12-31T23:59:59Z";
        QTest::newRow("year 10000") << qint64(253402300800) << "";
        // The two extremes must give no text either, so the range has to be settled without
        // arithmetic that overflows 64 bits.
        QTest::newRow("64-bit low end") << std::numeric_limits<qint64>::min() << "";
        QTest::newRow("64-bit high end") << std::numeric_limits<qint64>::max() << "";
    }

    void utcTimes()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(TrackExport::utcTime(seconds).value_or(QString()), text);
    }

    // The date arithmetic against QDateTime, over the whole range a file can hold.
    void utcTimesAgreeWithQDateTime()
    {
        constexpr qint64 first = -62135596800;
        constexpr qint64 last = 253402300799;
        // A fixed seed makes each run test the same 20000 times, so a failure can be repeated. It
        // must not be zero, because the xorshift steps below would then yield zero forever.
        quint64 state = 88172645463325252ull;
        for (int i = 0; i < 20000; ++i) {
            state ^= state << 13, state ^= state >> 7, state ^= state << 17;
            // The + 1 makes the last second reachable: the remainder runs from 0 to last - first,
            // which maps onto first to last with both ends included.
            const qint64 seconds = first + qint64(state % quint64(last - first + 1));
            const QString expected = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate);
            QCOMPARE(TrackExport::utcTime(seconds).value_or(QString()), expected);
        }
    }

    void exportsReadBack_data()
    {
        QTest::addColumn<TrackExport::Format>("format");
        QTest::addColumn<QList<DayFix>>("fixes");
        // Negative and tiny coordinates; a time past 9999, left out; a fix off the globe, left out.
        const QList<DayFix> small{{t0, 22.543219, 113.930001},
                                  {t0 + 2, -33.8688, 151.2093},
                                  {253402300800, 0.000001, -0.1},
                                  {t0 + 6, 95, 113.9},
                                  {t0 + 8, 22.5, 179.999999}};
        const QList<DayFix> one{{t0, 22.543219, 113.930001}};
        QTest::newRow("GPX") << TrackExport::Format::Gpx << small;
        QTest::newRow("KML") << TrackExport::Format::Kml << small;
        QTest::newRow("GPX, one fix") << TrackExport::Format::Gpx << one;
        QTest::newRow("KML, one fix") << TrackExport::Format::Kml << one;
    }

    // Read back as another program would: names as given, every fix that the format holds in
    // order with its own coordinates.
    void exportsReadBack()
    {
        QFETCH(TrackExport::Format, format);
        QFETCH(QList<DayFix>, fixes);
        // Holds the characters that XML treats as markup, the sequence ]]> that may not stand
        // unescaped in text, and non-ASCII letters that show a wrong encoding.
        const QString name = QStringLiteral("Unit <7> & \"Bravo\" 'x' ]]> 巡逻车");
        const QByteArray bytes =
            written(format, {name, fixes, QStringLiteral("Start & <go>"), QStringLiteral("\"End\"")});
        QVERIFY(!bytes.isEmpty());
        const ReadBack back = format == TrackExport::Format::Gpx ? readGpx(bytes) : readKml(bytes);
        QVERIFY2(back.error.isEmpty(), qPrintable(back.error));
        QCOMPARE(back.name, name);

        // The fixes expected in the file. Testing the upper latitude is enough for these rows,
        // where 95 is the one coordinate off the globe; of the five fixes in the small list four
        // remain, including the one whose time is too late to write.
        QList<DayFix> held;
        for (const DayFix &fix : fixes) {
            if (fix.lat <= 90)
                held.append(fix);
        }
        const bool kml = format == TrackExport::Format::Kml;
        // KML draws a line only through two or more fixes, and keeps times on its placemarks.
        QCOMPARE(back.points.size(), kml && held.size() < 2 ? 0 : held.size());
        for (qsizetype i = 0; i < back.points.size(); ++i) {
            Point got = back.points.at(i);
            // The line's tuples carry no time, so the expected one is filled in and compareAt
            // effectively checks the coordinates alone. The times that KML does hold are checked
            // on the start and end placemarks below.
            if (kml)
                got.time = TrackExport::utcTime(held.at(i).time);
            compareAt(got, held.at(i), QString::number(i));
        }
        if (kml) {
            // With a line there are three named placemarks: line, start, end. With one fix the
            // line is missing and two remain, so start is taken as the second from the end, index
            // 1 or 0.
            QCOMPARE(back.placemarks.size(), 3 - int(held.size() < 2));
            const auto start = back.placemarks.value(back.placemarks.size() - 2);
            const auto end = back.placemarks.last();
            QCOMPARE(start.first, QStringLiteral("Start & <go>"));
            QCOMPARE(end.first, QStringLiteral("\"End\""));
            compareAt(start.second, held.first(), QStringLiteral("start"));
            compareAt(end.second, held.last(), QStringLiteral("end"));
        }
        // No time outside what the formats hold, not even a malformed one.
        QVERIFY(!bytes.contains("10000-"));
    }

    // A name may hold what JSON carries and XML cannot (control characters, U+FFFE, a lone half of
    // a surrogate pair): the file is still written, valid, with those characters left out.
    void namesXmlCannotHold_data()
    {
        QTest::addColumn<TrackExport::Format>("format");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("readBack");
        const QString odd = QStringLiteral("Unit\u0001 7\u001b\uFFFE") + QChar(0xD800) + QStringLiteral(" 巡逻\t车");
        const QString kept = QStringLiteral("Unit 7 巡逻\t车");
        QTest::newRow("GPX") << TrackExport::Format::Gpx << odd << kept;
        QTest::newRow("KML") << TrackExport::Format::Kml << odd << kept;
    }

    void namesXmlCannotHold()
    {
        QFETCH(TrackExport::Format, format);
        QFETCH(QString, name);
        QFETCH(QString, readBack);
        const QList<DayFix> fixes{{t0, 22.5, 113.9}, {t0 + 2, 22.6, 113.8}};
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("track"));
        // The odd name is also given for the start and end labels, so a forbidden character
        // slipping through in any of the three places makes the KML unreadable. A result of
        // nullopt means that the save succeeded.
        QCOMPARE(TrackExport::save(path, format, {name, fixes, name, name}), std::nullopt);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const ReadBack back = format == TrackExport::Format::Gpx ? readGpx(bytes) : readKml(bytes);
        QVERIFY2(back.error.isEmpty(), qPrintable(back.error));
        QCOMPARE(back.name, readBack);
    }

    void saveFailuresLeaveNothing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("sizeLimit"); // 0: none
        QTest::newRow("a folder that does not exist") << "missing/track.gpx" << qint64(0);
        QTest::newRow("under a file") << "file.txt/track.gpx" << qint64(0);
        QTest::newRow("the disk fills while writing") << "track.gpx" << qint64(16 * 1024);
    }

    // The operator gets a reason, and the folder holds what it held: no partial file, no
    // temporary one.
    void saveFailuresLeaveNothing()
    {
        QFETCH(QString, path);
        QFETCH(qint64, sizeLimit);
        QTemporaryDir folder;
        // Serves twice: as the plain file that one row uses as if it were a folder, and as the one
        // entry that must be left after a failed save.
        QFile file(folder.filePath(QStringLiteral("file.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // One fix every 2 s for 24 hours. This makes the file far larger than the 16 KiB limit, so
        // the write fails partway and not at the start.
        QList<DayFix> day;
        for (int i = 0; i < 43200; ++i)
            day.append({t0 + 2 * i, 22.5 + i * 1e-5, 113.9 + i * 1e-5});
        const TrackExport::Track track{QStringLiteral("Unit 7"), day, QString(), QString()};

        rlimit before{};
        getrlimit(RLIMIT_FSIZE, &before);
        if (sizeLimit) {
            // Past the limit a write fails with EFBIG instead of ending the process.
            std::signal(SIGXFSZ, SIG_IGN);
            // Only the soft limit is lowered. The hard limit stays, so an unprivileged process may
            // raise the soft one again afterwards.
            rlimit limited = before;
            limited.rlim_cur = rlim_t(sizeLimit);
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        }
        const std::optional<QString> error =
            TrackExport::save(folder.filePath(path), TrackExport::Format::Gpx, track);
        // The limit holds for the whole process, so it is lifted before the checks: a failing
        // check returns at once and would leave it in force for later tests.
        setrlimit(RLIMIT_FSIZE, &before);

        QVERIFY(error && !error->isEmpty());
        // Hidden entries are listed too, because a temporary file may have a name that starts with
        // a dot.
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("file.txt")});

        // The same track then saves into the same folder, which shows that the failure came from
        // the path or the limit and left nothing behind that blocks a later save.
        QCOMPARE(
            TrackExport::save(folder.filePath(QStringLiteral("track.kml")), TrackExport::Format::Kml, track),
            std::nullopt);
        QFile saved(folder.filePath(QStringLiteral("track.kml")));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(readKml(saved.readAll()).points.size(), day.size());
    }
};

// Runs on a QCoreApplication, so the test needs no display. The moc include below is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestTrack)
#include "tst_track.moc"
