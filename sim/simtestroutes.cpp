/*
 * Answers requests whose path begins with /test, with a status, body, delay or ending chosen by
 * the query, so that a client can meet failures on demand. serveTestRoute cuts off the prefix,
 * wraps the query in Params and picks a branch by what is left; the helpers before it build the
 * longer answers. A false return means nothing was sent and the exchange is still the caller's to
 * answer. No state is kept between requests.
 */
#include "simhttp.h"
#include "simjson.h"
#include "simmethods.h"
#include "simserver.h"

#include <QTimer>

// Routes that let the client's tests meet every kind of answer a real network can give.
namespace Sim {

namespace {

// A text that toLongLong cannot read whole gives the fallback: "12" gives 12, while "12x" and an
// empty text do not become 0.
qint64 number(const Params &params, const QString &key, qint64 fallback)
{
    bool ok = false;
    const qint64 value = params.value(key).toLongLong(&ok);
    return ok ? value : fallback;
}

void echo(const Request &request, Exchange exchange)
{
    // A list of pairs, not an object, so that order and repeated keys survive the trip.
    Json query = Json::array();
    for (const auto &[key, value] : request.query)
        query.push_back(Json::array({key.toStdString(), value.toStdString()}));
    Json headers = Json::object();
    for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it)
        headers[it.key().toStdString()] = it.value().toStdString();

    Json reply{{"ret", 0},
               {"verb", request.verb.toStdString()},
               {"query", query},
               {"headers", headers},
               {"body", QString::fromUtf8(request.body).toStdString()},
               {"bodyHex", request.body.toHex().toStdString()}};
    exchange.reply(200, toBytes(reply));
}

// Byte i is i % 251, so a receiver can check any position on its own: byte 299999 must be 54.
QByteArray filePattern(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(i % 251);
    return bytes;
}

void sendFile(const Params &params, Exchange exchange)
{
    const qint64 size = std::max<qint64>(0, number(params, QStringLiteral("size"), 0));
    // Without "chunk" the whole file is one piece; the inner max keeps the default at 1 for an
    // empty file.
    const qint64 chunk =
        std::max<qint64>(1, number(params, QStringLiteral("chunk"), std::max<qint64>(size, 1)));
    const int interval = int(number(params, QStringLiteral("interval"), 0));
    const qint64 dropAfter = number(params, QStringLiteral("dropAfter"), -1);

    // The full size is announced even when dropAfter cuts the body earlier, so the client can tell
    // that bytes are missing.
    exchange.writeHead(200, "application/octet-stream", size);
    exchange.writeBodyInPieces(filePattern(size), chunk, interval, dropAfter >= 0 ? dropAfter : size);
}

} // namespace

bool serveTestRoute(const Request &request, Exchange exchange)
{
    const QString route = request.path.mid(QStringLiteral("/test").size());
    const Params params(request.query);

    if (route == u"/echo") {
        echo(request, exchange);
    } else if (route.startsWith(u"/status/")) {
        bool ok = false;
        const int status = route.mid(QStringLiteral("/status/").size()).toInt(&ok);
        // Statuses below 200 are interim in HTTP: a client would go on waiting for the final one.
        if (!ok || status < 200 || status > 599)
            return false;
        exchange.reply(status, R"({"ret":0,"msg":"status"})");
    } else if (route == u"/empty") {
        exchange.reply(200, QByteArray());
    } else if (route == u"/raw") {
        const QString type = params.value(QStringLiteral("type"), QStringLiteral("application/json"));
        // Hex lets the query carry bytes that are not text, such as a NUL or broken UTF-8.
        exchange.reply(200, QByteArray::fromHex(params.value(QStringLiteral("hex")).toLatin1()),
                       type.toUtf8());
    } else if (route == u"/ret") {
        exchange.reply(200, toBytes(answer(int(number(params, QStringLiteral("value"), 0)),
                                           QStringLiteral("ret test"))));
    } else if (route == u"/slow") {
        const int ms = int(number(params, QStringLiteral("ms"), 0));
        if (!exchange.socket())
            return true;
        // The socket is the timer's context object, so a client that hangs up early cancels the
        // answer.
        QTimer::singleShot(ms, exchange.socket(),
                           [exchange]() mutable { exchange.reply(200, R"({"ret":0,"msg":"slow"})"); });
    } else if (route == u"/drop") {
        exchange.drop();
    } else if (route == u"/file") {
        sendFile(params, exchange);
    } else if (route == u"/redirect") {
        const int status = int(number(params, QStringLiteral("status"), 302));
        if (status / 100 != 3)
            return false;
        exchange.reply(status, QByteArray(), "text/plain",
                       {{"Location", params.value(QStringLiteral("to")).toUtf8()}});
    } else if (route == u"/text") {
        exchange.reply(200, params.value(QStringLiteral("body")).toUtf8(), "text/plain; charset=utf-8");
    } else {
        return false;
    }
    return true;
}

} // namespace Sim
