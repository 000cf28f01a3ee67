#include "manager.h"

#include "background.h"
#include "logging.h"
#include "messages.h"
#include "records.h"
#include "request.h"
#include "serviceorigin.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace {

std::function<void()> &reloginHandler()
{
    static std::function<void()> handler;
    return handler;
}

QByteArray encoded(const QString &text)
{
    return QUrl::toPercentEncoding(text);
}

QByteArray utf8(const std::optional<QString> &text, const char *fallback)
{
    return text ? text->toUtf8() : QByteArray(fallback);
}

// The token as it goes to that address: only to the service that issued it.
std::optional<QString> tokenFor(const QString &url)
{
    const Manager &m = Manager::instance();
    if (!m.token || !ServiceOrigin::covers(m.tokenService(), QUrl(url, QUrl::TolerantMode)))
        return std::nullopt;
    return m.token;
}

// "authorization" bare, languages, "mpIdx"; names go out in lower case.
Request::Headers standardHeaders(const std::optional<QString> &token, const QByteArray &accept,
                                 const QByteArray &accLang)
{
    // Signed out, or elsewhere: still sent, empty (a null value would drop the header).
    const QByteArray authorization = token ? token->toUtf8() : QByteArray("");
    return {
        {"authorization", authorization},
        {"accept", accept},
        {"acclang", accLang},
        {"applang", Messages::currentLanguage().toUtf8()},
        {"mpidx", "1"},
    };
}

// One log line per request. It names the service method, else the address's path, and never the
// query: that carries the login digest and what the operator typed.
class Trace
{
public:
    Trace(const char *verb, const QString &url) : m_verb(verb)
    {
        const QUrl address(url);
        m_name = QUrlQuery(address).queryItemValue(QStringLiteral("method"));
        if (m_name.isEmpty())
            m_name = address.path();
        m_clock.start();
    }

    // clientError: why the client made the envelope itself; nothing for the service's own answer.
    void finish(const Request::Outcome &outcome, std::optional<qint64> ret, const char *clientError) const
    {
        const QString status = outcome.status ? QString::number(outcome.status) : QStringLiteral("none");
        if (clientError)
            qCWarning(lcNet).noquote() << m_verb << m_name << "status" << status << "failed:" << clientError
                                       << "after" << m_clock.elapsed() << "ms";
        else
            qCInfo(lcNet).noquote() << m_verb << m_name << "status" << status << "ret"
                                    << (ret ? QString::number(*ret) : QStringLiteral("-")) << "in"
                                    << m_clock.elapsed() << "ms";
    }

private:
    const char *m_verb;
    QString m_name;
    QElapsedTimer m_clock;
};

// Replies larger than this are read on the background pool: within the reply bound, reading one
// on the UI thread could hold the window for most of a second.
constexpr qsizetype readInBackgroundAbove = 64 * 1024;

// What a service method reply carries before it is read: the client's own envelope when it
// failed in transfer or status, else the body to read. emptyBodyFallback is the GET rule for an
// empty 200.
std::variant<Envelope, QByteArray> bodyOf(const Request::Outcome &outcome, qint64 otherSuccessRet,
                                          const char *emptyBodyFallback, const Trace &trace)
{
    const auto unknown = [&](const char *why) {
        trace.finish(outcome, std::nullopt, why);
        return Envelope::failure(-1, Messages::tr(QStringLiteral("unknown_err")));
    };
    if (outcome.tooLarge)
        return unknown("reply too large");
    if (!outcome.transportOk)
        return unknown("no answer");
    if (outcome.status < 200 || outcome.status > 299)
        return unknown("error status");
    if (outcome.status != 200) {
        trace.finish(outcome, std::nullopt, "no content");
        return Envelope::failure(otherSuccessRet, Messages::tr(QStringLiteral("network_err")) +
                                                      QChar(0xFF1A) + QString::number(outcome.status));
    }
    if (!outcome.body.isEmpty())
        return outcome.body;
    if (!emptyBodyFallback)
        return unknown("empty body");
    return QByteArray(emptyBodyFallback);
}

// The envelope of a read body; sentToken is the token the request went out with.
Envelope envelopeOf(std::optional<Json> json, const Request::Outcome &outcome,
                    const std::optional<QString> &sentToken, const Trace &trace)
{
    if (!json || !json->is_object()) {
        trace.finish(outcome, std::nullopt, "not a JSON object");
        return Envelope::failure(-1, Messages::tr(QStringLiteral("unknown_err")));
    }
    Envelope envelope(std::move(*json));
    trace.finish(outcome, envelope.ret(), nullptr);
    if (envelope.ret() == -4 || envelope.ret() == -999) {
        // An answer about an earlier token, sent before the latest sign-in, must not end that one.
        if (sentToken == Manager::instance().token) {
            qCInfo(lcNet) << "sign-in no longer valid: back to the login page";
            if (reloginHandler())
                reloginHandler()();
        }
        return Envelope::failure(-1, Messages::tr(QStringLiteral("need_relogin")));
    }
    return envelope;
}

// Reads a JSON body and hands it to done, on the background pool when it is large; done then runs
// only while the receiver lives, as the transfer's own callback does. Running out of memory while
// reading gives nothing, as an unreadable body does.
void readJson(const QByteArray &body, QObject *receiver, std::function<void(std::optional<Json>)> done)
{
    if (body.size() <= readInBackgroundAbove || !receiver) {
        done(Request::parseJson(body));
        return;
    }
    runInBackground<std::optional<Json>>(
        receiver, [body] { return Request::parseJson(body); },
        [done = std::move(done)](std::optional<std::optional<Json>> json) {
            done(json ? std::move(*json) : std::nullopt);
        });
}

// The envelope of a service method reply, handed to done.
void answer(const Request::Outcome &outcome, qint64 otherSuccessRet, const char *emptyBodyFallback,
            const std::optional<QString> &sentToken, const Trace &trace, QObject *receiver,
            const EnvelopeCallback &done)
{
    std::variant<Envelope, QByteArray> body = bodyOf(outcome, otherSuccessRet, emptyBodyFallback, trace);
    if (const Envelope *failed = std::get_if<Envelope>(&body)) {
        done(*failed);
        return;
    }
    Request::Outcome answered = outcome;
    answered.body.clear();
    readJson(std::get<QByteArray>(body), receiver,
             [answered, sentToken, trace, done](std::optional<Json> json) {
                 done(envelopeOf(std::move(json), answered, sentToken, trace));
             });
}

// http(s); and https when the service itself is reached over https, so that nobody on the path
// reads or replaces recorded talk or positions. This machine is excepted, as for the service.
bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return false;
    const bool secureService =
        QUrl(Manager::API_BASE).scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    return scheme == u"https" || !secureService || ServiceOrigin::isLoopback(url.host());
}

// Addresses handed out in answers may point anywhere: what the rule above refuses is answered as
// a failure, from the event loop like a real one, and never fetched.
bool refusedAddress(const QUrl &url, QObject *receiver, std::function<void()> fail)
{
    if (isWebAddress(url))
        return false;
    QMetaObject::invokeMethod(receiver, std::move(fail), Qt::QueuedConnection);
    return true;
}

// The plain-text GET of an address from an answer, with the standard headers and any extra
// ones; the sign-in token goes only to the service's own origin.
void sendTextGet(const QString &url, const Request::Headers &extra, QObject *receiver,
                 std::function<void(const Request::Outcome &)> done)
{
    Request::Headers headers =
        standardHeaders(tokenFor(url), "text/plain", utf8(Manager::instance().lang, "en"));
    headers += extra;
    const QNetworkRequest request = Request::build(url, headers);
    // Redirects elsewhere are followed without the token: the text itself needs none.
    Request::send(request, "GET", std::nullopt, Manager::textLimit, Request::Redirects::AnyOrigin, receiver,
                  std::move(done));
}

// What an answer to a request for the last bytes of a text holds.
enum class TailAnswer
{
    Whole,
    Tail,
    Refused, // the range was refused or answered with another part: the text is to be fetched whole
    Failed
};

// "bytes FIRST-LAST/TOTAL" exactly as a suffix of tailBytes asks, for a body that long; or, for
// a 416, "bytes */0": no range of an empty text can be served.
TailAnswer tailAnswerOf(const Request::Outcome &outcome, qint64 tailBytes)
{
    static const QRegularExpression form(
        QStringLiteral("\\A\\s*bytes\\s+(?:(\\d{1,18})-(\\d{1,18})|\\*)/(\\d{1,18})\\s*\\z"),
        QRegularExpression::CaseInsensitiveOption);
    if (outcome.tooLarge)
        return TailAnswer::Failed;
    if (outcome.status == 200)
        return outcome.transportOk ? TailAnswer::Whole : TailAnswer::Failed;
    const QRegularExpressionMatch range = form.match(QString::fromLatin1(outcome.contentRange));
    if (outcome.status == 416)
        return range.hasMatch() && range.captured(1).isEmpty() && range.captured(3) == u"0"
                   ? TailAnswer::Whole
                   : TailAnswer::Refused;
    if (outcome.status != 206 || !outcome.transportOk)
        return TailAnswer::Failed;
    if (!range.hasMatch() || range.captured(1).isEmpty())
        return TailAnswer::Refused;
    const qint64 first = range.captured(1).toLongLong();
    const qint64 last = range.captured(2).toLongLong();
    const qint64 total = range.captured(3).toLongLong();
    if (total == 0 || last != total - 1 || first != std::max<qint64>(0, total - tailBytes) ||
        outcome.body.size() != last - first + 1)
        return TailAnswer::Refused;
    return first == 0 ? TailAnswer::Whole : TailAnswer::Tail;
}

QByteArray bodyBytes(const PostBody &body, QByteArray *contentType)
{
    if (const auto *text = std::get_if<QString>(&body)) {
        *contentType = "application/json";
        return text->toUtf8();
    }
    if (const auto *map = std::get_if<Json>(&body)) {
        *contentType = "application/json";
        // Compact, with non-ASCII characters written as UTF-8.
        return QByteArray::fromStdString(map->dump(-1, ' ', false, Json::error_handler_t::replace));
    }
    QByteArray list = "[";
    const auto &numbers = std::get<QList<qint64>>(body);
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        if (i > 0)
            list += ", ";
        list += QByteArray::number(numbers.at(i));
    }
    return list + "]";
}

} // namespace

quint32 Manager::clrTitle = 0xCC000000;
quint32 Manager::clrSubTitle = 0x80000000;
QString Manager::API_BASE;

QString Param::toText() const
{
    if (const auto *text = std::get_if<QString>(&m_value))
        return *text;
    if (const auto *number = std::get_if<qint64>(&m_value))
        return QString::number(*number);
    return QStringLiteral("null");
}

COUNTRY COUNTRY::fromJson(const Json &object)
{
    JsonReader reader(object);
    COUNTRY country;
    country.code = reader.text("code");
    country.titleZh = reader.text("titleZh");
    country.titleEn = reader.text("titleEn");
    return country;
}

QString COUNTRY::getTitle() const
{
    return Messages::currentLanguage() == QLatin1String("zh") ? titleZh : titleEn;
}

Manager &Manager::_internal()
{
    static Manager instance;
    return instance;
}

Manager &Manager::_getInstance()
{
    return _internal();
}

void Manager::init()
{
    clrTitle = 0xCC000000;
    clrSubTitle = 0x80000000;
}

QString Manager::serviceOrigin()
{
    return ServiceOrigin::ofApiBase(API_BASE);
}

void Manager::useService(const QString &origin)
{
    Manager &m = instance();
    if (m.token && !ServiceOrigin::sameService(m.tokenService(), origin)) {
        m.token.reset();
        m.m_issuedToken.reset();
    }
    API_BASE = ServiceOrigin::apiBaseOf(origin);
}

void Manager::setIssuedToken(const std::optional<QString> &issued, const QString &origin)
{
    token = issued;
    m_issuedToken = issued;
    m_issuedBy = origin;
}

QString Manager::tokenService() const
{
    return token && token == m_issuedToken ? m_issuedBy : serviceOrigin();
}

QString Manager::GET_API_URL(const QString &method, const Params &params)
{
    QByteArray url = API_BASE.toUtf8() + "/api.php?method=" + encoded(method);
    for (const auto &[key, value] : params)
        url += '&' + encoded(key) + '=' + encoded(value.toText());
    return QString::fromLatin1(url);
}

void Manager::getURL(const QString &url, QObject *receiver, EnvelopeCallback done,
                     const std::optional<QString> &accLang)
{
    const Manager &m = instance();
    const QByteArray lang = accLang ? accLang->toUtf8() : utf8(m.lang, "en");
    const std::optional<QString> token = tokenFor(url);
    const QNetworkRequest request = Request::build(url, standardHeaders(token, "application/json", lang));
    Request::send(request, "GET", std::nullopt, replyLimit, Request::Redirects::ServiceOnly, receiver,
                  [done = std::move(done), token, trace = Trace("GET", url),
                   receiver = QPointer<QObject>(receiver)](const Request::Outcome &outcome) {
                      answer(outcome, -1, R"({"ret": -1, "msg": "接口异常"})", token, trace, receiver, done);
                  });
}

void Manager::postURL(const QString &url, const PostBody &body, QObject *receiver, EnvelopeCallback done)
{
    QByteArray contentType;
    const QByteArray bytes = bodyBytes(body, &contentType);
    const std::optional<QString> token = tokenFor(url);
    QNetworkRequest request = Request::build(url, standardHeaders(token, "application/json", "en"));
    if (!contentType.isEmpty())
        request.setRawHeader("content-type", contentType);
    Request::send(request, "POST", bytes, replyLimit, Request::Redirects::ServiceOnly, receiver,
                  [done = std::move(done), token, trace = Trace("POST", url),
                   receiver = QPointer<QObject>(receiver)](const Request::Outcome &outcome) {
                      answer(outcome, -2, nullptr, token, trace, receiver, done);
                  });
}

void Manager::getContentFromURL(const QString &url, QObject *receiver,
                                std::function<void(const QString &)> done)
{
    getBytesFromURL(url, receiver,
                    [done = std::move(done)](const QByteArray &body) { done(QString::fromUtf8(body)); });
}

void Manager::getBytesFromURL(const QString &url, QObject *receiver,
                              std::function<void(const QByteArray &)> done)
{
    // The address comes from an answer, so it may point anywhere: only http(s) is fetched.
    if (refusedAddress(QUrl(url, QUrl::TolerantMode), receiver, [done] { done(QByteArray()); }))
        return;
    sendTextGet(url, {}, receiver,
                [done = std::move(done), trace = Trace("GET", url)](const Request::Outcome &outcome) {
                    const bool ok = outcome.transportOk && outcome.status == 200;
                    trace.finish(outcome, std::nullopt,
                                 ok                 ? nullptr
                                 : outcome.tooLarge ? "text too large"
                                                    : "no text");
                    done(ok ? outcome.body : QByteArray());
                });
}

void Manager::getTextTailFromURL(const QString &url, qint64 tailBytes, QObject *receiver,
                                 std::function<void(const QByteArray &, bool)> done)
{
    if (refusedAddress(QUrl(url, QUrl::TolerantMode), receiver, [done] { done(QByteArray(), true); }))
        return;
    // Identity: a range of a compressed text would count the compressed bytes.
    const Request::Headers range{{"range", "bytes=-" + QByteArray::number(tailBytes)},
                                 {"accept-encoding", "identity"}};
    sendTextGet(url, range, receiver,
                [url, tailBytes, receiver, done = std::move(done),
                 trace = Trace("GET", url)](const Request::Outcome &outcome) {
                    const TailAnswer answer = tailAnswerOf(outcome, tailBytes);
                    trace.finish(outcome, std::nullopt,
                                 answer == TailAnswer::Whole || answer == TailAnswer::Tail ? nullptr
                                 : answer == TailAnswer::Refused                           ? "range refused"
                                 : outcome.tooLarge                                        ? "text too large"
                                                                                           : "no text");
                    switch (answer) {
                    case TailAnswer::Whole:
                    case TailAnswer::Tail:
                        done(outcome.status == 416 ? QByteArray() : outcome.body,
                             answer == TailAnswer::Whole);
                        break;
                    case TailAnswer::Refused:
                        // Runs only while the receiver lives, so it is still there to ask again.
                        getBytesFromURL(url, receiver, [done](const QByteArray &text) { done(text, true); });
                        break;
                    case TailAnswer::Failed:
                        done(QByteArray(), true);
                        break;
                    }
                });
}

void Manager::getJsonViaPost(const QString &url, const QString &body, QObject *receiver,
                             std::function<void(const std::optional<Json> &)> done)
{
    if (refusedAddress(QUrl(url, QUrl::TolerantMode), receiver, [done] { done(std::nullopt); }))
        return;
    QNetworkRequest request = Request::build(url, {});
    request.setRawHeader("content-type", "application/json");
    Request::send(request, "POST", body.toUtf8(), replyLimit, Request::Redirects::AnyOrigin, receiver,
                  [done = std::move(done), trace = Trace("POST", url),
                   receiver = QPointer<QObject>(receiver)](const Request::Outcome &outcome) {
                      const auto finish = [done, trace, outcome](std::optional<Json> json) {
                          trace.finish(outcome, std::nullopt,
                                       json               ? nullptr
                                       : outcome.tooLarge ? "reply too large"
                                                          : "no JSON");
                          done(json);
                      };
                      if (!outcome.transportOk || outcome.status != 200) {
                          finish(std::nullopt);
                          return;
                      }
                      readJson(outcome.body, receiver, finish);
                  });
}

void Manager::downloadOctetFromURL(const QString &url, const QString &savePath, qint64 expectedSize,
                                   QObject *receiver, std::function<void(int)> progress,
                                   std::function<void(bool)> done)
{
    if (refusedAddress(QUrl(url, QUrl::TolerantMode), receiver, [done] { done(false); }))
        return;
    const QNetworkRequest request = Request::build(url, {{"accept-encoding", "*"}});
    Request::download(
        request, savePath, recordingLimit(expectedSize), receiver, std::move(progress),
        [done = std::move(done), trace = Trace("GET", url)](bool ok) {
            trace.finish({ok, ok ? 200 : 0, {}}, std::nullopt, ok ? nullptr : "download failed");
            done(ok);
        });
}

qint64 Manager::recordingLimit(qint64 expectedSize)
{
    if (expectedSize <= 0 || expectedSize > recordingMaxBytes - recordingMargin)
        return recordingMaxBytes;
    return expectedSize + recordingMargin;
}

void Manager::getAllCountry(const QString &origin)
{
    const auto heldFrom = [this, origin] {
        return !countries.isEmpty() &&
               ServiceOrigin::sameService(m_countriesOf.value_or(serviceOrigin()), origin);
    };
    if (heldFrom())
        return;
    // Another service's countries are not this one's to offer.
    countries.clear();
    m_countriesAsked = origin;
    // The list outlives the page that asked, so the answer is bound to the process-wide bus.
    getURL(ServiceOrigin::apiBaseOf(origin) + QStringLiteral("/getCountry"), &eventBus,
           [this, origin, heldFrom](const Envelope &rsp) {
               const Json &result = rsp["result"];
               // A second page opened meanwhile may have asked too; the first answer fills the list.
               // One for another service than the one last asked fills nothing.
               if (!rsp.isSuccess() || !result.is_array() || heldFrom() || m_countriesAsked != origin)
                   return;
               for (const Json &entry : result)
                   countries.append(COUNTRY::fromJson(entry));
               if (!countries.isEmpty() && countries.first().titleEn == QLatin1String("China"))
                   countries.removeFirst();
               m_countriesOf = origin;
           });
}

void Manager::setReloginHandler(std::function<void()> handler)
{
    reloginHandler() = std::move(handler);
}
