#pragma once

#include <QNetworkProxyFactory>
#include <QStringList>

// Which proxy the console's own requests take, chosen as the embedded web view chooses its own.
// Never one to this machine. On a GNOME-like desktop, its proxy setting (read once the first
// request goes out, the desktop keeping it current). Elsewhere the proxy variables of the
// environment when any is set (either case; all_proxy before the scheme's own; no_proxy by host,
// domain, port and address range); otherwise what the platform finds (other desktops, a
// configuration script). An application-wide proxy set in code stands.
namespace NetProxy {

// Makes the system's settings the application's choice, so that the web view reads the proxy
// variables itself. Call once, before the first web view.
void useSystemSettings();

// The desktop's proxy setting as switches for the web engine, which on this platform reads only the
// environment and KDE's setting itself; nothing when the environment decides.
QStringList browserSwitches();

class Factory final : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override;
};

// Whether no_proxy (or NO_PROXY) names this host and port: "*", the host itself, a domain above it
// (with or without a leading "." or "*."), an address or an address range such as 10.0.0.0/8.
bool bypassed(const QString &host, int port);

} // namespace NetProxy
