/*
 * Turns a page route and its parameters into one text name and back, and gives typed access to the
 * parameters. They stay an ordered list of pairs; intVal and flag both read through text, so the
 * first of several equal keys wins for them all.
 */
#include "pagebase.h"

#include "conv.h"

#include <QUrl>

RouteRequest::RouteRequest(const QString &route, const Params &params, const QVariant &argument)
    : m_route(route), m_name(nameOf(route, params)), m_params(params), m_argument(argument)
{}

// Route "/a" with uid = 7 and title = "a b" gives "/a?uid=7&title=a%20b". Encoding also hides any
// '&' or '=' inside a key or value, which parse relies on when it splits.
QString RouteRequest::nameOf(const QString &route, const Params &params)
{
    if (params.isEmpty())
        return route;
    QString name = route + u'?';
    for (qsizetype i = 0; i < params.size(); ++i) {
        if (i > 0)
            name += u'&';
        name += QString::fromLatin1(QUrl::toPercentEncoding(params.at(i).first)) + u'=' +
                QString::fromLatin1(QUrl::toPercentEncoding(params.at(i).second));
    }
    return name;
}

RouteRequest RouteRequest::parse(const QString &name, const QVariant &argument)
{
    const qsizetype mark = name.indexOf(u'?');
    Params params;
    if (mark >= 0) {
        for (const QString &pair : name.mid(mark + 1).split(u'&', Qt::SkipEmptyParts)) {
            // Splits at the first '=' and before decoding: "a=b=c" gives key a with value "b=c",
            // and a bare "a" gives an empty value.
            const qsizetype eq = pair.indexOf(u'=');
            const QString key = eq < 0 ? pair : pair.left(eq);
            const QString value = eq < 0 ? QString() : pair.mid(eq + 1);
            params.append(
                {QUrl::fromPercentEncoding(key.toUtf8()), QUrl::fromPercentEncoding(value.toUtf8())});
        }
    }
    RouteRequest request(mark < 0 ? name : name.left(mark), params, argument);
    // Keeps the name exactly as given; rebuilding it could differ, as "/a?" would become "/a".
    request.m_name = name;
    return request;
}

std::optional<QString> RouteRequest::text(const QString &key) const
{
    for (const auto &[k, v] : m_params) {
        if (k == key)
            return v;
    }
    return std::nullopt;
}

qint64 RouteRequest::intVal(const QString &key) const
{
    const auto value = text(key);
    return value ? Conv::intValOfText(*value) : 0;
}

// The default is for a missing key only. Any text but exact "true" or "false", such as "True",
// gives nullopt, so a caller can tell a bad value from an absent one.
std::optional<bool> RouteRequest::flag(const QString &key, bool defaultValue) const
{
    const auto value = text(key);
    if (!value)
        return defaultValue;
    if (*value == u"true")
        return true;
    if (*value == u"false")
        return false;
    return std::nullopt;
}

Page::Page(const RouteRequest &request, QWidget *parent) : QWidget(parent), m_request(request) {}
