#include "serviceorigin.h"

#include <QHostAddress>
#include <QUrl>

namespace {

ServiceOrigin refused(const QString &why)
{
    return {QString(), why};
}

} // namespace

bool ServiceOrigin::isLoopback(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

ServiceOrigin ServiceOrigin::check(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return refused(QStringLiteral("The service address \"%1\" is not a valid URL.").arg(text));
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return refused(
            QStringLiteral("The service address \"%1\" must not carry a user, a query or a fragment.")
                .arg(text));
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" && !isLoopback(url.host()))
        return refused(
            QStringLiteral("Refusing plain http to %1: the dispatch service must be reached over https "
                           "(plain http is allowed only to this machine).")
                .arg(url.host()));
    if (scheme != u"http" && scheme != u"https")
        return refused(QStringLiteral("The service address \"%1\" must start with https://.").arg(text));
    QString origin = url.toString(QUrl::RemoveUserInfo | QUrl::NormalizePathSegments);
    while (origin.endsWith(u'/'))
        origin.chop(1);
    return {origin, QString()};
}

ServiceOrigin ServiceOrigin::resolve(const QStringList &arguments, const std::optional<QString> &environment,
                                     const std::optional<QString> &saved)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg.startsWith(QLatin1String("--service=")))
            return check(arg.mid(int(sizeof("--service=")) - 1));
        if (arg == u"--service") {
            if (i + 1 >= arguments.size())
                return refused(QStringLiteral("--service needs a URL."));
            return check(arguments.at(i + 1));
        }
    }
    if (environment && !environment->isEmpty())
        return check(*environment);
    if (saved && !saved->isEmpty())
        return check(*saved);
    return refused(QStringLiteral(
        "No dispatch service is configured: start with --service URL or set KESTREL_SERVICE."));
}
