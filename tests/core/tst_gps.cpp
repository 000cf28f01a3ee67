/*
 * Checks how GPS log text becomes a track on the map: a line is parsed into a fix, a day's lines
 * into a list, a time span picks from them, positions are converted from WGS-84 to GCJ-02, and the
 * result is written as map script statements. The helpers build small texts from seconds after a
 * fixed local midnight. A generated day of 43200 lines goes through the whole chain and must match
 * a plain reference that reads line by line. The tests share no state and can run in any order,
 * but their expected local times depend on the process's time zone.
 */
#include "gps.h"
#include "mapscript.h"

#include <QDateTime>
#include <QLocale>
#include <QTest>
#include <QTimeZone>

#include <cmath>

// Runs at UTC+8 (TZ=CST-8): 1754187302 is 2025-08-03 10:15:02 there, 1754150400 that day's midnight.
namespace {

// Fixture times are seconds after this instant, so expected values read as times of day:
// 1754187302 is 36902 s past it, which is 10 h 15 min 2 s. The instant is absolute, so in another
// zone it is no longer the start of the day that TrackSpan::of works out from the date.
constexpr qint64 midnight = 1754150400;

// The default position lies where the conversion shifts it, so a track that still shows these
// numbers was not converted. No line end is added; callers join the lines themselves.
QString line(qint64 time, double lat = 22.5, double lng = 113.9)
{
    return QStringLiteral("%1:LAT=%2,LNG=%3,SPD=0").arg(time).arg(lat).arg(lng);
}

// Offsets may fall outside the day: -1 is the last second of the day before, 86400 the first of
// the next.
QStringList dayAt(const QList<qint64> &secondsOfDay)
{
    QStringList lines;
    for (qint64 s : secondsOfDay)
        lines.append(line(midnight + s));
    return lines;
}

// Joined by CR LF, because a line feed alone does not separate lines.
QList<DayFix> fixesOf(const QStringList &lines)
{
    return GpsText::dayFixes(lines.join(QStringLiteral("\r\n")).toUtf8());
}

// Takes off the midnight that dayAt adds, so kept fixes compare as plain seconds of the day.
QList<qint64> keptTimes(const QList<TrackPoint> &points)
{
    QList<qint64> times;
    for (const TrackPoint &p : points)
        times.append(p.time - midnight);
    return times;
}

// A day's text as a service may write it: a fix every 2 s from a little before local midnight,
// and now and then a line the reading must treat exactly as a single line is read.
QByteArray dayWithOddLines(const QDate &date)
{
    // Starting 600 s early gives the span something to cut: entry 300 falls on midnight itself,
    // and entry 301 is the first inside a span from 00:00:01. The entries cover 86400 s, so the
    // text ends at 23:49:58 on a day of 24 hours but runs past the next midnight on one of 23.
    const qint64 from = QDateTime(date, QTime(0, 0)).toSecsSinceEpoch() - 600;
    // Templates whose %1, %2 and %3 are filled below. Some give no fix, such as the two with a
    // second colon; others give a fix with odd numbers, such as 1e5 and nan, which both read as 0.
    // The label 纬度= is three characters but seven bytes in UTF-8, so cutting labels by bytes
    // instead of characters would give another position.
    const QList<QByteArray> odd = {
        "",
        "not a fix",
        "  \t%1:LAT=%2,LNG=%3,SPD=0 ",
        "%1:纬度=%2,经度=%3",
        "%1:LAT=%2,LNG=%3,HDG=x:y",
        "%1:LAT=%2\n%1:LAT=%2,LNG=%3",
        "%1:LAT=%2,\rLNG=%3",
        "0x%1:LAT=%2,LNG=%3",
        "+%1:LAT=22,LNG=114",
        "%1:LAT=-33.861,LNG=151.2",
        "%1:LAT=1e5,LNG=nan",
        "99999999999999999999:LAT=%2,LNG=%3",
        "%1:LAT=" + QByteArray(600, '7') + ",LNG=%3",
    };
    QByteArrayList lines;
    for (int i = 0; i < 43200; ++i) {
        const QByteArray time = QByteArray::number(from + 2 * i);
        const QByteArray lat = QByteArray::number(22.54 + 0.01 * std::sin(i / 900.0), 'f', 6);
        // i % 7 gives the longitude zero to six decimals, so whole numbers such as 114 are read as
        // well as long fractions.
        const QByteArray lng = QByteArray::number(113.93 + 0.00002 * (i % 3000), 'f', i % 7);
        // Every 97th line, from entry 5 on, takes the next of the 13 templates, so each comes up
        // about 34 times among ordinary lines.
        QByteArray text = i % 97 == 5 ? odd.at((i / 97) % odd.size()) : QByteArray("%1:LAT=%2,LNG=%3,SPD=36");
        lines.append(text.replace("%1", time).replace("%2", lat).replace("%3", lng));
    }
    return lines.join("\r\n") + "\r\n";
}

// The script of a day the plain way: each line read alone as a text, every value formatted by Qt.
QStringList referenceStatements(const QByteArray &text, const TrackSpan &span)
{
    // The shortest form has the fewest digits that read back as the same double, and 'f' keeps
    // exponents out. Whole numbers get ".0": the odd line with 1e5 and nan reads as 0, 0, is left
    // alone by the conversion and comes out as 0.0, 0.0.
    const auto number = [](double v) {
        const QString t = QString::number(v, 'f', QLocale::FloatingPointShortest);
        return t.contains(u'.') ? t : t + QStringLiteral(".0");
    };
    const auto at = [&](const LatLng &p) { return number(p.lat) + QStringLiteral(", ") + number(p.lng); };
    const auto stamp = [](qint64 time) {
        return QDateTime::fromSecsSinceEpoch(time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    // The line parser, the span and the conversion are the ones under test, so this reference
    // exposes differences in how a whole day is split, read and written. Span bounds and
    // conversion are held to fixed values in tests of their own.
    QList<std::pair<qint64, LatLng>> kept;
    for (const QString &line : QString::fromUtf8(text).trimmed().split(QStringLiteral("\r\n"))) {
        const std::optional<GpsFix> fix = Common::parserGpsLine(line);
        if (fix && span.contains(fix->time))
            kept.append({fix->time, Gcj02::fromWgs84(fix->lat, fix->lng)});
    }
    QStringList statements;
    QString line = QStringLiteral("polyline([");
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const auto &[time, p] = kept.at(i);
        // The count runs over kept fixes, so lines left out and fixes outside the span use up no
        // place.
        if (i % 4 == 0)
            statements.append(
                QStringLiteral("addMarker(%1, %2, '%3', false)").arg(time).arg(at(p), stamp(time)));
        // The comma after the last point stays, which JavaScript allows; the comparison is exact,
        // so it has to match.
        line += QStringLiteral("{lat:%1,lng:%2},").arg(number(p.lat), number(p.lng));
    }
    // The first and last fixes are read without a check, so the text must give at least one fix
    // inside the span. The delete comes first because the special marker reuses the time as its
    // id, and it is written even where no plain marker stands: of 10 fixes, index 9 is none of 0,
    // 4, 8.
    for (const auto &[i, image] :
         {std::pair(qsizetype(0), "start.png"), std::pair(kept.size() - 1, "end.png")}) {
        const auto &[time, p] = kept.at(i);
        statements.append(QStringLiteral("delMarker(%1)").arg(time));
        statements.append(
            QStringLiteral("addSpecialMarker(%1, %2, '%3', '%4')").arg(time).arg(at(p), stamp(time), image));
    }
    statements.append(line + QStringLiteral("])"));
    statements.append(QStringLiteral("center(%1)").arg(at(kept.last().second)));
    return statements;
}

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills the table for the slot of
// the same name, which then runs once per row. The type in QFETCH must be the one given to
// addColumn, which is checked only at run time.
class TestGps : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parserGpsLine_data()
    {
        // The rows fix the rules of a line: exactly one colon, then at least two fields split by
        // commas, the first two with four characters or more. Those four are dropped whatever they
        // are, so "a c#-33.861" gives -33.861. A broken structure yields no fix, while an
        // unreadable number in a sound line yields a fix with 0 in its place.
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("time");
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lng");
        QTest::newRow("two fields") << "1754187302:LAT=22.543096,LNG=113.953456" << true << qint64(1754187302)
                                    << 22.543096 << 113.953456;
        QTest::newRow("a colon in a later field")
            << "1754187302:LAT=22.5,LNG=113.9,SPD=12,HDG=x:y" << false << qint64(0) << 0.0 << 0.0;
        QTest::newRow("third field ignored")
            << "7:LAT=22.5,LNG=113.9,SPD=12" << true << qint64(7) << 22.5 << 113.9;
        QTest::newRow("white space and line end trimmed") << " \t7:LAT=1.5,LNG=2.5\r\n"
                                                          << true << qint64(7) << 1.5 << 2.5;
        QTest::newRow("one field after the colon") << "7:LAT=22.5" << false << qint64(0) << 0.0 << 0.0;
        QTest::newRow("two colons") << "7:LAT=22.5,LNG=1:2" << false << qint64(0) << 0.0 << 0.0;
        QTest::newRow("no colon") << "7,LAT=22.5,LNG=113.9" << false << qint64(0) << 0.0 << 0.0;
        QTest::newRow("empty") << "" << false << qint64(0) << 0.0 << 0.0;
        QTest::newRow("first field under four characters")
            << "7:LAT,LNG=1" << false << qint64(0) << 0.0 << 0.0;
        QTest::newRow("second field under four characters")
            << "7:LAT=1,LN" << false << qint64(0) << 0.0 << 0.0;
        QTest::newRow("four characters and nothing") << "7:LAT=,LNG=" << true << qint64(7) << 0.0 << 0.0;
        QTest::newRow("any four characters, negative")
            << "7:a c#-33.861,#%&*151.2" << true << qint64(7) << -33.861 << 151.2;
        QTest::newRow("plus sign and bare point") << "7:LAT=+.5,LNG=3." << true << qint64(7) << 0.5 << 3.0;
        QTest::newRow("time not a number reads 0") << "noon:LAT=1,LNG=2" << true << qint64(0) << 1.0 << 2.0;
        // Exponents are not accepted: 1e5 reads as 0, neither 100000 nor 1.
        QTest::newRow("position not a number reads 0")
            << "7:LAT=north,LNG=1e5" << true << qint64(7) << 0.0 << 0.0;
        QTest::newRow("nan and inf read 0") << "7:LAT=nan,LNG=-inf" << true << qint64(7) << 0.0 << 0.0;
        QTest::newRow("two points read 0") << "7:LAT=1.2.3,LNG=--4" << true << qint64(7) << 0.0 << 0.0;
        // 400 nines are far above the largest double, about 1.8e308. The latitude must read as 0
        // and not infinity, and the longitude beside it is still read.
        QTest::newRow("beyond a double reads 0")
            << "7:LAT=" + QString(400, u'9') + ",LNG=1" << true << qint64(7) << 0.0 << 1.0;
    }

    void parserGpsLine()
    {
        QFETCH(QString, line);
        QFETCH(bool, valid);
        const std::optional<GpsFix> fix = Common::parserGpsLine(line);
        QCOMPARE(fix.has_value(), valid);
        // For rows without a fix the zeros in the table only fill the columns.
        if (!fix)
            return;
        QFETCH(qint64, time);
        QFETCH(double, lat);
        QFETCH(double, lng);
        QCOMPARE(fix->time, time);
        // QCOMPARE allows doubles a small relative difference; the whole-day comparison is the one
        // that checks every digit.
        QCOMPARE(fix->lat, lat);
        QCOMPARE(fix->lng, lng);
        QVERIFY(std::isfinite(fix->lat) && std::isfinite(fix->lng));
    }

    void datetimeIsLocal()
    {
        QCOMPARE(Common::parserGpsLine(QStringLiteral("1754187302:LAT=1,LNG=2"))->datetime,
                 QStringLiteral("2025-08-03 10:15:02"));
        // Time 0 is a valid fix, so 0 cannot serve as a sign of failure.
        QCOMPARE(Common::parserGpsLine(QStringLiteral("0:LAT=1,LNG=2"))->datetime,
                 QStringLiteral("1970-01-01 08:00:00"));
        // A time no calendar holds still yields a fix, with an empty time-stamp.
        QCOMPARE(Common::parserGpsLine(QStringLiteral("9223372036854775807:LAT=1,LNG=2"))->datetime,
                 QString());
    }

    void lastLineOfAText()
    {
        // The lines differ in position as well as time, so a latitude of 30 shows below that the
        // second one was read.
        const QString two = line(1) + QStringLiteral("\r\n") + line(2, 30.0, 120.0);
        QCOMPARE(GpsText::lastFix(two)->time, 2);
        QCOMPARE(GpsText::lastFix(two + QStringLiteral("\r\n\r\n"))->time, 2);
        // Line feeds alone leave one line with two colons.
        QVERIFY(!GpsText::lastFix(line(1) + QStringLiteral("\n") + line(2)));
        QVERIFY(!GpsText::lastFix(QString()));
        // From bytes, only the last line is decoded, with the same reading.
        QCOMPARE(GpsText::lastFix(QByteArrayView(two.toUtf8() + "\r\n"))->lat, 30.0);
        QVERIFY(!GpsText::lastFix(QByteArrayView("1:LAT=1,LNG=2\n2:LAT=1,LNG=2")));
    }

    // Text and bytes read a text alike, with one rule for the white space around it: any character
    // Unicode counts as space, not ASCII alone (a no-break space, the ideographic space).
    void whiteSpaceIsOneRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("time"); // 0: no fix
        // Times 1 and 2 tell the lines apart and leave 0 free to mean no fix.
        const QString two = line(1) + QStringLiteral("\r\n") + line(2);
        QTest::newRow("ASCII padding") << " \t" + two + " \r\n" << qint64(2);
        QTest::newRow("a no-break space after the last line") << two + QStringLiteral("\u00A0") << qint64(2);
        QTest::newRow("an ideographic space after the last line") << two + QStringLiteral("\u3000") << qint64(2);
        QTest::newRow("a line break and a no-break space") << two + QStringLiteral("\r\n\u00A0") << qint64(2);
        QTest::newRow("a line break and an ideographic space") << two + QStringLiteral("\r\n\u3000") << qint64(2);
        QTest::newRow("spaces of every kind at both ends")
            << QStringLiteral("\u3000\u2003 ") + two + QStringLiteral("\r\n\u00A0\u2028") << qint64(2);
        QTest::newRow("only white space") << QStringLiteral("\u00A0\u3000 \r\n") << qint64(0);
    }

    void whiteSpaceIsOneRule()
    {
        QFETCH(QString, text);
        QFETCH(qint64, time);
        const std::optional<GpsFix> fromText = GpsText::lastFix(QStringView(text));
        // Kept in a variable because the views below do not own their data. In UTF-8 a no-break
        // space is two bytes and an ideographic space three, so trimming by ASCII rules would
        // leave them on the last line.
        const QByteArray bytes = text.toUtf8();
        const std::optional<GpsFix> fromBytes = GpsText::lastFix(QByteArrayView(bytes));
        QCOMPARE(fromText ? fromText->time : 0, time);
        QCOMPARE(fromBytes ? fromBytes->time : 0, time);
        // The tail of a long text, read alone, finds the same last line.
        const std::optional<QByteArrayView> tailLine = GpsText::lastLineOfTail(bytes);
        const std::optional<GpsFix> fromTail = tailLine ? Common::parserGpsLine(QString::fromUtf8(*tailLine)) : std::nullopt;
        QCOMPARE(fromTail ? fromTail->time : 0, time);
        // Both lines count, so white space in front must not cost the first one either.
        QCOMPARE(GpsText::dayFixes(bytes).size(), time ? 2 : 0);
    }

    // The day keeps the fixes of its lines, in order; a line that is no fix is left out.
    void dayFixesOfAText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<qint64>>("times");
        // Times 3, 1, 2 come back unsorted: the order is that of the lines.
        QTest::newRow("lines in order")
            << QByteArray("3:LAT=1,LNG=2\r\n1:LAT=1,LNG=2\r\n2:LAT=1,LNG=2") << QList<qint64>{3, 1, 2};
        QTest::newRow("padding and empty lines")
            << QByteArray(" \r\n5:LAT=1,LNG=2\r\n\r\nnot a fix\r\n\t6:LAT=1,LNG=2 \r\n")
            << QList<qint64>{5, 6};
        QTest::newRow("line feeds alone join lines")
            << QByteArray("5:LAT=1,LNG=2\n6:LAT=1,LNG=2") << QList<qint64>{};
        // Only the time is compared here; positions read after such a label are covered by the
        // whole-day comparison.
        QTest::newRow("a non-ASCII label") << QByteArray("7:纬度=22.5,经度=113.9") << QList<qint64>{7};
        QTest::newRow("empty") << QByteArray() << QList<qint64>{};
    }

    void dayFixesOfAText()
    {
        QFETCH(QByteArray, text);
        QFETCH(QList<qint64>, times);
        QList<qint64> read;
        for (const DayFix &fix : GpsText::dayFixes(text))
            read.append(fix.time);
        QCOMPARE(read, times);
    }

    // A day's text costs its fixes: lines that are no fix keep nothing, and fixes stay within
    // about twice the text however short their lines.
    void dayMemoryIsBounded_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<qsizetype>("count");
        QTest::addColumn<qsizetype>("fixes");
        // 50 << 20 is 52428800 bytes, at 4 bytes a line with its CR LF 13107200 lines.
        QTest::newRow("50 MB of 3-byte lines")
            << QByteArray("ab\r\n") << qsizetype(50 << 20) / 4 << qsizetype(0);
        // At 13 bytes a line this makes 645277 fixes. Each field holds just the four characters
        // that are dropped, so one character less would be no fix.
        QTest::newRow("8 MB of the shortest fixes")
            << QByteArray("1:ABCD,ABCD\r\n") << qsizetype(8 << 20) / 13 << qsizetype(8 << 20) / 13;
    }

    void dayMemoryIsBounded()
    {
        QFETCH(QByteArray, line);
        QFETCH(qsizetype, count);
        QFETCH(qsizetype, fixes);
        const QByteArray text = line.repeated(count);
        const QList<DayFix> day = GpsText::dayFixes(text);
        QCOMPARE(day.size(), fixes);
        // Capacity is measured, not size, since room reserved while the list grows takes memory
        // too. For the 13-byte lines the limit is 26 bytes a fix, spare room included.
        QVERIFY2(day.capacity() * qsizetype(sizeof(DayFix)) <= 2 * text.size(),
                 qPrintable(QString::number(day.capacity())));
    }

    // Published reference values of the conversion, and points it must leave alone.
    void gcj02_data()
    {
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lng");
        QTest::addColumn<double>("gcjLat");
        QTest::addColumn<double>("gcjLng");
        // The one row that moves, by about 0.0014 degrees north and 0.0062 east; the others must
        // come back as they went in.
        QTest::newRow("Beijing") << 39.915 << 116.404 << 39.91640428150164 << 116.41024449916938;
        QTest::newRow("Sydney") << -33.861 << 151.2 << -33.861 << 151.2;
        QTest::newRow("Tokyo, east of the box") << 35.68 << 139.76 << 35.68 << 139.76;
        QTest::newRow("Hamburg") << 53.55 << 9.99 << 53.55 << 9.99;
        QTest::newRow("origin") << 0.0 << 0.0 << 0.0 << 0.0;
    }

    void gcj02()
    {
        QFETCH(double, lat);
        QFETCH(double, lng);
        QFETCH(double, gcjLat);
        QFETCH(double, gcjLng);
        const LatLng converted = Gcj02::fromWgs84(lat, lng);
        // 1e-9 degrees of latitude is about 0.1 mm on the ground. A failure prints 17 digits,
        // enough to tell any two doubles apart.
        QVERIFY2(std::abs(converted.lat - gcjLat) < 1e-9,
                 qPrintable(QString::number(converted.lat, 'g', 17)));
        QVERIFY2(std::abs(converted.lng - gcjLng) < 1e-9,
                 qPrintable(QString::number(converted.lng, 'g', 17)));
    }

    void trackSpanEdges_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QList<qint64>>("kept");
        const auto at = [](int h, int m, int s) { return qint64(h * 3600 + m * 60 + s); };
        QTest::newRow("whole day") << "00:00:01"
                                   << "23:59:59"
                                   << QList<qint64>{at(0, 0, 1),   at(8, 30, 0), at(8, 30, 1),
                                                    at(9, 15, 59), at(9, 16, 0), at(23, 59, 59)};
        // Both bounds are inclusive: 08:30:01 and 09:15:59 stay, while 08:30:00 and 09:16:00, one
        // second outside, go.
        QTest::newRow("08:30 to 09:15") << "08:30:01"
                                        << "09:15:59" << QList<qint64>{at(8, 30, 1), at(9, 15, 59)};
        // Bounds in the wrong order are not swapped, nor does the span wrap over midnight; the
        // track is empty.
        QTest::newRow("start after end") << "10:00:01"
                                         << "09:00:59" << QList<qint64>{};
    }

    void trackSpanEdges()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QList<qint64>, kept);
        const auto at = [](int h, int m, int s) { return qint64(h * 3600 + m * 60 + s); };
        QStringList lines = dayAt({-1, 0, at(0, 0, 1), at(8, 30, 0), at(8, 30, 1), at(9, 15, 59),
                                   at(9, 16, 0), at(23, 59, 59), at(24, 0, 0)});
        // Placed between 00:00:01 and 08:30:00, so in the whole-day row it is the reading that
        // drops it and not the span.
        lines.insert(3, QStringLiteral("not a fix"));
        const TrackSpan span = TrackSpan::of(QStringLiteral("2025-08-03"), start, end);
        QCOMPARE(keptTimes(GpsTrack::build(fixesOf(lines), span)), kept);
    }

    // Run in a zone with daylight saving (see the CMake file): on 2025-03-30 Berlin's clocks go
    // from 02:00 to 03:00, so a bound inside that hour means 03:00:00, 01:00 UTC.
    void spanInTheSkippedHour_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QList<qint64>>("kept");
        // Seconds after 00:00 UTC: 00:59:59 is 01:59:59 CET, 01:00:00 is 03:00:00 CEST.
        QTest::newRow("end in the gap") << "00:00:01"
                                        << "02:30:59" << QList<qint64>{-3599, 3599, 3600};
        // The fix at 86400 is 02:00 of the next day in local time, so the end at 23:59:59 cuts it.
        QTest::newRow("start in the gap") << "02:15:01"
                                          << "23:59:59" << QList<qint64>{3600, 3601, 7200};
        // Both bounds become 03:00:00, which leaves a span of a single second.
        QTest::newRow("both in the gap") << "02:10:01"
                                         << "02:50:59" << QList<qint64>{3600};
        // Neither bound is in the gap: 01:59:01 is second 3541 and 03:00:59 is 3659. The fixes
        // kept are one second apart although the local clock jumps an hour between the first two.
        QTest::newRow("around the gap") << "01:59:01"
                                        << "03:00:59" << QList<qint64>{3599, 3600, 3601};
    }

    void spanInTheSkippedHour()
    {
        // At UTC+8 no hour is skipped and 02:30:59 is an ordinary time, so the expected values
        // would not hold.
        if (!QTimeZone::systemTimeZone().hasDaylightTime())
            QSKIP("needs a zone with daylight saving");
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QList<qint64>, kept);
        constexpr qint64 utcMidnight = 1743292800; // 2025-03-30 00:00 UTC
        QStringList lines;
        // Berlin's midnight comes 3600 s before that of UTC, so -3599 is 00:00:01 local time.
        for (qint64 s : {-3599, 3599, 3600, 3601, 7200, 86400})
            lines.append(line(utcMidnight + s));
        const TrackSpan span = TrackSpan::of(QStringLiteral("2025-03-30"), start, end);
        QList<qint64> times;
        for (const TrackPoint &p : GpsTrack::build(fixesOf(lines), span))
            times.append(p.time - utcMidnight);
        QCOMPARE(times, kept);
    }

    void everyFourthFixMarked()
    {
        QList<qint64> seconds;
        for (int i = 1; i <= 10; ++i)
            seconds.append(i * 60);
        // The mark follows the index, not the time: 0, 4 and 8 are the fixes at minutes 1, 5 and
        // 9, and the last fix stays unmarked.
        const QList<TrackPoint> points = GpsTrack::build(
            fixesOf(dayAt(seconds)), TrackSpan::of(QStringLiteral("2025-08-03"), "00:00:01", "23:59:59"));
        QCOMPARE(points.size(), 10);
        QList<int> marked;
        for (int i = 0; i < points.size(); ++i) {
            if (points.at(i).marked)
                marked.append(i);
        }
        QCOMPARE(marked, QList<int>({0, 4, 8}));
        QCOMPARE(points.first().datetime, QStringLiteral("2025-08-03 00:01:00"));
        QCOMPARE(points.last().datetime, QStringLiteral("2025-08-03 00:10:00"));
        // Positions come out converted.
        QCOMPARE(points.first().position.lat, Gcj02::fromWgs84(22.5, 113.9).lat);
    }

    void oneFix()
    {
        const QList<TrackPoint> points = GpsTrack::build(
            fixesOf(dayAt({3600})), TrackSpan::of(QStringLiteral("2025-08-03"), "00:00:01", "23:59:59"));
        QCOMPARE(points.size(), 1);
        QVERIFY(points.first().marked);
        QCOMPARE(points.first().datetime, QStringLiteral("2025-08-03 01:00:00"));

        // The start marker is placed and then replaced by the end marker under the same id.
        const LatLng at = points.first().position;
        const QString label = QStringLiteral("2025-08-03 01:00:00");
        const qint64 id = midnight + 3600;
        // Each delete must precede the add that reuses its id; the other way round, the new marker
        // would be the one removed.
        QCOMPARE(GpsTrack::mapCalls(points).statements(),
                 QStringList({*MapScript::addMarker(id, at.lat, at.lng, label), MapScript::delMarker(id),
                              *MapScript::addSpecialMarker(id, at.lat, at.lng, label, "start.png"),
                              MapScript::delMarker(id),
                              *MapScript::addSpecialMarker(id, at.lat, at.lng, label, "end.png"),
                              *MapScript::polyline({{at.lat, at.lng}}), *MapScript::center(at.lat, at.lng)}));
        // Without points there is no fix to mark or centre on, but the polyline is still written,
        // empty.
        QCOMPARE(GpsTrack::mapCalls({}).statements(), QStringList({"polyline([])"}));
    }

    // A whole day read, converted and written in one go gives what reading each line alone and
    // formatting each value by Qt gives, byte for byte; also on the days the clocks change
    // (tst_gps_dst runs this in a zone with daylight saving).
    void dayScriptAsReadLineByLine_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::newRow("summer day") << QDate(2025, 8, 3);
        // Where the clocks change, this day has 23 hours and the next row's 25, so time-stamps
        // cannot be had by adding seconds to midnight at one fixed offset.
        QTest::newRow("clocks go forward") << QDate(2025, 3, 30);
        QTest::newRow("clocks go back") << QDate(2025, 10, 26);
    }

    void dayScriptAsReadLineByLine()
    {
        QFETCH(QDate, date);
        const QByteArray text = dayWithOddLines(date);
        const TrackSpan span = TrackSpan::of(date.toString(Qt::ISODate), "00:00:01", "23:59:59");
        const QStringList expected = referenceStatements(text, span);
        // Guards against comparing two nearly empty lists. Over 41000 fixes are kept even on a day
        // of 23 hours, and every fourth gives an addMarker statement.
        QVERIFY(expected.size() > 10000);

        const MapCalls calls = GpsTrack::mapCalls(GpsTrack::build(GpsText::dayFixes(text), span));
        QCOMPARE(calls.statements(), expected);
        // Each statement has its own try block, so one that throws in the page does not stop those
        // after it.
        QString script;
        for (const QString &s : expected)
            script += QStringLiteral("try{") + s + QStringLiteral("}catch(e){}\n");
        QVERIFY(calls.script() == script);
    }
};

QTEST_GUILESS_MAIN(TestGps)
#include "tst_gps.moc"
