#include "alerts.h"
#include "deliverywatch.h"
#include "liveclock.h"
#include "manager.h"
#include "messagecalls.h"
#include "messages.h"
#include "msgrecords.h"
#include "session.h"
#include "signin.h"
#include "simserver.h"

#include <QTest>

Q_DECLARE_METATYPE(Json)

// The messages sent from this console, each looked at once after its period on the local
// service's clock: an alert when target devices did not confirm it.
class TestDeliveryWatch : public QObject
{
    Q_OBJECT
    Sim::Server m_server;
    QObject m_receiver;

    DeliveryWatch &watch() { return DeliveryWatch::instance(); }

    // Sent as the send page sends it, then handed to the watch with the end the page works out.
    qint64 send(const QString &text, const QList<qint64> &uids, int minutes, bool track = true)
    {
        std::optional<Answer<MessageCalls::SentText>> answer;
        MessageCalls::sendText(text, QString(), QString::number(minutes), uids, {}, &m_receiver,
                               [&](const Answer<MessageCalls::SentText> &a) { answer = a; });
        if (!QTest::qWaitFor([&] { return answer.has_value(); }, 5000) || !answer->value ||
            !answer->value->msgid)
            return 0;
        if (track)
            watch().track(answer->value->msgid, text, m_server.now().addSecs(minutes * 60));
        return *answer->value->msgid;
    }

    int detailRequests(qint64 msgid) const
    {
        int count = 0;
        for (const Sim::Request &request : m_server.requests()) {
            if (request.method == u"getMsgHistoryDetail" &&
                Sim::queryValue(request, QStringLiteral("msgid")) == QString::number(msgid))
                ++count;
        }
        return count;
    }

    const Alert *alertOf(qint64 msgid) const
    {
        for (const Alert &alert : Alerts::instance().entries()) {
            if (alert.kind == Alert::Kind::Unconfirmed && alert.messageId == msgid)
                return &alert;
        }
        return nullptr;
    }

    // Past a period's end and the watch's grace.
    void passEnd(int minutes) { m_server.advance(minutes * 60 + DeliveryWatch::graceSeconds + 1); }

private Q_SLOTS:
    void initTestCase()
    {
        Messages::setCurrentLocale(Messages::InterfaceLocale{QStringLiteral("en"), QStringLiteral("US")});
        QVERIFY(m_server.listen());
        Manager::useService(m_server.origin());
        LiveClock::setForTesting([this] { return m_server.now(); });
        DeliveryWatch::maxWaitMs = 20;
    }

    void init()
    {
        m_server.setNow(QDateTime(QDate(2024, 3, 7), QTime(2, 0), Qt::UTC));
        m_server.loadSeed();
        std::optional<Envelope> reply;
        SignIn::login(QString::fromLatin1(Sim::demoEmail), QString::fromLatin1(Sim::demoPassword),
                      &m_receiver, [&](const Envelope &e) { reply = e; });
        QVERIFY(QTest::qWaitFor([&] { return reply.has_value(); }, 5000) && reply->isSuccess());
        m_server.clearRequests();
        Alerts::instance().clear();
    }

    void cleanup()
    {
        watch().stop();
        m_server.clearFaults();
    }

    // Nothing is asked while the period runs; once it has ended, one look and one alert.
    void unconfirmedAtTheEnd()
    {
        const QString text = QStringLiteral("Close the east gate before the night shift arrives, please");
        const qint64 id = send(text, {20001, 20002, 20003}, 15);
        QVERIFY(id > 0);
        m_server.advance(10 * 60);
        // A later marker: a message that ends sooner is looked at first.
        const qint64 marker = send(QStringLiteral("Marker"), {20002}, 1);
        passEnd(1);
        QTRY_VERIFY(alertOf(marker));
        QCOMPARE(detailRequests(id), 0);

        passEnd(5);
        QTRY_VERIFY(alertOf(id));
        const Alert *alert = alertOf(id);
        QCOMPARE(alert->text, QStringLiteral("not confirmed by 1 of 3"));
        QCOMPARE(alert->subject, QStringLiteral("Close the east gate before the night sh…"));
        QCOMPARE(alert->count, 1);
        QCOMPARE(watch().tracked(), 0);

        // Long after, with another message looked at since: still one look, one alert.
        const qint64 later = send(QStringLiteral("Later"), {20002}, 1);
        passEnd(1);
        QTRY_VERIFY(alertOf(later));
        QCOMPARE(detailRequests(id), 1);
        QCOMPARE(alertOf(id)->count, 1);
    }

    // Every target confirmed: looked at once, no alert.
    void allConfirmed()
    {
        const qint64 id = send(QStringLiteral("Everyone read this"), {20001, 20003}, 5);
        passEnd(5);
        QTRY_COMPARE(watch().tracked(), 0);
        QCOMPARE(detailRequests(id), 1);
        QVERIFY(!alertOf(id));
    }

    // Without an id from the send answer the newest message of that text is the one.
    void foundByItsText()
    {
        const qint64 id = send(QStringLiteral("Find me"), {20002}, 5, false);
        watch().track(std::nullopt, QStringLiteral("Find me"), m_server.now().addSecs(5 * 60));
        passEnd(5);
        QTRY_VERIFY(alertOf(id));
        QCOMPARE(alertOf(id)->text, QStringLiteral("not confirmed by 1 of 1"));
    }

    // A look that fails is tried again later, a few times at most.
    void failedLookTriedAgain()
    {
        const qint64 id = send(QStringLiteral("Try again"), {20002}, 5);
        m_server.setFault(QStringLiteral("getMsgHistoryDetail"), {.status = 500, .times = 1});
        passEnd(5);
        QTRY_COMPARE(detailRequests(id), 1);
        m_server.advance(DeliveryWatch::retrySeconds + 1);
        QTRY_VERIFY(alertOf(id));
        QCOMPARE(detailRequests(id), 2);
    }

    // Sign-out forgets the session's messages; answers on their way are dropped.
    void stopsAtSignOut()
    {
        const qint64 id = send(QStringLiteral("Before sign-out"), {20002}, 5);
        m_server.setFault(QStringLiteral("getMsgHistoryDetail"), {.untilReleased = true});
        passEnd(5);
        QTRY_COMPARE(detailRequests(id), 1);
        Session::instance().signedOut();
        QCOMPARE(watch().tracked(), 0);
        m_server.releaseHeld();
        m_server.clearFaults();
        // Signed in again: only the new session's message is reported.
        const qint64 marker = send(QStringLiteral("After"), {20002}, 1);
        passEnd(1);
        QTRY_VERIFY(alertOf(marker));
        QVERIFY(!alertOf(id));
    }

    // The history's Created Time: the service's China wall-clock text in local time (the suite
    // runs at UTC+5:30), as received only when it is no date and time.
    void createdTime_data()
    {
        QTest::addColumn<Json>("insertTime");
        QTest::addColumn<QString>("shown");
        QTest::newRow("date and time")
            << Json("2024-03-07 09:05:30") << QStringLiteral("2024-03-07 06:35:30");
        QTest::newRow("across midnight")
            << Json("2024-03-07 02:00:00") << QStringLiteral("2024-03-06 23:30:00");
        QTest::newRow("with a zone") << Json("2024-03-07T09:05:30Z") << QStringLiteral("2024-03-07 14:35:30");
        QTest::newRow("empty") << Json("") << QString();
        QTest::newRow("null") << Json() << QString();
        QTest::newRow("garbage") << Json("soon") << QStringLiteral("soon");
        QTest::newRow("date alone") << Json("2024-03-07") << QStringLiteral("2024-03-07");
    }

    void createdTime()
    {
        QFETCH(Json, insertTime);
        QFETCH(QString, shown);
        const Json object{
            {"id", 1}, {"msg", "x"}, {"insert_time", insertTime}, {"start_time", 0}, {"end_time", 0}};
        const std::optional<MSG_HISTORY> entry = MSG_HISTORY::fromJson(object);
        QVERIFY(entry);
        QCOMPARE(entry->insert_time, shown);
    }
};

QTEST_MAIN(TestDeliveryWatch)
#include "tst_deliverywatch.moc"
