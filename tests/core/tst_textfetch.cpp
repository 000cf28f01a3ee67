/*
 * Runs the client's fetching code against three local servers and checks what it sends, what it
 * refuses and what it makes of the answers. The helpers turn callback-style calls into plain
 * return values by running the event loop, with marker values for a call that is not answered.
 * Server address and token are static client state that initTestCase() sets up, so a slot that
 * changes the address has to put it back. What the servers recorded is as much part of the checks
 * as the text that arrived.
 */
#include "gps.h"
#include "manager.h"
#include "simserver.h"

#include <QNetworkProxy>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

// Lets a row carry the server's prepared behaviour as a column.
Q_DECLARE_METATYPE(Sim::Fault)

namespace {

// Fix lines every 2 s as the service writes them, a note field after the position.
QByteArray fixLines(int count, const QByteArray &note = "ok")
{
    QByteArrayList lines;
    for (int i = 0; i < count; ++i)
        lines.append(QByteArray::number(1754187302 + 2 * i) + ":LAT=22.5" + QByteArray::number(10000 + i) +
                     ",LNG=113.9" + QByteArray::number(20000 + i) + ",SPD=36,NOTE=" + note);
    // No line end follows the last line; rows that need one add it themselves.
    return lines.join("\r\n");
}

// Builds a Content-Range value, in which both ends are inclusive. The total is passed as bytes and
// not as a number so that a row can give "*" for an unknown length.
QByteArray rangeOf(qint64 first, qint64 last, const QByteArray &total)
{
    return "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/' + total;
}

} // namespace

// The GPS text address comes from an answer: the sign-in token must not follow it elsewhere, nor
// may it be plain http across the network when the service itself is reached over https.
class TestTextFetch : public QObject
{
    Q_OBJECT

    Sim::Server m_service;
    // Same host as the service but another port, which makes it a different origin.
    Sim::Server m_elsewhere;
    // Stands in for every host beyond this machine: the platform sends loopback past a proxy.
    Sim::Server m_network;

    QString fetch(const QString &url)
    {
        QObject receiver;
        std::optional<QString> text;
        Manager::getContentFromURL(url, &receiver, [&](const QString &t) { text = t; });
        // Never answered inside the call, so a caller's state is always settled first.
        if (text)
            return QStringLiteral("answered synchronously");
        // A failed fetch also answers, with empty text, so running out of time needs a text of its
        // own to be told apart from it.
        if (!QTest::qWaitFor([&] { return text.has_value(); }, 5000))
            return QStringLiteral("no answer");
        return *text;
    }

    std::optional<GpsFix> lastFixAt(const QString &url)
    {
        QObject receiver;
        // The outer optional says whether the callback has run, the inner one whether it brought a
        // fix.
        std::optional<std::optional<GpsFix>> fix;
        GpsText::fetchLastFix(url, &receiver, [&](const std::optional<GpsFix> &f) { fix = f; });
        // On a timeout a fix is returned on purpose. An empty result would let the rows that
        // expect no fix pass without any answer.
        if (!QTest::qWaitFor([&] { return fix.has_value(); }, 5000))
            return GpsFix{.datetime = QStringLiteral("no answer")};
        return *fix;
    }

    QString authorizationSeenBy(const Sim::Server &server) const
    {
        // The fallback text separates a request without the header from one that sent it empty.
        return server.lastRequest(QStringLiteral("/test/echo"))
            .headers.value(QStringLiteral("authorization"), QStringLiteral("(none)"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The servers have to listen first, because the addresses used below contain their ports.
        QVERIFY(m_service.listen());
        QVERIFY(m_elsewhere.listen());
        QVERIFY(m_network.listen());
        m_service.setTestRoutes(true);
        m_elsewhere.setTestRoutes(true);
        m_network.setTestRoutes(true);
        Manager::API_BASE = m_service.origin() + QStringLiteral("/api/mini");
        Manager::instance().token = QStringLiteral("secret-token");
    }

    void tokenOnlyToTheServiceOrigin_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("own");
        const QString own = m_service.origin();
        const QString port = QString::number(m_service.port());
        QTest::newRow("service origin") << own + "/test/echo" << true;
        // The scheme is compared without regard to case, so this is still the service's own
        // origin.
        QTest::newRow("upper-case scheme") << "HTTP://127.0.0.1:" + port + "/test/echo" << true;
        QTest::newRow("another port") << m_elsewhere.origin() + "/test/echo" << false;
        // The request reaches the same server, but origins are compared by host name and not by
        // the address behind it, so the token stays out.
        QTest::newRow("another host name, same address")
            << "http://localhost:" + port + "/test/echo" << false;
    }

    void tokenOnlyToTheServiceOrigin()
    {
        QFETCH(QString, url);
        QFETCH(bool, own);
        // Both records are emptied so that the request count below tells which server this row's
        // address led to.
        m_service.clearRequests();
        m_elsewhere.clearRequests();
        // The echoed verb proves that a server really answered, before its record is looked at.
        QVERIFY(fetch(url).contains(QStringLiteral("\"verb\":\"GET\"")));
        const Sim::Server &server =
            m_service.requestCount(QStringLiteral("/test/echo")) ? m_service : m_elsewhere;
        // Elsewhere the header is still sent, empty, as when signed out.
        QCOMPARE(authorizationSeenBy(server), own ? QStringLiteral("secret-token") : QString());
    }

    // The live fix read from the end of the text is the one the whole text gives, whatever the
    // service does with the range asked for; a part other than the one asked is never read.
    void lastFixFromTheTail_data()
    {
        QTest::addColumn<QByteArray>("text");
        // How the text is served under "/gps/" (its body is the text), and how the request for the
        // tail alone is answered when that one is set (times 1).
        QTest::addColumn<Sim::Fault>("service");
        QTest::addColumn<Sim::Fault>("tailAnswer");
        // The Range header of each request the service received, in order.
        QTest::addColumn<QStringList>("ranges");
        QTest::addColumn<bool>("fixed");
        // A suffix range: it asks for the last 4096 bytes without knowing the length of the text.
        const QString tail = QStringLiteral("bytes=-4096");
        const QStringList once{tail};
        // The second entry is empty because that request has no Range header: the tail was not
        // usable, so the whole text is fetched.
        const QStringList twice{tail, QString()};
        const QByteArray day = fixLines(200);
        const QByteArray total = QByteArray::number(day.size());
        const Sim::Fault ranges;
        const Sim::Fault none;

        QTest::newRow("tail cut in a line") << day << ranges << none << once << true;
        // The cut falls inside a three-byte character of the note; the last line is not ASCII.
        QByteArray cjk = fixLines(120, "巡逻车 5 巡逻车 5");
        // UTF-8 continuation bytes have the form 10xxxxxx. Each added byte moves the cut one byte
        // further on, until the tail starts with such a byte.
        while ((uchar(cjk.at(cjk.size() - 4096)) & 0xC0) != 0x80)
            cjk += "5";
        QTest::newRow("tail cut in a UTF-8 character") << cjk << ranges << none << once << true;
        // The last line alone is 5052 bytes, so the tail contains no line start and cannot be
        // trusted to hold a complete fix.
        QTest::newRow("last line longer than the tail")
            << fixLines(50) + "\r\n" + fixLines(1, QByteArray(5000, 'a')) << ranges << none << twice << true;
        QTest::newRow("\\r\\n at the end") << day + "\r\n" << ranges << none << once << true;
        QTest::newRow("white space and line ends at the end") << day + "\r\n \t\r\n\r\n"
                                                              << ranges << none << once << true;
        // Nothing but spaces fits in the tail, so the last line with content can be found only in
        // the whole text.
        QTest::newRow("a tail of white space")
            << day + QByteArray(5000, ' ') << ranges << none << twice << true;
        // The last line decides: when it holds no fix there is none, and an earlier line is not
        // used instead. The tail shows that line complete, so no second request is made.
        QTest::newRow("last line no fix") << day + "\r\n1754190000:NOFIX" << ranges << none << once << false;
        // 558 bytes are less than the 4096 asked for; a suffix range longer than the text covers
        // all of it.
        QTest::newRow("text shorter than the tail") << fixLines(10) << ranges << none << once << true;
        QTest::newRow("one line") << fixLines(1) << ranges << none << once << true;
        QTest::newRow("empty text: 416 for any range") << QByteArray() << ranges << none << once << false;
        // Here the first answer is already the whole text, so asking again would be a waste.
        QTest::newRow("200: the service ignores ranges")
            << day << Sim::Fault{.ignoreRange = true} << none << once << true;
        // For an empty text a 416 is the final answer; here the text has bytes, so it has to lead
        // to a second request.
        QTest::newRow("416 for a text that has bytes")
            << day << ranges << Sim::Fault{.status = 416, .body = QByteArray(), .times = 1} << twice << true;

        // With 11198 bytes the correct tail runs from 7102 to 11197, the last index being one less
        // than the size.
        const qint64 first = day.size() - 4096;
        const qint64 last = day.size() - 1;
        const auto wrongRange = [&](const char *name, const QByteArray &contentRange) {
            QTest::newRow(name) << day << Sim::Fault{.contentRange = contentRange} << none << twice << true;
        };
        wrongRange("206 with the text's first bytes named", rangeOf(0, 4095, total));
        wrongRange("206 without Content-Range", QByteArray());
        wrongRange("206 of a text of unknown length", rangeOf(first, last, "*"));
        // The range fits the bytes sent, but a total of 11199 means that one more byte follows, so
        // this part is not the end of the text.
        wrongRange("206 of a longer text", rangeOf(first, last, QByteArray::number(day.size() + 1)));
        // mid(6) drops the leading "bytes " so that just the unit differs from a correct header.
        wrongRange("206 in another unit", "lines " + rangeOf(first, last, total).mid(6));
        // Parts that would read as an older fix, or a cut one, if taken for the tail.
        QTest::newRow("206 holding the text's head") << day << ranges
                                                     << Sim::Fault{.status = 206,
                                                                   .body = day.left(4096),
                                                                   .times = 1,
                                                                   .contentRange = rangeOf(0, 4095, total)}
                                                     << twice << true;
        // The header promises 4096 bytes and the body has 4000, so the newest line is missing its
        // end or is absent.
        QTest::newRow("206 shorter than its range") << day << ranges
                                                    << Sim::Fault{.status = 206,
                                                                  .body = day.mid(first, 4000),
                                                                  .times = 1,
                                                                  .contentRange = rangeOf(first, last, total)}
                                                    << twice << true;
    }

    void lastFixFromTheTail()
    {
        QFETCH(QByteArray, text);
        QFETCH(Sim::Fault, service);
        QFETCH(Sim::Fault, tailAnswer);
        QFETCH(QStringList, ranges);
        QFETCH(bool, fixed);
        const QString path = QStringLiteral("/gps/1/live.txt");
        // Runs on every way out, including a failed check that leaves the slot early, so no row
        // inherits the faults of another.
        const auto restore = qScopeGuard([this] { m_service.clearFaults(); });
        service.body = text;
        m_service.setFault(QStringLiteral("/gps/"), service);
        // A times value of 1 marks a row that sets its own answer to the tail request. It is set
        // for the exact path and used up by the first request, after which the answer for "/gps/"
        // applies.
        if (tailAnswer.times == 1)
            m_service.setFault(path, tailAnswer);
        // Emptied just before the fetch, so that the ranges collected below belong to this row
        // alone.
        m_service.clearRequests();

        const std::optional<GpsFix> fix = lastFixAt(m_service.origin() + path);
        // The reference is worked out here from the full text, with no network in between.
        const std::optional<GpsFix> whole = GpsText::lastFix(QByteArrayView(text));
        // Checks the row's own expectation first; a wrong row then fails here and not in the
        // comparison with the fetched fix.
        QCOMPARE(whole.has_value(), fixed);
        QCOMPARE(fix.has_value(), fixed);
        if (fixed) {
            QCOMPARE(fix->time, whole->time);
            QCOMPARE(fix->lat, whole->lat);
            QCOMPARE(fix->lng, whole->lng);
            QCOMPARE(fix->datetime, whole->datetime);
        }
        QStringList asked;
        for (const Sim::Request &request : m_service.requests()) {
            QCOMPARE(request.path, path);
            asked.append(request.headers.value(QStringLiteral("range")));
        }
        QCOMPARE(asked, ranges);
        // A range of a compressed text would count the compressed bytes.
        QCOMPARE(m_service.requests().first().headers.value(QStringLiteral("accept-encoding")),
                 QStringLiteral("identity"));
    }

    void otherSchemesFail_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("file") << "file:///etc/hostname";
        QTest::newRow("data") << "data:text/plain,1:LAT=1,LNG=2";
        QTest::newRow("ftp") << "ftp://127.0.0.1/x";
        QTest::newRow("no scheme") << "/test/echo";
        QTest::newRow("empty") << "";
    }

    void otherSchemesFail()
    {
        QFETCH(QString, url);
        // Empty text means that the callback did run, since a fetch left unanswered would return
        // "no answer".
        QCOMPARE(fetch(url), QString());
    }

    // "url2", "chkurl" and "dlurl" under an https service: https, or plain http to this machine only.
    void handedOutAddressesUnderAnHttpsService_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("fetched");
        const QString own = m_service.origin();
        const QString port = QString::number(m_service.port());
        QTest::newRow("https service, plain http elsewhere") << "https://dispatch.example"
                                                             << "http://cdn.example/test/echo" << false;
        // An upper-case scheme must not slip past the check for plain http.
        QTest::newRow("https service, plain http upper case") << "https://dispatch.example"
                                                              << "HTTP://cdn.example/test/echo" << false;
        QTest::newRow("https service, this machine by address")
            << "https://dispatch.example" << own + "/test/echo" << true;
        QTest::newRow("https service, this machine by name")
            << "https://dispatch.example"
            << "http://localhost:" + port + "/test/echo" << true;
        // When the service itself uses plain http there is nothing to downgrade from, so other
        // hosts may be reached the same way.
        QTest::newRow("http service on this machine, plain http elsewhere")
            << own << "http://cdn.example/test/echo" << true;
    }

    void handedOutAddressesUnderAnHttpsService()
    {
        QFETCH(QString, service);
        QFETCH(QString, address);
        QFETCH(bool, fetched);
        const QString before = Manager::API_BASE;
        // Plain http for a made-up host goes to this proxy and is answered by m_network, so no
        // name has to be looked up and no request leaves the machine.
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), m_network.port()));
        // Set up before API_BASE changes, with the old value copied in. Later slots and rows would
        // otherwise run against the wrong service or through the proxy.
        const auto restore = qScopeGuard([before] {
            Manager::API_BASE = before;
            QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        });
        Manager::API_BASE = service + QStringLiteral("/api/mini");

        // Counts both servers, as loopback addresses go straight to m_service and the others
        // arrive at m_network.
        const auto arrivals = [this] {
            return m_service.requestCount(QStringLiteral("/test/echo")) +
                   m_network.requestCount(QStringLiteral("/test/echo"));
        };
        // The records are not cleared here, so the count is compared with its value before the
        // three calls.
        const int start = arrivals();
        QCOMPARE(fetch(address).isEmpty(), !fetched);

        QObject receiver;
        // Two levels again: the outer one for the callback having run, the inner one for whether
        // it brought JSON.
        std::optional<std::optional<Json>> sizes;
        Manager::getJsonViaPost(address, QStringLiteral("501,"), &receiver,
                                [&](const std::optional<Json> &json) { sizes = json; });
        QTRY_VERIFY(sizes.has_value());
        QCOMPARE(sizes->has_value(), fetched);

        QTemporaryDir dir;
        std::optional<bool> downloaded;
        Manager::downloadOctetFromURL(address, dir.filePath(QStringLiteral("rec.krec")), 0, &receiver,
                                      nullptr, [&](bool ok) { downloaded = ok; });
        // A refusal is reported through the callback too, so the wait ends in both cases and only
        // the flag differs.
        QTRY_VERIFY(downloaded.has_value());
        QCOMPARE(*downloaded, fetched);
        // A refused address is never asked for.
        QCOMPARE(arrivals() - start, fetched ? 3 : 0);
    }
};

QTEST_GUILESS_MAIN(TestTextFetch)
#include "tst_textfetch.moc"
