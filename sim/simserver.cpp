#include "simserver.h"
#include "simhttp.h"
#include "simmaps.h"
#include "simmethods.h"

#include <QtHttpServer/QAbstractHttpServer>
#include <QtHttpServer/QHttpServerRequest>

#include <QFile>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QPointer>
#include <QTimer>

// The seed is compiled into a static library, whose resource initialiser the linker would drop.
static void initSeedResource()
{
    // The macro declares a function that must be found at global scope, so this wrapper has to
    // stay outside the namespace.
    Q_INIT_RESOURCE(kestrelsim);
}

namespace Sim {

namespace {

const QString apiBase = QStringLiteral("/api/mini");
// Also lies under apiBase, so handle has to test for this path first.
const QString methodPath = QStringLiteral("/api/mini/api.php");

QString verbName(QHttpServerRequest::Method method)
{
    // The enum's keys are written like "Post"; upper case gives the "POST" that the form checks
    // compare with.
    const char *key = QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(method));
    return key ? QString::fromLatin1(key).toUpper() : QStringLiteral("UNKNOWN");
}

Request readRequest(const QHttpServerRequest &http)
{
    Request request;
    request.verb = verbName(http.method());
    request.path = http.url().path();
    request.query = http.query().queryItems(QUrl::FullyDecoded);
    for (const auto &[name, value] : http.headers()) {
        // Names are kept in lower case, so look-ups must use lower case too. A header sent twice
        // is joined: "a" and "b" become "a, b".
        const QString key = QString::fromLatin1(name).toLower();
        const QString text = QString::fromUtf8(value);
        request.headers[key] = request.headers.contains(key) ? request.headers[key] + ", " + text : text;
    }
    request.body = http.body();
    return request;
}

bool isIntegerList(const QByteArray &body)
{
    // The spacing counts: "[]" and "[3, -5]" pass, "[3,5]" and "[ ]" do not. The size of the
    // numbers is not checked here.
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(QStringLiteral(R"(\[(-?[0-9]+(, -?[0-9]+)*)?\])")));
    return form.match(QString::fromLatin1(body)).hasMatch();
}

bool isJsonContent(const Request &request)
{
    const QString type = request.headers.value(QStringLiteral("content-type"));
    // Parameters after the semicolon are ignored, so "application/json; charset=utf-8" passes.
    return type.section(u';', 0, 0).trimmed().compare(u"application/json", Qt::CaseInsensitive) == 0;
}

// The refusal of a request that does not arrive the way its method takes it.
struct Refusal
{
    int status;
    Json answer;
    // Filled only for a 405; when empty, handle sends no Allow header.
    QByteArray allow;
};

std::optional<Refusal> checkForm(const Request &request, Body body)
{
    const QString verb = body == Body::None ? QStringLiteral("GET") : QStringLiteral("POST");
    // The verb is checked before the body, so a GET to a POST method gets 405 whatever else is
    // wrong with it.
    if (request.verb != verb)
        return Refusal{405, answer(-1, request.method + QStringLiteral(" takes ") + verb), verb.toLatin1()};
    if (body == Body::JsonText && !isJsonContent(request))
        return Refusal{
            200,
            answer(badBodyRet, request.method + QStringLiteral(" takes a JSON body with the content type "
                                                               "application/json")),
            {}};
    if (body == Body::IntegerList && !isIntegerList(request.body))
        return Refusal{200,
                       answer(badBodyRet,
                              request.method + QStringLiteral(" takes a list of integers written as [1, 2]")),
                       {}};
    return std::nullopt;
}

} // namespace

// QHttpServer's router cannot hand out the socket that /test/drop and /test/file need, so the
// server takes every request itself.
class Server::Front final : public QAbstractHttpServer
{
public:
    explicit Front(Server *server) : m_server(server) {}

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        // Returning true tells the base class that the request is taken, even when the answer
        // comes later or not at all.
        m_server->handle(request, socket);
        return true;
    }
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}

private:
    Server *m_server;
};

bool Params::contains(const QString &key) const
{
    return std::any_of(m_items.begin(), m_items.end(), [&](const auto &item) { return item.first == key; });
}

QString Params::value(const QString &key, const QString &fallback) const
{
    // A key given with an empty value returns that empty value; the fallback is for a key that is
    // absent.
    for (const auto &[k, v] : m_items) {
        if (k == key)
            return v;
    }
    return fallback;
}

Server::Server(QObject *parent) : QObject(parent), m_front(std::make_unique<Front>(this))
{
    // Must come before loadSeed, which ends the program if it cannot open the resource.
    initSeedResource();
    loadSeed();
    addAccountMethods(*this);
    addSignUpAddresses(*this);
    addDeviceMethods(*this);
    addDevGroupMethods(*this);
    addGroupMethods(*this);
    addMessageMethods(*this);
    addLocationMethods(*this);
    addRecordingMethods(*this);
}

// Defined here because unique_ptr needs the whole Front class to delete it, and the header only
// declares it.
Server::~Server() = default;

bool Server::listen(quint16 port)
{
    // Port 0 lets the system pick a free port. The result is the port in use, or 0 on failure, so
    // origin() is of use only after this has succeeded.
    m_port = m_front->listen(QHostAddress::LocalHost, port);
    return m_port != 0;
}

quint16 Server::port() const
{
    return m_port;
}

QString Server::origin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void Server::setTestRoutes(bool on)
{
    m_testRoutes = on;
}

QDateTime Server::now() const
{
    return m_fixedNow.value_or(QDateTime::currentDateTimeUtc());
}

void Server::setNow(const QDateTime &now)
{
    if (now.isValid())
        m_fixedNow = now.toUTC();
    else
        m_fixedNow.reset();
}

void Server::advance(qint64 seconds)
{
    // Fixes a clock that was following the system: from then on time moves only by further calls.
    setNow(now().addSecs(seconds));
}

void Server::loadSeed()
{
    QFile seed(QStringLiteral(":/sim/seed/demo.json"));
    if (!seed.open(QIODevice::ReadOnly))
        qFatal("kestrel-sim: built-in seed data missing");
    // Replaces the accounts, groups and tokens in one go, so pointers into the old data must not
    // be used afterwards.
    m_data = parseSeed(seed.readAll(), now());
}

void Server::setFault(const QString &method, const Fault &fault)
{
    // A second fault for the same name replaces the first, along with its remaining count.
    m_faults.insert(method, fault);
}

void Server::clearFaults()
{
    m_faults.clear();
}

void Server::addMethod(const QString &name, Handler handler)
{
    addMethod(name, Body::None, std::move(handler));
}

void Server::addMethod(const QString &name, Body body, Handler handler)
{
    m_methods.insert(name, {body, std::move(handler)});
}

QStringList Server::methods() const
{
    QStringList names = m_methods.keys();
    names.sort();
    return names;
}

std::optional<Body> Server::bodyOf(const QString &method) const
{
    const auto it = m_methods.constFind(method);
    return it == m_methods.cend() ? std::nullopt : std::optional<Body>(it->body);
}

void Server::addAccountAddress(const QString &path, Handler handler)
{
    m_accountAddresses.insert(path, std::move(handler));
}

void Server::addPathHandler(const QString &prefix, PathHandler handler)
{
    m_pathHandlers.append({prefix, std::move(handler)});
}

const Account *Server::account(const QString &email) const
{
    // The look-up in Data is not const; the pointer goes out as const and points into the live
    // data.
    return const_cast<Data &>(m_data).accountByEmail(email);
}

QList<Device> Server::devices(int userId) const
{
    // Copies, so a caller can compare them with the data after later requests have changed it.
    QList<Device> result;
    for (const Device &d : m_data.devices) {
        if (d.userId == userId)
            result.append(d);
    }
    return result;
}

QList<Group> Server::groups(int userId) const
{
    QList<Group> result;
    for (const Group &g : m_data.groups) {
        if (g.userId == userId)
            result.append(g);
    }
    return result;
}

int Server::requestCount(const QString &method) const
{
    // Refused and faulted requests count too, since handle logs before it decides anything.
    return std::count_if(m_requests.begin(), m_requests.end(),
                         [&](const Request &r) { return r.method == method; });
}

Request Server::lastRequest(const QString &method) const
{
    for (auto it = m_requests.crbegin(); it != m_requests.crend(); ++it) {
        if (it->method == method)
            return *it;
    }
    return {};
}

std::optional<Fault> Server::takeFault(const QString &method, bool serviceAddress)
{
    // A fault under the method's own name goes first; the one for every method is tried only if
    // there is none.
    auto it = m_faults.find(method);
    if (it == m_faults.end() && serviceAddress)
        it = m_faults.find(QLatin1String(everyMethod));
    if (it == m_faults.end())
        return std::nullopt;
    // Copied before the count goes down, because erase destroys the entry. With times = 2 the
    // first call leaves 1 and the second removes the fault; a negative count is never touched.
    const Fault fault = *it;
    if (it->times > 0 && --it->times == 0)
        m_faults.erase(it);
    return fault;
}

void Server::handle(const QHttpServerRequest &httpRequest, QTcpSocket *socket)
{
    Request request = readRequest(httpRequest);
    const bool closeAfter = request.headers.value(QStringLiteral("connection")).toLower() == u"close";
    Exchange exchange(socket, closeAfter);

    Handler handler;
    bool needsSignIn = false;
    if (request.path == methodPath) {
        request.method = Params(request.query).value(QStringLiteral("method"));
        handler = m_methods.value(request.method).handler;
        needsSignIn = true;
    } else if (request.path.startsWith(apiBase + QLatin1Char('/'))) {
        request.method = request.path.mid(apiBase.size());
        handler = m_accountAddresses.value(request.method);
    } else {
        request.method = request.path;
    }
    m_requests.append(request);
    emit requestReceived(request);

    // A test's marker: answered at once whatever faults are set, so that its answer tells that
    // every request sent before it has arrived.
    if (request.path == u"/marker") {
        exchange.reply(200, toBytes(answer(0, QStringLiteral("marker"))));
        return;
    }
    if (request.path.startsWith(u"/test/")) {
        if (!m_testRoutes || !serveTestRoute(request, exchange))
            exchange.reply(404, toBytes(answer(-1, QStringLiteral("not found"))));
        return;
    }

    // Before any fault: a stand-in answer must not hide a request the service would refuse.
    if (handler) {
        const Body body = needsSignIn ? m_methods.value(request.method).body : Body::None;
        if (const std::optional<Refusal> refusal = checkForm(request, body)) {
            exchange.reply(refusal->status, toBytes(refusal->answer), "application/json",
                           refusal->allow.isEmpty() ? Exchange::Headers{}
                                                    : Exchange::Headers{{"Allow", refusal->allow}});
            return;
        }
    }

    PathHandler pathHandler;
    QString pathPrefix;
    for (const auto &[prefix, candidate] : std::as_const(m_pathHandlers)) {
        if (request.path.startsWith(prefix)) {
            pathHandler = candidate;
            pathPrefix = prefix;
        }
    }

    const bool serviceAddress = needsSignIn || m_accountAddresses.contains(request.method);
    std::optional<Fault> fault = takeFault(request.method, serviceAddress);
    if (!fault && pathHandler)
        fault = takeFault(pathPrefix, false);
    if (fault && fault->hold)
        return;
    if (fault)
        exchange.setPacing(fault->pieceBytes, fault->pieceMs, fault->cutHalfway);
    if (fault && fault->contentRange)
        exchange.setContentRange(*fault->contentRange);
    if (fault && fault->ignoreRange)
        request.headers.remove(QStringLiteral("range"));
    auto answerStep = [this, request, exchange, fault, handler, pathHandler, needsSignIn]() mutable {
        if (fault && fault->drop) {
            exchange.drop();
            return;
        }
        if (fault && fault->location) {
            const int status = fault->status / 100 == 3 ? fault->status : 302;
            exchange.reply(status, QByteArray(), "text/plain", {{"Location", *fault->location}});
            return;
        }
        if (fault && fault->bodyBytes >= 0) {
            exchange.streamFiller(fault->bodyBytes, R"({"ret":0,"msg":"large","pad":")", R"("})",
                                  !fault->lengthUnsaid);
            return;
        }
        if (fault && fault->body) {
            // Standing in for a text that a path serves, the body is served as the text would be.
            if (pathHandler && fault->status == 200)
                exchange.replyRange(rangeAsked(request), *fault->body, "application/json");
            else
                exchange.reply(fault->status, *fault->body);
            return;
        }
        if (pathHandler) {
            pathHandler(request, exchange);
            return;
        }
        // The web server's pages; a fault on their path delays or replaces them like a method.
        if (!handler && !needsSignIn && serveMapPage(request, exchange))
            return;
        // The service answers every method with 200; only an unknown address is not found.
        const int status = fault ? fault->status : (handler || needsSignIn ? 200 : 404);
        exchange.reply(status, toBytes(run(request, handler, needsSignIn)));
    };

    if (fault && fault->untilReleased) {
        m_held.append([socket = QPointer<QTcpSocket>(socket), answerStep]() mutable {
            if (socket)
                answerStep();
        });
    } else if (fault && fault->delayMs > 0) {
        QTimer::singleShot(fault->delayMs, socket, answerStep);
    } else {
        answerStep();
    }
}

void Server::releaseHeld()
{
    const QList<std::function<void()>> held = std::exchange(m_held, {});
    for (const auto &answer : held)
        answer();
}

Json Server::run(const Request &request, const Handler &handler, bool needsSignIn)
{
    if (!handler)
        return answer(-1, needsSignIn ? QStringLiteral("unknown method") : QStringLiteral("not found"));

    Account *account = nullptr;
    QList<QPair<QString, QString>> params = request.query;
    if (needsSignIn) {
        const QString token = request.headers.value(QStringLiteral("authorization")).trimmed();
        const int userId = token.isEmpty() ? 0 : m_data.tokens.value(token, 0);
        account = userId ? m_data.account(userId) : nullptr;
        if (!account)
            return answer(-4, QStringLiteral("Please sign in again"));
        params.removeIf([](const auto &item) { return item.first == u"method"; });
    }

    m_data.settle(now());
    Call call{*this, account, Params(std::move(params)), request.body};
    try {
        return handler(call);
    } catch (const std::exception &error) {
        qWarning("kestrel-sim: %s failed: %s", qPrintable(request.method), error.what());
        return answer(-1, QStringLiteral("internal error"));
    }
}

} // namespace Sim
