/*
 * Holds the simulated service to a table that pairs each method with the form of its request body,
 * and from that with its verb. One test compares the table with the server's own list in both
 * directions, another derives wrong-verb requests from it and expects status 405, and a third
 * posts well-formed and ill-formed bodies to two methods. Requests go through send(), which also
 * records the Allow header in m_lastAllow, so that value must be read before the next send().
 */
#include "simtestcase.h"

#include <QTest>

namespace {

// A None body means the method is called with GET; the other two forms mean POST.
// otherVerbsGet405_data() relies on that split to choose the wrong verbs.
struct Form
{
    const char *method;
    Sim::Body body;
};

// Every method the console calls, with the verb and body it is sent with.
const Form forms[] = {
    {"getStateInfo", Sim::Body::None},
    {"modifyAccountName", Sim::Body::None},
    {"modifySelfPwd", Sim::Body::None},
    {"getUserDeviceList", Sim::Body::JsonText},
    {"setBroadcastPrivil", Sim::Body::None},
    {"addDevice", Sim::Body::IntegerList},
    {"getDevice", Sim::Body::None},
    {"modifyDeviceName", Sim::Body::None},
    {"sendDeviceCmd", Sim::Body::None},
    {"delDevice", Sim::Body::None},
    {"getDevGroupList", Sim::Body::None},
    {"updateDevGroup", Sim::Body::None},
    {"getUserGroupList", Sim::Body::None},
    {"verifyGroupiCode", Sim::Body::None},
    {"addGroup", Sim::Body::None},
    {"getPocDeviceListInGroup", Sim::Body::None},
    {"setMemberPrivilInGroup", Sim::Body::None},
    {"modifyGroupMember", Sim::Body::None},
    {"modifyGroupName", Sim::Body::None},
    {"delGroup", Sim::Body::None},
    {"remind", Sim::Body::None},
    {"genGroupInvitationCode", Sim::Body::None},
    {"modifyGroupMemberWithShare", Sim::Body::None},
    {"getGroupCellLocation", Sim::Body::None},
    {"getDeviceLatLng", Sim::Body::None},
    {"getRealLocation", Sim::Body::None},
    {"getTracker", Sim::Body::None},
    {"sendText", Sim::Body::JsonText},
    {"getMsgHistory", Sim::Body::None},
    {"getMsgHistoryDetail", Sim::Body::None},
    {"getRecordFileList2", Sim::Body::None},
};

// These have paths of their own rather than a method parameter, so they stay out of the table that
// is compared with the server's method list. All four are expected to take GET.
const char *const accountAddresses[] = {"/login.php", "/regUser.php", "/getCountry", "/resetPwdViaEmail"};

} // namespace

Q_DECLARE_METATYPE(Sim::Body)

// Every method is held to the verb and body form the console sends it with, so that a console test
// against the service sees a request in the wrong form fail.
class TestSimContract : public SimTestCase
{
    Q_OBJECT

    QByteArray m_token;

    // Any verb, any headers; the token goes along.
    Answer send(const QByteArray &verb, const QString &pathAndQuery, const Headers &headers = {},
                const QByteArray &body = {})
    {
        // The path is parsed as it stands, so callers must pass it already encoded.
        QNetworkRequest request(QUrl(m_server.origin() + pathAndQuery));
        request.setRawHeader("authorization", m_token);
        // Applied after the token, so a caller that passes its own "authorization" header replaces
        // m_token.
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, value);
        // A custom request allows PUT, or a GET that carries a body, which the ordinary get and
        // post calls would not send.
        QNetworkReply *reply = m_network.sendCustomRequest(request, verb, body);
        // Connected before await() starts waiting, so the signal cannot be missed. The header is
        // copied while the reply still exists, since only the Answer is handed back to the caller.
        connect(reply, &QNetworkReply::finished, this,
                [this, reply] { m_lastAllow = reply->rawHeader("Allow"); });
        return await(reply);
    }

    // Belongs to the latest reply and is empty when that reply had no Allow header.
    QByteArray m_lastAllow;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_server.listen()); }

    void init()
    {
        m_server.loadSeed();
        m_server.clearFaults();
        m_token = tokenFor(Sim::demoEmail, Sim::demoPassword);
    }

    // The loop catches table entries the server lacks or treats differently. Comparing the sorted
    // names with the server's list afterwards catches methods missing from the table and names
    // entered twice.
    void everyMethodHasItsForm()
    {
        QStringList listed;
        for (const Form &form : forms) {
            listed.append(QLatin1String(form.method));
            // The expected form is wrapped in an optional so that a method without any known form
            // compares as unequal.
            QCOMPARE(m_server.bodyOf(QLatin1String(form.method)), std::optional(form.body));
        }
        listed.sort();
        QCOMPARE(m_server.methods(), listed);
    }

    void otherVerbsGet405_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QByteArray>("allowed");
        // A GET method gives one row and a POST method two. With 28 GET methods, 3 POST methods
        // and 4 account addresses that makes 28 + 6 + 4 = 38 rows, and a new table entry adds its
        // own.
        for (const Form &form : forms) {
            const QString method = QLatin1String(form.method);
            const QString path = QStringLiteral("/api/mini/api.php?method=") + method;
            if (form.body == Sim::Body::None) {
                QTest::addRow("%s POST", form.method)
                    << method << path << QByteArray("POST") << QByteArray("GET");
            } else {
                QTest::addRow("%s GET", form.method)
                    << method << path << QByteArray("GET") << QByteArray("POST");
                QTest::addRow("%s PUT", form.method)
                    << method << path << QByteArray("PUT") << QByteArray("POST");
            }
        }
        // The path doubles as the method name here, since the server uses it both as the fault key
        // and in its message, such as "/login.php takes GET".
        for (const char *address : accountAddresses)
            QTest::addRow("%s POST", address)
                << QString::fromLatin1(address) << QStringLiteral("/api/mini") + QLatin1String(address)
                << QByteArray("POST") << QByteArray("GET");
    }

    void otherVerbsGet405()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, verb);
        QFETCH(QByteArray, allowed);
        // A stand-in answer does not hide the refusal.
        m_server.setFault(method, {.body = QByteArray(R"({"ret":0,"msg":"stand-in"})")});
        // The body and content type go along with every verb, so they are not what tells the rows
        // apart; the refusal has to come from the verb.
        const Answer answer = send(verb, path, {{"content-type", "application/json"}}, "[]");
        QCOMPARE(answer.status, 405);
        // A 405 answer has to name the permitted verb in Allow, and the message must name the same
        // one.
        QCOMPARE(m_lastAllow, allowed);
        QCOMPARE(answer.ret(), -1);
        QCOMPARE(answer.json().value("msg").toString(), method + " takes " + allowed);
    }

    // Rows: method, content type sent ("" for none), body, refused as to its form.
    void postBodyForms_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("refused");
        const QByteArray json = "application/json";
        QTest::newRow("list: JSON text")
            << "getUserDeviceList" << json << QByteArray("[20001,20002]") << false;
        QTest::newRow("list: JSON text with a charset")
            << "getUserDeviceList" << QByteArray("application/json; charset=UTF-8") << QByteArray("[]")
            << false;
        // This is the form addDevice takes: no content type and a space after the comma. The list
        // method has to refuse it although the text is valid JSON.
        QTest::newRow("list: integer list form, no content type")
            << "getUserDeviceList" << QByteArray() << QByteArray("[20001, 20002]") << true;
        QTest::newRow("list: plain text")
            << "getUserDeviceList" << QByteArray("text/plain") << QByteArray("[]") << true;
        QTest::newRow("add: integer list")
            << "addDevice" << QByteArray() << QByteArray("[501, 503]") << false;
        QTest::newRow("add: empty list") << "addDevice" << QByteArray() << QByteArray("[]") << false;
        QTest::newRow("add: every group") << "addDevice" << QByteArray() << QByteArray("[-1]") << false;
        // The reverse case: ids that would be fine for addDevice, but sent as JSON text, are
        // refused for their form.
        QTest::newRow("add: compact JSON") << "addDevice" << json << QByteArray("[501,503]") << true;
        QTest::newRow("add: no body") << "addDevice" << QByteArray() << QByteArray() << true;
        QTest::newRow("add: ids as text") << "addDevice" << QByteArray() << QByteArray(R"(["501"])") << true;
        QTest::newRow("add: object") << "addDevice" << json << QByteArray("{}") << true;
    }

    void postBodyForms()
    {
        QFETCH(QString, method);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(bool, refused);
        Headers headers;
        if (!contentType.isEmpty())
            headers.append({"content-type", contentType});
        // One path serves both methods: pageIdx is there for the list and imei for addDevice. The
        // IMEI is that of a device in stock, so an accepted add can really succeed.
        const QString path = "/api/mini/api.php?method=" + method + "&pageIdx=0&imei=864731040030011";
        const Answer answer = send("POST", path, headers, body);
        // Unlike a wrong verb, a wrong body still gives status 200; the refusal shows only in
        // "ret".
        QCOMPARE(answer.status, 200);
        if (refused) {
            QCOMPARE(answer.ret(), Sim::badBodyRet);
            QVERIFY(answer.json().value("msg").toString().startsWith(method + " takes "));
            // The demo account starts with 50 devices, so the number also proves that a refused
            // addDevice bound nothing.
            QCOMPARE(m_server.devices(1001).size(), 50);
        } else {
            QCOMPARE(answer.ret(), 0);
        }
    }
};

QTEST_MAIN(TestSimContract)
#include "tst_sim_contract.moc"
