#pragma once

#include "envelope.h"
#include "json.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

// The one kind of event on the application bus; listeners redraw whatever its name.
struct CustomerEvent
{
    QString name;
};

class EventBus : public QObject
{
    Q_OBJECT
public:
    void post(const CustomerEvent &event) { Q_EMIT posted(event); }

Q_SIGNALS:
    void posted(const CustomerEvent &event);
};

// One entry of the service's country list; its "id" is not kept.
struct COUNTRY
{
    QString code;
    QString titleZh;
    QString titleEn;

    static COUNTRY fromJson(const Json &object);
    // The title in the interface language.
    QString getTitle() const;
};

// One parameter value of a service method address: text, integer, or absent (written as null).
class Param
{
public:
    Param() = default;
    Param(std::nullopt_t) {}
    Param(const QString &text) : m_value(text) {}
    Param(const char *text) : m_value(QString::fromUtf8(text)) {}
    Param(int number) : m_value(qint64(number)) {}
    Param(qint64 number) : m_value(number) {}
    Param(const std::optional<QString> &text)
    {
        if (text)
            m_value = *text;
    }

    QString toText() const;

private:
    std::variant<std::monostate, QString, qint64> m_value;
};

using Params = QList<QPair<QString, Param>>;

// The body of a service method POST: a text sent as it is, a JSON map, or a list of integers.
using PostBody = std::variant<QString, Json, QList<qint64>>;

using EnvelopeCallback = std::function<void(const Envelope &)>;

// The process-wide holder of the signed-in state, plus the one way of calling the service.
// Every request delivers its result to a callback that runs only while the receiver lives.
class Manager
{
public:
    static Manager &_getInstance();
    static Manager &instance() { return _getInstance(); }
    // Start-up: the shared colours.
    static void init();

    bool isChineseAccount() const { return lang == QLatin1String("zh"); }
    // Fills countries from the service of that origin, once per run and service; a failed request
    // leaves the list empty for a later try.
    void getAllCountry(const QString &origin);
    void getAllCountry() { getAllCountry(serviceOrigin()); }

    qint64 userId = 0;
    qint64 ownerDealerId = 0;
    bool isToC = false;
    std::optional<QString> username;
    std::optional<QString> name;
    std::optional<QString> lang;
    // Sent only to the service that issued it (tokenService()).
    std::optional<QString> token;
    QString appVersion;
    QList<COUNTRY> countries;
    double pageTopOffset = 24.0;
    EventBus eventBus;

    // ARGB colours of menu and row titles and of row subtitles.
    static quint32 clrTitle;
    static quint32 clrSubTitle;

    // Service origin + "/api/mini": where the console's requests go. Set through useService.
    static QString API_BASE;
    // The origin of API_BASE.
    static QString serviceOrigin();
    // From now on requests go to the service of that origin; a token that another service issued
    // is dropped, so that it cannot follow the console there.
    static void useService(const QString &origin);

    // A sign-in at the service of that origin succeeded with this token.
    void setIssuedToken(const std::optional<QString> &issued, const QString &origin);
    // The origin of the service that issued the token; a token set by other means belongs to the
    // service in use.
    QString tokenService() const;

    static QString GET_API_URL(const QString &method, const Params &params = {});
    static void getURL(const QString &url, QObject *receiver, EnvelopeCallback done,
                       const std::optional<QString> &accLang = std::nullopt);
    static void postURL(const QString &url, const PostBody &body, QObject *receiver, EnvelopeCallback done);
    // Body text on 200, "" otherwise.
    static void getContentFromURL(const QString &url, QObject *receiver,
                                  std::function<void(const QString &)> done);
    // The same fetch with the body as it came, for texts large enough that decoding them belongs
    // off the UI thread.
    static void getBytesFromURL(const QString &url, QObject *receiver,
                                std::function<void(const QByteArray &)> done);
    // The end of the same text, under the same rules: a range request for its last tailBytes.
    // whole tells whether bytes is the whole text, as when the service ignores the range or the
    // text is no longer than that. A range refused, or answered with any other part than the
    // one asked, is never read: the whole text is fetched instead. A failure gives "" as whole.
    static void getTextTailFromURL(const QString &url, qint64 tailBytes, QObject *receiver,
                                   std::function<void(const QByteArray &bytes, bool whole)> done);
    // JSON of a 200 reply, nothing otherwise (an address that is not http(s) included); no
    // standard headers.
    static void getJsonViaPost(const QString &url, const QString &body, QObject *receiver,
                               std::function<void(const std::optional<Json> &)> done);
    // True only when the status is 200 and the whole file is written; a failed download leaves
    // no file behind, and an address that is not http(s) is not fetched. expectedSize is the size
    // the recording's check announced (0 when unknown); a file past recordingLimit of it fails.
    // The download stops when the receiver goes away.
    static void downloadOctetFromURL(const QString &url, const QString &savePath, qint64 expectedSize,
                                     QObject *receiver, std::function<void(int percent)> progress,
                                     std::function<void(bool)> done);

    // Bounds on what the service may send, checked as the bytes arrive; a transfer past its bound
    // fails as a broken one does. Service replies and the size check: the local service's largest
    // answer is a 6 KB device page; a talk group of 2,000 members would be about 0.5 MB.
    static constexpr qint64 replyLimit = qint64(4) << 20;
    // The plain-text GET: a day of GPS lines at one fix a second is about 3.5 MB.
    static constexpr qint64 textLimit = qint64(64) << 20;
    // A recording file: the announced size and a few minutes of talk more, since today's file may
    // grow after its check; never more than a day of 200 ms blocks.
    static constexpr qint64 recordingMargin = qint64(256) << 10;
    static constexpr qint64 recordingMaxBytes = 36 + qint64(432'000) * 178;
    static qint64 recordingLimit(qint64 expectedSize);

    // What a reply that says the sign-in is no longer valid triggers (the shell shows "/login").
    static void setReloginHandler(std::function<void()> handler);

private:
    Manager() = default;
    static Manager &_internal();

    std::optional<QString> m_issuedToken;
    QString m_issuedBy;
    // The service countries came from (none: a list set by other means, the service in use's),
    // and the one last asked, whose answer alone fills the list.
    std::optional<QString> m_countriesOf;
    QString m_countriesAsked;
};
