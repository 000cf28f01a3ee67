/*
 * Checks task messages over the service's own requests, with a clock that the tests move by hand.
 * Before every case the clock, the seeded data and the login token are set afresh, so ids and
 * counts can be written as fixed numbers. A typical case sends a message, advances the clock, and
 * reads the delivery times back through the history requests. Some cases also reach into the
 * server's data to switch a device online or to count stored messages.
 */
#include "simtestcase.h"

#include <QJsonArray>
#include <QTest>

// Task messages: sending, the delivery that follows the service's clock, and the history.
class TestSimMessages : public SimTestCase
{
    Q_OBJECT

    QByteArray m_demo;
    // The same moment as 1709776800 in seconds, the number refusals_data() uses.
    const QDateTime m_t0{QDate(2024, 3, 7), QTime(2, 0), Qt::UTC};

    // An empty start means now, and the period is in minutes. The body goes out as raw bytes
    // rather than a built object, so the refusal cases can send malformed targets.
    Answer send(const QString &text, const QByteArray &body, const QString &start = {},
                const QString &period = QStringLiteral("60"))
    {
        return post("sendText", m_demo, {{"tmsg", text}, {"starttime", start}, {"timelength", period}}, body);
    }

    QJsonArray history(const QString &pageIdx)
    {
        const QJsonObject json = call("getMsgHistory", m_demo, {{"pageIdx", pageIdx}}).json();
        return json.value("result").toArray();
    }

    // uid -> {send_time, readed_time}
    QMap<int, QPair<qint64, qint64>> deliveries(int msgid)
    {
        // Sorted by uid, so keys() comes back in ascending order. A time of 0 means not yet sent
        // or not yet confirmed.
        QMap<int, QPair<qint64, qint64>> rows;
        const QJsonObject json =
            call("getMsgHistoryDetail", m_demo, {{"msgid", QString::number(msgid)}}).json();
        for (const QJsonValue &row : json.value("result").toArray()) {
            const QJsonObject d = row.toObject();
            rows.insert(d.value("uid").toInt(),
                        {qint64(d.value("send_time").toDouble()), qint64(d.value("readed_time").toDouble())});
        }
        return rows;
    }

    // Seconds since the epoch at the given distance from the start of the case, the unit the
    // service uses for its times.
    qint64 secs(qint64 offset = 0) const { return m_t0.toSecsSinceEpoch() + offset; }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_server.listen()); }

    // Qt Test calls this before each test function and each data row. The clock has to go back as
    // well as the data, since cases advance it by up to an hour.
    void init()
    {
        m_server.setNow(m_t0);
        m_server.loadSeed();
        m_demo = tokenFor(Sim::demoEmail, Sim::demoPassword);
    }

    // Online devices get it at the start and confirm a little later; offline ones wait for the next
    // ten-minute try.
    void deliveryFollowsTheClock()
    {
        const Answer sent = send("Gate check", R"({"uids":[20001,20002],"gids":[]})");
        QCOMPARE(sent.ret(), 0);
        QCOMPARE(sent.json().value("msg").toString(), QStringLiteral("Message sent to 2 devices"));
        const int id = sent.json().value("msgid").toInt();

        auto rows = deliveries(id);
        // 20001 is online in the seeded data and 20002 is not, which gives the two different rows
        // below.
        QCOMPARE(rows.keys(), (QList<int>{20001, 20002}));
        QCOMPARE(rows[20001], qMakePair(secs(), qint64(0)));
        QCOMPARE(rows[20002], qMakePair(qint64(0), qint64(0)));

        m_server.advance(3 * 60);
        rows = deliveries(id);
        QCOMPARE(rows[20001].first, secs());
        // Confirmed within two minutes of the start, but not in the same second.
        QVERIFY(rows[20001].second > secs() && rows[20001].second <= secs(120));
        QCOMPARE(rows[20002].first, qint64(0));

        m_server.data().device(20002)->online = true;
        m_server.advance(10 * 60);
        // The clock now stands at 13 minutes, yet the delivery carries the time of the ten-minute
        // try. Tries are counted from the start of the message, not from when the device came
        // online or when somebody asked.
        QCOMPARE(deliveries(id)[20002].first, secs(10 * 60));
    }

    // A radio nobody reads: delivered like any online device, never confirmed.
    void someDevicesNeverConfirm()
    {
        const int id = send("Roll call", R"({"uids":[20001,20008]})").json().value("msgid").toInt();
        m_server.advance(30 * 60);
        const auto rows = deliveries(id);
        QCOMPARE(rows[20008], qMakePair(secs(), qint64(0)));
        // Shows that confirmations did happen in this half hour, so the 0 of 20008 belongs to that
        // device.
        QVERIFY(rows[20001].second > 0);
    }

    // Online states are read when the service next answers about messages.
    void offlineUntilThePeriodEndsIsNeverDelivered()
    {
        const int id = send("Short one", R"({"uids":[20002]})", {}, "15").json().value("msgid").toInt();
        m_server.advance(30 * 60);
        // This request has to come before the device goes online. It settles the tries of the
        // 15-minute period while 20002 is still offline; without it, they would be worked out
        // later with the device online and the message would count as delivered.
        QCOMPARE(deliveries(id)[20002].first, qint64(0));
        m_server.data().device(20002)->online = true;
        m_server.advance(10 * 60);
        // The device is online now, but the period ended long ago, so no further try is made.
        QCOMPARE(deliveries(id)[20002], qMakePair(qint64(0), qint64(0)));
    }

    void scheduledStart()
    {
        const Answer sent = send("Later", R"({"uids":[20001]})", QString::number(secs(3600)));
        QCOMPARE(sent.ret(), 0);
        const int id = sent.json().value("msgid").toInt();
        QCOMPARE(deliveries(id)[20001].first, qint64(0));
        // The history is newest first, so the message just sent leads page 0.
        const QJsonObject newest = history("0").first().toObject();
        QCOMPARE(newest.value("start_time").toInteger(), secs(3600));
        // Starts one hour ahead and runs 60 minutes: 3600 + 60 * 60 = 7200 seconds after m_t0.
        QCOMPARE(newest.value("end_time").toInteger(), secs(2 * 3600));
        // The time of sending, not of the planned start, written as local time eight hours ahead
        // of UTC: 02:00 becomes 10:00.
        QCOMPARE(newest.value("insert_time").toString(), QStringLiteral("2024-03-07 10:00:00"));
        m_server.advance(3600);
        QCOMPARE(deliveries(id)[20001].first, secs(3600));
    }

    // Groups resolve to their members; a device named twice gets the message once.
    void groupsResolveToDevices()
    {
        const Answer sent = send("Patrol", R"({"uids":[20001],"gids":[501]})");
        QCOMPARE(sent.ret(), 0);
        // The expected set is worked out from the server's own group, starting with the device
        // named directly and leaving out members already in it. The case thus holds whether or not
        // 20001 belongs to the group.
        QList<int> uids{20001};
        for (const Sim::Member &m : m_server.data().group(501)->members) {
            if (!uids.contains(m.uid))
                uids.append(m.uid);
        }
        QCOMPARE(deliveries(sent.json().value("msgid").toInt()).keys().size(), uids.size());
        // A uid of -1 addresses all devices of the account, 50 in the seeded data.
        QCOMPARE(send("Everyone", R"({"uids":[-1],"gids":[]})").json().value("msg").toString(),
                 QStringLiteral("Message sent to 50 devices"));
    }

    void messageTextArrivesIntact()
    {
        // Quotes, &, # and + have a meaning in JSON or in URL-encoded parameters, where a bare +
        // would arrive as a space. The line break and the Chinese text test the encoding.
        const QString text = QStringLiteral("\"Quote\" & #tag + 1\n第二行 中文");
        QCOMPARE(send(text, R"({"uids":[20001]})").ret(), 0);
        QCOMPARE(history("0").first().toObject().value("msg").toString(), text);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("period");
        QTest::addColumn<int>("ret");
        // A good target for the rows that test another field, so that just one thing is wrong in
        // each.
        const QByteArray one = R"({"uids":[20001]})";
        // Three characters with the spaces, but the service has to count the trimmed text.
        QTest::newRow("one letter") << " a " << one << ""
                                    << "60" << 2;
        QTest::newRow("101 letters") << QString(101, 'a') << one << ""
                                     << "60" << 2;
        QTest::newRow("start not a number") << "ok" << one << "soon"
                                            << "60" << 3;
        QTest::newRow("start 40 days ahead")
            << "ok" << one << QString::number(1709776800 + 40 * 86400) << "60" << 3;
        // An empty start is fine and means now, whereas an empty period is refused.
        QTest::newRow("empty period") << "ok" << one << ""
                                      << "" << 4;
        QTest::newRow("period 0") << "ok" << one << ""
                                  << "0" << 4;
        // Valid JSON, but an array where an object is expected.
        QTest::newRow("body not an object") << "ok" << QByteArray("[20001]") << ""
                                            << "60" << 5;
        // A number in quotes is not converted; uids must be JSON numbers.
        QTest::newRow("uid as text") << "ok" << QByteArray(R"({"uids":["20001"]})") << ""
                                     << "60" << 5;
        QTest::newRow("another account's device") << "ok" << QByteArray(R"({"uids":[30001]})") << ""
                                                  << "60" << 1;
        QTest::newRow("another account's group") << "ok" << QByteArray(R"({"gids":[601]})") << ""
                                                 << "60" << 1;
        // Well formed but addressing nobody, which has its own code, apart from the 5 for a
        // malformed body.
        QTest::newRow("no target") << "ok" << QByteArray(R"({"uids":[],"gids":[]})") << ""
                                   << "60" << 6;
    }

    void refusals()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, body);
        QFETCH(QString, start);
        QFETCH(QString, period);
        QFETCH(int, ret);
        // A refused message must leave no trace, so the stored count is compared as well as the
        // code.
        const qsizetype before = m_server.data().messages.size();
        QCOMPARE(send(text, body, start, period).ret(), ret);
        QCOMPARE(m_server.data().messages.size(), before);
    }

    // 26 seeded messages, ten to a page, newest first.
    void historyPages()
    {
        const QJsonObject first = call("getMsgHistory", m_demo, {{"pageIdx", "0"}}).json();
        // 26 messages at ten to a page make three pages, the last holding six.
        QCOMPARE(first.value("page").toInt(), 3);
        QCOMPARE(first.value("pageIdx").toInt(), 0);
        QList<int> ids;
        for (const QString page : {"0", "1", "2"}) {
            for (const QJsonValue &m : history(page))
                ids.append(m.toObject().value("id").toInt());
        }
        QCOMPARE(ids.size(), 26);
        QCOMPARE(ids.first(), 9026);
        // Ascending when read backwards means descending in the order received, across the page
        // borders too.
        QVERIFY(std::is_sorted(ids.rbegin(), ids.rend()));
        // A page past the end is an empty result, while a page that is not a number is refused
        // with 2.
        QVERIFY(history("3").isEmpty());
        QCOMPARE(call("getMsgHistory", m_demo, {{"pageIdx", "x"}}).ret(), 2);
    }

    void detailOnlyOfOwnMessages()
    {
        // 9501 belongs to the partner account and 9026 to the demo account. Each is asked for with
        // both tokens, so the refusals are shown to come from ownership and not from a missing
        // message.
        QCOMPARE(call("getMsgHistoryDetail", m_demo, {{"msgid", "9501"}}).ret(), 1);
        QCOMPARE(call("getMsgHistoryDetail", m_demo, {{"msgid", "9026"}}).ret(), 0);
        const QByteArray partner = tokenFor(Sim::partnerEmail, Sim::partnerPassword);
        QCOMPARE(call("getMsgHistoryDetail", partner, {{"msgid", "9501"}}).ret(), 0);
        QCOMPARE(call("getMsgHistoryDetail", partner, {{"msgid", "9026"}}).ret(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSimMessages)
#include "tst_sim_messages.moc"
