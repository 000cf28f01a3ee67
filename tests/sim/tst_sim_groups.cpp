/*
 * Tests talk groups, invitation codes and the binding of stock devices with two signed-in
 * accounts, since much of the behaviour depends on who owns a group or device. Requests go out
 * through call() and post(), and results are mostly read from the server's own data through
 * group(), memberUids() and privil(). The demo account owns groups 501 to 506 and the partner owns
 * 601, which already holds the demo device 20011. The clock is set by hand in init(), so expiry is
 * tested by moving it forward instead of waiting.
 */
#include "simtestcase.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>

// The talk group methods, invitation codes between accounts and binding devices from the stock.
class TestSimGroups : public SimTestCase
{
    Q_OBJECT

    QByteArray m_demo;
    // A second session is needed because an invitation code is issued by the owner of a group and
    // used by another account.
    QByteArray m_partner;

    // Dereferences the lookup without a check, so the group must exist. To test that a group is
    // gone, ask m_server.data().group() directly, as renameAndDismiss() does.
    const Sim::Group &group(int gid) { return *m_server.data().group(gid); }

    // Keeps the stored order of the members, and the tests depend on it: a new member is expected
    // at the end.
    QList<int> memberUids(int gid)
    {
        QList<int> uids;
        for (const Sim::Member &m : group(gid).members)
            uids.append(m.uid);
        return uids;
    }

    // Returns -1 for a device that is not a member, because 0 is a real value: it is what a newly
    // added member has.
    int privil(int gid, int uid)
    {
        for (const Sim::Member &m : group(gid).members) {
            if (m.uid == uid)
                return m.privil;
        }
        return -1;
    }

    // A refused request carries no code, so the result is then an empty string.
    QString newCode(const QByteArray &token, int gid)
    {
        return call("genGroupInvitationCode", token, {{"gid", QString::number(gid)}})
            .json()
            .value("code")
            .toString();
    }

    // Acts for the demo account at all times. The body lists the groups to join, with [] for none
    // and [-1] for every group of the account.
    Answer addDevice(const QString &imei, const QByteArray &body)
    {
        return post("addDevice", m_demo, {{"imei", imei}}, body);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_server.listen()); }

    // 10:00 in China, so a period that ends today still runs for another 14 hours.
    void init()
    {
        // The clock is set before the seed is loaded and before both logins, so all of them start
        // from the same moment. It also undoes an advance() made by the previous row.
        m_server.setNow(QDateTime(QDate(2024, 3, 7), QTime(2, 0), Qt::UTC));
        m_server.loadSeed();
        m_demo = tokenFor(Sim::demoEmail, Sim::demoPassword);
        m_partner = tokenFor(Sim::partnerEmail, Sim::partnerPassword);
    }

    void listsOwnGroupsAndTheirMembers()
    {
        QList<int> ids;
        for (const QJsonValue &g : call("getUserGroupList", m_demo).json().value("result").toArray())
            ids.append(g.toObject().value("id").toInt());
        QCOMPARE(ids, (QList<int>{501, 502, 503, 504, 505, 506}));

        const QJsonObject json = call("getPocDeviceListInGroup", m_demo, {{"gid", "501"}}).json();
        QCOMPARE(json.value("ret").toInt(-1), 0);
        QList<int> uids;
        for (const QJsonValue &d : json.value("result").toArray()) {
            const QJsonObject device = d.toObject();
            uids.append(device.value("uid").toInt());
            // The rights in the answer must match the stored membership, member by member; the
            // order of the uids is compared after the loop.
            QCOMPARE(device.value("privil").toInt(), privil(501, device.value("uid").toInt()));
        }
        QCOMPARE(uids, memberUids(501));
        // Pins one known value, so the comparison above cannot pass on rights that are all alike.
        // The period rows below also start from this 0x92.
        QVERIFY(uids.contains(20007) && privil(501, 20007) == 0x92);
    }

    // Another account's group answers as an unknown one; nothing changes on any refusal.
    void refusals_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<Query>("query");
        QTest::addColumn<int>("ret");

        const QString tooLong(25, u'x');
        QTest::newRow("members of partner's group")
            << "getPocDeviceListInGroup" << Query{{"gid", "601"}} << 1;
        QTest::newRow("privil in partner's group")
            << "setMemberPrivilInGroup" << Query{{"gid", "601"}, {"uid", "20011"}, {"privil", "0"}} << 1;
        // The group and the device both belong to the account, so the refusal is 2 for the missing
        // membership and not 1 for an unknown group.
        QTest::newRow("privil of a non-member")
            << "setMemberPrivilInGroup" << Query{{"gid", "501"}, {"uid", "20050"}, {"privil", "0"}} << 2;
        QTest::newRow("remove from partner's group")
            << "modifyGroupMember" << Query{{"gid", "601"}, {"ids", "20011"}, {"type", "del"}} << 1;
        QTest::newRow("member id not a number")
            << "modifyGroupMember" << Query{{"gid", "501"}, {"ids", "20050;x"}, {"type", "add"}} << 2;
        QTest::newRow("no member ids")
            << "modifyGroupMember" << Query{{"gid", "501"}, {"ids", ""}, {"type", "del"}} << 2;
        QTest::newRow("unknown member change")
            << "modifyGroupMember" << Query{{"gid", "501"}, {"ids", "20050"}, {"type", "move"}} << 2;
        // The first id could be added and the second could not. The member list is checked
        // afterwards, so this also shows that a partly valid request adds nothing.
        QTest::newRow("add partner's device")
            << "modifyGroupMember" << Query{{"gid", "501"}, {"ids", "20050;30004"}, {"type", "add"}} << 3;
        QTest::newRow("rename partner's group")
            << "modifyGroupName" << Query{{"id", "601"}, {"name", "Mine"}} << 1;
        QTest::newRow("rename blank") << "modifyGroupName" << Query{{"id", "501"}, {"name", "   "}} << 2;
        QTest::newRow("rename 25 characters")
            << "modifyGroupName" << Query{{"id", "501"}, {"name", tooLong}} << 2;
        QTest::newRow("dismiss partner's group") << "delGroup" << Query{{"gid", "601"}} << 1;
        QTest::newRow("remind partner's group") << "remind" << Query{{"gid", "601"}} << 1;
        QTest::newRow("code for partner's group") << "genGroupInvitationCode" << Query{{"gid", "601"}} << 1;
        QTest::newRow("create blank")
            << "addGroup" << Query{{"user_id", "0"}, {"name", " "}, {"count", "1"}} << 2;
        QTest::newRow("create 25 characters")
            << "addGroup" << Query{{"user_id", "0"}, {"name", tooLong}, {"count", "1"}} << 2;
        QTest::newRow("create none") << "addGroup" << Query{{"user_id", "0"}, {"name", "T"}, {"count", "0"}}
                                     << 3;
        // Together with the row for 0 this marks the limits of the count; sixteen is accepted in
        // addGroupNamesASeries().
        QTest::newRow("create 17") << "addGroup" << Query{{"user_id", "0"}, {"name", "T"}, {"count", "17"}}
                                   << 3;
        QTest::newRow("unknown code") << "verifyGroupiCode" << Query{{"code", "AAAABBBBCCCC"}} << 1;
        // Once a token parameter is present, access is judged by the code and fails with -2
        // instead of 1. The next row shows that this holds even for an empty token.
        QTest::newRow("members with unknown code")
            << "getPocDeviceListInGroup" << Query{{"gid", "601"}, {"token", "AAAABBBBCCCC"}} << -2;
        QTest::newRow("empty code") << "getPocDeviceListInGroup" << Query{{"gid", "601"}, {"token", ""}}
                                    << -2;
        QTest::newRow("share with unknown code")
            << "modifyGroupMemberWithShare"
            << Query{{"gid", "601"}, {"ids", "20050"}, {"type", "add"}, {"token", "AAAABBBBCCCC"}} << -2;
    }

    void refusals()
    {
        QFETCH(QString, method);
        QFETCH(Query, query);
        QFETCH(int, ret);
        // Remembered before the call, because several rows try to change group 501 and the list
        // must be identical afterwards.
        const QList<int> patrol = memberUids(501);
        const QJsonObject json = call(method, m_demo, query).json();
        QCOMPARE(json.value("ret").toInt(), ret);
        QVERIFY(!json.value("msg").toString().isEmpty());
        QCOMPARE(m_server.groups(1001).size(), 6);
        QCOMPARE(memberUids(501), patrol);
        QCOMPARE(group(501).title, "Patrol");
        QCOMPARE(memberUids(601), (QList<int>{30001, 30002, 30003, 20011}));
        QCOMPARE(group(601).title, "合作组");
        // The seed holds no codes, so an empty list proves that the refused genGroupInvitationCode
        // left none behind.
        QVERIFY(m_server.data().codes.isEmpty());
    }

    // Only a changed GPS or Record bit needs its period; it runs through its last China day.
    void privilNeedsARunningPeriod_data()
    {
        QTest::addColumn<int>("uid");
        QTest::addColumn<int>("newPrivil");
        QTest::addColumn<qint64>("later");
        QTest::addColumn<int>("ret");

        // The second column is the complete new value, not a single bit. From 0x92, device 20007
        // goes to 0x82 by clearing 0x10 (Mute) and to 0x12 by clearing 0x80 (Record).
        QTest::newRow("GPS off, ended yesterday") << 20008 << 0x80 << qint64(0) << 3;
        QTest::newRow("GPS off, ends today") << 20001 << 0 << qint64(0) << 0;
        // 14 * 3600 seconds after 02:00 UTC is 16:00 UTC, which is midnight in China. The same
        // change that the row above allows is now refused, so the period ends exactly there.
        QTest::newRow("GPS off, ended at China midnight") << 20001 << 0 << qint64(14 * 3600) << 3;
        QTest::newRow("Record on, no recording date") << 20006 << 0xa2 << qint64(0) << 3;
        // The periods of 20008 have ended, as the first row shows, but this value leaves the GPS
        // and Record bits as they were, so no period is asked for.
        QTest::newRow("other bit beside ended periods") << 20008 << 0xa2 << qint64(0) << 0;
        QTest::newRow("Mute off") << 20007 << 0x82 << qint64(0) << 0;
        QTest::newRow("Record off, running") << 20007 << 0x12 << qint64(0) << 0;
    }

    void privilNeedsARunningPeriod()
    {
        QFETCH(int, uid);
        QFETCH(int, newPrivil);
        QFETCH(qint64, later);
        QFETCH(int, ret);
        // Read before the request, since a refused change is later compared with it.
        const int before = privil(501, uid);
        m_server.advance(later);
        const Answer answer =
            call("setMemberPrivilInGroup", m_demo,
                 {{"gid", "501"}, {"uid", QString::number(uid)}, {"privil", QString::number(newPrivil)}});
        QCOMPARE(answer.ret(), ret);
        QCOMPARE(privil(501, uid), ret == 0 ? newPrivil : before);
    }

    void membersChangeAndRemindCountsOwnDevices()
    {
        // 20001 is a member already. Adding it again is not an error and must not list it twice,
        // while 20050 is appended with no rights.
        QCOMPARE(call("modifyGroupMember", m_demo, {{"gid", "501"}, {"ids", "20050;20001"}, {"type", "add"}})
                     .ret(),
                 0);
        QCOMPARE(memberUids(501).count(20001), 1);
        QCOMPARE(memberUids(501).last(), 20050);
        QCOMPARE(privil(501, 20050), 0);
        // Nine seeded members and the new 20050 make ten, all of them owned by the demo account.
        QCOMPARE(call("remind", m_demo, {{"gid", "501"}}).json().value("msg").toString(),
                 "Reminder sent to 10 devices");

        const Answer removed =
            call("modifyGroupMember", m_demo, {{"gid", "501"}, {"ids", "20001;20002"}, {"type", "del"}});
        QCOMPARE(removed.json().value("msg").toString(), "Group members updated");
        QVERIFY(!memberUids(501).contains(20001) && !memberUids(501).contains(20002));
        // 20001 is also in group 506, and removing it from 501 must not touch that membership.
        QVERIFY(memberUids(506).contains(20001));

        // The demo device in the partner's group is a sharing member: not reminded, but removable.
        QCOMPARE(call("remind", m_partner, {{"gid", "601"}}).json().value("msg").toString(),
                 "Reminder sent to 3 devices");
        QCOMPARE(
            call("modifyGroupMember", m_partner, {{"gid", "601"}, {"ids", "20011"}, {"type", "del"}}).ret(),
            0);
        // Removing the shared device keeps the partner's own three in their order.
        QCOMPARE(memberUids(601), (QList<int>{30001, 30002, 30003}));
    }

    void renameAndDismiss()
    {
        // The title loses its outer spaces but keeps the one between the words.
        const Answer renamed = call("modifyGroupName", m_demo, {{"id", "502"}, {"name", "  Yard 东  "}});
        QCOMPARE(renamed.json().value("msg").toString(), "Group name changed");
        QCOMPARE(group(502).title, "Yard 东");

        // Fetched while the group still exists, so that the check after the dismissal can show the
        // code has gone with it: the answer is 1, as for an unknown code, and not 2, as for an
        // expired one.
        const QString code = newCode(m_demo, 502);
        const Answer dismissed = call("delGroup", m_demo, {{"gid", "502"}});
        QCOMPARE(dismissed.json().value("msg").toString(), "Group dismissed");
        // Uses the server lookup itself, since group() would dereference the missing group.
        QVERIFY(!m_server.data().group(502));
        QCOMPARE(call("verifyGroupiCode", m_partner, {{"code", code}}).ret(), 1);
        QCOMPARE(call("delGroup", m_demo, {{"gid", "502"}}).ret(), 1);
    }

    void addGroupNamesASeries_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("msg");

        // The expected titles are the name followed by 1 to 16, with no separator and no leading
        // zero.
        QStringList sixteen;
        for (int i = 1; i <= 16; ++i)
            sixteen.append("班组" + QString::number(i));
        // A single group gets the trimmed name without a number; numbering starts only when more
        // than one is created.
        QTest::newRow("one keeps the name") << " Solo "
                                            << "1" << QStringList{"Solo"} << "1 group created";
        QTest::newRow("three numbered")
            << "Team"
            << "3" << QStringList{"Team1", "Team2", "Team3"} << "3 groups created";
        QTest::newRow("sixteen") << "班组"
                                 << "16" << sixteen << "16 groups created";
    }

    void addGroupNamesASeries()
    {
        QFETCH(QString, name);
        QFETCH(QString, count);
        QFETCH(QStringList, titles);
        QFETCH(QString, msg);
        // user_id is sent as 0, yet the new groups are found under account 1001, so the owner
        // comes from the token.
        const Answer answer = call("addGroup", m_demo, {{"user_id", "0"}, {"name", name}, {"count", count}});
        QCOMPARE(answer.json().value("msg").toString(), msg);

        const QList<Sim::Group> groups = m_server.groups(1001);
        int lastId = 601; // the highest seeded id, another account's
        QStringList created;
        // The account starts with six groups, so index 6 is the first new one. Ids have to rise
        // from 601 and not from the account's own 506, because they are unique across accounts.
        for (qsizetype i = 6; i < groups.size(); ++i) {
            QVERIFY(groups[i].id > lastId);
            lastId = groups[i].id;
            created.append(groups[i].title);
        }
        QCOMPARE(created, titles);
    }

    // Follows two codes through their life: issued by the partner, verified and used by the demo
    // account, then expired. Both come from the same group, and the later steps use both, so
    // issuing the second must not cancel the first.
    void invitationCodeAdmitsAnotherAccount()
    {
        const QString code = newCode(m_partner, 601);
        QVERIFY(QRegularExpression("^[A-Z0-9]{12}$").match(code).hasMatch());
        const QString second = newCode(m_partner, 601);
        QVERIFY(second != code);

        const QJsonObject verified = call("verifyGroupiCode", m_demo, {{"code", code}}).json();
        QCOMPARE(verified.value("ret").toInt(-1), 0);
        QCOMPARE(verified.value("gid").toInt(), 601);
        QCOMPARE(verified.value("name").toString(), "合作组");
        // The owner of a group has no use for its code, and gets 3 instead of the group's details.
        QCOMPARE(call("verifyGroupiCode", m_partner, {{"code", second}}).ret(), 3);

        // Without the code this request is refused with 1, as the first row of refusals_data()
        // shows. The last of the four members is 20011, which belongs to the demo account.
        const QJsonArray members = call("getPocDeviceListInGroup", m_demo, {{"gid", "601"}, {"token", code}})
                                       .json()
                                       .value("result")
                                       .toArray();
        QCOMPARE(members.size(), 4);
        QCOMPARE(members.last().toObject().value("user_id").toInt(), 1001);
        // A code admits its own group only.
        QCOMPARE(call("getPocDeviceListInGroup", m_demo, {{"gid", "501"}, {"token", code}}).ret(), -2);

        const Query share{{"gid", "601"}, {"type", "add"}, {"token", second}};
        // The code opens the group but does not widen what may be shared: 30004 is the partner's
        // device, so the whole request fails with 3.
        QCOMPARE(
            call("modifyGroupMemberWithShare", m_demo, Query(share) << qMakePair("ids", "20002;30004")).ret(),
            3);
        // 20011 is in the group already and is passed over, so only 20002 joins, at the end and
        // with no rights.
        QCOMPARE(
            call("modifyGroupMemberWithShare", m_demo, Query(share) << qMakePair("ids", "20002;20011")).ret(),
            0);
        QCOMPARE(memberUids(601), (QList<int>{30001, 30002, 30003, 20011, 20002}));
        QCOMPARE(privil(601, 20002), 0);

        // At 601 seconds both codes have run out. verifyGroupiCode reports that as 2, while the
        // methods that take a code as token answer -2, the same as for an unknown one.
        m_server.advance(601);
        QCOMPARE(call("verifyGroupiCode", m_demo, {{"code", code}}).ret(), 2);
        QCOMPARE(call("getPocDeviceListInGroup", m_demo, {{"gid", "601"}, {"token", code}}).ret(), -2);
        QCOMPARE(call("modifyGroupMemberWithShare", m_demo, Query(share) << qMakePair("ids", "20003")).ret(),
                 -2);
        // The partner needs no code for its own group, and this answer also shows that the
        // sessions outlast the codes.
        QCOMPARE(call("getPocDeviceListInGroup", m_partner, {{"gid", "601"}}).ret(), 0);
    }

    // Every refusal leaves the stock and the account as they were.
    void addDeviceRefusals_data()
    {
        QTest::addColumn<QString>("imei");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("ret");

        // This number is one character short and the next has the right 15 but contains a hyphen,
        // so length and characters are tested separately.
        QTest::newRow("14 characters") << "86473104003001" << QByteArray("[]") << 2;
        QTest::newRow("hyphen") << "8647310400-0011" << QByteArray("[]") << 2;
        QTest::newRow("not registered") << "864731040039999" << QByteArray("[]") << 3;
        QTest::newRow("bound to this account") << "864731040001005" << QByteArray("[]") << 4;
        QTest::newRow("bound to another account") << "867652030050017" << QByteArray("[]") << 4;
        QTest::newRow("not turned on") << "864731040030052" << QByteArray("[]") << 5;
        // 501 is the account's own group, but one foreign id refuses the whole request. The count
        // of its members is checked afterwards to show the device did not join it.
        QTest::newRow("another account's group") << "864731040030011" << QByteArray("[501, 601]") << 6;
        QTest::newRow("unknown group") << "864731040030011" << QByteArray("[9999]") << 6;
    }

    void addDeviceRefusals()
    {
        QFETCH(QString, imei);
        QFETCH(QByteArray, body);
        QFETCH(int, ret);
        const QJsonObject json = addDevice(imei, body).json();
        QCOMPARE(json.value("ret").toInt(), ret);
        QVERIFY(!json.value("msg").toString().isEmpty());
        // The seeded numbers: 50 bound devices, 6 in stock and 9 members in group 501. A device
        // taken from stock before the refusal would show here.
        QCOMPARE(m_server.devices(1001).size(), 50);
        QCOMPARE(m_server.data().stock.size(), 6);
        QCOMPARE(memberUids(501).size(), 9);
    }

    void addDeviceBindsFromStock_data()
    {
        QTest::addColumn<QString>("imei");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QList<int>>("joined");

        QTest::newRow("no groups") << "864731040030011" << QByteArray("[]") << QList<int>{};
        // Posted as 503 then 501 but expected in rising order, because the test collects the
        // groups in the order in which the server stores them.
        QTest::newRow("two groups") << "864731040030029" << QByteArray("[503, 501]") << QList<int>{501, 503};
        // The number may contain letters as long as it has 15 characters. [-1] stands for the
        // account's six groups and must not reach the partner's 601.
        QTest::newRow("every group") << "KST2024A0000516" << QByteArray("[-1]")
                                     << QList<int>{501, 502, 503, 504, 505, 506};
    }

    void addDeviceBindsFromStock()
    {
        QFETCH(QString, imei);
        QFETCH(QByteArray, body);
        QFETCH(QList<int>, joined);
        const QJsonObject json = addDevice(imei, body).json();
        QCOMPARE(json.value("ret").toInt(-1), 0);
        QCOMPARE(json.value("msg").toString(), "Device added");

        // A new device is expected at the end of the account's list, with a uid above 30004 so
        // that it stays clear of the partner's devices too.
        const Sim::Device added = m_server.devices(1001).last();
        QCOMPARE(added.imei, imei);
        QVERIFY(added.uid > 30004);
        QVERIFY(added.online && !added.expiredTime && !added.gpsExpiredTime && !added.recExpiredTime);
        QVERIFY(!added.name.isEmpty());
        QCOMPARE(m_server.data().stock.size(), 5);
        QList<int> in;
        // Walks the groups of every account, so joining a foreign group would show as an extra id.
        for (const Sim::Group &g : m_server.data().groups) {
            if (memberUids(g.id).contains(added.uid))
                in.append(g.id);
        }
        QCOMPARE(in, joined);
        // The device has left the stock, but a second attempt answers 4 for already bound and not
        // 3 for unknown.
        QCOMPARE(addDevice(imei, body).ret(), 4);
    }

    // The first bound device decides the account's dealer; later ones leave it as it is.
    void addDeviceSetsTheDealerOnce_data()
    {
        QTest::addColumn<int>("dealerBefore");
        QTest::addColumn<int>("dealerAfter");

        // 0 means that no dealer is set, and 120 is then taken over with the device. In the other
        // row 88 stays, although the same device is bound.
        QTest::newRow("no dealer yet") << 0 << 120;
        QTest::newRow("dealer kept") << 88 << 88;
    }

    void addDeviceSetsTheDealerOnce()
    {
        QFETCH(int, dealerBefore);
        QFETCH(int, dealerAfter);
        // Written straight into the server's data, as init() has just reloaded the seed; it must
        // happen before the request, which reads it.
        m_server.data().account(1001)->ownerDealerId = dealerBefore;
        const QJsonObject json = addDevice("864731040030037", "[]").json();
        QCOMPARE(json.value("ret").toInt(-1), 0);
        // The answer and the stored account are checked separately, so neither can report a dealer
        // that the other does not have.
        QCOMPARE(json.value("owner_dealer_id").toInt(-1), dealerAfter);
        QCOMPARE(m_server.data().account(1001)->ownerDealerId, dealerAfter);
    }
};

QTEST_MAIN(TestSimGroups)
#include "tst_sim_groups.moc"
