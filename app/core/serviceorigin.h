#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QUrl;

// Where the dispatch service lives: `--service URL`, else KESTREL_SERVICE, else the saved
// "service" setting (the user's file, else the system's). The sign-in token travels with every
// request, so plain http is allowed only to this machine.
struct ServiceOrigin
{
    enum class Source
    {
        CommandLine,
        Environment,
        Setting,
        None
    };
    // Why an address was refused; the login page words it in the interface language.
    enum class Refusal
    {
        None,
        NotUrl,
        Extras,
        PlainHttp,
        Scheme,
        NoValue,
        NotConfigured
    };

    QString origin; // scheme://host[:port][/path], no trailing slash
    QString error;  // set when no usable origin was given
    Source source = Source::None;
    Refusal refusal = Refusal::None;
    QString given; // the text as it was given, refused or not

    bool isValid() const { return error.isEmpty(); }
    // The command line and the environment are deliberate deployment choices: the operator cannot
    // change them from the window, and a refused one ends the start.
    bool isFixed() const { return source == Source::CommandLine || source == Source::Environment; }
    QString apiBase() const { return apiBaseOf(origin); }
    static QString apiBaseOf(const QString &origin) { return origin + QStringLiteral("/api/mini"); }
    // host[:port], as the login page names the service.
    QString authority() const;

    static ServiceOrigin check(const QString &url);
    // The origin an API base was made from (apiBase() undone); "" for "".
    static QString ofApiBase(const QString &apiBase);
    // Whether two origins name one service: scheme, host and port alike (a scheme's own port counts
    // as given) and the same path. Two empty texts are the same unnamed service.
    static bool sameService(const QString &a, const QString &b);
    // Whether the address lies at the service of that origin: its scheme, host and port, under its path.
    static bool covers(const QString &origin, const QUrl &url);
    // "localhost" or a loopback address: where plain http may go.
    static bool isLoopback(const QString &host);
    static ServiceOrigin resolve(const QStringList &arguments, const std::optional<QString> &environment,
                                 const std::optional<QString> &saved);
};
