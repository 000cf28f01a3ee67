#include "desktopproxy.h"
#include "manager.h"
#include "mappage.h"
#include "netproxy.h"
#include "simserver.h"
#include "testproxy.h"
#include "webviewmap.h"

#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

// The map's web view takes its proxy once, as it starts: the one the console's requests take,
// never to this machine nor to a name the setting passes by. It reads the environment itself
// and is handed a GNOME desktop's setting (tst_proxyweb_gnome).
class TestProxyWeb : public QObject
{
    Q_OBJECT

    Sim::Server m_service;
    std::unique_ptr<TestProxy> m_proxy;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_service.listen());
        m_proxy = std::make_unique<TestProxy>(m_service.port());
        QVERIFY(m_proxy->listen());
        if (qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(QLatin1String("GNOME"))) {
            // tst_proxyweb_gnome: the desktop's setting decides, whatever the variables say.
            qputenv("http_proxy", "http://127.0.0.1:9");
            setDesktopProxy(QStringLiteral("manual"), QStringLiteral("127.0.0.1:%1").arg(m_proxy->port()),
                            QString(), QString(), true, {QStringLiteral("bypassed.example.test")});
        } else {
            qputenv("http_proxy", m_proxy->address().toUtf8());
            qputenv("no_proxy", "bypassed.example.test");
        }
        NetProxy::useSystemSettings();
    }

    void mapPageTakesTheProxy_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("throughProxy");
        QTest::addColumn<bool>("loaded");
        QTest::newRow("far host") << "map.example.test" << true << true;
        QTest::newRow("loopback address") << "127.0.0.1" << false << true;
        QTest::newRow("localhost") << "localhost" << false << true;
        // Passed by the proxy, the name is left to resolve on its own and fails.
        QTest::newRow("passed by by name") << "bypassed.example.test" << false << false;
    }

    void mapPageTakesTheProxy()
    {
        QFETCH(QString, host);
        QFETCH(bool, throughProxy);
        QFETCH(bool, loaded);
        m_proxy->clear();
        const QString origin = QStringLiteral("http://%1:%2").arg(host).arg(m_service.port());
        Manager::API_BASE = origin + QStringLiteral("/api/mini");

        WebViewMap map;
        QSignalSpy finished(&map, &WebViewMap::pageLoaded);
        QWidget window;
        QWidget *area = map.getMapWdiget([] {});
        (new QVBoxLayout(&window))->addWidget(area);
        window.resize(400, 300);
        window.show();
        std::optional<bool> available;
        map.initMap(&window, [&](bool ok) { available = ok; });
        QTRY_VERIFY(available.has_value());
        QVERIFY(*available);
        QCOMPARE(map.getMapWdiget([] {}), area);

        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 60000);
        QCOMPARE(finished.first().first().toBool(), loaded);
        if (loaded)
            QCOMPARE(evaluateInMap(area, QStringLiteral("location.host")).toString(),
                     QStringLiteral("%1:%2").arg(host).arg(m_service.port()));
        // The page and what it loads; an earlier row's page may still be finishing its own.
        QStringList forThisPage;
        for (const QString &line : m_proxy->seen()) {
            if (line.contains(QStringLiteral("//%1:%2/").arg(host).arg(m_service.port())))
                forThisPage.append(line);
        }
        QCOMPARE(forThisPage.value(0).startsWith(QStringLiteral("GET %1/gmap.html?").arg(origin)),
                 throughProxy);
        if (!throughProxy)
            QCOMPARE(forThisPage, QStringList());
    }
};

QTEST_MAIN(TestProxyWeb)
#include "tst_proxyweb.moc"
