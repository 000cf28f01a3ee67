#include "request.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

#include <simdjson.h>

#include <algorithm>

namespace {

std::chrono::milliseconds transferTimeout = std::chrono::seconds(30);

QNetworkAccessManager &network()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

// Streams one reply into a file. Owned by the receiver, so a receiver that goes away stops the
// transfer and the unfinished file is discarded with the job.
class DownloadJob : public QObject
{
public:
    DownloadJob(QNetworkReply *reply, const QString &savePath, QObject *receiver,
                std::function<void(int)> progress, std::function<void(bool)> done)
        : QObject(receiver), m_reply(reply), m_file(savePath), m_progress(std::move(progress)),
          m_done(std::move(done))
    {
        m_reply->setParent(this);
        connect(m_reply, &QNetworkReply::readyRead, this, &DownloadJob::onReadyRead);
        connect(m_reply, &QNetworkReply::finished, this, &DownloadJob::onFinished);
        const bool opened =
            QDir().mkpath(QFileInfo(savePath).absolutePath()) && m_file.open(QIODevice::WriteOnly);
        if (!opened) {
            // Report the failure from the event loop, never from inside the caller's call.
            m_failed = true;
            QMetaObject::invokeMethod(m_reply, &QNetworkReply::abort, Qt::QueuedConnection);
        }
    }

    ~DownloadJob() override
    {
        if (m_reply)
            m_reply->disconnect(this);
    }

private:
    void onReadyRead()
    {
        const QByteArray chunk = m_reply->readAll();
        if (m_file.write(chunk) != chunk.size()) {
            m_failed = true;
            m_reply->abort();
            return;
        }
        m_received += chunk.size();
        const qint64 total = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (total <= 0 || !m_progress)
            return;
        const int percent = int(m_received * 100 / total);
        if (percent != m_lastPercent) {
            m_lastPercent = percent;
            m_progress(percent);
        }
    }

    void onFinished()
    {
        if (!m_failed && m_reply->bytesAvailable() > 0)
            onReadyRead();
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool ok =
            !m_failed && m_reply->error() == QNetworkReply::NoError && status == 200 && m_file.commit();
        if (!ok)
            m_file.cancelWriting();
        // The callback may delete the receiver and with it this job: finish first.
        auto done = std::move(m_done);
        deleteLater();
        if (done)
            done(ok);
    }

    QNetworkReply *m_reply;
    QSaveFile m_file;
    std::function<void(int)> m_progress;
    std::function<void(bool)> m_done;
    qint64 m_received = 0;
    int m_lastPercent = -1;
    bool m_failed = false;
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

void send(const QNetworkRequest &request, const QByteArray &verb, const std::optional<QByteArray> &body,
          QObject *receiver, std::function<void(const Outcome &)> done)
{
    Q_ASSERT(receiver);
    QNetworkReply *reply =
        body ? network().sendCustomRequest(request, verb, *body) : network().sendCustomRequest(request, verb);
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    // The platform would wait forever for a service that takes the connection and never answers.
    QTimer::singleShot(transferTimeout, reply, &QNetworkReply::abort);
    // A receiver that goes away no longer needs the answer.
    QObject::connect(receiver, &QObject::destroyed, reply, &QNetworkReply::abort);
    // The abort above finishes the reply while the receiver is being destroyed: its guard is
    // already clear then, and the answer goes nowhere.
    QObject::connect(reply, &QNetworkReply::finished, receiver,
                     [reply, guard = QPointer<QObject>(receiver), done = std::move(done)] {
                         if (!guard)
                             return;
                         Outcome outcome;
                         outcome.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                         outcome.transportOk = reply->error() == QNetworkReply::NoError;
                         outcome.body = reply->readAll();
                         done(outcome);
                     });
}

void download(const QNetworkRequest &request, const QString &savePath, QObject *receiver,
              std::function<void(int)> progress, std::function<void(bool)> done)
{
    Q_ASSERT(receiver);
    // A long recording may take longer than the time-out in all; only a stall ends it.
    QNetworkRequest timed = request;
    timed.setTransferTimeout(int(transferTimeout.count()));
    new DownloadJob(network().get(timed), savePath, receiver, std::move(progress), std::move(done));
}

} // namespace Request
