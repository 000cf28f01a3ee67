#include "manager.h"
#include "simserver.h"

#include <QNetworkProxy>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

// The GPS text address comes from an answer: the sign-in token must not follow it elsewhere, nor
// may it be plain http across the network when the service itself is reached over https.
class TestTextFetch : public QObject
{
    Q_OBJECT

    Sim::Server m_service;
    Sim::Server m_elsewhere;
    // Stands in for every host beyond this machine: the platform sends loopback past a proxy.
    Sim::Server m_network;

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
        QVERIFY(m_network.listen());
        m_service.setTestRoutes(true);
        m_elsewhere.setTestRoutes(true);
        m_network.setTestRoutes(true);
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

    // "url2", "chkurl" and "dlurl" under an https service: https, or plain http to this machine only.
    void handedOutAddressesUnderAnHttpsService_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("fetched");
        const QString own = m_service.origin();
        const QString port = QString::number(m_service.port());
        QTest::newRow("https service, plain http elsewhere") << "https://dispatch.example"
                                                             << "http://cdn.example/test/echo" << false;
        QTest::newRow("https service, plain http upper case") << "https://dispatch.example"
                                                              << "HTTP://cdn.example/test/echo" << false;
        QTest::newRow("https service, this machine by address")
            << "https://dispatch.example" << own + "/test/echo" << true;
        QTest::newRow("https service, this machine by name")
            << "https://dispatch.example"
            << "http://localhost:" + port + "/test/echo" << true;
        QTest::newRow("http service on this machine, plain http elsewhere")
            << own << "http://cdn.example/test/echo" << true;
    }

    void handedOutAddressesUnderAnHttpsService()
    {
        QFETCH(QString, service);
        QFETCH(QString, address);
        QFETCH(bool, fetched);
        const QString before = Manager::API_BASE;
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), m_network.port()));
        const auto restore = qScopeGuard([before] {
            Manager::API_BASE = before;
            QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        });
        Manager::API_BASE = service + QStringLiteral("/api/mini");

        const auto arrivals = [this] {
            return m_service.requestCount(QStringLiteral("/test/echo")) +
                   m_network.requestCount(QStringLiteral("/test/echo"));
        };
        const int start = arrivals();
        QCOMPARE(fetch(address).isEmpty(), !fetched);

        QObject receiver;
        std::optional<std::optional<Json>> sizes;
        Manager::getJsonViaPost(address, QStringLiteral("501,"), &receiver,
                                [&](const std::optional<Json> &json) { sizes = json; });
        QTRY_VERIFY(sizes.has_value());
        QCOMPARE(sizes->has_value(), fetched);

        QTemporaryDir dir;
        std::optional<bool> downloaded;
        Manager::downloadOctetFromURL(address, dir.filePath(QStringLiteral("rec.krec")), 0, &receiver,
                                      nullptr, [&](bool ok) { downloaded = ok; });
        QTRY_VERIFY(downloaded.has_value());
        QCOMPARE(*downloaded, fetched);
        // A refused address is never asked for.
        QCOMPARE(arrivals() - start, fetched ? 3 : 0);
    }
};

QTEST_GUILESS_MAIN(TestTextFetch)
#include "tst_textfetch.moc"
