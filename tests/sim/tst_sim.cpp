/*
 * Tests the simulated dispatch service over real HTTP: login and tokens, account data, injected
 * faults and the /test routes. The tests share one server that listens from initTestCase() on, and
 * most go through the helpers of SimTestCase. init() clears the faults before every test and data
 * row, but changed data, recorded requests and the network manager's settings carry over. Refusals
 * by the service come as HTTP 200 with a non-zero "ret", so the tests look at both values.
 */
#include "simtestcase.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>

class TestSim : public SimTestCase
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_server.setTestRoutes(true);
        QVERIFY(m_server.listen());
        QVERIFY(m_server.port() != 0);
    }

    void init() { m_server.clearFaults(); }

    void loginAnswersTheSignedInState()
    {
        const Answer answer = login(Sim::demoEmail, Sim::demoPassword);
        QCOMPARE(answer.status, 200);
        const QJsonObject json = answer.json();
        // The default -1 makes a missing "ret" fail, where the usual default 0 would pass for
        // success.
        QCOMPARE(json.value("ret").toInt(-1), 0);
        QCOMPARE(json.value("user_id").toInt(), 1001);
        QCOMPARE(json.value("isToC").toInt(), 1);
        QCOMPARE(json.value("username").toString(), Sim::demoEmail);
        QCOMPARE(json.value("name").toString(), "Demo Dispatch");
        QCOMPARE(json.value("lang").toString(), "en");
        QVERIFY(json.contains("owner_dealer_id"));
        // The token is 32 lower-case hex digits; signInChecked_data() uses an unknown token of the
        // same shape.
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(json.value("jwt").toString()).hasMatch());
    }

    void loginRefused_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");

        QTest::newRow("wrong password") << Sim::demoEmail << "kestrel-dem0";
        // A password that is valid for some account must still be refused for this one.
        QTest::newRow("another account's password") << Sim::demoEmail << Sim::partnerPassword;
        QTest::newRow("unknown account") << "nobody@kestrel.example" << Sim::demoPassword;
        QTest::newRow("empty") << ""
                               << "";
    }

    void loginRefused()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        const QJsonObject json = login(email, password).json();
        // Here the default is 0, so an answer without "ret" fails instead of counting as a
        // refusal.
        QVERIFY(json.value("ret").toInt(0) != 0);
        QVERIFY(!json.value("msg").toString().isEmpty());
        QVERIFY(!json.contains("jwt"));
    }

    void everyLoginGetsItsOwnLastingToken()
    {
        const QByteArray first = tokenFor(Sim::demoEmail, Sim::demoPassword);
        const QByteArray second = tokenFor(Sim::demoEmail, Sim::demoPassword);
        QVERIFY(first != second);
        // The first token is used after the second login, which shows that a new login does not
        // end an earlier one.
        QCOMPARE(call("getStateInfo", first).json().value("ret").toInt(-1), 0);
        QCOMPARE(call("getStateInfo", second).json().value("ret").toInt(-1), 0);
    }

    // Each account sees only its own devices and groups.
    void stateInfoCountsTheAccountsSeed_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("devices");
        QTest::addColumn<int>("groups");
        QTest::addColumn<int>("online");

        QTest::newRow("demo") << Sim::demoEmail << Sim::demoPassword << 50 << 6 << 18;
        QTest::newRow("partner") << Sim::partnerEmail << Sim::partnerPassword << 4 << 1 << 2;
    }

    void stateInfoCountsTheAccountsSeed()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(int, devices);
        QFETCH(int, groups);
        QFETCH(int, online);

        const QJsonObject json = call("getStateInfo", tokenFor(email, password)).json();
        QCOMPARE(json.value("ret").toInt(-1), 0);
        QCOMPARE(json.value("dcount").toInt(), devices);
        QCOMPARE(json.value("gcount").toInt(), groups);
        QCOMPARE(json.value("online").toInt(), online);
    }

    void stateInfoFollowsTheData()
    {
        const QByteArray token = tokenFor(Sim::demoEmail, Sim::demoPassword);
        // Device 20002 is offline in the seed, so the count goes from 18 to 19. It is put back
        // afterwards because later tests use the same data.
        m_server.data().device(20002)->online = true;
        QCOMPARE(call("getStateInfo", token).json().value("online").toInt(), 19);
        m_server.data().device(20002)->online = false;
    }

    void signInChecked_data()
    {
        QTest::addColumn<Headers>("headers");
        QTest::addColumn<int>("ret");

        // Fetched once, while the table is built, and used by three rows, so the token has to
        // outlive the requests in between.
        const QByteArray token = tokenFor(Sim::demoEmail, Sim::demoPassword);
        QTest::newRow("no header") << Headers{} << -4;
        QTest::newRow("empty token") << Headers{{"authorization", ""}} << -4;
        // It has the right length and valid digits, so only a lookup among the issued tokens can
        // refuse it.
        QTest::newRow("unknown token") << Headers{{"authorization", QByteArray(32, 'a')}} << -4;
        // The header carries the bare token; a scheme word in front makes it a different, unknown
        // one.
        QTest::newRow("with a scheme word") << Headers{{"authorization", "Bearer " + token}} << -4;
        QTest::newRow("valid") << Headers{{"authorization", token}} << 0;
        QTest::newRow("header name in capitals") << Headers{{"AUTHORIZATION", token}} << 0;
    }

    void signInChecked()
    {
        QFETCH(Headers, headers);
        QFETCH(int, ret);
        const Answer answer = get("/api/mini/api.php?method=getStateInfo", headers);
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.json().value("ret").toInt(99), ret);
    }

    void unknownMethod()
    {
        // Sent with a valid token, so that the answer is about the method and not about the
        // sign-in.
        const QJsonObject json = call("noSuchMethod", tokenFor(Sim::demoEmail, Sim::demoPassword)).json();
        QCOMPARE(json.value("ret").toInt(), -1);
        QCOMPARE(json.value("msg").toString(), "unknown method");
    }

    void requestsAreRecordedDecoded()
    {
        // Earlier tests have logged in on the same server, and their requests would spoil the
        // count of 1.
        m_server.clearRequests();
        // The address holds a non-ASCII letter, '+' and '@', which travel percent-encoded. The
        // password is sent as its MD5 hex digest, so its '&' and '=' do not reach the URL.
        login("dëmo+1@kestrel.example", "x&y=z");
        QCOMPARE(m_server.requestCount("/login.php"), 1);
        const Sim::Request request = m_server.requests().constLast();
        QCOMPARE(request.query.value(0), qMakePair(QString("username"), QString("dëmo+1@kestrel.example")));
        // login() sends username, pwd, type, isToC, appv and appp. More than six would mean a
        // value was split at a decoded '&'.
        QCOMPARE(request.query.size(), 6);
    }

    void faultsReplaceAnswersForAsLongAsAsked()
    {
        const QByteArray token = tokenFor(Sim::demoEmail, Sim::demoPassword);
        // With times = 2 the next two calls get this body and the third gets the real answer
        // again.
        m_server.setFault("getStateInfo", {.status = 200, .body = QByteArray(R"({"ret":-999})"), .times = 2});
        QCOMPARE(call("getStateInfo", token).json().value("ret").toInt(), -999);
        QCOMPARE(call("getStateInfo", token).json().value("ret").toInt(), -999);
        QCOMPARE(call("getStateInfo", token).json().value("ret").toInt(-1), 0);

        // A fault without a body changes only the status: the account's 50 devices still arrive,
        // under 202.
        m_server.setFault("getStateInfo", {.status = 202});
        const Answer accepted = call("getStateInfo", token);
        QCOMPARE(accepted.status, 202);
        QCOMPARE(accepted.json().value("dcount").toInt(), 50);

        m_server.setFault("getStateInfo", {.delayMs = 300, .times = 1});
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(call("getStateInfo", token).json().value("dcount").toInt(), 50);
        QVERIFY(clock.elapsed() >= 300);

        // Faults are set by API method name or, as here, by a piece of the path. The connection
        // closes without an answer, which the client reports as an error of its own and not as an
        // HTTP status.
        m_server.setFault("/login.php", {.drop = true});
        QCOMPARE(login(Sim::demoEmail, Sim::demoPassword).error, QNetworkReply::RemoteHostClosedError);
    }

    // Seed dates stay around the clock's day in China time, also when that is already tomorrow
    // in UTC.
    void seedDatesFollowTheChinaDay_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("today");

        // China time is UTC+8: 02:00 UTC is 10:00 on the same day, while 17:00 UTC is 01:00 on the
        // next, so the second row expects the 8th.
        QTest::newRow("morning") << QDateTime(QDate(2024, 3, 7), QTime(2, 0), Qt::UTC) << "2024-03-07";
        QTest::newRow("after China midnight")
            << QDateTime(QDate(2024, 3, 7), QTime(17, 0), Qt::UTC) << "2024-03-08";
    }

    void seedDatesFollowTheChinaDay()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, today);
        // A server of its own, so the shared one keeps its clock and data. It does not listen, as
        // its data is read directly. The clock is set before the seed is loaded, so that the dates
        // are laid around the given time.
        Sim::Server server;
        server.setNow(now);
        server.loadSeed();
        const Sim::Device *expiresToday = server.data().device(20004);
        QCOMPARE(Sim::chinaTimeText(*expiresToday->expiredTime), today + " 23:59:59");
        QCOMPARE(Sim::deviceJson(*expiresToday).value("expired_time", ""),
                 (today + " 23:59:59").toStdString());
        // An account device without an end date holds no value here, so the field must be tested
        // before it is dereferenced.
        QVERIFY(!server.data().device(20001)->expiredTime);
    }

    void testRouteStatusWithoutBody()
    {
        const Answer answer = get("/test/status/204");
        QCOMPARE(answer.status, 204);
        QVERIFY(answer.body.isEmpty());
    }

    void testRouteEchoesDecodedQueryAndHeaders()
    {
        const QJsonObject json =
            get("/test/echo?a=1&%E5%90%8D=%E4%BF%9D%E5%AE%89%20A&a=2", {{"X-Probe", "yes"}}).json();
        // Pairs are compared as an array because the name "a" occurs twice: both values and their
        // order must survive, which a JSON object could not show. Header names come back in lower
        // case.
        QCOMPARE(json.value("query").toArray(),
                 QJsonArray({QJsonArray{"a", "1"}, QJsonArray{"名", "保安 A"}, QJsonArray{"a", "2"}}));
        QCOMPARE(json.value("headers").toObject().value("x-probe").toString(), "yes");
    }

    void testRouteDropClosesWithoutAnswer()
    {
        const Answer answer = get("/test/drop");
        QCOMPARE(answer.error, QNetworkReply::RemoteHostClosedError);
        // No status line was received, so the status attribute is unset and reads as 0.
        QCOMPARE(answer.status, 0);
    }

    void testRouteFile_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("received");
        QTest::addColumn<bool>("complete");

        QTest::newRow("at once") << "size=1000" << 1000 << true;
        QTest::newRow("in chunks") << "size=1000&chunk=300&interval=5" << 1000 << true;
        // The cut falls inside the fifth chunk of 100, so 450 bytes arrive although 1000 were
        // announced.
        QTest::newRow("dropped") << "size=1000&chunk=100&interval=5&dropAfter=450" << 450 << false;
    }

    void testRouteFile()
    {
        QFETCH(QString, query);
        QFETCH(int, received);
        QFETCH(bool, complete);

        QByteArray bytes;
        QNetworkReply *reply =
            m_network.get(QNetworkRequest(QUrl(m_server.origin() + "/test/file?" + query)));
        // Bytes are gathered as they come, so those received before a dropped connection are
        // counted too; the readAll() after the wait takes what is left.
        connect(reply, &QIODevice::readyRead, this, [&] { bytes += reply->readAll(); });
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(5000));
        bytes += reply->readAll();
        QCOMPARE(reply->header(QNetworkRequest::ContentLengthHeader).toInt(), 1000);
        QCOMPARE(reply->error() == QNetworkReply::NoError, complete);
        reply->deleteLater();
        QCOMPARE(bytes.size(), received);
        // Byte i holds i % 251, so byte 250 is 250 and byte 251 is 0 again. Neither 100 nor 300 is
        // a multiple of 251, so a lost, repeated or swapped chunk breaks the pattern.
        for (int i = 0; i < bytes.size(); ++i)
            QCOMPARE(quint8(bytes[i]), quint8(i % 251));
    }

    // The redirect and oversize faults, as the client's tests meet them: an oversized body is a
    // whole JSON object of exactly the size asked, with or without its length announced.
    void redirectAndOversizeFaults_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("lengthUnsaid");
        QTest::newRow("announced") << qint64(3'000'000) << false;
        QTest::newRow("unsaid, ends with the connection") << qint64(3'000'001) << true;
    }

    void redirectAndOversizeFaults()
    {
        QFETCH(qint64, size);
        QFETCH(bool, lengthUnsaid);
        // The manager must hand over the redirect itself; if it followed one, the 307 and 302
        // below would not be seen. The setting stays on for later requests.
        m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        m_server.setFault("getStateInfo", {.status = 307, .location = "http://127.0.0.1:1/elsewhere"});
        // An empty token would normally get "ret" -4 under status 200. The 307 shows that the
        // fault answers before the sign-in is checked.
        const Answer moved = call("getStateInfo", "");
        QCOMPARE(moved.status, 307);
        // A location without a status gives 302. The last recorded request is still the /gps/ one,
        // so the redirect to /test/echo was not followed.
        m_server.setFault("/gps/", {.location = "/test/echo"});
        const Answer gps = get("/gps/20001/live.txt");
        QCOMPARE(gps.status, 302);
        QCOMPARE(m_server.requests().last().path, "/gps/20001/live.txt");
        QCOMPARE(get("/test/redirect?status=308&to=/x").status, 308);

        m_server.setFault("/gps/", {.bodyBytes = size, .lengthUnsaid = lengthUnsaid});
        QNetworkReply *reply =
            m_network.get(QNetworkRequest(QUrl(m_server.origin() + "/gps/20001/live.txt")));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(10000));
        // When the length is unsaid, the end of the body is the end of the connection, and that
        // must still count as a finish without error.
        QCOMPARE(reply->header(QNetworkRequest::ContentLengthHeader).isValid(), !lengthUnsaid);
        Answer big;
        big.body = reply->readAll();
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        reply->deleteLater();
        QCOMPARE(big.body.size(), size);
        // A body cut short or padded with stray bytes would not parse and would give -1, so this
        // shows that the whole text is one JSON object.
        QCOMPARE(big.json().value("ret").toInt(-1), 0);
    }
};

QTEST_GUILESS_MAIN(TestSim)
#include "tst_sim.moc"
