#include "request.h"

#include "netproxy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <simdjson.h>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Request::Hop;
using Request::Outcome;
using Request::Redirects;

std::chrono::milliseconds transferTimeout = std::chrono::seconds(30);

// A hostile service could send the client round in circles.
constexpr int maxRedirects = 10;
constexpr qint64 readAhead = 1 << 20;

QPointer<QNetworkAccessManager> sharedManager;

// The manager's thread delivers events through the application object, so the manager (which
// stops that thread) goes while the application object still stands: post routines run before
// it starts to go, its children only after.
void dropNetwork()
{
    delete sharedManager;
}

QNetworkAccessManager &network()
{
    if (!sharedManager) {
        sharedManager = new QNetworkAccessManager(QCoreApplication::instance());
        sharedManager->setProxyFactory(new NetProxy::Factory);
        qAddPostRoutine(dropNetwork);
    }
    return *sharedManager;
}

int statusOf(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

bool isRedirect(const QNetworkReply *reply)
{
    const int status = statusOf(reply);
    return (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) &&
           reply->hasRawHeader("location");
}

// One transfer through its redirects, owned by the receiver, so a receiver that goes away ends
// it. The client follows redirects itself, so that every hop passes the origin rules, and counts
// the body as it arrives, so that no reply grows past its bound.
class Transfer : public QObject
{
public:
    Transfer(const QNetworkRequest &request, const QByteArray &verb, std::optional<QByteArray> body,
             qint64 maxBytes, Redirects redirects, QObject *receiver)
        : QObject(receiver), m_request(request), m_verb(verb), m_body(std::move(body)), m_maxBytes(maxBytes),
          m_redirects(redirects)
    {
        m_request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                               QNetworkRequest::ManualRedirectPolicy);
    }

    ~Transfer() override
    {
        if (m_reply)
            m_reply->disconnect(this);
    }

protected:
    void start()
    {
        m_received = 0;
        m_announced = -1;
        m_reply = m_body ? network().sendCustomRequest(m_request, m_verb, *m_body)
                         : network().sendCustomRequest(m_request, m_verb);
        m_reply->setParent(this);
        // The network thread reads no further ahead than this, whatever the service sends.
        m_reply->setReadBufferSize(readAhead);
        connect(m_reply, &QNetworkReply::metaDataChanged, this, &Transfer::onMetaData);
        connect(m_reply, &QNetworkReply::readyRead, this, &Transfer::onReadyRead);
        connect(m_reply, &QNetworkReply::finished, this, &Transfer::onFinished);
    }

    void abortNow()
    {
        if (m_reply)
            m_reply->abort();
    }

    // Ends the transfer once; the outcome goes to finish() after the job is on its way out.
    void complete(Outcome outcome)
    {
        if (m_over)
            return;
        m_over = true;
        dropReply();
        deleteLater();
        // finish() may delete the receiver and with it this job: nothing after it.
        finish(std::move(outcome));
    }

    static Outcome failure(int status, bool tooLarge = false)
    {
        Outcome outcome;
        outcome.status = status;
        outcome.tooLarge = tooLarge;
        return outcome;
    }

    qint64 announced() const { return m_announced; }
    qint64 received() const { return m_received; }

    // The next bytes of the body; false when they cannot be kept.
    virtual bool take(const QByteArray &bytes) = 0;
    virtual void finish(Outcome outcome) = 0;

private:
    void dropReply()
    {
        QNetworkReply *reply = std::exchange(m_reply, nullptr);
        if (!reply)
            return;
        reply->disconnect(this);
        if (reply->isRunning())
            reply->abort();
        reply->deleteLater();
    }

    void onMetaData()
    {
        if (isRedirect(m_reply)) {
            follow();
            return;
        }
        bool known = false;
        m_announced = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (!known)
            m_announced = -1;
        if (m_announced > m_maxBytes)
            complete(failure(statusOf(m_reply), true));
    }

    void onReadyRead()
    {
        const QByteArray chunk = m_reply->readAll();
        m_received += chunk.size();
        if (m_received > m_maxBytes)
            complete(failure(statusOf(m_reply), true));
        else if (!take(chunk))
            complete(failure(statusOf(m_reply)));
    }

    void onFinished()
    {
        if (isRedirect(m_reply)) {
            follow();
            return;
        }
        if (m_reply->bytesAvailable() > 0) {
            onReadyRead();
            if (m_over)
                return;
        }
        Outcome outcome;
        outcome.status = statusOf(m_reply);
        outcome.transportOk = m_reply->error() == QNetworkReply::NoError;
        outcome.contentRange = m_reply->rawHeader("content-range");
        complete(std::move(outcome));
    }

    void follow()
    {
        const int status = statusOf(m_reply);
        const QUrl from = m_reply->url();
        const QUrl to =
            from.resolved(QUrl(QString::fromUtf8(m_reply->rawHeader("location")), QUrl::TolerantMode));
        dropReply();
        const Hop hop = Request::redirectHop(from, to);
        if (hop == Hop::Refused || ++m_hops > maxRedirects ||
            (hop == Hop::OtherOrigin && m_redirects == Redirects::ServiceOnly)) {
            complete(failure(status));
            return;
        }
        if (hop == Hop::OtherOrigin && m_request.hasRawHeader("authorization"))
            m_request.setRawHeader("authorization", QByteArray("")); // as when signed out
        m_request.setUrl(to);
        // As browsers do: a POST moved by 301, 302 or 303 becomes a GET without its body.
        if (status == 303 || ((status == 301 || status == 302) && m_verb != "GET")) {
            m_verb = "GET";
            m_body.reset();
            m_request.setRawHeader("content-type", QByteArray());
        }
        start();
    }

    QNetworkRequest m_request;
    QByteArray m_verb;
    std::optional<QByteArray> m_body;
    qint64 m_maxBytes;
    Redirects m_redirects;
    QNetworkReply *m_reply = nullptr;
    qint64 m_received = 0;
    qint64 m_announced = -1;
    int m_hops = 0;
    bool m_over = false;
};

// A service reply, kept in memory up to its bound.
class SendJob final : public Transfer
{
public:
    SendJob(const QNetworkRequest &request, const QByteArray &verb, const std::optional<QByteArray> &body,
            qint64 maxBytes, Redirects redirects, QObject *receiver,
            std::function<void(const Outcome &)> done)
        : Transfer(request, verb, body, maxBytes, redirects, receiver), m_done(std::move(done))
    {
        // The platform would wait forever for a service that takes the connection and never answers.
        QTimer::singleShot(transferTimeout, this, [this] { abortNow(); });
        start();
    }

private:
    // A body of announced length is read into one buffer of that size; any other is kept in its
    // pieces and joined once whole, so that growing never holds two copies of what came so far.
    bool take(const QByteArray &bytes) override
    {
        if (announced() > 0) {
            if (m_body.isEmpty())
                m_body.reserve(announced());
            m_body += bytes;
        } else {
            m_pieces.append(bytes);
        }
        return true;
    }

    void finish(Outcome outcome) override
    {
        if (!outcome.tooLarge)
            outcome.body = m_pieces.isEmpty() ? std::move(m_body) : m_pieces.join();
        m_body = QByteArray();
        m_pieces.clear();
        auto done = std::move(m_done);
        done(outcome);
    }

    QByteArray m_body;
    QByteArrayList m_pieces;
    std::function<void(const Outcome &)> m_done;
};

// Streams one reply into a private file: a new file of mode 0600 next to the target, made without
// following links, renamed over the target only when complete. The unfinished file goes with
// the job.
class DownloadJob final : public Transfer
{
public:
    DownloadJob(const QNetworkRequest &request, const QString &savePath, qint64 maxBytes, QObject *receiver,
                std::function<void(int)> progress, std::function<void(bool)> done)
        : Transfer(request, "GET", std::nullopt, maxBytes, Redirects::AnyOrigin, receiver),
          m_target(QFile::encodeName(savePath)), m_progress(std::move(progress)), m_done(std::move(done))
    {
        if (!createTemporary()) {
            // Reported from the event loop, never from inside the caller's call.
            QMetaObject::invokeMethod(
                this, [this] { complete(failure(0)); }, Qt::QueuedConnection);
            return;
        }
        start();
    }

    ~DownloadJob() override { discard(); }

private:
    bool createTemporary()
    {
        const QFileInfo target(QFile::decodeName(m_target));
        if (!QDir().mkpath(target.absolutePath()))
            return false;
        m_temporary = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                                        QStringLiteral(".XXXXXX"));
        // mkostemp creates a new file of mode 0600 or fails; it never opens what is already there.
        m_fd = ::mkostemp(m_temporary.data(), O_CLOEXEC);
        if (m_fd < 0) {
            m_temporary.clear();
            return false;
        }
        ::fchmod(m_fd, 0600);
        return true;
    }

    bool take(const QByteArray &bytes) override
    {
        qsizetype written = 0;
        while (written < bytes.size()) {
            const ssize_t put = ::write(m_fd, bytes.constData() + written, size_t(bytes.size() - written));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return false;
            written += put;
        }
        if (announced() > 0 && m_progress) {
            const int percent = int(received() * 100 / announced());
            if (percent != m_lastPercent) {
                m_lastPercent = percent;
                m_progress(percent);
            }
        }
        return true;
    }

    // Renames the finished file over the target: a link there is replaced, not followed, and a file
    // of another user is left alone.
    bool commit()
    {
        const int fd = std::exchange(m_fd, -1);
        if (::close(fd) != 0)
            return false;
        struct stat existing = {};
        if (::lstat(m_target.constData(), &existing) == 0 && existing.st_uid != ::geteuid())
            return false;
        if (::rename(m_temporary.constData(), m_target.constData()) != 0)
            return false;
        m_temporary.clear();
        return true;
    }

    void discard()
    {
        if (m_fd >= 0)
            ::close(std::exchange(m_fd, -1));
        if (!m_temporary.isEmpty())
            ::unlink(m_temporary.constData());
        m_temporary.clear();
    }

    void finish(Outcome outcome) override
    {
        const bool ok = outcome.transportOk && outcome.status == 200 && commit();
        discard();
        auto done = std::move(m_done);
        if (done)
            done(ok);
    }

    QByteArray m_target;
    QByteArray m_temporary;
    int m_fd = -1;
    std::function<void(int)> m_progress;
    std::function<void(bool)> m_done;
    int m_lastPercent = -1;
};

Json fromSimd(simdjson::dom::element element)
{
    using Type = simdjson::dom::element_type;
    switch (element.type()) {
    case Type::ARRAY: {
        const simdjson::dom::array children(element);
        Json array = Json::array();
        auto &items = array.get_ref<Json::array_t &>();
        items.reserve(children.size());
        for (simdjson::dom::element child : children)
            items.push_back(fromSimd(child));
        return array;
    }
    case Type::OBJECT: {
        const simdjson::dom::object members(element);
        Json object = Json::object();
        JsonReading::ObjectBuilder fields(object, members.size());
        for (simdjson::dom::key_value_pair member : members)
            fields.member(member.key) = fromSimd(member.value);
        return object;
    }
    case Type::INT64:
        return int64_t(element);
    case Type::UINT64:
        return uint64_t(element);
    case Type::DOUBLE:
        return double(element);
    case Type::STRING:
        return std::string(std::string_view(element));
    case Type::BOOL:
        return bool(element);
    case Type::NULL_VALUE:
        break;
    }
    return nullptr;
}

// The fast parser's nesting limit: a reply nested deeper is unreadable on every path, so no later
// copy or walk of the value recurses further than this.
constexpr int maxDepth = int(simdjson::DEFAULT_MAX_DEPTH);

// Counts the deepest nesting of arrays and objects without parsing, brackets inside strings left out.
int nestingDepth(const QByteArray &text)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

} // namespace

namespace Request {

std::optional<Json> parseJson(const QByteArray &body)
{
    // A list of a thousand devices must read in a few milliseconds, hence the fast parser.
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    auto error = parser.parse(body.constData(), size_t(body.size())).get(root);
    QByteArray cleaned;
    if (error == simdjson::UTF8_ERROR) {
        // Malformed UTF-8 is replaced, not rejected.
        cleaned = QString::fromUtf8(body).toUtf8();
        error = parser.parse(cleaned.constData(), size_t(cleaned.size())).get(root);
    }
    if (error == simdjson::SUCCESS)
        return fromSimd(root);
    // Nesting deeper than any reply needs would make every later copy of the value recurse that
    // deep: such a reply is unreadable.
    if (error == simdjson::DEPTH_ERROR)
        return std::nullopt;
    // What remains (integers beyond 64 bits, syntax errors) the general parser decides, under the
    // same nesting limit.
    // A JSON text never holds a raw NUL, and the general parser would take one as the end.
    const QByteArray &text = cleaned.isEmpty() ? body : cleaned;
    if (text.contains('\0') || nestingDepth(text) > maxDepth)
        return std::nullopt;
    return JsonReading::parse(std::string_view(text.constData(), size_t(text.size())), maxDepth);
}

void setTimeout(std::chrono::milliseconds timeout)
{
    transferTimeout = timeout;
}

QNetworkRequest build(const QString &url, const Headers &headers)
{
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    // Each request stands alone: no cookies kept or sent.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    return request;
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    const auto defaultPort = [](const QUrl &url) { return url.scheme().toLower() == u"https" ? 443 : 80; };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort(a)) == b.port(defaultPort(b));
}

Hop redirectHop(const QUrl &from, const QUrl &to)
{
    const QString scheme = to.scheme().toLower();
    if (!to.isValid() || to.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return Hop::Refused;
    if (from.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && scheme == u"http")
        return Hop::Refused;
    return sameOrigin(from, to) ? Hop::SameOrigin : Hop::OtherOrigin;
}

void send(const QNetworkRequest &request, const QByteArray &verb, const std::optional<QByteArray> &body,
          qint64 maxBytes, Redirects redirects, QObject *receiver, std::function<void(const Outcome &)> done)
{
    Q_ASSERT(receiver);
    new SendJob(request, verb, body, maxBytes, redirects, receiver, std::move(done));
}

void download(const QNetworkRequest &request, const QString &savePath, qint64 maxBytes, QObject *receiver,
              std::function<void(int)> progress, std::function<void(bool)> done)
{
    Q_ASSERT(receiver);
    // A long recording may take longer than the time-out in all; only a stall ends it.
    QNetworkRequest timed = request;
    timed.setTransferTimeout(int(transferTimeout.count()));
    new DownloadJob(timed, savePath, maxBytes, receiver, std::move(progress), std::move(done));
}

} // namespace Request
