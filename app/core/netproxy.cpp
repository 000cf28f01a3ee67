#include "netproxy.h"

#include "serviceorigin.h"

#include <QHostAddress>
#include <QLibrary>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <optional>
#include <type_traits>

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

bool anyMatches(const QStringList &entries, const QString &host, int port)
{
    return std::any_of(entries.cbegin(), entries.cend(),
                       [&](const QString &entry) { return entryMatches(entry, host, port); });
}

// Desktops whose proxy setting lives in GNOME's settings, as the web view recognises them.
bool gnomeLikeDesktop()
{
    static const QStringList names{"gnome", "unity", "x-cinnamon", "pantheon", "deepin", "ukui"};
    const QStringList current = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toLower().split(QLatin1Char(':'));
    if (std::any_of(current.cbegin(), current.cend(),
                    [](const QString &name) { return names.contains(name); }))
        return true;
    if (!current.join(QString()).isEmpty())
        return false;
    return qEnvironmentVariable("DESKTOP_SESSION").startsWith(QLatin1String("gnome")) ||
           !qEnvironmentVariableIsEmpty("GNOME_DESKTOP_SESSION_ID");
}

// GNOME's proxy setting (org.gnome.system.proxy), read through GLib's settings library, opened at
// run time: only such desktops need it, and a missing schema would otherwise end the process.
class GnomeSetting
{
public:
    enum class Mode
    {
        Unknown, // not a GNOME-like desktop, or the setting cannot be read
        None,
        Manual,
        Automatic
    };

    static GnomeSetting &instance()
    {
        static GnomeSetting setting;
        return setting;
    }

    Mode mode() const
    {
        if (!m_root)
            return Mode::Unknown;
        const QString mode = text(m_root, "mode");
        return mode == u"manual" ? Mode::Manual : mode == u"auto" ? Mode::Automatic : Mode::None;
    }

    // The manual setting's proxy for an address, NoProxy when it names none or passes it by.
    QNetworkProxy manualProxy(const QUrl &url) const
    {
        const bool secure = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
        if (anyMatches(list(m_root, "ignore-hosts"), url.host(), url.port(secure ? 443 : 80)))
            return QNetworkProxy(QNetworkProxy::NoProxy);
        const bool same = m_api.getBoolean(m_root, "use-same-proxy");
        if (auto proxy = server(same || !secure ? m_http : m_https, QNetworkProxy::HttpProxy))
            return *proxy;
        if (auto proxy = server(m_socks, QNetworkProxy::Socks5Proxy))
            return *proxy;
        return QNetworkProxy(QNetworkProxy::NoProxy);
    }

    // The same setting as the web engine's switches; nothing unless the setting is read.
    QStringList browserSwitches() const
    {
        switch (mode()) {
        case Mode::Unknown:
            return {};
        case Mode::None:
            return {QStringLiteral("--no-proxy-server")};
        case Mode::Automatic: {
            const QString script = text(m_root, "autoconfig-url").trimmed();
            return {script.isEmpty() ? QStringLiteral("--proxy-auto-detect")
                                     : QStringLiteral("--proxy-pac-url=") + script};
        }
        case Mode::Manual:
            break;
        }
        const auto named = [this](Object settings, const char *scheme) {
            const auto proxy = server(settings, QNetworkProxy::HttpProxy);
            return proxy ? QStringLiteral("%1%2:%3")
                               .arg(QLatin1String(scheme), proxy->hostName())
                               .arg(proxy->port())
                         : QString();
        };
        QString servers;
        const QString http = named(m_http, "");
        const QString socks = named(m_socks, "socks5://");
        if (m_api.getBoolean(m_root, "use-same-proxy") && !http.isEmpty()) {
            servers = http;
        } else {
            QStringList perScheme;
            if (!http.isEmpty())
                perScheme.append(QStringLiteral("http=") + http);
            if (const QString https = named(m_https, ""); !https.isEmpty())
                perScheme.append(QStringLiteral("https=") + https);
            servers = perScheme.isEmpty() ? socks : perScheme.join(QLatin1Char(';'));
        }
        if (servers.isEmpty())
            return {QStringLiteral("--no-proxy-server")};
        // GNOME's "example.org" covers the names below it too; the engine's needs "*.example.org" for those.
        QStringList bypass;
        for (const QString &entry : list(m_root, "ignore-hosts")) {
            bypass.append(entry);
            if (!entry.startsWith(QLatin1Char('.')) && !entry.startsWith(QLatin1Char('*')) &&
                QHostAddress(entry).isNull() && !entry.contains(QLatin1Char('/')) &&
                !entry.startsWith(QLatin1Char('[')))
                bypass.append(QStringLiteral("*.") + entry);
        }
        QStringList switches{QStringLiteral("--proxy-server=") + servers};
        if (!bypass.isEmpty())
            switches.append(QStringLiteral("--proxy-bypass-list=") + bypass.join(QLatin1Char(';')));
        // The switches travel in one space-separated variable.
        static const QRegularExpression space(QStringLiteral("\\s"));
        switches.removeIf([](const QString &word) { return word.contains(space); });
        return switches;
    }

private:
    using Object = void *;
    struct Api
    {
        Object (*defaultSource)();
        Object (*lookup)(Object source, const char *id, int recursive);
        void (*unrefSchema)(Object schema);
        Object (*settings)(const char *id);
        Object (*child)(Object settings, const char *name);
        char *(*getString)(Object settings, const char *key);
        int (*getInt)(Object settings, const char *key);
        int (*getBoolean)(Object settings, const char *key);
        char **(*getList)(Object settings, const char *key);
        void (*free)(void *memory);
        void (*freeList)(char **list);
    };

    GnomeSetting()
    {
        if (!gnomeLikeDesktop() || !load())
            return;
        const Object source = m_api.defaultSource(); // none when no schema is installed at all
        const Object schema = source ? m_api.lookup(source, "org.gnome.system.proxy", 1) : nullptr;
        if (!schema)
            return;
        m_api.unrefSchema(schema);
        // Kept for the process's life: the desktop updates it as the operator changes it.
        m_root = m_api.settings("org.gnome.system.proxy");
        m_http = m_api.child(m_root, "http");
        m_https = m_api.child(m_root, "https");
        m_socks = m_api.child(m_root, "socks");
    }

    bool load()
    {
        QLibrary gio(QStringLiteral("gio-2.0"), 0);
        if (!gio.load())
            return false;
        const auto take = [&gio](auto &function, const char *name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(gio.resolve(name));
            return function != nullptr;
        };
        return take(m_api.defaultSource, "g_settings_schema_source_get_default") &&
               take(m_api.lookup, "g_settings_schema_source_lookup") &&
               take(m_api.unrefSchema, "g_settings_schema_unref") && take(m_api.settings, "g_settings_new") &&
               take(m_api.child, "g_settings_get_child") && take(m_api.getString, "g_settings_get_string") &&
               take(m_api.getInt, "g_settings_get_int") && take(m_api.getBoolean, "g_settings_get_boolean") &&
               take(m_api.getList, "g_settings_get_strv") && take(m_api.free, "g_free") &&
               take(m_api.freeList, "g_strfreev");
    }

    QString text(Object settings, const char *key) const
    {
        char *value = m_api.getString(settings, key);
        const QString result = QString::fromUtf8(value);
        m_api.free(value);
        return result;
    }

    QStringList list(Object settings, const char *key) const
    {
        char **values = m_api.getList(settings, key);
        QStringList result;
        for (char **value = values; value && *value; ++value)
            result.append(QString::fromUtf8(*value));
        m_api.freeList(values);
        return result;
    }

    std::optional<QNetworkProxy> server(Object settings, QNetworkProxy::ProxyType type) const
    {
        const QString host = text(settings, "host").trimmed();
        const int port = m_api.getInt(settings, "port");
        if (host.isEmpty() || port <= 0 || port > 65535)
            return std::nullopt;
        QNetworkProxy proxy(type, host, quint16(port));
        if (settings == m_http && m_api.getBoolean(settings, "use-authentication")) {
            proxy.setUser(text(settings, "authentication-user"));
            proxy.setPassword(text(settings, "authentication-password"));
        }
        return proxy;
    }

    Api m_api = {};
    Object m_root = nullptr;
    Object m_http = nullptr;
    Object m_https = nullptr;
    Object m_socks = nullptr;
};

} // namespace

namespace NetProxy {

void useSystemSettings()
{
    QNetworkProxyFactory::setUseSystemConfiguration(true);
}

QStringList browserSwitches()
{
    return GnomeSetting::instance().browserSwitches();
}

bool bypassed(const QString &host, int port)
{
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    return anyMatches(variable("no_proxy").split(separators, Qt::SkipEmptyParts), host, port);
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
    // As the web view: on a GNOME-like desktop its setting decides, the variables only elsewhere.
    const GnomeSetting &desktop = GnomeSetting::instance();
    switch (desktop.mode()) {
    case GnomeSetting::Mode::None:
        return {QNetworkProxy(QNetworkProxy::NoProxy)};
    case GnomeSetting::Mode::Manual:
        return {desktop.manualProxy(query.url())};
    case GnomeSetting::Mode::Automatic: // a configuration script, for the platform to run
        return systemProxyForQuery(query);
    case GnomeSetting::Mode::Unknown:
        break;
    }
    if (const auto proxy = environmentProxy(query.url()))
        return {*proxy};
    return systemProxyForQuery(query);
}

} // namespace NetProxy
