/*
 * Exercises the account endpoints of a simulated service and checks both the JSON answers and the
 * server's own records against what was sent. Slots with a _data partner run once per row, and
 * init() reloads the seed before each row, so a row can register, rename or change a password
 * without affecting the next. Registration, the country list and recovery are plain requests
 * through get(), while changes to a signed-in account go through call() with a token taken from a
 * login. Several slots finish with a fresh login, because that shows whether a change took effect
 * or a refusal left the account alone.
 */
#include "simtestcase.h"

#include <QJsonArray>
#include <QSet>
#include <QTest>

// Registration, country list, password recovery and the signed-in account's own changes.
class TestSimAccounts : public SimTestCase
{
    Q_OBJECT

private:
    Answer registerAccount(const QString &email, const QString &pwd, const QString &country = "GB",
                           const QString &timezone = "0", const QString &name = "Night Desk")
    {
        return get("/api/mini/regUser.php?username=" + QUrl::toPercentEncoding(email) +
                   encoded({{"pwd", pwd}, {"country", country}, {"timezone", timezone}, {"name", name}}) +
                   "&mp=1");
    }

    // Shares its name with the test slot below and is told apart by its two arguments. It has to
    // stay outside the slots section, since Qt Test runs private slots as tests.
    Answer resetPassword(const QString &email, const QString &finger)
    {
        return get("/api/mini/resetPwdViaEmail?acctname=" + QUrl::toPercentEncoding(email) +
                   encoded({{"finger", finger}}));
    }

private Q_SLOTS:
    // Runs once for the whole class. If listening fails here, Qt Test skips every test function
    // instead of letting each one fail on its own.
    void initTestCase() { QVERIFY(m_server.listen()); }

    // Qt Test calls this before each data row, not just before each function. The request log must
    // start empty because resetPassword() expects exactly one recovery request in it.
    void init()
    {
        m_server.loadSeed();
        m_server.clearFaults();
        m_server.clearRequests();
    }

    void registerThenLogin_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("lang");

        // The & and # in this address only survive if the query is encoded properly; login then
        // has to find the account under the very same text.
        QTest::newRow("signs in English") << "night&day#1@kestrel.example"
                                          << "GB"
                                          << "Night Desk"
                                          << "en";
        // A plus sign left unencoded can be read as a space in a query, so this address checks
        // that case. The name mixes Chinese text, a space and an & for the same reason, and the
        // country decides that the account language is "zh" rather than "en".
        QTest::newRow("China speaks Chinese") << "ye.ban+2@kestrel.example"
                                              << "CN"
                                              << "夜班 调度 A&B"
                                              << "zh";
    }

    void registerThenLogin()
    {
        QFETCH(QString, email);
        QFETCH(QString, country);
        QFETCH(QString, name);
        QFETCH(QString, lang);

        // The time zone is sent as the text "-5" and is compared further down with the number -5
        // in the server's record, as the check reads it from there and not from the login answer.
        const Answer registered = registerAccount(email, md5("Fresh2024"), country, "-5", name);
        QCOMPARE(registered.ret(), 0);
        QVERIFY(!registered.json().value("msg").toString().isEmpty());

        const QJsonObject json = login(email, "Fresh2024").json();
        QCOMPARE(json.value("ret").toInt(-1), 0);
        QCOMPARE(json.value("username").toString(), email);
        QCOMPARE(json.value("name").toString(), name);
        QCOMPARE(json.value("lang").toString(), lang);
        QCOMPARE(json.value("country").toString(), country);
        // The demo account has id 1001, so a new id above 1002 cannot collide with it.
        QVERIFY(json.value("user_id").toInt() > 1002);
        QCOMPARE(m_server.account(email)->timezone, -5);

        // The jwt from the login answer serves as the token of the next call, which proves that a
        // newly registered account can be used at once. The default of -1 matters for the zero
        // counts: with a plain toInt() a missing field would also read as 0 and pass.
        const QJsonObject state = call("getStateInfo", json.value("jwt").toString().toLatin1()).json();
        QCOMPARE(state.value("ret").toInt(-1), 0);
        QCOMPARE(state.value("dcount").toInt(-1), 0);
        QCOMPARE(state.value("gcount").toInt(-1), 0);
        QCOMPARE(state.value("online").toInt(-1), 0);
        QVERIFY(login(email, "Fresh2025").ret() != 0);
    }

    void registrationRefused_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("pwd");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("timezone");
        QTest::addColumn<QString>("name");

        // Each row below takes a registration that would be accepted and spoils one field, so a
        // refusal can be put down to that field alone. Keep the other columns valid when adding a
        // row.
        const QString pwd = md5("Fresh2024");
        // Addresses are compared without regard to case, so this one counts as the demo account's.
        QTest::newRow("e-mail already registered, other case") << "DEMO@Kestrel.example" << pwd << "GB"
                                                               << "0"
                                                               << "Night Desk";
        QTest::newRow("no full stop after the at sign") << "night@kestrel" << pwd << "GB"
                                                        << "0"
                                                        << "Night Desk";
        QTest::newRow("single-letter last label") << "night@kestrel.e" << pwd << "GB"
                                                  << "0"
                                                  << "Night Desk";
        QTest::newRow("password digest missing") << "night@kestrel.example"
                                                 << ""
                                                 << "GB"
                                                 << "0"
                                                 << "Night Desk";
        // The service expects a digest; "Fresh2024" itself must not be accepted as one.
        QTest::newRow("password in clear") << "night@kestrel.example"
                                           << "Fresh2024"
                                           << "GB"
                                           << "0"
                                           << "Night Desk";
        QTest::newRow("name of spaces") << "night@kestrel.example" << pwd << "GB"
                                        << "0"
                                        << "   ";
        QTest::newRow("country not listed") << "night@kestrel.example" << pwd << "XX"
                                            << "0"
                                            << "Night Desk";
        // The other registrations here use 0 and -5, which are accepted; 13 lies outside the
        // permitted range.
        QTest::newRow("time zone beyond the labels") << "night@kestrel.example" << pwd << "GB"
                                                     << "13"
                                                     << "Night Desk";
    }

    void registrationRefused()
    {
        QFETCH(QString, email);
        QFETCH(QString, pwd);
        QFETCH(QString, country);
        QFETCH(QString, timezone);
        QFETCH(QString, name);

        // Taken before the request so that the later comparison shows no account was added,
        // whatever number the seed holds.
        const qsizetype accounts = m_server.data().accounts.size();
        const QJsonObject json = registerAccount(email, pwd, country, timezone, name).json();
        // The default is 0 here, not -1 as in the success checks: an answer without "ret" then
        // counts as a success and fails the test.
        QVERIFY(json.value("ret").toInt(0) != 0);
        QVERIFY(!json.value("msg").toString().isEmpty());
        QCOMPARE(m_server.data().accounts.size(), accounts);
        // Matters most for the duplicate address: had that registration overwritten the demo
        // account, its password would now be "Fresh2024" and this login would fail.
        QCOMPARE(login(Sim::demoEmail, Sim::demoPassword).ret(), 0);
    }

    void countriesLeadWithChina()
    {
        const QJsonObject json = get("/api/mini/getCountry").json();
        QCOMPARE(json.value("ret").toInt(-1), 0);
        const QJsonArray result = json.value("result").toArray();
        // A range instead of an exact number lets the list gain or lose a few countries without a
        // change here, while an empty or badly cut list still stops the test.
        QVERIFY(result.size() >= 25 && result.size() <= 40);
        QCOMPARE(result.first().toObject().value("titleEn").toString(), "China");
        QCOMPARE(result.first().toObject().value("code").toString(), "CN");

        QSet<QString> codes;
        for (const QJsonValue &entry : result) {
            const QJsonObject country = entry.toObject();
            QVERIFY(country.value("id").toInt() > 0);
            QVERIFY(!country.value("titleZh").toString().isEmpty());
            QVERIFY(!country.value("titleEn").toString().isEmpty());
            codes.insert(country.value("code").toString());
        }
        // The set drops repeats, so 30 entries with one code used twice would leave 29 codes and
        // fail.
        QCOMPARE(codes.size(), result.size());
        // registerAccount() uses GB by default, and a country outside the list is refused.
        QVERIFY(codes.contains("GB"));
    }

    void resetPassword_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("finger");
        QTest::addColumn<bool>("sent");

        // The fingerprint is a digest of a short text describing the client; the rows need only a
        // well-formed value, or an empty one for the refusal.
        const QString finger = md5("locale:[[\"en_GB\"]]|platform:\"linux\"");
        QTest::newRow("known account") << Sim::demoEmail << finger << true;
        QTest::newRow("known account, other case") << "Partner@Kestrel.Example" << finger << true;
        QTest::newRow("unknown account") << "nobody@kestrel.example" << finger << false;
        // The account exists, so only the missing fingerprint can cause this refusal.
        QTest::newRow("no fingerprint") << Sim::demoEmail << "" << false;
    }

    void resetPassword()
    {
        QFETCH(QString, email);
        QFETCH(QString, finger);
        QFETCH(bool, sent);

        const QJsonObject json = resetPassword(email, finger).json();
        // Compares success with the expected flag in both directions, so one slot covers the
        // accepted and the refused rows. A message is required either way.
        QCOMPARE(json.value("ret").toInt(-1) == 0, sent);
        QVERIFY(!json.value("msg").toString().isEmpty());

        // init() emptied the log, so a count of 1 also proves that the last entry is this request.
        // The log is read before the login below, which is a request of its own.
        QCOMPARE(m_server.requestCount("/resetPwdViaEmail"), 1);
        const Sim::Request request = m_server.requests().constLast();
        // The whole query is compared, in order and in decoded form, so an extra, missing or
        // wrongly encoded parameter fails even where the answer looks right.
        QCOMPARE(request.query, Query({{"acctname", email}, {"finger", finger}}));
        // Asking for recovery must not alter the password by itself, not even in the rows where
        // the request is accepted.
        QCOMPARE(login(Sim::demoEmail, Sim::demoPassword).ret(), 0);
    }

    // "shown" is the name expected at the next login. In the refused rows that is still the seeded
    // "Demo Dispatch".
    void renameShowsAtNextLogin_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");

        QTest::newRow("Latin") << "Night Desk"
                               << "Night Desk";
        QTest::newRow("Chinese with spaces") << "夜班 调度"
                                             << "夜班 调度";
        QTest::newRow("only spaces") << "   "
                                     << "Demo Dispatch";
        QTest::newRow("too long") << QString(33, 'n') << "Demo Dispatch";
    }

    void renameShowsAtNextLogin()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);

        const Answer answer =
            call("modifyAccountName", tokenFor(Sim::demoEmail, Sim::demoPassword), {{"name", name}});
        // Whether the rename should succeed is derived from the row: equal columns mean accepted,
        // different ones mean refused. For "   " and "Demo Dispatch" a non-zero ret is expected. A
        // row whose name is accepted but trimmed would break this rule and need a column of its
        // own.
        QCOMPARE(answer.ret() == 0, name == shown);
        QVERIFY(!answer.json().value("msg").toString().isEmpty());
        QCOMPARE(login(Sim::demoEmail, Sim::demoPassword).json().value("name").toString(), shown);
    }

    void changePassword_data()
    {
        QTest::addColumn<QString>("oldPassword");
        QTest::addColumn<QString>("newDigest");
        QTest::addColumn<bool>("changed");

        QTest::newRow("right old password") << Sim::demoPassword << md5("Fresh2024") << true;
        QTest::newRow("wrong old password") << "kestrel-dem0" << md5("Fresh2024") << false;
        QTest::newRow("new password in clear") << Sim::demoPassword << "Fresh2024" << false;
    }

    void changePassword()
    {
        QFETCH(QString, oldPassword);
        QFETCH(QString, newDigest);
        QFETCH(bool, changed);

        // Taken before the change, since in the successful row the old password no longer signs in
        // afterwards. The same token is used again at the end.
        const QByteArray token = tokenFor(Sim::demoEmail, Sim::demoPassword);
        const Answer answer =
            call("modifySelfPwd", token, {{"oldpwd", md5(oldPassword)}, {"newpwd", newDigest}, {"mp", "1"}});
        QCOMPARE(answer.ret() == 0, changed);
        QVERIFY(!answer.json().value("msg").toString().isEmpty());

        // The two logins mirror each other: after a change only the new password works, after a
        // refusal only the old one. Checking just one of them would miss a service that accepts
        // both.
        QCOMPARE(login(Sim::demoEmail, Sim::demoPassword).ret() == 0, !changed);
        QCOMPARE(login(Sim::demoEmail, "Fresh2024").ret() == 0, changed);
        // A session opened before the password change stays valid, and a refused change does not
        // end it either.
        QCOMPARE(call("getStateInfo", token).ret(), 0);
    }

    // Both queries are valid in themselves, so the empty token is the only reason for the refusal
    // with -4.
    void accountChangesNeedSignIn_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<Query>("query");

        QTest::newRow("rename") << "modifyAccountName" << Query{{"name", "Night Desk"}};
        QTest::newRow("password") << "modifySelfPwd"
                                  << Query{{"oldpwd", md5(Sim::demoPassword)}, {"newpwd", md5("Fresh2024")}};
    }

    void accountChangesNeedSignIn()
    {
        QFETCH(QString, method);
        QFETCH(Query, query);

        QCOMPARE(call(method, "", query).ret(), -4);
        // One login covers both rows: it fails if the password was changed without a sign-in, and
        // the name check fails if the rename went through.
        const QJsonObject json = login(Sim::demoEmail, Sim::demoPassword).json();
        QCOMPARE(json.value("ret").toInt(-1), 0);
        QCOMPARE(json.value("name").toString(), "Demo Dispatch");
    }

    // The first column is the key under which a fault is set: a path beginning with a slash for
    // addresses of their own, or the plain method name for those behind api.php.
    void faultsReachTheNewAddresses_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("pathAndQuery");

        const QString signedIn = "/api/mini/api.php?method=";
        QTest::newRow("registration") << "/regUser.php"
                                      << "/api/mini/regUser.php?username=night%40kestrel.example";
        QTest::newRow("countries") << "/getCountry"
                                   << "/api/mini/getCountry";
        QTest::newRow("recovery") << "/resetPwdViaEmail"
                                  << "/api/mini/resetPwdViaEmail?acctname=demo%40kestrel.example";
        QTest::newRow("rename") << "modifyAccountName" << signedIn + "modifyAccountName&name=x";
        QTest::newRow("password") << "modifySelfPwd" << signedIn + "modifySelfPwd&oldpwd=x&newpwd=y";
    }

    void faultsReachTheNewAddresses()
    {
        QFETCH(QString, method);
        QFETCH(QString, pathAndQuery);

        const QByteArray token = tokenFor(Sim::demoEmail, Sim::demoPassword);
        // With times set to 1 the fault answers one request and is then used up. The first request
        // below must therefore get -999 and the second the service's own answer. The queries are
        // incomplete, so the second check only asks that the answer is not the fault.
        m_server.setFault(method, {.status = 200, .body = QByteArray(R"({"ret":-999})"), .times = 1});
        QCOMPARE(get(pathAndQuery, {{"authorization", token}}).ret(), -999);
        QVERIFY(get(pathAndQuery, {{"authorization", token}}).ret() != -999);
    }
};

// No GUI is needed, so this main creates only a core application. The .moc include after it is
// required because the class with Q_OBJECT is defined in a source file.
QTEST_GUILESS_MAIN(TestSimAccounts)
#include "tst_sim_accounts.moc"
