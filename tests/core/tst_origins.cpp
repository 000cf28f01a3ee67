/*
 * Runs two local services, A and B, and checks that what A gave the console does not reach B. The
 * tests sign in to A, point the console or a single request at either service, and then look at
 * the headers received, the token held or the digest found. Manager::API_BASE decides which
 * service the console is talking to, so the tests set it before each step that depends on it.
 * Configuration, token and API_BASE are shared by the whole process; init() resets the first two,
 * while each test sets the address it needs.
 */
#include "await.h"
#include "common.h"
#include "credentialstore.h"
#include "manager.h"
#include "rememberedaccounts.h"
#include "signin.h"
#include "simserver.h"
#include "startup.h"

#include <QTest>

namespace {

QString apiBaseOf(const Sim::Server &server)
{
    return server.origin() + QStringLiteral("/api/mini");
}

} // namespace

// What one service gave the console, its token or a remembered digest, stays with that service.
class TestOrigins : public QObject
{
    Q_OBJECT
    Sim::Server m_a;
    Sim::Server m_b;
    // Only the value "none" turns the store off; with the variable unset the tests count on having
    // one.
    const bool m_hasStore = qEnvironmentVariable("KESTREL_CREDENTIAL_STORE") != QLatin1String("none");
    // A store service of its own, so that other suites' entries are left alone.
    CredentialStore m_store{QStringLiteral("Kestrel Console origin tests")};
    // Has to stay below m_store: members are constructed in the order of declaration, and this one
    // is given the store.
    RememberedAccounts m_accounts{m_store};
    // The process id in the names keeps two runs on one machine from touching each other's
    // entries.
    const QString m_ann = QStringLiteral("ann.%1@kestrel.example").arg(QCoreApplication::applicationPid());
    const QString m_bob = QStringLiteral("bob.%1@kestrel.example").arg(QCoreApplication::applicationPid());

    // Signs in with the demo account and returns the token, or an empty string if no answer came
    // or the sign-in failed, so callers check for empty first. Leaves API_BASE at A.
    QString signInToA()
    {
        Manager::API_BASE = apiBaseOf(m_a);
        const auto reply = await<Envelope>([](QObject *r, auto done) {
            SignIn::login(QString::fromLatin1(Sim::demoEmail), QString::fromLatin1(Sim::demoPassword), r,
                          done);
        });
        return reply && reply->isSuccess() ? Manager::instance().token.value_or(QString()) : QString();
    }

    // A lookup that is not answered gives "(no answer)", so it cannot pass for the empty string
    // the tests expect when no digest is found.
    QString passwordOf(const QString &account)
    {
        return await<QString>([&](QObject *r, auto done) { m_accounts.passwordOf(account, r, done); })
            .value_or(QStringLiteral("(no answer)"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_a.listen());
        QVERIFY(m_b.listen());
    }

    void init()
    {
        m_a.loadSeed();
        m_b.loadSeed();
        m_a.clearRequests();
        m_b.clearRequests();
        // The manager outlives a test row, so a token from the row before would otherwise still be
        // there.
        Manager::instance().token.reset();
        for (const QString &key : {RememberedAccounts::usernameKey(), RememberedAccounts::passwordKey(),
                                   RememberedAccounts::historyKey(), QStringLiteral("service")})
            Common::removeConfig(key);
    }

    void cleanup()
    {
        // Runs after each row, including those that stored nothing, so the result of the removal
        // is ignored.
        for (const QString &account : {m_ann, m_bob})
            (void)await<bool>([&](QObject *r, auto done) { m_store.remove(account, r, done); });
    }

    // A's token goes with requests to A only, whichever kind of request goes to B.
    void tokenGoesOnlyToItsService_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("toA");
        QTest::newRow("service method at A") << "GET method" << true;
        QTest::newRow("service method at B") << "GET method" << false;
        QTest::newRow("service method posted to B") << "POST method" << false;
        QTest::newRow("account address of B") << "GET address" << false;
        QTest::newRow("sign-in at B") << "sign-in" << false;
    }

    void tokenGoesOnlyToItsService()
    {
        QFETCH(QString, kind);
        QFETCH(bool, toA);
        const QString token = signInToA();
        QVERIFY(!token.isEmpty());
        Sim::Server &target = toA ? m_a : m_b;
        // Signing in left a request at A; without this the count of one below would fail for the
        // row that targets A.
        target.clearRequests();
        // The address is given in full while API_BASE still points to A, so the target alone
        // decides whether the token goes along.
        const QString base = apiBaseOf(target);
        QObject receiver;
        bool answered = false;
        const auto done = [&](const Envelope &) { answered = true; };
        if (kind == u"GET method")
            Manager::getURL(base + QStringLiteral("/api.php?method=getStateInfo"), &receiver, done);
        else if (kind == u"POST method")
            Manager::postURL(base + QStringLiteral("/api.php?method=getUserDeviceList"), QStringLiteral("[]"),
                             &receiver, done);
        else if (kind == u"GET address")
            Manager::getURL(base + QStringLiteral("/getCountry"), &receiver, done);
        else
            Manager::getURL(base + QStringLiteral("/login.php?username=demo%40kestrel.example&pwd=x"),
                            &receiver, done);
        QTRY_VERIFY(answered);
        QCOMPARE(target.requests().size(), 1);
        // The fallback "(none)" tells a missing header from an empty one. At B the header is
        // expected to be present and empty, so leaving it out altogether would fail here too.
        QCOMPARE(target.requests().first().headers.value(QStringLiteral("authorization"),
                                                         QStringLiteral("(none)")),
                 toA ? token : QString());
    }

    // The token is A's: once the console talks to another service it is dropped, not carried over.
    void changingTheServiceDropsTheToken_data()
    {
        QTest::addColumn<QString>("next"); // A: the same service again
        QTest::addColumn<bool>("kept");
        QTest::newRow("the same service again") << "A" << true;
        QTest::newRow("the same service with a slash") << "A/" << true;
        QTest::newRow("another port") << "B" << false;
        // A service is more than its host and port: a different path counts as another service and
        // costs the token.
        QTest::newRow("the same host and port under another path") << "A/other" << false;
    }

    void changingTheServiceDropsTheToken()
    {
        QFETCH(QString, next);
        QFETCH(bool, kept);
        const QString token = signInToA();
        QVERIFY(!token.isEmpty());
        // The rows are made before the ports are put in, so the letters stand for the origins
        // until here: "A/other" becomes A's origin followed by "/other".
        next.replace(QStringLiteral("A"), m_a.origin()).replace(QStringLiteral("B"), m_b.origin());
        Startup::useService(ServiceOrigin::check(next));
        QCOMPARE(Manager::instance().token, kept ? std::optional(token) : std::nullopt);
    }

    // Values as the console wrote them before accounts named their service: they belong to the
    // service saved then, and stay with it after a sign-in elsewhere saves another one.
    void earlierValuesStayWithTheSavedService()
    {
        if (!m_hasStore)
            QSKIP("needs a credential store");
        const QString annDigest = Common::Md5(QStringLiteral("ann's password"));
        Common::setConfig(QStringLiteral("service"), m_a.origin());
        Common::setConfig(RememberedAccounts::usernameKey(), m_ann);
        // The configuration holds an empty password, here and in the history; the digest itself
        // lies in the credential store under the bare account name, with no service named.
        Common::setConfig(RememberedAccounts::passwordKey(), QString());
        Common::setConfig(
            RememberedAccounts::historyKey(),
            QString::fromStdString(
                Json::array({{{"username", m_ann.toStdString()}, {"password", ""}, {"name", "Ann"}}})
                    .dump()));
        QCOMPARE(await<bool>([&](QObject *r, auto done) { m_store.write(m_ann, annDigest, r, done); }),
                 std::optional(true));

        Manager::API_BASE = apiBaseOf(m_a);
        const auto loaded = await<RememberedLogin>([&](QObject *r, auto done) { m_accounts.load(r, done); });
        QVERIFY(loaded);
        QCOMPARE(loaded->username, m_ann);
        QCOMPARE(passwordOf(m_ann), annDigest);
        Manager::API_BASE = apiBaseOf(m_b);
        // Empty rather than "(no answer)": the lookup was answered, and found nothing for Ann at
        // B.
        QCOMPARE(passwordOf(m_ann), QString());

        // Bob signs in to B, which is then saved.
        QCOMPARE(await<bool>([&](QObject *r, auto done) {
                     m_accounts.saveLogin(m_bob, Common::Md5(QStringLiteral("bob's password")), "Bob", r,
                                          done);
                 }),
                 std::optional(true));
        // From here the saved service is B, so Ann's entry can no longer be placed by looking at
        // that setting. The checks below show that it was tied to A before.
        Common::setConfig(QStringLiteral("service"), m_b.origin());
        QCOMPARE(passwordOf(m_ann), QString());
        QCOMPARE(passwordOf(m_bob), Common::Md5(QStringLiteral("bob's password")));
        Manager::API_BASE = apiBaseOf(m_a);
        // Back at A the digest is found again, though the saved service is still B; Bob's, saved
        // while at B, is not.
        QCOMPARE(passwordOf(m_ann), annDigest);
        QCOMPARE(passwordOf(m_bob), QString());
    }
};

QTEST_GUILESS_MAIN(TestOrigins)
#include "tst_origins.moc"
