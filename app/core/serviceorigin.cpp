#include "serviceorigin.h"

#include "request.h"

#include <QHostAddress>
#include <QUrl>

namespace {

ServiceOrigin refused(ServiceOrigin::Refusal refusal, const QString &text, const QString &why)
{
    ServiceOrigin result;
    result.error = why;
    result.refusal = refusal;
    result.given = text;
    return result;
}

// check knows nothing of sources, so resolve stamps them on afterwards, on refusals too: isFixed
// then holds for a refused command-line address.
ServiceOrigin from(ServiceOrigin::Source source, ServiceOrigin origin)
{
    origin.source = source;
    return origin;
}

// The path without trailing slashes: "https://host/" and "https://host" are one service.
QString pathOf(const QUrl &url)
{
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace

QString ServiceOrigin::authority() const
{
    return QUrl(origin).authority();
}

bool ServiceOrigin::isLoopback(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // No name is looked up: a host name other than localhost parses to a null address and counts
    // as remote.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

ServiceOrigin ServiceOrigin::check(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return refused(Refusal::NotUrl, text,
                       QStringLiteral("The service address \"%1\" is not a valid URL.").arg(text));
    // apiBase appends a path to the origin, and a query or fragment would swallow it.
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return refused(
            Refusal::Extras, text,
            QStringLiteral("The service address \"%1\" must not carry a user, a query or a fragment.")
                .arg(text));
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" && !isLoopback(url.host()))
        return refused(
            Refusal::PlainHttp, text,
            QStringLiteral("Refusing plain http to %1: the dispatch service must be reached over https "
                           "(plain http is allowed only to this machine).")
                .arg(url.host()));
    if (scheme != u"http" && scheme != u"https")
        return refused(Refusal::Scheme, text,
                       QStringLiteral("The service address \"%1\" must start with https://.").arg(text));
    QString origin = url.toString(QUrl::RemoveUserInfo | QUrl::NormalizePathSegments);
    while (origin.endsWith(u'/'))
        origin.chop(1);
    ServiceOrigin result;
    result.origin = origin;
    result.given = text;
    return result;
}

QString ServiceOrigin::ofApiBase(const QString &apiBase)
{
    const QString suffix = QStringLiteral("/api/mini");
    return apiBase.endsWith(suffix) ? apiBase.chopped(suffix.size()) : apiBase;
}

bool ServiceOrigin::sameService(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() && b.isEmpty();
    const QUrl first(a), second(b);
    return Request::sameOrigin(first, second) && pathOf(first) == pathOf(second);
}

bool ServiceOrigin::covers(const QString &origin, const QUrl &url)
{
    if (origin.isEmpty())
        return false;
    const QUrl home(origin);
    const QString root = pathOf(home);
    const QString path = url.path();
    return Request::sameOrigin(home, url) && (root.isEmpty() || path == root || path.startsWith(root + u'/'));
}

ServiceOrigin ServiceOrigin::resolve(const QStringList &arguments, const std::optional<QString> &environment,
                                     const std::optional<QString> &saved)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        // sizeof counts the terminating zero, so 11 - 1 = 10 characters are skipped. An empty rest
        // is refused as NotUrl.
        if (arg.startsWith(QLatin1String("--service=")))
            return from(Source::CommandLine, check(arg.mid(int(sizeof("--service=")) - 1)));
        if (arg == u"--service") {
            if (i + 1 >= arguments.size())
                return from(Source::CommandLine,
                            refused(Refusal::NoValue, QString(), QStringLiteral("--service needs a URL.")));
            return from(Source::CommandLine, check(arguments.at(i + 1)));
        }
    }
    // An empty variable counts as unset, and the saved setting is tried next.
    if (environment && !environment->isEmpty())
        return from(Source::Environment, check(*environment));
    if (saved && !saved->isEmpty())
        return from(Source::Setting, check(*saved));
    return refused(Refusal::NotConfigured, QString(),
                   QStringLiteral("No dispatch service is configured: start with --service URL or set "
                                  "KESTREL_SERVICE."));
}
