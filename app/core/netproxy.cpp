#include "netproxy.h"

#include "serviceorigin.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>

#include <optional>

namespace {

// The lower-case form, else the upper-case one: desktops and shells set either.
QString variable(const char *lowerCaseName)
{
    QString value = qEnvironmentVariable(lowerCaseName).trimmed();
    if (value.isEmpty())
        value = qEnvironmentVariable(QByteArray(lowerCaseName).toUpper().constData()).trimmed();
    return value;
}

// "host:port" with or without a scheme; a value without one is an http proxy. Nothing for a kind
// of proxy the platform cannot speak.
std::optional<QNetworkProxy> proxyFrom(const QString &value)
{
    if (value.isEmpty())
        return std::nullopt;
    const QUrl url(value.contains(QLatin1String("://")) ? value : QStringLiteral("http://") + value);
    const QString scheme = url.scheme().toLower();
    QNetworkProxy::ProxyType type;
    int defaultPort;
    if (scheme == u"http") {
        type = QNetworkProxy::HttpProxy;
        defaultPort = 80;
    } else if (scheme == u"socks" || scheme == u"socks5" || scheme == u"socks5h") {
        type = QNetworkProxy::Socks5Proxy;
        defaultPort = 1080;
    } else {
        return std::nullopt;
    }
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return QNetworkProxy(type, url.host(), quint16(url.port(defaultPort)), url.userName(QUrl::FullyDecoded),
                         url.password(QUrl::FullyDecoded));
}

// The environment's proxy for an address; NoProxy when the variables name none for it, nothing
// when no proxy variable is set, so that the desktop's setting decides.
std::optional<QNetworkProxy> environmentProxy(const QUrl &url)
{
    const QString all = variable("all_proxy");
    const QString http = variable("http_proxy");
    const QString https = variable("https_proxy");
    if (all.isEmpty() && http.isEmpty() && https.isEmpty())
        return std::nullopt;
    const bool secure = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    if (NetProxy::bypassed(url.host(), url.port(secure ? 443 : 80)))
        return QNetworkProxy(QNetworkProxy::NoProxy);
    // As the web view: http_proxy is not taken for https.
    if (auto proxy = proxyFrom(all))
        return proxy;
    if (auto proxy = proxyFrom(secure ? https : http))
        return proxy;
    return QNetworkProxy(QNetworkProxy::NoProxy);
}

bool entryMatches(QString entry, const QString &host, int port)
{
    if (entry == u"*")
        return true;
    const QHostAddress address(host);
    if (entry.contains(QLatin1Char('/'))) {
        const auto range = QHostAddress::parseSubnet(entry);
        return !address.isNull() && !range.first.isNull() && address.isInSubnet(range);
    }
    // A port after the name: "[::1]:8080", "host:8080". A bare IPv6 address has no port.
    int entryPort = -1;
    if (entry.startsWith(QLatin1Char('['))) {
        const qsizetype close = entry.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        if (entry.mid(close + 1).startsWith(QLatin1Char(':')))
            entryPort = entry.mid(close + 2).toInt();
        entry = entry.mid(1, close - 1);
    } else if (entry.count(QLatin1Char(':')) == 1) {
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        entryPort = entry.mid(colon + 1).toInt();
        entry.truncate(colon);
    }
    if (entryPort >= 0 && entryPort != port)
        return false;
    const QHostAddress entryAddress(entry);
    if (!entryAddress.isNull())
        return !address.isNull() && address.isEqual(entryAddress);
    if (entry.startsWith(QLatin1String("*.")))
        entry.remove(0, 1);
    if (entry.startsWith(QLatin1Char('.')))
        entry.remove(0, 1);
    if (entry.isEmpty())
        return false;
    // A domain covers the names below it, at a dot: "example.org" covers "a.example.org", never
    // "badexample.org".
    return host.compare(entry, Qt::CaseInsensitive) == 0 ||
           host.endsWith(QLatin1Char('.') + entry, Qt::CaseInsensitive);
}

} // namespace

namespace NetProxy {

void useSystemSettings()
{
    QNetworkProxyFactory::setUseSystemConfiguration(true);
}

bool bypassed(const QString &host, int port)
{
    const QStringList entries =
        variable("no_proxy").split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        if (entryMatches(entry, host, port))
            return true;
    }
    return false;
}

QList<QNetworkProxy> Factory::queryProxy(const QNetworkProxyQuery &query)
{
    const QString host = query.url().isEmpty() ? query.peerHostName() : query.url().host();
    // The local service, and whatever else runs here, is never reached through a proxy.
    if (ServiceOrigin::isLoopback(host))
        return {QNetworkProxy(QNetworkProxy::NoProxy)};
    // An application-wide proxy chosen in code; tests stand in for the network that way.
    if (!usesSystemConfiguration())
        return proxyForQuery(query);
    if (const auto proxy = environmentProxy(query.url()))
        return {*proxy};
    return systemProxyForQuery(query);
}

} // namespace NetProxy
