#pragma once

#include "simdata.h"
#include "simjson.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

#include "simhttp.h"

class QHttpServerRequest;
class QTcpSocket;

// The local dispatch service: the console's service contract over plain HTTP on 127.0.0.1, backed
// by built-in demo data, for tests and for running the console without the hosted service.
//
// Everything is served from origin():
//   /api/mini/api.php?method=NAME&...   service methods (need the "authorization" token), each
//                                       with its verb and body form (Body)
//   /api/mini/login.php?..., regUser.php?..., getCountry, resetPwdViaEmail?...
//                                       account addresses (GET, no token)
//   /test/...                           test routes, only after setTestRoutes(true):
//     echo, status/<code>, empty, raw, ret, slow, drop, file, text, redirect (see README.md)
namespace Sim {

inline constexpr char demoEmail[] = "demo@kestrel.example";
inline constexpr char demoPassword[] = "kestreldemo1";
inline constexpr char partnerEmail[] = "partner@kestrel.example";
inline constexpr char partnerPassword[] = "kestrelpartner1";

// setFault under this name reaches every service method and account address without a fault of
// its own.
inline constexpr char everyMethod[] = "*";

// How the next calls of one service method (or account address such as "/login.php") answer.
// With a body the method itself does not run: that body is the answer. Without one the method
// runs and its answer goes out with `status`. `drop` closes the connection without an answer.
struct Fault
{
    int status = 200;
    std::optional<QByteArray> body = std::nullopt;
    int delayMs = 0;
    bool drop = false; // closes the connection without an answer
    bool hold = false; // keeps the connection open and never answers
    bool untilReleased = false; // answers once releaseHeld() is called, as a slow service would
    int times = -1;    // -1 = until cleared
    // A slow line: with pieceBytes > 0 the body goes out in pieces that large, one every pieceMs.
    int pieceBytes = 0;
    int pieceMs = 100;
    bool cutHalfway = false; // closes the connection after half the body
    // A redirect: `status` (302 unless another 3xx is given) with this Location and no body.
    std::optional<QByteArray> location = std::nullopt;
    // An oversized answer: 200 with a body of this many bytes, a JSON object that would read as
    // {"ret":0,...} if taken whole, made as it goes out so that the server holds little of it.
    qint64 bodyBytes = -1;
    bool lengthUnsaid = false; // sends no Content-Length: the body ends when the connection closes
    // On an address that serves byte ranges (GPS texts): the Range header goes unread and the
    // whole text out with 200, as from a service that ignores ranges.
    bool ignoreRange = false;
    // Sent as the Content-Range of a 206 answer instead of the right one; "" sends none.
    std::optional<QByteArray> contentRange = std::nullopt;
};

class Params
{
public:
    Params() = default;
    explicit Params(QList<QPair<QString, QString>> items) : m_items(std::move(items)) {}

    bool contains(const QString &key) const;
    // The first value given for the key.
    QString value(const QString &key, const QString &fallback = {}) const;
    const QList<QPair<QString, QString>> &items() const { return m_items; }

private:
    QList<QPair<QString, QString>> m_items;
};

class Server;

// What a handler works with. `account` is the signed-in account; null on account addresses.
struct Call
{
    Server &server;
    Account *account = nullptr;
    Params params; // query pairs without "method"
    QByteArray body;
};

// Returns the answer object; it always goes out with HTTP 200 unless a fault says otherwise.
using Handler = std::function<Json(Call &call)>;

// How a service method's request must arrive. The server refuses any other form before the
// method runs, as the hosted service would: another HTTP verb gets 405, a body in another form
// the "ret" badBodyRet with a message that names the form.
enum class Body
{
    None,        // GET, everything in the query
    JsonText,    // POST with the content type application/json
    IntegerList, // POST of decimal integers joined by ", " in brackets ("[3, 5]", "[]"); no
                 // content type is named, so the form itself is checked
};

inline constexpr int badBodyRet = -3;
// Answers a request outside /api/mini itself: addresses the service hands out, such as GPS texts.
using PathHandler = std::function<void(const Request &request, Exchange exchange)>;

class Server : public QObject
{
    Q_OBJECT

public:
    explicit Server(QObject *parent = nullptr);
    ~Server() override;

    bool listen(quint16 port = 0);
    quint16 port() const;
    QString origin() const;

    void setTestRoutes(bool on);

    // Follows the system clock until setNow() or advance() fixes it; setNow(QDateTime()) lets
    // it follow again.
    QDateTime now() const;
    void setNow(const QDateTime &now);
    void advance(qint64 seconds);

    // Replaces all data with the built-in seed, its dates anchored on now(); signs everyone out.
    // Call after setNow() to get the demo around a fixed day.
    void loadSeed();

    void setFault(const QString &method, const Fault &fault);
    void clearFaults();
    // Answers every request held by an untilReleased fault, in the order they came.
    void releaseHeld();

    // A GET method.
    void addMethod(const QString &name, Handler handler);
    // A POST method when body is not Body::None.
    void addMethod(const QString &name, Body body, Handler handler);
    QStringList methods() const;
    // How the method's request must arrive; nothing for a method that is not served.
    std::optional<Body> bodyOf(const QString &method) const;
    // `path` below /api/mini, e.g. "/login.php".
    void addAccountAddress(const QString &path, Handler handler);
    // Every path that starts with `prefix` (e.g. "/gps/"); no token needed. Faults work by path,
    // or by the prefix for every path under it.
    void addPathHandler(const QString &prefix, PathHandler handler);

    Data &data() { return m_data; }
    const Account *account(const QString &email) const;
    QList<Device> devices(int userId) const;
    QList<Group> groups(int userId) const;

    int requestCount(const QString &method) const;
    QList<Request> requests() const { return m_requests; }
    // The latest request for one method; others may have come after it.
    Request lastRequest(const QString &method) const;
    void clearRequests() { m_requests.clear(); }

Q_SIGNALS:
    void requestReceived(const Sim::Request &request);

private:
    class Front;

    void handle(const QHttpServerRequest &httpRequest, QTcpSocket *socket);
    Json run(const Request &request, const Handler &handler, bool needsSignIn);
    std::optional<Fault> takeFault(const QString &method, bool serviceAddress);

    std::unique_ptr<Front> m_front;
    quint16 m_port = 0;
    bool m_testRoutes = false;
    std::optional<QDateTime> m_fixedNow;
    Data m_data;
    struct Method
    {
        Body body;
        Handler handler;
    };
    QHash<QString, Method> m_methods;
    QHash<QString, Handler> m_accountAddresses;
    QList<QPair<QString, PathHandler>> m_pathHandlers;
    QHash<QString, Fault> m_faults;
    QList<Request> m_requests;
    QList<std::function<void()>> m_held;
};

} // namespace Sim
