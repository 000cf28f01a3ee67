#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Where the dispatch service lives: `--service URL`, else KESTREL_SERVICE, else the saved
// "service" setting. The sign-in token travels with every request, so plain http is allowed only
// to this machine.
struct ServiceOrigin
{
    QString origin; // scheme://host[:port][/path], no trailing slash
    QString error;  // set when no usable origin was given

    bool isValid() const { return error.isEmpty(); }
    QString apiBase() const { return origin + QStringLiteral("/api/mini"); }

    static ServiceOrigin check(const QString &url);
    // "localhost" or a loopback address: where plain http may go.
    static bool isLoopback(const QString &host);
    static ServiceOrigin resolve(const QStringList &arguments, const std::optional<QString> &environment,
                                 const std::optional<QString> &saved);
};
