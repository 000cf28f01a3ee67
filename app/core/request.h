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

// The small HTTP core under Manager's operations: sends one request and hands back the outcome
// as plain values. Nothing above this file touches QNetworkReply.
namespace Request {

struct Outcome
{
    bool transportOk = false; // false: no connection, an error status, a broken body
    int status = 0;           // 0 when no status arrived
    QByteArray body;
};

using Headers = QList<QPair<QByteArray, QByteArray>>;

// A reply body as JSON: malformed UTF-8 is replaced, not rejected; nothing when it does not parse.
std::optional<Json> parseJson(const QByteArray &body);

// How long a request may take in all, and how long a download may go without a byte: 30 s
// unless a test shortens it. Running out ends the transfer as a lost connection would.
void setTimeout(std::chrono::milliseconds timeout);

QNetworkRequest build(const QString &url, const Headers &headers);

// verb "GET" or "POST"; done runs only while receiver lives.
void send(const QNetworkRequest &request, const QByteArray &verb, const std::optional<QByteArray> &body,
          QObject *receiver, std::function<void(const Outcome &)> done);

// Streams a GET into savePath; see Manager::downloadOctetFromURL.
void download(const QNetworkRequest &request, const QString &savePath, QObject *receiver,
              std::function<void(int)> progress, std::function<void(bool)> done);

} // namespace Request
