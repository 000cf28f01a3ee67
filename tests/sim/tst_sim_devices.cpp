/*
 * Checks how the simulated service lists, describes, changes and deletes the devices of the demo
 * account. Calls carry the token that init() fetches after reloading the seed, and the outcome is
 * read back either through getDevice or straight from the server's data. The seed's fixed numbers
 * carry the expectations: the demo account owns 50 devices starting at uid 20001, while 30001
 * belongs to the partner and has to stay out of reach.
 */
#include "simtestcase.h"

#include <QJsonArray>
#include <QTest>

// The device methods: the paged list, the device's own record and the changes made to it.
class TestSimDevices : public SimTestCase
{
    Q_OBJECT

    QByteArray m_token;

    // Hides the base class function of the same name and fills in the token. The call must stay
    // qualified, because the four-argument version is not found by its plain name from here.
    Answer post(const QString &method, const Query &query, const QByteArray &body)
    {
        return SimTestCase::post(method, m_token, query, body);
    }

    // The parameter is called iccid but carries the IMEI. The whole answer is returned, so callers
    // can test "ret" for a missing device; the record itself sits under "device".
    QJsonObject device(const QString &imei) { return call("getDevice", m_token, {{"iccid", imei}}).json(); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_server.listen()); }

    void init()
    {
        m_server.loadSeed();
        m_token = tokenFor(Sim::demoEmail, Sim::demoPassword);
    }

    void pages_data()
    {
        QTest::addColumn<QString>("pageIdx");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("firstUid");

        // Pages hold 20 devices, so 50 make three: 20, 20 and 10. Page 1 therefore starts at 20001
        // + 20 = 20021.
        QTest::newRow("first page") << "0" << QByteArray("[]") << 3 << 20 << 20001;
        QTest::newRow("second page") << "1" << QByteArray("[]") << 3 << 20 << 20021;
        QTest::newRow("last page is short") << "2" << QByteArray("[]") << 3 << 10 << 20041;
        // With no rows there is no first uid, so the last column is not looked at. The page total
        // is still reported as 3.
        QTest::newRow("past the end") << "3" << QByteArray("[]") << 3 << 0 << 0;
        // Leaving out 11 devices leaves 39: two pages, the second one starting further on.
        QTest::newRow("posted ids left out")
            << "1" << QByteArray("[20001,20002,20003,20004,20005,20006,20007,20008,20009,20010,20011,30001]")
            << 2 << 19 << 20032;
    }

    // In the row with posted ids, the list starts at 20012. Page 0 takes 20012 to 20031, and page
    // 1 starts at 20032 with the remaining 19. The posted 30001 is the partner's device and has no
    // effect on the count.
    void pages()
    {
        QFETCH(QString, pageIdx);
        QFETCH(QByteArray, body);
        QFETCH(int, pages);
        QFETCH(int, rows);
        QFETCH(int, firstUid);

        const QJsonObject json = post("getUserDeviceList", {{"pageIdx", pageIdx}}, body).json();
        QCOMPARE(json.value("ret").toInt(-1), 0);
        // "page" is the total number of pages, while "pageIdx" echoes the zero-based page that was
        // asked for.
        QCOMPARE(json.value("page").toInt(-1), pages);
        QCOMPARE(json.value("pageIdx").toInt(-1), pageIdx.toInt());
        const QJsonArray result = json.value("result").toArray();
        QCOMPARE(result.size(), rows);
        if (rows > 0)
            QCOMPARE(result.first().toObject().value("uid").toInt(), firstUid);
        // No device of another account may slip into a page.
        for (const QJsonValue &d : result)
            QCOMPARE(d.toObject().value("user_id").toInt(), 1001);
    }

    // A ret of 1 stands for a device the account does not have, whether foreign or not given at
    // all; 2 stands for an unusable value. Higher numbers are particular to the method, such as 3
    // for a disabled device in setBroadcastPrivil and 4 for an offline one in sendDeviceCmd.
    void refusals_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<Query>("query");
        QTest::addColumn<int>("ret");

        // 30001 and its IMEI belong to the partner account.
        QTest::newRow("list: page index not a number") << "getUserDeviceList" << Query{{"pageIdx", "x"}} << 2;
        QTest::newRow("list: negative page index") << "getUserDeviceList" << Query{{"pageIdx", "-1"}} << 2;
        QTest::newRow("broadcast: other account's device")
            << "setBroadcastPrivil" << Query{{"uid", "30001"}, {"switch", "1"}} << 1;
        QTest::newRow("broadcast: switch not 0 or 1")
            << "setBroadcastPrivil" << Query{{"uid", "20002"}, {"switch", "2"}} << 2;
        QTest::newRow("broadcast: disabled device")
            << "setBroadcastPrivil" << Query{{"uid", "20047"}, {"switch", "1"}} << 3;
        QTest::newRow("detail: other account's device")
            << "getDevice" << Query{{"iccid", "867652030050017"}} << 1;
        QTest::newRow("detail: no IMEI") << "getDevice" << Query{} << 1;
        QTest::newRow("rename: other account's device")
            << "modifyDeviceName" << Query{{"id", "30001"}, {"name", "Mine now"}} << 1;
        QTest::newRow("rename: blank name")
            << "modifyDeviceName" << Query{{"id", "20001"}, {"name", "  "}} << 2;
        QTest::newRow("rename: 33 characters")
            << "modifyDeviceName" << Query{{"id", "20001"}, {"name", QString(33, 'x')}} << 2;
        QTest::newRow("command: other account's device")
            << "sendDeviceCmd" << Query{{"uid", "30001"}, {"cmd", "RESET"}} << 1;
        // Command words are case-sensitive: "RESET" is accepted in changesShowInTheDevice(),
        // "reset" is not.
        QTest::newRow("command: unknown word")
            << "sendDeviceCmd" << Query{{"uid", "20001"}, {"cmd", "reset"}} << 2;
        QTest::newRow("command: offline device")
            << "sendDeviceCmd" << Query{{"uid", "20002"}, {"cmd", "SHUTDOWN"}} << 4;
        QTest::newRow("delete: other account's device") << "delDevice" << Query{{"uid", "30001"}} << 1;
        QTest::newRow("delete: no uid") << "delDevice" << Query{} << 1;
        QTest::newRow("groups: other account's device") << "getDevGroupList" << Query{{"uid", "30001"}} << 1;
        QTest::newRow("join: other account's group")
            << "updateDevGroup" << Query{{"uid", "20001"}, {"addGids", "601"}, {"delGids", ""}} << 3;
        QTest::newRow("join: id not a number")
            << "updateDevGroup" << Query{{"uid", "20001"}, {"addGids", "5;6"}, {"delGids", ""}} << 2;
    }

    void refusals()
    {
        QFETCH(QString, method);
        QFETCH(Query, query);
        QFETCH(int, ret);
        // The verb follows the server's own table, so a row only names the method. The posted "[]"
        // is a valid body, which leaves the query as the reason for the refusal.
        const bool posted = m_server.bodyOf(method) == Sim::Body::JsonText;
        const QJsonObject json = (posted ? post(method, query, "[]") : call(method, m_token, query)).json();
        QCOMPARE(json.value("ret").toInt(), ret);
        QVERIFY(!json.value("msg").toString().isEmpty());
        // Nothing changed: the partner's device is still there as it was.
        QCOMPARE(m_server.data().device(30001)->name, "合作 1号");
    }

    void malformedIdListRefused()
    {
        // An object, a fraction, an id given as text and an unclosed array: only a complete array
        // of whole numbers passes. The body is printed on failure because all four share one
        // check.
        for (const QByteArray &body :
             {QByteArray("{}"), QByteArray("[1.5]"), QByteArray("[\"20001\"]"), QByteArray("[20001")})
            QVERIFY2(post("getUserDeviceList", {{"pageIdx", "0"}}, body).ret() == 3, body.constData());
    }

    void changesShowInTheDevice()
    {
        // Device 20002 is offline, yet its settings can be changed; only sendDeviceCmd needs it
        // online, which is why the RESET below goes to 20001.
        QCOMPARE(call("setBroadcastPrivil", m_token, {{"uid", "20002"}, {"switch", "1"}}).ret(), 0);
        // Spaces at both ends are dropped, while those inside the name and the & must come back
        // unchanged.
        QCOMPARE(call("modifyDeviceName", m_token, {{"id", "20002"}, {"name", " 巡逻车 3 & 东门 "}}).ret(),
                 0);
        const QJsonObject json = device("864731040001377");
        QCOMPARE(json.value("ret").toInt(-1), 0);
        const QJsonObject record = json.value("device").toObject();
        QCOMPARE(record.value("func_broadcast").toInt(), 1);
        QCOMPARE(record.value("name").toString(), "巡逻车 3 & 东门");
        // The record's iccid1 is a different value from the IMEI that device() passes as iccid.
        QCOMPARE(record.value("iccid1").toString(), "8986601815908301662");
        QCOMPARE(call("sendDeviceCmd", m_token, {{"uid", "20001"}, {"cmd", "RESET"}}).ret(), 0);
    }

    void deleteRemovesTheDeviceEverywhere()
    {
        // The IMEI looked up next is that of the device just deleted. It must vanish from the
        // record lookup, from the count (50 - 1 = 49) and from the member lists of the account's
        // groups.
        QCOMPARE(call("delDevice", m_token, {{"uid", "20003"}}).ret(), 0);
        QCOMPARE(device("864731040001740").value("ret").toInt(), 1);
        QCOMPARE(m_server.devices(1001).size(), 49);
        for (const Sim::Group &group : m_server.groups(1001)) {
            for (const Sim::Member &member : group.members)
                QVERIFY(member.uid != 20003);
        }
        // Deleting again gives the same 1 as a device the account never had.
        QCOMPARE(call("delDevice", m_token, {{"uid", "20003"}}).ret(), 1);
    }
};

QTEST_MAIN(TestSimDevices)
#include "tst_sim_devices.moc"
