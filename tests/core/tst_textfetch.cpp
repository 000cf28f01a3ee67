#include "manager.h"
#include "simserver.h"

#include <QTest>

// The GPS text address comes from an answer: the sign-in token must not follow it elsewhere.
class TestTextFetch : public QObject
{
    Q_OBJECT

    Sim::Server m_service;
    Sim::Server m_elsewhere;

    QString fetch(const QString &url)
    {
        QObject receiver;
        std::optional<QString> text;
        Manager::getContentFromURL(url, &receiver, [&](const QString &t) { text = t; });
        // Never answered inside the call, so a caller's state is always settled first.
        if (text)
            return QStringLiteral("answered synchronously");
        if (!QTest::qWaitFor([&] { return text.has_value(); }, 5000))
            return QStringLiteral("no answer");
        return *text;
    }

    QString authorizationSeenBy(const Sim::Server &server) const
    {
        return server.lastRequest(QStringLiteral("/test/echo"))
            .headers.value(QStringLiteral("authorization"), QStringLiteral("(none)"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_service.listen());
        QVERIFY(m_elsewhere.listen());
        m_service.setTestRoutes(true);
        m_elsewhere.setTestRoutes(true);
        Manager::API_BASE = m_service.origin() + QStringLiteral("/api/mini");
        Manager::instance().token = QStringLiteral("secret-token");
    }

    void tokenOnlyToTheServiceOrigin_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("own");
        const QString own = m_service.origin();
        const QString port = QString::number(m_service.port());
        QTest::newRow("service origin") << own + "/test/echo" << true;
        QTest::newRow("upper-case scheme") << "HTTP://127.0.0.1:" + port + "/test/echo" << true;
        QTest::newRow("another port") << m_elsewhere.origin() + "/test/echo" << false;
        QTest::newRow("another host name, same address")
            << "http://localhost:" + port + "/test/echo" << false;
    }

    void tokenOnlyToTheServiceOrigin()
    {
        QFETCH(QString, url);
        QFETCH(bool, own);
        m_service.clearRequests();
        m_elsewhere.clearRequests();
        QVERIFY(fetch(url).contains(QStringLiteral("\"verb\":\"GET\"")));
        const Sim::Server &server =
            m_service.requestCount(QStringLiteral("/test/echo")) ? m_service : m_elsewhere;
        // Elsewhere the header is still sent, empty, as when signed out.
        QCOMPARE(authorizationSeenBy(server), own ? QStringLiteral("secret-token") : QString());
    }

    void otherSchemesFail_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("file") << "file:///etc/hostname";
        QTest::newRow("data") << "data:text/plain,1:LAT=1,LNG=2";
        QTest::newRow("ftp") << "ftp://127.0.0.1/x";
        QTest::newRow("no scheme") << "/test/echo";
        QTest::newRow("empty") << "";
    }

    void otherSchemesFail()
    {
        QFETCH(QString, url);
        QCOMPARE(fetch(url), QString());
    }
};

QTEST_GUILESS_MAIN(TestTextFetch)
#include "tst_textfetch.moc"
