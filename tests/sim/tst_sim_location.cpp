/*
 * Checks how a simulated tracking service reports device positions: cell lookups that may need
 * several asks, a live GPS text that follows the clock, one text per day, and byte ranges of those
 * texts over HTTP. The tests ask the API, follow the link in its answer where they need the GPS
 * text, and parse that text with a small reader kept here. One server object serves all the tests,
 * so init() has to undo the clock, data and faults an earlier test left behind and sign in again
 * before each one.
 */
#include "simtestcase.h"

#include <QJsonArray>
#include <QTest>
#include <QTimeZone>

#include <cmath>

namespace {

// One position from a GPS text, with the time in Unix seconds and the coordinates in degrees.
struct Line
{
    qint64 time = 0;
    double lat = 0;
    double lng = 0;
};

// The service's own reading of its lines, independent of the console's.
QList<Line> validLines(const QByteArray &text, int *invalid = nullptr)
{
    // A line such as 1754187300:LAT=22.5,LNG=113.9 splits at the colon into time and fields;
    // mid(4) then drops LAT= and LNG=, leaving 22.5 and 113.9.
    QList<Line> lines;
    for (const QByteArray &raw : text.split('\n')) {
        // Lines may end in CR LF. Splitting at LF leaves the CR behind, and trimming removes it.
        const QByteArray line = raw.trimmed();
        const QList<QByteArray> parts = line.split(':');
        // Without exactly one colon the field list stays empty, so the size check below rejects
        // the line before at(0) or at(1) is read.
        const QList<QByteArray> fields = parts.size() == 2 ? parts.at(1).split(',') : QList<QByteArray>();
        if (fields.size() < 2 || !fields.at(0).startsWith("LAT=") || !fields.at(1).startsWith("LNG=")) {
            // The empty piece after a final line break is skipped uncounted. The count is added to
            // the caller's value, which must be set beforehand.
            if (invalid && !line.isEmpty())
                ++*invalid;
            continue;
        }
        lines.append(
            {parts.at(0).toLongLong(), fields.at(0).mid(4).toDouble(), fields.at(1).mid(4).toDouble()});
    }
    return lines;
}

double metresBetween(const Line &a, const Line &b)
{
    // Treats the ground as flat, which is close enough for short steps. A degree of longitude
    // shrinks with the cosine of the latitude: at 22.54 degrees that is about 0.924, so 0.001
    // degrees is 111 m northwards but 103 m eastwards.
    const double north = (b.lat - a.lat) * 111320.0;
    const double east = (b.lng - a.lng) * 111320.0 * std::cos(a.lat * M_PI / 180.0);
    return std::hypot(north, east);
}

} // namespace

// Cell lookups, live GPS texts and the day's tracks, all following the service's clock.
class TestSimLocation : public SimTestCase
{
    Q_OBJECT

    QByteArray m_token;
    // In UTC+8, so 02:15 UTC or 1754187300 in Unix seconds. dayTrack() depends on the date: 2
    // August is complete, 3 August is still running and 4 August has not begun.
    const QDateTime m_now = QDateTime(QDate(2025, 8, 3), QTime(10, 15, 0), QTimeZone(8 * 3600));

    QString cellAnswer(int uid)
    {
        // A lookup that is not ready gives an empty string, and so does an answer without data, so
        // refusals are checked through ret() instead.
        return call("getDeviceLatLng", m_token, {{"uid", QString::number(uid)}})
            .json()
            .value("data")
            .toString();
    }

    QByteArray text(const QString &method, const Query &query)
    {
        // Asks the API for a link, then fetches the text behind it. A refusal comes back as "ret
        // 1" and a failed download as "status 404", for example, so a single QCOMPARE covers both
        // steps and an empty result means a text that was served with nothing in it.
        const QJsonObject json = call(method, m_token, query).json();
        if (json.value("ret").toInt(-1) != 0)
            return "ret " + QByteArray::number(json.value("ret").toInt());
        const Answer answer = get(QUrl(json.value("url2").toString()).path());
        return answer.status == 200 ? answer.body : "status " + QByteArray::number(answer.status);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_server.listen()); }

    void init()
    {
        // Qt Test calls init() before each test function and each data row. A fault left by
        // gpsTextRangeFaults() or a clock moved by liveTextFollowsTheClock() would otherwise carry
        // over.
        m_server.clearFaults();
        m_server.setNow(m_now);
        m_server.loadSeed();
        m_token = tokenFor(Sim::demoEmail, Sim::demoPassword);
    }

    void groupCellLocation()
    {
        const QJsonObject json = call("getGroupCellLocation", m_token, {{"gid", "501"}}).json();
        QCOMPARE(json.value("ret").toInt(-1), 0);
        const QJsonArray data = json.value("data").toArray();
        QCOMPARE(data.size(), 9);
        QCOMPARE(data.at(0).toObject().value("uid").toInt(), 20001);
        QCOMPARE(data.at(0).toObject().value("name").toString(), QStringLiteral("Unit 7"));
        QCOMPARE(data.at(0).toObject().value("online").toInt(), 1);
        QCOMPARE(data.at(1).toObject().value("online").toInt(), 0);
        // Another account's group is unknown here.
        QCOMPARE(call("getGroupCellLocation", m_token, {{"gid", "601"}}).ret(), 1);
    }

    // Ready at once, ready after two empty answers, never ready, and a two-field answer.
    void cellLookupKinds()
    {
        // This request starts the lookups, so it comes before the first cellAnswer().
        QCOMPARE(call("getGroupCellLocation", m_token, {{"gid", "501"}}).ret(), 0);
        QStringList fieldsPerAsk;
        for (int ask = 0; ask < 4; ++ask) {
            QStringList counts;
            // Each round asks once per uid: 20008 has its four fields at once, 20001 on the third
            // ask, 20003 in none of the four, and 20043 has two. Skipping empty parts makes an
            // empty answer count as 0; a plain split would give 1.
            for (int uid : {20008, 20001, 20003, 20043})
                counts.append(QString::number(cellAnswer(uid).split(u'|', Qt::SkipEmptyParts).size()));
            fieldsPerAsk.append(counts.join(u' '));
        }
        QCOMPARE(fieldsPerAsk, QStringList({"4 0 0 2", "4 0 0 2", "4 4 0 2", "4 4 0 2"}));
        const QStringList position = cellAnswer(20008).split(u'|');
        // A tenth of a degree of latitude is about 11 km, so this checks the area and not the
        // exact spot.
        QVERIFY(std::abs(position.at(0).toDouble() - 22.54) < 0.1 &&
                std::abs(position.at(1).toDouble() - 113.93) < 0.1);
        QVERIFY(!position.at(2).isEmpty());
        // Asking for the group again starts the lookups afresh.
        QCOMPARE(call("getGroupCellLocation", m_token, {{"gid", "501"}}).ret(), 0);
        QVERIFY(cellAnswer(20001).isEmpty());
        QCOMPARE(call("getDeviceLatLng", m_token, {{"uid", "99"}}).ret(), 1);
    }

    void liveTextFollowsTheClock()
    {
        const Query unit7{{"tuid", "20001"}};
        const QList<Line> before = validLines(text("getRealLocation", unit7));
        // Also protects last() below, which needs a list that is not empty; a failed QVERIFY
        // leaves the function.
        QVERIFY(before.size() > 50);
        const qint64 now = m_now.toSecsSinceEpoch();
        // The newest point may not lie in the future and may be at most 10 s old.
        QVERIFY(before.last().time <= now && before.last().time > now - 11);
        for (qsizetype i = 1; i < before.size(); ++i)
            QVERIFY(before.at(i).time - before.at(i - 1).time >= 2);

        // The newest point must now be at most 19 s behind the moved clock and over 50 m from the
        // earlier one, so new times on an unchanged position would fail.
        m_server.advance(120);
        const QList<Line> after = validLines(text("getRealLocation", unit7));
        QVERIFY(after.last().time > now + 100);
        QVERIFY(metresBetween(before.last(), after.last()) > 50);

        // Offline devices stopped reporting hours ago; without a GPS service nothing is reported.
        QVERIFY(validLines(text("getRealLocation", {{"tuid", "20002"}})).last().time < now - 3 * 3600 + 600);
        QCOMPARE(text("getRealLocation", {{"tuid", "20010"}}), QByteArray());
        QCOMPARE(text("getRealLocation", {{"tuid", "30001"}}), QByteArray("ret 1"));
    }

    void dayTrack()
    {
        int invalid = 0;
        const QByteArray day = text("getTracker", {{"tuid", "20008"}, {"date", "2025-08-02"}});
        QVERIFY(day.contains("\r\n"));
        const QList<Line> lines = validLines(day, &invalid);
        const qint64 midnight =
            QDateTime(QDate(2025, 8, 2), QTime(0, 0), QTimeZone(8 * 3600)).toSecsSinceEpoch();
        // These bounds stand for an average gap between 2 and 10 s over a whole day, that is more
        // than 8640 and fewer than 43200 lines.
        QVERIFY(lines.size() > 86400 / 10 && lines.size() < 86400 / 2);
        // The last second allowed is 23:59:59 in UTC+8. A full day cut at UTC midnight would run
        // eight hours past it.
        QVERIFY(lines.first().time >= midnight && lines.last().time <= midnight + 86399);
        QVERIFY2(invalid > 0 && invalid < 100, qPrintable(QString::number(invalid)));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            // Gaps are taken between valid lines, so a broken line between two points shows up as
            // a longer gap. The distance limit grows with it: 50 m for 2 s, 410 m for 20 s.
            const qint64 gap = lines.at(i).time - lines.at(i - 1).time;
            QVERIFY(gap >= 2 && gap <= 20);
            // Street speeds, a few metres of noise.
            QVERIFY(metresBetween(lines.at(i - 1), lines.at(i)) < 20.0 * gap + 10);
        }

        // Today runs up to now; tomorrow has nothing yet.
        const QList<Line> today = validLines(text("getTracker", {{"tuid", "20008"}, {"date", "2025-08-03"}}));
        QVERIFY(today.last().time <= m_now.toSecsSinceEpoch());
        QVERIFY(today.last().time > m_now.toSecsSinceEpoch() - 11);
        // A future date is still a valid request and gets an empty text, while a date in another
        // form is refused with ret 2.
        QCOMPARE(text("getTracker", {{"tuid", "20008"}, {"date", "2025-08-04"}}), QByteArray());
        QCOMPARE(text("getTracker", {{"tuid", "20008"}, {"date", "3 Aug"}}), QByteArray("ret 2"));
        QCOMPARE(get("/gps/20008/nothing.txt").status, 404);
    }

    // One byte range of a GPS text as HTTP serves it; any other Range header gets the whole text.
    void gpsTextRanges_data()
    {
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("status");
        // The part expected, counted from the end when negative (-1 the last byte).
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("last");
        QTest::newRow("suffix") << QByteArray("bytes=-4096") << 206 << qint64(-4096) << qint64(-1);
        QTest::newRow("suffix longer than the text")
            << QByteArray("bytes=-99999999") << 206 << qint64(0) << qint64(-1);
        // Both ends are inclusive, so 10-19 is ten bytes.
        QTest::newRow("first to last") << QByteArray("bytes=10-19") << 206 << qint64(10) << qint64(19);
        QTest::newRow("open end") << QByteArray("bytes=100-") << 206 << qint64(100) << qint64(-1);
        QTest::newRow("last past the end")
            << QByteArray("bytes=5-99999999") << 206 << qint64(5) << qint64(-1);
        QTest::newRow("unit in upper case") << QByteArray("Bytes=-10") << 206 << qint64(-10) << qint64(-1);
        // In the 416 rows the two zeros are fillers; gpsTextRanges() returns before using them.
        QTest::newRow("first past the end") << QByteArray("bytes=99999999-") << 416 << qint64(0) << qint64(0);
        QTest::newRow("empty suffix") << QByteArray("bytes=-0") << 416 << qint64(0) << qint64(0);
        QTest::newRow("several ranges") << QByteArray("bytes=0-1,5-6") << 200 << qint64(0) << qint64(-1);
        QTest::newRow("another unit") << QByteArray("lines=-5") << 200 << qint64(0) << qint64(-1);
        QTest::newRow("last before first") << QByteArray("bytes=9-3") << 200 << qint64(0) << qint64(-1);
        QTest::newRow("not a number") << QByteArray("bytes=-x") << 200 << qint64(0) << qint64(-1);
        QTest::newRow("no range") << QByteArray() << 200 << qint64(0) << qint64(-1);
    }

    void gpsTextRanges()
    {
        QFETCH(QByteArray, range);
        QFETCH(int, status);
        QFETCH(qint64, first);
        QFETCH(qint64, last);
        const QString path = QStringLiteral("/gps/20008/2025-08-02.txt");
        const QByteArray day = get(path).body;
        QVERIFY(day.size() > 100000);
        const qint64 size = day.size();
        // The row with an empty range sends no Range header at all, instead of one without a
        // value.
        const Answer answer = get(path, range.isEmpty() ? Headers{} : Headers{{"Range", range}});
        QCOMPARE(answer.status, status);
        const QByteArray total = QByteArray::number(size);
        if (status == 416) {
            QCOMPARE(answer.header("Content-Range"), "bytes */" + total);
            QCOMPARE(answer.body, QByteArray());
            return;
        }
        // Turns ends counted from the back into offsets. For a text of 200000 bytes, -4096 and -1
        // become 195904 and 199999, and the length last - first + 1 is 4096 again.
        first = first < 0 ? size + first : first;
        last = last < 0 ? size + last : last;
        QCOMPARE(answer.body, day.mid(first, last - first + 1));
        QCOMPARE(answer.header("Accept-Ranges"), QByteArray("bytes"));
        QCOMPARE(answer.header("Content-Range"), status == 206 ? "bytes " + QByteArray::number(first) + '-' +
                                                                     QByteArray::number(last) + '/' + total
                                                               : QByteArray());
    }

    // An empty text holds no byte of any range; faults play a service that ignores ranges or names
    // the wrong part.
    void gpsTextRangeFaults()
    {
        const Headers tail{{"Range", "bytes=-4096"}};
        const Answer empty = get(QStringLiteral("/gps/20010/live.txt"), tail);
        QCOMPARE(empty.status, 416);
        QCOMPARE(empty.header("Content-Range"), QByteArray("bytes */0"));

        const QString live = QStringLiteral("/gps/20008/live.txt");
        const QByteArray text = get(live).body;
        QVERIFY(text.size() > 4096);
        // The fault is set for a path prefix and so covers the live text. Comparing the two bodies
        // relies on the clock not being moved between the requests.
        m_server.setFault(QStringLiteral("/gps/"), {.ignoreRange = true});
        const Answer whole = get(live, tail);
        QCOMPARE(whole.status, 200);
        QCOMPARE(whole.body, text);
        // The request is kept as it came.
        QCOMPARE(m_server.lastRequest(live).headers.value(QStringLiteral("range")),
                 QStringLiteral("bytes=-4096"));

        // Setting a fault for the same prefix replaces the earlier one, so ranges work again and
        // the answer is 206. The body is still the true tail; just the header names the wrong
        // part.
        m_server.setFault(QStringLiteral("/gps/"), {.contentRange = QByteArray("bytes 0-4095/4096")});
        Answer named = get(live, tail);
        QCOMPARE(named.status, 206);
        QCOMPARE(named.body, text.right(4096));
        QCOMPARE(named.header("Content-Range"), QByteArray("bytes 0-4095/4096"));
        // Only a 206 carries it.
        QCOMPARE(get(live).header("Content-Range"), QByteArray());

        // An empty contentRange leaves the header out. The list is searched directly because an
        // empty value from header() could also mean a header sent without a value.
        m_server.setFault(QStringLiteral("/gps/"), {.contentRange = QByteArray()});
        named = get(live, tail);
        QCOMPARE(named.status, 206);
        QVERIFY(std::none_of(named.headers.cbegin(), named.headers.cend(), [](const auto &header) {
            return header.first.compare("Content-Range", Qt::CaseInsensitive) == 0;
        }));
    }
};

// These tests need no GUI, so a core application is enough. The class has Q_OBJECT and is defined
// in a source file, hence the moc include below.
QTEST_GUILESS_MAIN(TestSimLocation)
#include "tst_sim_location.moc"
