/*
 * Checks which proxy a request takes, given the environment variables or a GNOME desktop's
 * setting. Some tests send a request through Manager to a Sim::Server and look at both the answer
 * and what a TestProxy saw. The others ask NetProxy::Factory directly and compare its choice as a
 * short text, with no traffic. The variables and Manager::API_BASE belong to the whole process, so
 * the variables are cleared around each test and the address is set anew for each request. The
 * tests of the desktop's setting skip themselves when the desktop is not GNOME.
 */
#include "desktopproxy.h"
#include "manager.h"
#include "netproxy.h"
#include "simserver.h"
#include "testproxy.h"

#include <QNetworkProxy>
#include <QTest>

namespace {

// Both spellings are listed because variable names are case-sensitive on Unix. One left over from
// the shell that started the test would change the results.
const char *const proxyVariables[] = {"http_proxy", "https_proxy", "all_proxy", "no_proxy",
                                      "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"};

void clearProxyVariables()
{
    for (const char *name : proxyVariables)
        qunsetenv(name);
}

// "NAME=value" pairs; "{proxy}" in a value stands for the test proxy's address, "{proxyport}" for
// its port.
void setVariables(const QStringList &pairs, const QString &proxy = QString(), quint16 port = 0)
{
    for (const QString &pair : pairs) {
        // The split is at the first '=', so a value may hold more of them. "no_proxy=" gives an
        // empty value. A pair without any '=' is not provided for.
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        QString value = pair.mid(equals + 1);
        // The closing brace keeps "{proxy}" from matching inside "{proxyport}", so the order of
        // the two replacements does not matter.
        value.replace(QLatin1String("{proxy}"), proxy);
        value.replace(QLatin1String("{proxyport}"), QString::number(port));
        qputenv(pair.left(equals).toLatin1().constData(), value.toUtf8());
    }
}

// Turns the factory's choice into one comparable text: "direct", or the type, host:port and user,
// as in "http px.corp:80 op@x". A list that does not hold exactly one proxy becomes a count such
// as "2 proxies", which matches no row.
QString described(const QList<QNetworkProxy> &chosen)
{
    if (chosen.size() != 1)
        return QStringLiteral("%1 proxies").arg(chosen.size());
    const QNetworkProxy &first = chosen.first();
    if (first.type() == QNetworkProxy::NoProxy)
        return QStringLiteral("direct");
    // Every type other than SOCKS5 and no proxy reads as "http" here.
    QString text = QStringLiteral("%1 %2:%3")
                       .arg(first.type() == QNetworkProxy::Socks5Proxy ? "socks5" : "http")
                       .arg(first.hostName())
                       .arg(first.port());
    // The password is left out, so no row can check it.
    if (!first.user().isEmpty())
        text += QLatin1Char(' ') + first.user();
    return text;
}

bool onGnomeDesktop()
{
    // The variable may list several names, as in "ubuntu:GNOME", so this looks for the name within
    // it and does not compare the whole.
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(QLatin1String("GNOME"));
}

} // namespace

// The console's requests take the proxy the environment names, except to this machine and to
// what no_proxy names; a proxy that refuses ends a request as a lost service does.
class TestProxyUse : public QObject
{
    Q_OBJECT

    Sim::Server m_service;

    // A service method that needs no sign-in, sent to the service at origin.
    Envelope askCountries(const QString &origin)
    {
        Manager::API_BASE = origin + QStringLiteral("/api/mini");
        QObject receiver;
        std::optional<Envelope> answer;
        // The callback writes to a local by reference, so the function has to stay here until the
        // answer comes.
        Manager::getURL(Manager::API_BASE + QStringLiteral("/getCountry"), &receiver,
                        [&](const Envelope &rsp) { answer = rsp; });
        // qWaitFor keeps the event loop running, without which no reply would arrive. After 60,000
        // ms the caller gets a failure with a message of its own, which a comparison of msg() can
        // tell from a network error.
        if (!QTest::qWaitFor([&] { return answer.has_value(); }, 60000))
            return Envelope::failure(-100, QStringLiteral("no answer in time"));
        return *answer;
    }

    // Far from this machine: the name resolves to the service only through the proxy.
    QString farOrigin() const
    {
        // The top-level name "test" is reserved, so public DNS has no such host.
        return QStringLiteral("http://service.example.test:%1").arg(m_service.port());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_service.listen());
        // Called once, before any row sets its variables. The rows can pass only if the variables
        // are read later than this.
        NetProxy::useSystemSettings();
    }

    // Clearing before a test keeps out the variables of the shell that started it, and clearing
    // afterwards keeps a row's own from the next, even when the row failed halfway.
    void init() { clearProxyVariables(); }
    void cleanup() { clearProxyVariables(); }

    void requestsTakeTheEnvironmentsProxy_data()
    {
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<QString>("origin"); // the service's port follows
        QTest::addColumn<QString>("seen");   // what the proxy was asked, "{port}" for the service's port
        QTest::addColumn<bool>("answered");
        const QString far = QStringLiteral("http://service.example.test");
        const QString farSecure = QStringLiteral("https://service.example.test");
        // For plain HTTP a proxy is sent the full URL in the request line. For HTTPS it sees just
        // CONNECT with host and port, since the request itself travels inside the tunnel.
        const QString get = QStringLiteral("GET http://service.example.test:{port}/api/mini/getCountry");
        const QString tunnel = QStringLiteral("CONNECT service.example.test:{port}");
        QTest::newRow("http_proxy") << QStringList{"http_proxy={proxy}"} << far << get << true;
        QTest::newRow("HTTP_PROXY") << QStringList{"HTTP_PROXY={proxy}"} << far << get << true;
        QTest::newRow("all_proxy") << QStringList{"all_proxy={proxy}"} << far << get << true;
        QTest::newRow("ALL_PROXY") << QStringList{"ALL_PROXY={proxy}"} << far << get << true;
        QTest::newRow("proxy without a scheme")
            << QStringList{"http_proxy=127.0.0.1:{proxyport}"} << far << get << true;
        QTest::newRow("no_proxy names another host")
            << QStringList{"http_proxy={proxy}", "no_proxy=other.example.test,.example.org"} << far << get
            << true;
        // The local service speaks no TLS: the tunnel opens, the request then fails.
        QTest::newRow("https_proxy, https")
            << QStringList{"https_proxy={proxy}"} << farSecure << tunnel << false;
        // Beyond here the proxy is passed by, so the far name is left to resolve on its own and fails.
        QTest::newRow("https_proxy is not for http")
            << QStringList{"https_proxy={proxy}"} << far << "" << false;
        QTest::newRow("http_proxy is not for https")
            << QStringList{"http_proxy={proxy}"} << farSecure << "" << false;
        QTest::newRow("no_proxy names the host")
            << QStringList{"http_proxy={proxy}", "no_proxy=service.example.test"} << far << "" << false;
        // The blank after the comma must not become part of the name, and example.test has to
        // cover service.example.test below it.
        QTest::newRow("no_proxy names the domain")
            << QStringList{"http_proxy={proxy}", "no_proxy=localdomain, example.test"} << far << "" << false;
        QTest::newRow("NO_PROXY *") << QStringList{"HTTP_PROXY={proxy}", "NO_PROXY=*"} << far << "" << false;
        // An answer together with an empty "seen" shows that the request went straight to the
        // service.
        QTest::newRow("loopback address") << QStringList{"http_proxy={proxy}"} << "http://127.0.0.1"
                                          << "" << true;
        QTest::newRow("localhost") << QStringList{"all_proxy={proxy}"} << "http://localhost"
                                   << "" << true;
        // An empty no_proxy must not switch off the rule for loopback addresses, which holds
        // without any entry.
        QTest::newRow("loopback, no_proxy empty")
            << QStringList{"http_proxy={proxy}", "no_proxy="} << "http://127.0.0.1"
            << "" << true;
    }

    void requestsTakeTheEnvironmentsProxy()
    {
        QFETCH(QStringList, variables);
        QFETCH(QString, origin);
        QFETCH(QString, seen);
        QFETCH(bool, answered);
        // Each row has a proxy of its own, so seen() starts out empty.
        TestProxy proxy(m_service.port());
        QVERIFY(proxy.listen());
        // The proxy has to listen first, because the values carry its address and port.
        setVariables(variables, proxy.address(), proxy.port());

        const Envelope answer = askCountries(QStringLiteral("%1:%2").arg(origin).arg(m_service.port()));
        QCOMPARE(answer.isSuccess(), answered);
        seen.replace(QLatin1String("{port}"), QString::number(m_service.port()));
        // An empty "seen" demands that the proxy was asked nothing at all. Otherwise it must have
        // been asked exactly once, so a repeated request fails too.
        QCOMPARE(proxy.seen(), seen.isEmpty() ? QStringList() : QStringList{seen});
    }

    // Whatever way the proxy refuses, the operator sees what a service out of reach gives.
    void refusingProxyGivesTheNetworkError_data()
    {
        QTest::addColumn<TestProxy::Mode>("mode");
        QTest::addColumn<bool>("listening");
        QTest::newRow("closes the connection") << TestProxy::Mode::Close << true;
        QTest::newRow("403") << TestProxy::Mode::Forbidden << true;
        QTest::newRow("407") << TestProxy::Mode::AuthenticationRequired << true;
        // The mode plays no part in this row, as the proxy is closed before the request is sent.
        QTest::newRow("nothing listening") << TestProxy::Mode::Forward << false;
    }

    void refusingProxyGivesTheNetworkError()
    {
        QFETCH(TestProxy::Mode, mode);
        QFETCH(bool, listening);
        QString unreachable;
        {
            // Listening on a port the system picks and then closing at the end of the block leaves
            // a port number on which nothing answers.
            QTcpServer gone;
            QVERIFY(gone.listen(QHostAddress::LocalHost));
            unreachable = QStringLiteral("http://127.0.0.1:%1").arg(gone.serverPort());
        }
        // Asked before any variable is set. Its message is the measure for the proxy's refusals
        // below.
        const Envelope usual = askCountries(unreachable);
        QVERIFY(!usual.isSuccess());

        TestProxy proxy(m_service.port(), mode);
        QVERIFY(proxy.listen());
        // Read while the proxy still listens, since the variable has to name its port after
        // close() as well.
        const QString address = proxy.address();
        if (!listening)
            proxy.close();
        setVariables({QStringLiteral("http_proxy=") + address});

        const Envelope answer = askCountries(farOrigin());
        QCOMPARE(answer.isSuccess(), false);
        QCOMPARE(answer.msg(), usual.msg());
        // Shows that the request did try the proxy. One that passed it by and failed on the far
        // name could give the same message.
        QCOMPARE(proxy.connections() > 0, listening);
    }

    // How the variables' values and no_proxy's entries are read.
    void readingTheVariables_data()
    {
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("proxy"); // type host:port [user], or "direct"
        QTest::newRow("http for http") << QStringList{"http_proxy=http://px.corp:3128"} << "http://a.example/"
                                       << "http px.corp:3128";
        QTest::newRow("http not for https")
            << QStringList{"http_proxy=http://px.corp:3128"} << "https://a.example/"
            << "direct";
        QTest::newRow("https for https") << QStringList{"HTTPS_PROXY=px.corp:8443"} << "https://a.example/"
                                         << "http px.corp:8443";
        // all_proxy wins although http_proxy fits the URL as well. Its value names no port, so the
        // usual SOCKS port 1080 is taken.
        QTest::newRow("all_proxy before the scheme's own")
            << QStringList{"http_proxy=http://px.corp:3128", "all_proxy=socks5://socks.corp"}
            << "http://a.example/"
            << "socks5 socks.corp:1080";
        // Without a port an http proxy gets 80. The user is percent-decoded, so op%40x becomes
        // op@x.
        QTest::newRow("default port, user")
            << QStringList{"http_proxy=http://op%40x:pw@px.corp"} << "http://a.example/"
            << "http px.corp:80 op@x";
        // The factory is asked for a proxy reached over TLS and answers "direct", not some other
        // kind of proxy at the same host.
        QTest::newRow("a kind the platform cannot speak")
            << QStringList{"http_proxy=https://px.corp"} << "http://a.example/"
            << "direct";
        // The entry covers names at any depth, here two labels in front of .example.
        QTest::newRow("leading dot") << QStringList{"http_proxy=px.corp:1", "no_proxy=.example"}
                                     << "http://a.b.example/"
                                     << "direct";
        QTest::newRow("star dot") << QStringList{"http_proxy=px.corp:1", "no_proxy=*.example"}
                                  << "http://a.example/"
                                  << "direct";
        // badexample ends in the same letters, but no dot stands before them, so it is another
        // name and keeps the proxy.
        QTest::newRow("a domain covers names at a dot only")
            << QStringList{"http_proxy=px.corp:1", "no_proxy=example"} << "http://badexample/"
            << "http px.corp:1";
        QTest::newRow("upper-case host")
            << QStringList{"http_proxy=px.corp:1", "no_proxy=a.example"} << "http://A.EXAMPLE/"
            << "direct";
        QTest::newRow("entry with the port")
            << QStringList{"http_proxy=px.corp:1", "no_proxy=a.example:8080"} << "http://a.example:8080/"
            << "direct";
        // A URL without a port means 80 for http, which is not the entry's 8080, so the proxy is
        // used.
        QTest::newRow("entry with another port")
            << QStringList{"http_proxy=px.corp:1", "no_proxy=a.example:8080"} << "http://a.example/"
            << "http px.corp:1";
        QTest::newRow("address range")
            << QStringList{"http_proxy=px.corp:1", "no_proxy=10.0.0.0/8"} << "http://10.1.2.3/"
            << "direct";
        QTest::newRow("outside the range")
            << QStringList{"http_proxy=px.corp:1", "no_proxy=10.0.0.0/8"} << "http://11.1.2.3/"
            << "http px.corp:1";
        // QUrl gives the host without brackets, as fd00::1, so the entry's brackets must not get
        // in the way of the match.
        QTest::newRow("IPv6 address")
            << QStringList{"http_proxy=px.corp:1", "no_proxy=[fd00::1]"} << "http://[fd00::1]/"
            << "direct";
        QTest::newRow("IPv6 loopback") << QStringList{"http_proxy=px.corp:1"} << "http://[::1]:8080/"
                                       << "direct";
    }

    void readingTheVariables()
    {
        QFETCH(QStringList, variables);
        QFETCH(QString, url);
        QFETCH(QString, proxy);
        setVariables(variables);
        // Made after the variables are set, and anew for each row, so nothing can carry over from
        // an earlier one.
        NetProxy::Factory factory;
        QCOMPARE(described(factory.queryProxy(QNetworkProxyQuery(QUrl(url)))), proxy);
    }

    // On a GNOME-like desktop its setting decides, variables or not, as it does for the web view.
    // tst_proxy_gnome runs this on such a desktop, its setting kept in memory.
    void desktopSettingDecides_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("servers"); // http, https, socks: "host:port" or ""
        QTest::addColumn<bool>("sameForAll");
        QTest::addColumn<QStringList>("ignored");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("proxy");
        const QStringList httpOnly{"px.desk:3128", "", ""};
        QTest::newRow("none, whatever the variables")
            << "none" << httpOnly << true << QStringList() << "http://a.example/"
            << "direct";
        QTest::newRow("manual, http") << "manual" << httpOnly << false << QStringList() << "http://a.example/"
                                      << "http px.desk:3128";
        // With sameForAll set, https takes the http server although its own place in the list is
        // empty.
        QTest::newRow("manual, the same for https")
            << "manual" << httpOnly << true << QStringList() << "https://a.example/"
            << "http px.desk:3128";
        QTest::newRow("manual, https's own") << "manual" << QStringList{"px.desk:3128", "px.sec:8443", ""}
                                             << false << QStringList() << "https://a.example/"
                                             << "http px.sec:8443";
        // The SOCKS server serves a scheme that has no server of its own.
        QTest::newRow("manual, socks for all") << "manual" << QStringList{"", "", "socks.desk:1080"} << false
                                               << QStringList() << "https://a.example/"
                                               << "socks5 socks.desk:1080";
        // Manual mode with no server means a direct connection. It does not fall back to the
        // variables, which the test sets for every row.
        QTest::newRow("manual, nothing named")
            << "manual" << QStringList{"", "", ""} << true << QStringList() << "http://a.example/"
            << "direct";
        QTest::newRow("ignored domain")
            << "manual" << httpOnly << true << QStringList{"localhost", "example.test"}
            << "http://service.example.test/"
            << "direct";
        QTest::newRow("ignored range")
            << "manual" << httpOnly << true << QStringList{"10.0.0.0/8"} << "http://10.2.3.4/"
            << "direct";
        // The ignore list is empty, so the loopback rule applies here without the desktop naming
        // it.
        QTest::newRow("loopback, not ignored")
            << "manual" << httpOnly << true << QStringList() << "http://127.0.0.1:8080/"
            << "direct";
    }

    void desktopSettingDecides()
    {
        if (!onGnomeDesktop())
            QSKIP("run on a GNOME desktop by tst_proxy_gnome");
        QFETCH(QString, mode);
        QFETCH(QStringList, servers);
        QFETCH(bool, sameForAll);
        QFETCH(QStringList, ignored);
        QFETCH(QString, url);
        QFETCH(QString, proxy);
        // px.env appears in no expected text, so a choice that came from the variables shows up as
        // a failure.
        setVariables({"http_proxy=http://px.env:1", "https_proxy=http://px.env:1"});
        setDesktopProxy(mode, servers.value(0), servers.value(1), servers.value(2), sameForAll, ignored);
        NetProxy::Factory factory;
        QCOMPARE(described(factory.queryProxy(QNetworkProxyQuery(QUrl(url)))), proxy);
    }

    void requestsTakeTheDesktopsProxy()
    {
        if (!onGnomeDesktop())
            QSKIP("run on a GNOME desktop by tst_proxy_gnome");
        TestProxy proxy(m_service.port());
        QVERIFY(proxy.listen());
        // init() has cleared the variables, so this setting alone can lead the request to the
        // proxy.
        setDesktopProxy(QStringLiteral("manual"), QStringLiteral("127.0.0.1:%1").arg(proxy.port()), QString(),
                        QString(), true, {});
        QVERIFY(askCountries(farOrigin()).isSuccess());
        QCOMPARE(proxy.seen(), QStringList{QStringLiteral("GET %1/api/mini/getCountry").arg(farOrigin())});
    }
};

QTEST_GUILESS_MAIN(TestProxyUse)
#include "tst_proxy.moc"
