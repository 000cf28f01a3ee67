#pragma once

#include "json.h"

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QPair>

#include <chrono>
#include <functional>
#include <optional>

class QObject;
class QUrl;

// The small HTTP core under Manager's operations: sends one request and hands back the outcome
// as plain values. Nothing above this file touches QNetworkReply.
namespace Request {

struct Outcome
{
    bool transportOk = false; // false: no connection, an error status, a broken body, too large
    int status = 0;           // 0 when no status arrived
    QByteArray body;
    bool tooLarge = false;        // the reply passed its bound and was cut off
    QByteArray contentRange = {}; // which part of the resource a 206 or 416 answer says it holds
};

using Headers = QList<QPair<QByteArray, QByteArray>>;

// A reply body as JSON: malformed UTF-8 is replaced, not rejected; nothing when it does not parse.
std::optional<Json> parseJson(const QByteArray &body);

// How long a request may take in all, and how long a download may go without a byte: 30 s
// unless a test shortens it. Running out ends the transfer as a lost connection would.
void setTimeout(std::chrono::milliseconds timeout);

QNetworkRequest build(const QString &url, const Headers &headers);

// Scheme, host and port alike (the port a scheme implies counts as given).
bool sameOrigin(const QUrl &a, const QUrl &b);

// What a redirect from one address to another is. Refused: not http(s), or https to http.
enum class Hop
{
    Refused,
    SameOrigin,
    OtherOrigin
};
Hop redirectHop(const QUrl &from, const QUrl &to);

// Where a transfer may be redirected. The "authorization" header never leaves the origin it was
// sent to: ServiceOnly fails a redirect to another origin as a network error, AnyOrigin follows it
// with that header empty, as when signed out.
enum class Redirects
{
    ServiceOnly,
    AnyOrigin
};

// verb "GET" or "POST"; done runs only while receiver lives. A body longer than maxBytes ends the
// transfer as it arrives, with tooLarge set.
void send(const QNetworkRequest &request, const QByteArray &verb, const std::optional<QByteArray> &body,
          qint64 maxBytes, Redirects redirects, QObject *receiver, std::function<void(const Outcome &)> done);

// Streams a GET into savePath, a file of mode 0600 that appears only when complete and never
// through a link; see Manager::downloadOctetFromURL. More than maxBytes fails it.
void download(const QNetworkRequest &request, const QString &savePath, qint64 maxBytes, QObject *receiver,
              std::function<void(int)> progress, std::function<void(bool)> done);

} // namespace Request
