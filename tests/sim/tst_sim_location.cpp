#include "simtestcase.h"

#include <QJsonArray>
#include <QTest>
#include <QTimeZone>

#include <cmath>

namespace {

struct Line
{
    qint64 time = 0;
    double lat = 0;
    double lng = 0;
};

// The service's own reading of its lines, independent of the console's.
QList<Line> validLines(const QByteArray &text, int *invalid = nullptr)
{
    QList<Line> lines;
    for (const QByteArray &raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        const QList<QByteArray> parts = line.split(':');
        const QList<QByteArray> fields = parts.size() == 2 ? parts.at(1).split(',') : QList<QByteArray>();
        if (fields.size() < 2 || !fields.at(0).startsWith("LAT=") || !fields.at(1).startsWith("LNG=")) {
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
    const QDateTime m_now = QDateTime(QDate(2025, 8, 3), QTime(10, 15, 0), QTimeZone(8 * 3600));

    QString cellAnswer(int uid)
    {
        return call("getDeviceLatLng", m_token, {{"uid", QString::number(uid)}})
            .json()
            .value("data")
            .toString();
    }

    QByteArray text(const QString &method, const Query &query)
    {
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
        QCOMPARE(call("getGroupCellLocation", m_token, {{"gid", "501"}}).ret(), 0);
        QStringList fieldsPerAsk;
        for (int ask = 0; ask < 4; ++ask) {
            QStringList counts;
            for (int uid : {20008, 20001, 20003, 20043})
                counts.append(QString::number(cellAnswer(uid).split(u'|', Qt::SkipEmptyParts).size()));
            fieldsPerAsk.append(counts.join(u' '));
        }
        QCOMPARE(fieldsPerAsk, QStringList({"4 0 0 2", "4 0 0 2", "4 4 0 2", "4 4 0 2"}));
        const QStringList position = cellAnswer(20008).split(u'|');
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
        QVERIFY(before.size() > 50);
        const qint64 now = m_now.toSecsSinceEpoch();
        QVERIFY(before.last().time <= now && before.last().time > now - 11);
        for (qsizetype i = 1; i < before.size(); ++i)
            QVERIFY(before.at(i).time - before.at(i - 1).time >= 2);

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
        QVERIFY(lines.size() > 86400 / 10 && lines.size() < 86400 / 2);
        QVERIFY(lines.first().time >= midnight && lines.last().time <= midnight + 86399);
        QVERIFY2(invalid > 0 && invalid < 100, qPrintable(QString::number(invalid)));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qint64 gap = lines.at(i).time - lines.at(i - 1).time;
            QVERIFY(gap >= 2 && gap <= 20);
            // Street speeds, a few metres of noise.
            QVERIFY(metresBetween(lines.at(i - 1), lines.at(i)) < 20.0 * gap + 10);
        }

        // Today runs up to now; tomorrow has nothing yet.
        const QList<Line> today = validLines(text("getTracker", {{"tuid", "20008"}, {"date", "2025-08-03"}}));
        QVERIFY(today.last().time <= m_now.toSecsSinceEpoch());
        QVERIFY(today.last().time > m_now.toSecsSinceEpoch() - 11);
        QCOMPARE(text("getTracker", {{"tuid", "20008"}, {"date", "2025-08-04"}}), QByteArray());
        QCOMPARE(text("getTracker", {{"tuid", "20008"}, {"date", "3 Aug"}}), QByteArray("ret 2"));
        QCOMPARE(get("/gps/20008/nothing.txt").status, 404);
    }
};

QTEST_GUILESS_MAIN(TestSimLocation)
#include "tst_sim_location.moc"
