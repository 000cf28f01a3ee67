#pragma once

#include <QNetworkProxyFactory>

// Which proxy the console's own requests take. Never one to this machine. Otherwise the proxy
// variables of the environment when any is set, read as the embedded web view reads them (both
// cases; all_proxy before the scheme's own; no_proxy by host, domain and port); otherwise the
// desktop's setting as the platform reads it. An application-wide proxy set in code stands.
namespace NetProxy {

// Makes the system's settings the application's choice: the web view then reads the same
// variables and desktop setting itself. Call once, before the first web view.
void useSystemSettings();

class Factory final : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override;
};

// Whether no_proxy (or NO_PROXY) names this host and port: "*", the host itself, a domain above it
// (with or without a leading "." or "*."), an address or an address range such as 10.0.0.0/8.
bool bypassed(const QString &host, int port);

} // namespace NetProxy
