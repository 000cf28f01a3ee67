/*
 * Drives the client's transfers over real HTTP against two local Sim servers and checks both
 * sides: what the caller is told, and what the server recorded as received. Most tests choose the
 * server's behaviour by a /test/ route or by setFault, run a transfer through await, then compare
 * the envelope, text or file with the expected one. Token, language, base address and re-login
 * handler are process-wide state in Manager. init() resets the token and language, the re-login
 * count, the request logs and the faults; a test that changes the time-out, locale or app version
 * puts it back itself.
 */
#include "await.h"
#include "backgroundpool.h"
#include "common.h"
#include "localservice.h"
#include "manager.h"
#include "messages.h"
#include "request.h"
#include "signin.h"
#include "simserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// An empty result means that the callback never came; a failed transfer still gives an Envelope,
// one the client made. Without accLang the client picks the acclang header itself.
std::optional<Envelope> get(const QString &url, const std::optional<QString> &accLang = std::nullopt)
{
    return await<Envelope>([&](QObject *r, auto done) { Manager::getURL(url, r, done, accLang); });
}

// The type held by the PostBody decides how the body is written and which content type is named,
// as postBodies_data() lists.
std::optional<Envelope> post(const QString &url, const PostBody &body)
{
    return await<Envelope>([&](QObject *r, auto done) { Manager::postURL(url, body, r, done); });
}

// The value must be a JSON string: get<std::string>() throws on any other type.
QString text(const Json &value)
{
    return QString::fromStdString(value.get<std::string>());
}

// The transfers of the client, as the pages use them.
enum class Kind
{
    ServiceGet,
    ServicePost,
    Text,
    // A bare POST that carries none of the standard headers, and so no token.
    SizeCheck,
    Download
};

// Runs one transfer of that kind to the address: "success", or "failure" and whatever a failed
// download left in its folder.
QString transfer(Kind kind, const QString &url, qint64 expectedSize = 0)
{
    // Success has a different sign for each kind: an envelope with isSuccess(), a non-empty text,
    // a parsed JSON value, or a finished file.
    const auto verdict = [](bool ok) { return ok ? QStringLiteral("success") : QStringLiteral("failure"); };
    switch (kind) {
    case Kind::ServiceGet:
        return verdict(
            await<Envelope>([&](QObject *r, auto done) { Manager::getURL(url, r, done); })->isSuccess());
    case Kind::ServicePost:
        return verdict(await<Envelope>([&](QObject *r, auto done) {
                           Manager::postURL(url, QStringLiteral("[]"), r, done);
                       })->isSuccess());
    case Kind::Text:
        // getContentFromURL reports a failure as an empty text, so an empty answer has to count as
        // a failure here.
        return verdict(
            !await<QString>([&](QObject *r, auto done) { Manager::getContentFromURL(url, r, done); }, 20000)
                 ->isEmpty());
    case Kind::SizeCheck:
        // The inner optional is empty when the request failed or its answer could not be read.
        return verdict(await<std::optional<Json>>([&](QObject *r, auto done) {
                           Manager::getJsonViaPost(url, QStringLiteral("501,"), r, done);
                       })->has_value());
    case Kind::Download: {
        // The folder is new for each call and goes with it, so whatever is found in it comes from
        // this download.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("rec.krec"));
        const bool ok = *await<bool>(
            [&](QObject *r, auto done) {
                Manager::downloadOctetFromURL(url, path, expectedSize, r, nullptr, done);
            },
            20000);
        // Hidden and System are included so that a temporary file with a leading dot or a dangling
        // link would be listed too.
        QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        if (ok && left == QStringList{QStringLiteral("rec.krec")})
            return verdict(true);
        // Gives plain "failure" when the folder is empty. A leftover is named after it, as in
        // "failure rec.krec.part", and so fails a comparison with "failure". A download that
        // reports success but leaves anything besides rec.krec ends here as well.
        return (verdict(false) + u' ' + left.join(u' ')).trimmed();
    }
    }
    // Each case above returns; this covers the path on which the function would otherwise end
    // without a value.
    return {};
}

// Downloads the address, of no size announced, to the path; nothing when it never ended.
std::optional<bool> downloadTo(const QString &path, const QString &url)
{
    return await<bool>(
        [&](QObject *r, auto done) { Manager::downloadOctetFromURL(url, path, 0, r, nullptr, done); }, 10000);
}

// Port 0 lets the system pick a free port. The probe stops listening when it goes out of scope, so
// a connection to that port is then refused, unless another program takes it in the meantime.
QString unusedPortOrigin()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
}

} // namespace

// The slots share two servers and Manager's global state. They start from the state that init()
// sets, so a new test that changes anything else must restore it, also when a check fails halfway
// and returns.
class TestClient : public QObject
{
    Q_OBJECT

    Sim::Server m_server;
    // The same host on another port, which is enough to make it a different origin for the
    // redirect tests.
    Sim::Server m_elsewhere;
    // Raised by the handler set in initTestCase(), so a test can tell whether and how often a
    // reply asked for a new sign-in.
    int m_relogins = 0;

    QString test(const QString &route) const { return m_server.origin() + route; }

    // Leaves the new token in Manager, which later service calls send. A failed QVERIFY in here
    // leaves just this helper: the calling test is marked as failed but goes on.
    void signIn()
    {
        const auto reply = await<Envelope>([](QObject *r, auto done) {
            SignIn::login(QString::fromLatin1(Sim::demoEmail), QString::fromLatin1(Sim::demoPassword), r,
                          done);
        });
        QVERIFY(reply && reply->isSuccess());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.listen());
        QVERIFY(m_elsewhere.listen());
        m_server.setTestRoutes(true);
        m_elsewhere.setTestRoutes(true);
        // Has to come after listen(), which settles the port that origin() contains.
        Manager::API_BASE = m_server.origin() + QStringLiteral("/api/mini");
        Manager::setReloginHandler([this] { ++m_relogins; });
        // The locale is fixed because the applang header follows it and because tests compare
        // message texts such as "Unknown error" in English.
        Messages::setCurrentLocale(Messages::InterfaceLocale{QStringLiteral("en"), QStringLiteral("US")});
    }

    // Runs before each test function and each data row. A fault with times = 1 that a failed test
    // did not use up would otherwise answer a request of the next one. Faults are set on m_server
    // alone, so m_elsewhere needs just its request log emptied.
    void init()
    {
        m_relogins = 0;
        m_server.clearRequests();
        m_server.clearFaults();
        m_elsewhere.clearRequests();
        Manager::instance().token.reset();
        Manager::instance().lang.reset();
    }

    // A plus in an address must not reach the service as a blank, nor an ampersand as a parameter.
    void loginAddressEncodesEveryValue()
    {
        Manager::instance().appVersion = QStringLiteral("1.0 beta");
        // Shows the encoding character by character: "+" becomes %2B, "@" %40, "&" %26, and the
        // blank in the version %20 and not "+".
        QCOMPARE(SignIn::loginAddress(QStringLiteral("ops+night@example.com"), QStringLiteral("a&b")),
                 Manager::API_BASE + QStringLiteral("/login.php?username=ops%2Bnight%40example.com&pwd=a%26b"
                                                    "&type=1&isToC=1&appv=1.0%20beta&appp=MAC"));
        // init() does not reset the version, so it is cleared here.
        Manager::instance().appVersion.clear();
    }

    void addressDecodesToTheSamePairs()
    {
        // Holds the separators of a query, a blank, a percent sign and non-ASCII text. It serves
        // below as a value and as a key, because both have to be encoded.
        const QString awkward = QStringLiteral("a&b=c#d+e f 巡逻车 3%");
        // A number is sent as its decimal text, and a missing value as the text "null"; the
        // parameter is not left out.
        const Params params{{QStringLiteral("name"), awkward},
                            {awkward, QStringLiteral("key")},
                            {QStringLiteral("uid"), 42},
                            {QStringLiteral("absent"), std::nullopt}};
        const QString url = Manager::GET_API_URL(QStringLiteral("getStateInfo"), params);
        // An unencoded "#" would begin the fragment, and everything after it would never reach the
        // service.
        QVERIFY(!url.contains(u' ') && !url.contains(u'#'));
        QVERIFY(get(url));

        const QList<QPair<QString, QString>> expected{
            {QStringLiteral("method"), QStringLiteral("getStateInfo")},
            {QStringLiteral("name"), awkward},
            {awkward, QStringLiteral("key")},
            {QStringLiteral("uid"), QStringLiteral("42")},
            {QStringLiteral("absent"), QStringLiteral("null")}};
        // The server's query is a list of pairs, so this compares the order too: "method" comes
        // first, then the parameters as given.
        QCOMPARE(m_server.requests().last().query, expected);
        QCOMPARE(Manager::GET_API_URL(QStringLiteral("getStateInfo")),
                 Manager::API_BASE + QStringLiteral("/api.php?method=getStateInfo"));
    }

    void standardHeaders()
    {
        // Signed out: the authorization header is still there, empty.
        QVERIFY(get(test(QStringLiteral("/test/echo"))));
        auto headers = m_server.requests().last().headers;
        // Asked separately from the value, because value() returns an empty text for a missing
        // header as well.
        QVERIFY(headers.contains(QStringLiteral("authorization")));
        QCOMPARE(headers.value(QStringLiteral("authorization")), QString());
        QCOMPARE(headers.value(QStringLiteral("acclang")), QStringLiteral("en"));
        QCOMPARE(headers.value(QStringLiteral("applang")), QStringLiteral("en"));
        QCOMPARE(headers.value(QStringLiteral("mpidx")), QStringLiteral("1"));
        QCOMPARE(headers.value(QStringLiteral("accept")), QStringLiteral("application/json"));

        // Token, account language and interface language are changed together, then each is looked
        // for in its own header.
        Manager::instance().token = QStringLiteral("t0k3n");
        Manager::instance().lang = QStringLiteral("zh");
        Messages::setCurrentLocale(Messages::InterfaceLocale{QStringLiteral("zh"), QString()});
        QVERIFY(get(test(QStringLiteral("/test/echo"))));
        headers = m_server.requests().last().headers;
        QCOMPARE(headers.value(QStringLiteral("authorization")), QStringLiteral("t0k3n"));
        QCOMPARE(headers.value(QStringLiteral("acclang")), QStringLiteral("zh"));
        QCOMPARE(headers.value(QStringLiteral("applang")), QStringLiteral("zh"));

        // A language passed with the call goes before the "zh" set in Manager.
        QVERIFY(get(test(QStringLiteral("/test/echo")), QStringLiteral("en")));
        QCOMPARE(m_server.requests().last().headers.value(QStringLiteral("acclang")), QStringLiteral("en"));

        // A POST always says "en".
        QVERIFY(post(test(QStringLiteral("/test/echo")), QString()));
        QCOMPARE(m_server.requests().last().headers.value(QStringLiteral("acclang")), QStringLiteral("en"));

        QVERIFY(await<QString>([&](QObject *r, auto done) {
            Manager::getContentFromURL(test(QStringLiteral("/test/echo")), r, done);
        }));
        QCOMPARE(m_server.requests().last().headers.value(QStringLiteral("accept")),
                 QStringLiteral("text/plain"));
        // Puts back the locale of initTestCase(), which init() leaves alone.
        Messages::setCurrentLocale(Messages::InterfaceLocale{QStringLiteral("en"), QStringLiteral("US")});
    }

    void postBodies_data()
    {
        QTest::addColumn<PostBody>("body");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("contentType");

        QTest::newRow("text as it is")
            << PostBody(QStringLiteral("[17, \"x\"]")) << QByteArray("[17, \"x\"]") << "application/json";
        QTest::newRow("map, compact, member order kept, UTF-8")
            << PostBody(Json{{"uids", {3, 1}}, {"gids", Json::array()}, {"txt", "巡逻"}})
            << QByteArray("{\"uids\":[3,1],\"gids\":[],\"txt\":\"巡逻\"}") << "application/json";
        // Unlike the compact JSON above, this form has ", " between the numbers and names no
        // content type.
        QTest::newRow("integer list")
            << PostBody(QList<qint64>{1, 22, 333}) << QByteArray("[1, 22, 333]") << "";
        QTest::newRow("empty integer list") << PostBody(QList<qint64>{}) << QByteArray("[]") << "";
    }

    void postBodies()
    {
        QFETCH(PostBody, body);
        QFETCH(QByteArray, sent);
        QFETCH(QString, contentType);
        QVERIFY(post(test(QStringLiteral("/test/echo")), body));
        // Copied on purpose: requests() returns a list by value, so a reference to its last entry
        // would dangle after this statement.
        const Sim::Request request = m_server.requests().last();
        QCOMPARE(request.verb, QStringLiteral("POST"));
        QCOMPARE(request.body, sent);
        QCOMPARE(request.headers.value(QStringLiteral("content-type")), contentType);
    }

    // GET and POST have separate columns because the client's own envelopes differ between them:
    // an empty body gives another message, and a status such as 204 gives ret -1 for GET but -2
    // for POST.
    void clientMadeEnvelopes_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<qint64>("getRet");
        QTest::addColumn<QString>("getMsg");
        QTest::addColumn<qint64>("postRet");
        QTest::addColumn<QString>("postMsg");

        const QString unknown = QStringLiteral("Unknown error");
        // Messages are compared character for character, so this text has to match the client's,
        // including its spelling and the full-width colon.
        const QString status204 = QStringLiteral("Newtwork error, errcode：204");
        // Sends the bytes as hex digits in the address, so that a NUL or an invalid UTF-8 byte
        // reaches the server's reply unchanged.
        const auto hex = [](const QByteArray &bytes) {
            return QStringLiteral("/test/raw?hex=") + bytes.toHex();
        };
        QTest::newRow("empty body") << "/test/empty" << qint64(-1) << "接口异常" << qint64(-1) << unknown;
        // A 2xx status other than 200 is no usable reply, and the message names the status. With
        // 404 and 500 it is just the general one.
        QTest::newRow("204") << "/test/status/204" << qint64(-1) << status204 << qint64(-2) << status204;
        QTest::newRow("201") << "/test/status/201" << qint64(-1) << "Newtwork error, errcode：201"
                             << qint64(-2) << "Newtwork error, errcode：201";
        QTest::newRow("404") << "/test/status/404" << qint64(-1) << unknown << qint64(-1) << unknown;
        QTest::newRow("500") << "/test/status/500" << qint64(-1) << unknown << qint64(-1) << unknown;
        QTest::newRow("not JSON") << hex("<html>oops</html>") << qint64(-1) << unknown << qint64(-1)
                                  << unknown;
        QTest::newRow("JSON array") << hex("[1,2,3]") << qint64(-1) << unknown << qint64(-1) << unknown;
        QTest::newRow("truncated JSON")
            << hex("{\"ret\":0,\"msg\":\"o") << qint64(-1) << unknown << qint64(-1) << unknown;
        // The whole body has to be one JSON value. A parser that stopped at the NUL would take
        // this for a success.
        QTest::newRow("text after a NUL") << hex(QByteArray("{\"ret\":0,\"msg\":\"ok\"}") + '\0' + "garbage")
                                          << qint64(-1) << unknown << qint64(-1) << unknown;
        QTest::newRow("dropped connection") << "/test/drop" << qint64(-1) << unknown << qint64(-1) << unknown;
        // The literal is split after \xff because a hex escape takes as many digits as follow, and
        // the "b" would become part of it. The service's own ret 3 comes through unchanged; just
        // the bad byte is replaced.
        QTest::newRow("invalid UTF-8 is replaced")
            << hex("{\"ret\":3,\"msg\":\"a\xff"
                   "b\"}")
            << qint64(3) << QStringLiteral("a\uFFFDb") << qint64(3) << QStringLiteral("a\uFFFDb");
        // A ret given as the text "0" still reads as the number 0.
        QTest::newRow("numbers as texts")
            << hex(R"({"ret":"0","msg":"fine"})") << qint64(0) << "fine" << qint64(0) << "fine";
    }

    void clientMadeEnvelopes()
    {
        QFETCH(QString, route);
        QFETCH(qint64, getRet);
        QFETCH(QString, getMsg);
        QFETCH(qint64, postRet);
        QFETCH(QString, postMsg);

        const auto got = get(test(route));
        QVERIFY(got);
        QCOMPARE(got->ret(), getRet);
        QCOMPARE(got->msg(), getMsg);

        const auto posted = post(test(route), QStringLiteral("{}"));
        QVERIFY(posted);
        QCOMPARE(posted->ret(), postRet);
        QCOMPARE(posted->msg(), postMsg);
        // None of these failures may look like an expired sign-in, although several have ret -1,
        // as the re-login envelope does.
        QCOMPARE(m_relogins, 0);
    }

    void noConnection()
    {
        // A refused connection gives the same envelope as an unreadable reply, so callers have one
        // case to handle.
        const auto got = get(unusedPortOrigin() + QStringLiteral("/api/mini/api.php?method=getStateInfo"));
        QVERIFY(got);
        QCOMPARE(got->ret(), -1);
        QCOMPARE(got->msg(), QStringLiteral("Unknown error"));

        const auto content = await<QString>(
            [&](QObject *r, auto done) { Manager::getContentFromURL(unusedPortOrigin(), r, done); });
        QCOMPARE(content, QString());
    }

    void oddButValidReplies()
    {
        // Without "ret" the reply comes back unchanged, and callers see no success.
        const auto noRet = get(test(QStringLiteral("/test/raw?hex=") + QByteArray(R"({"msg":"x"})").toHex()));
        // ret() is itself an optional, empty when the reply has no "ret". That must not be read as
        // 0, which would mean success.
        QVERIFY(noRet && !noRet->ret() && !noRet->isSuccess() && noRet->msg() == QStringLiteral("x"));

        // Builds a valid object around `depth` arrays inside each other, e.g. depth 3 gives
        // {"ret":0,"deep":[[[]]]}.
        const auto nested = [&](int depth) {
            const QByteArray body =
                "{\"ret\":0,\"deep\":" + QByteArray(depth, '[') + QByteArray(depth, ']') + "}";
            return get(test(QStringLiteral("/test/raw?hex=") + body.toHex()));
        };
        QVERIFY(nested(500)->isSuccess());
        // Nesting far beyond any real reply is unreadable, not a crash.
        QCOMPARE(nested(100000)->msg(), QStringLiteral("Unknown error"));

        const auto huge = get(test(QStringLiteral("/test/raw?hex=") +
                                   QByteArray(R"({"ret":0,"big":123456789012345678901234567890})").toHex()));
        // An integer too large for 64 bits turns into a floating-point number and does not make
        // the whole reply unreadable.
        QVERIFY(huge && huge->isSuccess() && (*huge)["big"].is_number_float());
    }

    // The fast parser refuses integers beyond 64 bits, so such a reply takes the other parser:
    // the nesting limit must be the same there.
    void nestingLimitHoldsOnEveryPath()
    {
        // The integer comes first, so the fast parser stops at it before it meets the nesting.
        const auto nested = [](int depth, const QByteArray &number) {
            return "{\"ret\":0,\"n\":" + number + ",\"deep\":" + QByteArray(depth, '[') +
                   QByteArray(depth, ']') + "}";
        };
        // This is 2^64, one more than the largest unsigned 64-bit integer, and so the smallest
        // positive integer that does not fit.
        const QByteArray bigInteger = "18446744073709551616";
        // Compares the two parsers with each other at each depth instead of naming the limit. With
        // "1" the fast parser decides, with bigInteger the other one, and both must accept or both
        // refuse.
        for (int depth = 1015; depth <= 1030; ++depth) {
            const bool plain = Request::parseJson(nested(depth, "1")).has_value();
            QCOMPARE(Request::parseJson(nested(depth, bigInteger)).has_value(), plain);
        }
        // Without this, the loop would also pass if the second parser and the first refused every
        // depth; at depth 1000 a reply must still be readable.
        QVERIFY(Request::parseJson(nested(1000, bigInteger)));

        // A 10 MB reply of nested arrays is unreadable and does not hang the client, whichever parser
        // gets it. The bound is far above any busy machine's time; speed is the benchmarks' concern.
        for (const QByteArray &number : {QByteArray("1"), bigInteger}) {
            // Five million opening and as many closing brackets make the 10 MB. The body is set as
            // a fault because the /test/raw route would need twice that many hex digits in the
            // address.
            m_server.setFault(QStringLiteral("getStateInfo"),
                              {.body = nested(5'000'000, number), .times = 1});
            QElapsedTimer clock;
            clock.start();
            const auto reply = get(Manager::GET_API_URL(QStringLiteral("getStateInfo")));
            QVERIFY(reply);
            QCOMPARE(reply->ret(), -1);
            // The message matters here: ret is -1 for an expired sign-in too, but that one says
            // "Need to re-login".
            QCOMPARE(reply->msg(), QStringLiteral("Unknown error"));
            QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
        }
    }

    // These two values of ret both mean that the sign-in is no longer valid, and the client has to
    // treat them alike.
    void reloginRule_data()
    {
        QTest::addColumn<int>("ret");
        QTest::newRow("-4") << -4;
        QTest::newRow("-999") << -999;
    }

    void reloginRule()
    {
        QFETCH(int, ret);
        const QString route = QStringLiteral("/test/ret?value=%1").arg(ret);
        const auto got = get(test(route));
        QVERIFY(got);
        QCOMPARE(got->ret(), -1);
        // The caller does not get the service's own ret: -4 and -999 both become -1 with this
        // message.
        QCOMPARE(got->msg(), QStringLiteral("Need to re-login"));
        const auto posted = post(test(route), QStringLiteral("[]"));
        QCOMPARE(posted->ret(), -1);
        // One call of the handler for the GET and one for the POST.
        QCOMPARE(m_relogins, 2);
    }

    void tokenIsChecked()
    {
        // Built once and used signed out, signed in and with a stale token: the token travels in a
        // header, so the address stays the same.
        const QString stateInfo = Manager::GET_API_URL(QStringLiteral("getStateInfo"));
        auto reply = get(stateInfo);
        QVERIFY(reply && reply->ret() == -1);
        QCOMPARE(m_relogins, 1);

        signIn();
        reply = get(stateInfo);
        QVERIFY(reply && reply->isSuccess());
        // Shows that the token was matched to an account: the count in the answer has to equal the
        // number of devices the server holds for user 1001.
        QCOMPARE(Conv::intVal((*reply)["dcount"]), m_server.devices(1001).size());
        // Still 1 from the call made while signed out; a successful call must not add to it.
        QCOMPARE(m_relogins, 1);

        Manager::instance().token = QStringLiteral("stale");
        reply = get(stateInfo);
        QVERIFY(reply && reply->ret() == -1);
        QCOMPARE(m_relogins, 2);
    }

    void auxiliaryTransfers()
    {
        // The line break and the Chinese text show that the body is taken as UTF-8 and handed over
        // whole, without being read as an envelope.
        const auto content = await<QString>([&](QObject *r, auto done) {
            Manager::getContentFromURL(test(QStringLiteral("/test/text?body=") +
                                            QUrl::toPercentEncoding(QStringLiteral("1,2\n巡逻"))),
                                       r, done);
        });
        QCOMPARE(content, QStringLiteral("1,2\n巡逻"));
        QCOMPARE(await<QString>([&](QObject *r, auto done) {
                     Manager::getContentFromURL(test(QStringLiteral("/test/status/404")), r, done);
                 }),
                 QString());

        // A token is set so that its absence from the echoed headers below proves something.
        Manager::instance().token = QStringLiteral("secret");
        const auto json = await<std::optional<Json>>([&](QObject *r, auto done) {
            Manager::getJsonViaPost(test(QStringLiteral("/test/echo")), QStringLiteral("[1,2]"), r, done);
        });
        // The outer optional says that an answer came, the inner one that it was readable JSON.
        // The failed request below has the first without the second.
        QVERIFY(json && *json);
        QCOMPARE(text((**json)["body"]), QStringLiteral("[1,2]"));
        // The bare POST carries none of the standard headers.
        QVERIFY(!(**json)["headers"].contains("authorization"));
        QVERIFY(!(**json)["headers"].contains("mpidx"));

        const auto failed = await<std::optional<Json>>([&](QObject *r, auto done) {
            Manager::getJsonViaPost(test(QStringLiteral("/test/status/500")), QStringLiteral("[]"), r, done);
        });
        QVERIFY(failed && !*failed);
    }

    void answerAfterTheReceiverIsGoneIsDropped()
    {
        // The fault holds the answer back until releaseHeld(), so its order against the receiver's
        // end does not depend on timing. The designated initialisers have to follow the order of
        // Fault's members.
        m_server.setFault(QStringLiteral("getStateInfo"),
                          {.body = QByteArray(R"({"ret":0})"), .untilReleased = true, .times = 1});
        // Lives outside the block, so that a callback coming after the receiver's end would still
        // write to a valid variable.
        bool called = false;
        {
            QObject receiver;
            Manager::getURL(Manager::GET_API_URL(QStringLiteral("getStateInfo")), &receiver,
                            [&](const Envelope &) { called = true; });
            // The request must have reached the server before the block ends; otherwise the test
            // might destroy the receiver before there was anything to answer.
            QTRY_COMPARE(m_server.requestCount(QStringLiteral("getStateInfo")), 1);
        }
        // Answered once the receiver has gone; a request sent after the answer is answered later.
        m_server.releaseHeld();
        LocalService::roundTrip(m_server);
        QVERIFY(!called);
    }

    // A service that takes the connection and never answers ends every transfer after the
    // time-out, with the same outcome as no connection.
    void silentServiceTimesOut()
    {
        // The time-out applies to the whole process. The guard restores it also when a failed
        // check returns early.
        const auto restore = qScopeGuard([] { Request::setTimeout(std::chrono::seconds(30)); });
        Request::setTimeout(std::chrono::milliseconds(400));
        // Would answer after 600 s, far beyond the 400 ms set above, so within this test the
        // address stays silent.
        const QString hole = test(QStringLiteral("/test/slow?ms=600000"));
        QElapsedTimer clock;
        clock.start();

        const auto got = get(hole);
        QVERIFY(got);
        QCOMPARE(got->ret(), -1);
        QCOMPARE(got->msg(), QStringLiteral("Unknown error"));
        const auto posted = post(hole, QStringLiteral("[]"));
        QVERIFY(posted);
        QCOMPARE(posted->ret(), -1);
        QCOMPARE(posted->msg(), QStringLiteral("Unknown error"));
        // This transfer and the bare POST below have no envelope to report a time-out in: one
        // gives an empty text, the other an empty inner optional.
        QCOMPARE(await<QString>([&](QObject *r, auto done) { Manager::getContentFromURL(hole, r, done); }),
                 QString());
        const auto json = await<std::optional<Json>>(
            [&](QObject *r, auto done) { Manager::getJsonViaPost(hole, QStringLiteral("[]"), r, done); });
        QVERIFY(json && !*json);
        // Four waits of the shortened time-out, far from four of the usual 30 s even on a busy machine.
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));

        // An answer inside the time-out still arrives.
        QVERIFY(get(test(QStringLiteral("/test/slow?ms=100")))->isSuccess());
    }

    // A download ends when no byte has come for the time-out, however long it runs in all.
    void downloadTimesOutOnlyWhenItStalls_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("expected");
        // 2000 bytes in pieces of 200 are ten pieces, 150 ms apart, so the whole takes more than
        // 1.3 s against a time-out of 600 ms. Each gap alone is well inside it, so the download
        // has to succeed.
        QTest::newRow("bytes keep coming, longer than the time-out in all")
            << "/test/file?size=2000&chunk=200&interval=150" << true;
        // The second piece would come after 600 s, so the time-out has to end the download with
        // part of the file received.
        QTest::newRow("stalls after the first bytes")
            << "/test/file?size=2000&chunk=200&interval=600000" << false;
    }

    void downloadTimesOutOnlyWhenItStalls()
    {
        QFETCH(QString, route);
        QFETCH(bool, expected);
        const auto restore = qScopeGuard([] { Request::setTimeout(std::chrono::seconds(30)); });
        Request::setTimeout(std::chrono::milliseconds(600));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("rec.bin"));
        const auto done = downloadTo(path, test(route));
        QVERIFY(done);
        QCOMPARE(*done, expected);
        // The file is there exactly when the download succeeded; bytes that arrived before the
        // stall are not left under the final name.
        QCOMPARE(QFileInfo::exists(path), expected);
    }

    void download()
    {
        QTemporaryDir dir;
        // The folders sub/folder do not exist yet; the download has to create them.
        const QString path = dir.filePath(QStringLiteral("sub/folder/rec.bin"));
        QList<int> percents;
        std::optional<bool> done;
        QObject receiver;
        // Called directly and not through downloadTo(), because the test needs the progress
        // callback. Ten pieces 20 ms apart give it time to report more than once.
        Manager::downloadOctetFromURL(
            test(QStringLiteral("/test/file?size=300000&chunk=30000&interval=20")), path, 300000, &receiver,
            [&](int p) { percents.append(p); }, [&](bool ok) { done = ok; });
        QTRY_VERIFY_WITH_TIMEOUT(done.has_value(), 10000);
        QVERIFY(*done);
        QVERIFY(percents.size() >= 3);
        // Progress may repeat a value but not go back, and it has to end on exactly 100.
        QVERIFY(std::is_sorted(percents.begin(), percents.end()));
        QCOMPARE(percents.last(), 100);

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(bytes.size(), 300000);
        // The byte at position i is expected to be i % 251, so the last one is 299999 - 251 * 1195
        // = 54. The right length with shifted content would fail here.
        QCOMPARE(quint8(bytes.at(299999)), quint8(299999 % 251));
    }

    void failedDownloadLeavesNoFile_data()
    {
        QTest::addColumn<QString>("route");
        // The connection closes after 120000 of 300000 bytes, so part of the file has already
        // arrived when the transfer fails.
        QTest::newRow("connection dropped halfway")
            << "/test/file?size=300000&chunk=30000&interval=10&dropAfter=120000";
        QTest::newRow("404") << "/test/status/404";
        // 204 is a success in HTTP, but it brings no content and therefore no file.
        QTest::newRow("204") << "/test/status/204";
    }

    void failedDownloadLeavesNoFile()
    {
        QFETCH(QString, route);
        QTemporaryDir dir;
        const auto done = downloadTo(dir.filePath(QStringLiteral("rec.bin")), test(route));
        QVERIFY(done);
        QVERIFY(!*done);
        // Hidden files are listed too, so a temporary file left behind would be found as well as a
        // partial rec.bin.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void downloadStopsWithItsReceiver()
    {
        // Thirty pieces 20 ms apart take more than half a second, which leaves time to end the
        // receiver in the middle of the transfer.
        const QString file = test(QStringLiteral("/test/file?size=300000&chunk=10000&interval=20"));
        QTemporaryDir dir;
        bool called = false;
        {
            QObject receiver;
            bool underWay = false;
            Manager::downloadOctetFromURL(
                file, dir.filePath(QStringLiteral("rec.bin")), 300000, &receiver,
                [&](int percent) { underWay = percent > 0; }, [&](bool) { called = true; });
            // Waits for the first progress above 0, so the receiver goes while bytes are arriving
            // and not before the transfer began.
            QTRY_VERIFY(underWay);
        }
        // The same file again, for a receiver that stays: served as the first was, it ends after
        // the first would have.
        QTemporaryDir elsewhere;
        const auto again = await<bool>(
            [&](QObject *r, auto done) {
                Manager::downloadOctetFromURL(file, elsewhere.filePath(QStringLiteral("rec.bin")), 300000, r,
                                              nullptr, done);
            },
            20000);
        QVERIFY(again && *again);
        QVERIFY(!called);
        // The abandoned download has to tidy up after itself, although nobody is told how it
        // ended.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // A redirect never carries the token off the origin it was sent to: service methods are not
    // followed elsewhere, the transfers that need no token are, without it.
    void redirectsKeepTheTokenHome_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("elsewhere");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("tokenSeen"); // by the redirect's target; "-" when nothing arrived

        // tokenSeen has four forms: "secret" for the token, "" for an authorization header that
        // arrived empty, "(none)" for a request without that header, and "-" when the target got
        // no request.
        const auto row = [](const char *name, Kind kind, bool elsewhere, int status, const char *outcome,
                            const char *tokenSeen) {
            QTest::newRow(name) << int(kind) << elsewhere << status << outcome << tokenSeen;
        };
        row("service GET, same origin", Kind::ServiceGet, false, 302, "success", "secret");
        row("service POST 307, same origin", Kind::ServicePost, false, 307, "success", "secret");
        // For a service method the redirect itself is the failure: "-" demands that the other
        // origin is not contacted at all.
        row("service GET, other origin", Kind::ServiceGet, true, 302, "failure", "-");
        row("service POST 308, other origin", Kind::ServicePost, true, 308, "failure", "-");
        row("plain text, same origin", Kind::Text, false, 301, "success", "secret");
        // A text is fetched from the other origin, but its authorization header goes there empty.
        row("plain text, other origin", Kind::Text, true, 302, "success", "");
        row("size check, other origin", Kind::SizeCheck, true, 307, "success", "(none)");
        row("download, other origin", Kind::Download, true, 302, "success", "(none)");
    }

    void redirectsKeepTheTokenHome()
    {
        QFETCH(int, kind);
        QFETCH(bool, elsewhere);
        QFETCH(int, status);
        QFETCH(QString, outcome);
        QFETCH(QString, tokenSeen);
        Manager::instance().token = QStringLiteral("secret");
        const Sim::Server &target = elsewhere ? m_elsewhere : m_server;
        const QString to = target.origin() + QStringLiteral("/test/echo");
        // The encoded address goes in with the last arg(): it contains texts such as %2F, which a
        // further arg() would take for the place marker %2.
        const QString from = test(QStringLiteral("/test/redirect?status=%1&to=%2")
                                      .arg(status)
                                      .arg(QString::fromLatin1(QUrl::toPercentEncoding(to))));

        QCOMPARE(transfer(Kind(kind), from), outcome);
        // One copy is kept because requests() returns a new list on each call, and the iterators
        // below have to belong to the same one. On the same origin it also holds the
        // /test/redirect request, hence the search by path.
        const QList<Sim::Request> arrived = target.requests();
        const auto echo = std::find_if(arrived.begin(), arrived.end(),
                                       [](const Sim::Request &r) { return r.path == u"/test/echo"; });
        // The fallback of value() tells a missing header from an empty one.
        QCOMPARE(echo == arrived.end()
                     ? QStringLiteral("-")
                     : echo->headers.value(QStringLiteral("authorization"), QStringLiteral("(none)")),
                 tokenSeen);
        // 307 and 308 keep the verb and the body.
        if (echo != arrived.end() && (status == 307 || status == 308) && Kind(kind) != Kind::Download)
            QCOMPARE(echo->verb, Kind(kind) == Kind::ServicePost || Kind(kind) == Kind::SizeCheck
                                     ? QStringLiteral("POST")
                                     : QStringLiteral("GET"));
    }

    // The rule each hop passes; https services cannot run here, so the downgrade is shown on the rule.
    void redirectHops_data()
    {
        // Covers the decision by itself, without a network: SameOrigin may keep the token,
        // OtherOrigin is another address that may be followed without it, and Refused ends the
        // transfer.
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("hop");
        const auto row = [](const char *name, const char *from, const char *to, Request::Hop hop) {
            QTest::newRow(name) << from << to << int(hop);
        };
        row("same origin", "https://svc.example/a", "https://svc.example/b?x=1", Request::Hop::SameOrigin);
        // Host names are compared without regard to case, and 443 is the port that https implies,
        // so both addresses have one origin.
        row("implied port given", "https://svc.example/a", "https://SVC.example:443/b",
            Request::Hop::SameOrigin);
        row("another host", "https://svc.example/a", "https://cdn.example/b", Request::Hop::OtherOrigin);
        row("another port", "http://127.0.0.1:8600/a", "http://127.0.0.1:8601/a", Request::Hop::OtherOrigin);
        // The change of scheme makes it another origin even with the same host, but moving up to
        // https is not refused.
        row("http up to https", "http://svc.example/a", "https://svc.example/a", Request::Hop::OtherOrigin);
        // Having the same host does not help: a step from https down to http is refused.
        row("https down to http, same host", "https://svc.example/a", "http://svc.example/a",
            Request::Hop::Refused);
        row("https down to http, elsewhere", "https://svc.example/a", "http://cdn.example/a",
            Request::Hop::Refused);
        row("another scheme", "http://svc.example/a", "file:///etc/passwd", Request::Hop::Refused);
        row("no host", "http://svc.example/a", "http:///a", Request::Hop::Refused);
    }

    void redirectHops()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, hop);
        QCOMPARE(int(Request::redirectHop(QUrl(from), QUrl(to))), hop);
    }

    // Each transfer kind has a bound, checked as the bytes arrive whether or not the length is
    // announced; past it the transfer fails as a broken one does, and a download leaves no file.
    void repliesHaveABound_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("faultOn"); // a method, or a path prefix
        QTest::addColumn<QString>("path");    // under that prefix
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("lengthUnsaid");
        QTest::addColumn<qint64>("expectedSize");
        QTest::addColumn<QString>("outcome");

        // The bounds are read from Manager, so the rows stay at the edge when a limit is changed.
        const qint64 reply = Manager::replyLimit;
        const qint64 text = Manager::textLimit;
        // Comes to 89036 bytes, the size the caller says to expect in the recording rows.
        const qint64 announced = 36 + 500 * 178;
        const qint64 margin = Manager::recordingMargin;
        const qint64 day = Manager::recordingMaxBytes;
        // Rows for a service method leave the path empty, and repliesHaveABound() then builds the
        // address from the method's name. Rows for a path prefix get an address under that prefix.
        const auto row = [](const char *name, Kind kind, QString faultOn, qint64 size, bool unsaid,
                            qint64 expected, const char *outcome) {
            QString path;
            if (faultOn == u"/gps/")
                path = QStringLiteral("/gps/20001/2024-05-01.txt");
            else if (faultOn == u"/recfile/")
                path = QStringLiteral("/recfile/501/2024-05-01.krec");
            else if (faultOn == u"/reccheck")
                path = QStringLiteral("/reccheck?date=2024-05-01");
            QTest::newRow(name) << int(kind) << faultOn << path << size << unsaid << expected << outcome;
        };
        // The bound itself is still allowed; the next rows are one byte larger and fail.
        row("service GET at the bound", Kind::ServiceGet, "getStateInfo", reply, true, 0, "success");
        row("service GET past it", Kind::ServiceGet, "getStateInfo", reply + 1, false, 0, "failure");
        // Without a Content-Length the client cannot refuse the reply from its headers and has to
        // count the bytes as they come.
        row("service GET past it, length unsaid", Kind::ServiceGet, "getStateInfo", reply + 1, true, 0,
            "failure");
        row("service POST past it, length unsaid", Kind::ServicePost, "getUserDeviceList", reply + 1, true, 0,
            "failure");
        row("size check past it, length unsaid", Kind::SizeCheck, "/reccheck", reply + 1, true, 0, "failure");
        // Three times the service bound succeeds, so texts have a larger limit of their own.
        row("GPS text well past the service bound", Kind::Text, "/gps/", 3 * reply, true, 0, "success");
        row("GPS text past its bound", Kind::Text, "/gps/", text + 1, false, 0, "failure");
        row("GPS text past its bound, length unsaid", Kind::Text, "/gps/", text + 1, true, 0, "failure");
        row("recording as announced", Kind::Download, "/recfile/", announced, false, announced, "success");
        // A recording may be larger than announced by up to the margin, inclusive; the next row
        // has one byte more and fails.
        row("recording within the margin", Kind::Download, "/recfile/", announced + margin, true, announced,
            "success");
        row("recording past the margin", Kind::Download, "/recfile/", announced + margin + 1, false,
            announced, "failure");
        row("recording past the margin, length unsaid", Kind::Download, "/recfile/", announced + margin + 1,
            true, announced, "failure");
        // An expected size of 0 means unknown, so there is nothing to add the margin to and
        // recordingMaxBytes alone is the bound.
        row("recording of unknown size past a day", Kind::Download, "/recfile/", day + 1, false, 0,
            "failure");
        // The body is smaller than the announced size and still fails: an announcement cannot
        // raise the bound above recordingMaxBytes.
        row("recording announced beyond a day", Kind::Download, "/recfile/", day + 1, false, day + 1000,
            "failure");
    }

    void repliesHaveABound()
    {
        QFETCH(int, kind);
        QFETCH(QString, faultOn);
        QFETCH(QString, path);
        QFETCH(qint64, size);
        QFETCH(bool, lengthUnsaid);
        QFETCH(qint64, expectedSize);
        QFETCH(QString, outcome);
        // The fault applies once, to the method or to whatever path lies under the prefix. Its
        // generated body would read as ret 0 if taken whole, so a missing bound would show up as
        // "success".
        m_server.setFault(faultOn, {.times = 1, .bodyBytes = size, .lengthUnsaid = lengthUnsaid});
        const QString url = path.isEmpty() ? Manager::GET_API_URL(faultOn) : m_server.origin() + path;
        QCOMPARE(transfer(Kind(kind), url, expectedSize), outcome);
        QCOMPARE(m_relogins, 0);
    }

    // The file is the user's alone, and a link planted under its name is replaced, not followed.
    void downloadIsWrittenPrivately()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("rec.krec"));
        const QString victim = dir.filePath(QStringLiteral("victim"));
        QFile planted(victim);
        QVERIFY(planted.open(QIODevice::WriteOnly));
        planted.write("keep");
        planted.close();
        // Puts a link at the download's target path that points to the victim file; writing
        // through it would overwrite "keep".
        QVERIFY(QFile::link(victim, path));

        // With a umask of 0 the system removes no permission bits, so the mode found below is the
        // one the download asked for. Under a strict umask such as 077 a file created with wider
        // permissions would pass unnoticed.
        const mode_t before = ::umask(0);
        const auto restore = qScopeGuard([before] { ::umask(before); });
        const auto done = await<bool>([&](QObject *r, auto finished) {
            Manager::downloadOctetFromURL(test(QStringLiteral("/test/file?size=1000")), path, 1000, r,
                                          nullptr, finished);
        });
        QVERIFY(done && *done);
        QVERIFY(!QFileInfo(path).isSymLink());
        struct stat info = {};
        // lstat looks at the entry itself; stat would follow a link and report on its target.
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &info), 0);
        // The mask keeps the set-id and sticky bits along with the permissions, so these must be
        // clear too.
        QCOMPARE(info.st_mode & 07777, mode_t(0600));
        QCOMPARE(QFileInfo(path).size(), 1000);
        QVERIFY(planted.open(QIODevice::ReadOnly));
        QCOMPARE(planted.readAll(), QByteArray("keep"));
    }

    // A file under the name that another user owns stays as it is.
    void downloadLeavesAnotherUsersFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("rec.krec"));
        QFile other(path);
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("theirs");
        other.close();
        // Gives the file to another user id; the -1 leaves its group as it is. Changing the owner
        // needs privileges, so an ordinary run skips the test here.
        if (::chown(QFile::encodeName(path).constData(), ::geteuid() + 1000, uid_t(-1)) != 0)
            QSKIP("only root can give a file to another user");
        const auto done = await<bool>([&](QObject *r, auto finished) {
            Manager::downloadOctetFromURL(test(QStringLiteral("/test/file?size=1000")), path, 1000, r,
                                          nullptr, finished);
        });
        QVERIFY(done && !*done);
        QVERIFY(other.open(QIODevice::ReadOnly));
        QCOMPARE(other.readAll(), QByteArray("theirs"));
        // The refused download must not leave a temporary file beside the existing one either.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("rec.krec")});
    }

    // A -4 about the token of an earlier sign-in arrives after the next sign-in: that one stays.
    void staleSignInAnswerKeepsTheNewSignIn()
    {
        signIn();
        // The 4 s delay leaves time for the second sign-in before this answer arrives. The fault
        // is bound to getStateInfo, so the login itself is not held up.
        m_server.setFault(QStringLiteral("getStateInfo"),
                          {.body = R"({"ret":-4,"msg":"expired"})", .delayMs = 4000, .times = 1});
        QObject receiver;
        std::optional<Envelope> late;
        Manager::getURL(Manager::GET_API_URL(QStringLiteral("getStateInfo")), &receiver,
                        [&](const Envelope &rsp) { late = rsp; });
        // Copied before the second sign-in replaces it. The request above was sent with this
        // token.
        const QString earlier = *Manager::instance().token;
        signIn();
        // If both sign-ins gave the same token, the late answer would be about the current one and
        // the test would prove nothing.
        QVERIFY(*Manager::instance().token != earlier);
        QTRY_VERIFY_WITH_TIMEOUT(late.has_value(), 20000);
        // The caller still gets the failure; what must not happen is a call of the re-login
        // handler, which would end the new sign-in.
        QCOMPARE(late->ret(), -1);
        QCOMPARE(m_relogins, 0);

        // The same answer to a request sent with the current token still signs out.
        m_server.setFault(QStringLiteral("getStateInfo"),
                          {.body = R"({"ret":-4,"msg":"expired"})", .times = 1});
        QVERIFY(get(Manager::GET_API_URL(QStringLiteral("getStateInfo"))));
        QCOMPARE(m_relogins, 1);
    }

    // A large reply is read on the background pool: while that pool is held the window's loop
    // goes on and the answer waits; released, it arrives whole, and -4 still acts. A small one
    // never waits for the pool, and a receiver gone meanwhile gets nothing.
    void largeRepliesAreReadOffTheUiThread()
    {
        signIn();
        // 204800 characters, meant to put the reply above the size from which reading moves to the
        // pool.
        const QByteArray filler(200 * 1024, 'x');
        const QByteArray large =
            QByteArray("{\"ret\":0,\"msg\":\"ok\",\"result\":{\"pad\":\"") + filler + "\"}}";
        const QString url = Manager::GET_API_URL(QStringLiteral("getStateInfo"));
        // A transfer larger than the replies, read on the UI thread, sent after them and read
        // whole: by then the replies have arrived too.
        const auto largeRoundTrip = [this] {
            // Fetches a plain text, which does not need the blocked pool, and waits for it to
            // finish.
            const auto text = await<QString>(
                [&](QObject *r, auto done) {
                    Manager::getContentFromURL(test(QStringLiteral("/test/file?size=250000")), r, done);
                },
                20000);
            QVERIFY(text && !text->isEmpty());
        };

        // Keeps the background pool busy until release(), so a reply that needs it can arrive but
        // not be read.
        BackgroundPool::Blocked pool;
        // Applies to one request: the large reply goes to the getURL below, and the later get(url)
        // receives the method's own small answer.
        m_server.setFault(QStringLiteral("getStateInfo"), {.body = large, .times = 1});
        QObject receiver;
        std::optional<Envelope> got;
        Manager::getURL(url, &receiver, [&](const Envelope &rsp) { got = rsp; });
        // The first request must have taken the fault before the second goes out; otherwise the
        // two replies could be swapped.
        QTRY_VERIFY(m_server.requestCount(QStringLiteral("getStateInfo")) > 0);
        QVERIFY(get(url)->isSuccess()); // a small reply, read at once
        largeRoundTrip();
        // The reply has arrived by now, so an empty `got` means that its reading is waiting for
        // the pool.
        QVERIFY(!got);

        auto gone = std::make_unique<QObject>();
        bool goneAnswered = false;
        m_server.setFault(QStringLiteral("getStateInfo"), {.body = large, .times = 1});
        // The count is taken before the call because getStateInfo has already been requested;
        // waiting for any count above 0 would end at once.
        const int asked = m_server.requestCount(QStringLiteral("getStateInfo"));
        Manager::getURL(url, gone.get(), [&](const Envelope &) { goneAnswered = true; });
        QTRY_VERIFY(m_server.requestCount(QStringLiteral("getStateInfo")) > asked);
        largeRoundTrip();
        // The receiver goes after its reply has arrived but before the pool reads it, so the check
        // has to be made when the result is handed over.
        gone.reset();

        pool.release();
        QTRY_VERIFY_WITH_TIMEOUT(got.has_value(), 20000);
        QVERIFY(got->isSuccess());
        // The pad has to come back with its full 204800 characters.
        QCOMPARE(got->json()["result"]["pad"].get<std::string>().size(), std::size_t(filler.size()));
        // Both readings have ended and handed over what they had.
        QVERIFY(BackgroundPool::drained());
        QVERIFY(!goneAnswered);

        // The re-login rule has to work on this route too: a large reply with ret -4 is read by
        // the pool, now free again, and still calls the handler once.
        const QByteArray expired = QByteArray("{\"ret\":-4,\"msg\":\"") + filler + "\"}";
        m_server.setFault(QStringLiteral("getStateInfo"), {.body = expired, .times = 1});
        const int before = m_relogins;
        const auto signedOut = get(url);
        QVERIFY(signedOut && signedOut->ret() == -1);
        QCOMPARE(m_relogins, before + 1);
    }
};

// Runs the tests on a QCoreApplication, whose event loop is enough for the network and needs no
// display.
QTEST_GUILESS_MAIN(TestClient)
#include "tst_client.moc"
