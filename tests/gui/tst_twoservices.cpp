#include "accountmenu.h"
#include "consolefixture.h"
#include "credentialstore.h"
#include "hands.h"
#include "rememberedaccounts.h"
#include "startup.h"
#include "ui/hyperlinktext.h"
#include "ui/mybutton.h"
#include "ui/mytextfield.h"

#include <QLabel>
#include <QLineEdit>

namespace {

const QString serviceKey = QStringLiteral("service");
const QString alphaPassword = QStringLiteral("alpha-pass1");
const QString bravoPassword = QStringLiteral("bravo-pass1");
const QString charliePassword = QStringLiteral("charlie-pass1");

} // namespace

// Three local services, A (the one the console starts with), B and C, each knowing the same
// account under a password of its own. What one of them gave the console, a remembered digest or
// a token, must never reach another, whatever the operator types on the login page and in what order.
class TestTwoServices : public QObject
{
    Q_OBJECT
    ConsoleFixture m_console;
    Sim::Server &m_a = m_console.server;
    Sim::Server m_b;
    Sim::Server m_c;
    // Accounts of this run only: the keyring outlives the suite and other suites use it meanwhile.
    const QString m_account = QStringLiteral("two%1@kestrel.example").arg(QCoreApplication::applicationPid());
    const QString m_other = QStringLiteral("one%1@kestrel.example").arg(QCoreApplication::applicationPid());

    static void addAccount(Sim::Server &server, int userId, const QString &email, const QString &password)
    {
        Sim::Account account;
        account.userId = userId;
        account.email = email;
        account.pwdMd5 = Common::Md5(password);
        account.name = QStringLiteral("Two Services");
        account.lang = QStringLiteral("en");
        server.data().accounts.append(account);
    }

    static void forgetInStore(const QString &account)
    {
        bool removed = false;
        QObject receiver;
        CredentialStore().remove(account, &receiver, [&](bool) { removed = true; });
        QTRY_VERIFY(removed);
    }

    // As the console starts when an earlier sign-in saved the address.
    static void startWithSaved(const QString &origin)
    {
        Common::setConfig(serviceKey, origin);
        Startup::useService(ServiceOrigin::resolve({QStringLiteral("Kestrel")}, std::nullopt, origin));
    }

    MyTextField *fieldBox(const char *name) const
    {
        return m_console.find<MyTextField>(QString::fromLatin1(name));
    }
    QString text(const char *name) const
    {
        MyTextField *box = fieldBox(name);
        return box ? box->findChild<QLineEdit *>()->text() : QStringLiteral("(no field)");
    }
    void typeOver(const char *name, const QString &value) { Hands::retypeInto(fieldBox(name), value); }

    // The service field, opened from the link under the title when the page shows the link.
    void typeService(const QString &origin)
    {
        auto *link = m_console.find<HyperlinkText>(QStringLiteral("serviceLink"));
        if (link && link->isVisible())
            Hands::click(link);
        typeOver("service", origin);
    }

    void openLogin()
    {
        m_console.navigator->reset(QStringLiteral("/login"));
        QTRY_VERIFY(fieldBox("email"));
    }

    // The login page after a sign-in to A on it: the account and its dots filled in.
    void rememberedAtA()
    {
        openLogin();
        typeOver("email", m_account);
        typeOver("password", alphaPassword);
        Hands::click(m_console.find<MyButton>(QStringLiteral("login")));
        QTRY_COMPARE(m_console.navigator->stackNames(), QStringList{"/home"});
        openLogin();
        QTRY_COMPARE(text("email"), m_account);
        QTRY_COMPARE(text("password"), digestA().left(16));
    }

    QString digestA() const { return Common::Md5(alphaPassword); }

    static QList<Sim::Request> requestsOf(const Sim::Server &server, const QString &method)
    {
        QList<Sim::Request> found;
        for (const Sim::Request &request : server.requests()) {
            if (request.method == method)
                found.append(request);
        }
        return found;
    }

    // Every value the service received in a query or a header.
    static QStringList everythingReceived(const Sim::Server &server)
    {
        QStringList values;
        for (const Sim::Request &request : server.requests()) {
            for (const auto &[key, value] : request.query)
                values.append(value);
            values += request.headers.values();
        }
        return values;
    }

    QStringList toasts() const { return m_console.visibleToasts(); }

    void pickRemembered(const QString &account)
    {
        Hands::click(m_console.find(QStringLiteral("rememberedAccounts")));
        auto *menu = m_console.find<AccountMenu>(QStringLiteral("accountMenu"));
        QTRY_VERIFY(menu && menu->isVisible());
        for (QWidget *row : menu->findChildren<QWidget *>(QStringLiteral("account"))) {
            if (!row->isHidden() && row->accessibleName() == account) {
                Hands::click(row);
                return;
            }
        }
        QFAIL("the account is not in the list");
    }

    // A press that the page refuses before sending anything: the password is missing.
    void expectPasswordAsked()
    {
        QTRY_COMPARE(toasts(), QStringList{Messages::tr(QStringLiteral("input_email_pwd"))});
        m_console.waitForToastsToGo();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_b.listen());
        QVERIFY(m_c.listen());
        QVERIFY(m_console.start());
        Manager::instance().appVersion = QStringLiteral("0.1.0");
    }

    void init()
    {
        int userId = 7001;
        for (auto [server, password] : {std::pair{&m_a, alphaPassword}, std::pair{&m_b, bravoPassword},
                                        std::pair{&m_c, charliePassword}}) {
            server->loadSeed();
            server->clearFaults();
            server->clearRequests();
            addAccount(*server, userId++, m_account, password);
            addAccount(*server, userId++, m_other, password);
        }
        for (const QString &key : {RememberedAccounts::usernameKey(), RememberedAccounts::passwordKey(),
                                   RememberedAccounts::historyKey()})
            Common::removeConfig(key);
        forgetInStore(m_account);
        forgetInStore(m_other);
        Manager::API_BASE = m_a.origin() + QStringLiteral("/api/mini");
        startWithSaved(m_a.origin());
        Manager::instance().token.reset();
        Manager::instance().countries.clear();
    }

    void cleanup()
    {
        Toast::hide();
        m_console.closeDialogs();
        m_a.releaseHeld();
        m_b.releaseHeld();
    }

    void cleanupTestCase()
    {
        forgetInStore(m_account);
        forgetInStore(m_other);
        Common::removeConfig(serviceKey);
    }

    // A's digest is remembered; the operator then names B. However the steps are ordered, the
    // password field is empty while B is typed and the press sends B nothing of A's.
    void rememberedDigestStaysWithItsService_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("B typed, Return in the address") << QStringList{"type B", "Return in service"};
        QTest::newRow("B typed, login pressed") << QStringList{"type B", "press login"};
        QTest::newRow("B typed, Return in the password") << QStringList{"type B", "Return in password"};
        QTest::newRow("B typed, then the account picked")
            << QStringList{"type B", "pick account", "press login"};
        QTest::newRow("account picked, then B typed") << QStringList{"pick account", "type B", "press login"};
    }

    void rememberedDigestStaysWithItsService()
    {
        QFETCH(QStringList, steps);
        rememberedAtA();
        for (const QString &step : steps) {
            if (step == u"type B") {
                typeService(m_b.origin());
                QCOMPARE(text("password"), QString());
            } else if (step == u"pick account") {
                // Another address first, so that the pick's answer shows when it lands.
                typeOver("email", QStringLiteral("someone@kestrel.example"));
                pickRemembered(m_account);
                QTRY_COMPARE(text("email"), m_account);
            } else if (step == u"Return in service") {
                Hands::clickInto(fieldBox("service"));
                Hands::key(Qt::Key_Return);
            } else if (step == u"Return in password") {
                Hands::clickInto(fieldBox("password"));
                Hands::key(Qt::Key_Return);
            } else {
                Hands::click(m_console.find<MyButton>(QStringLiteral("login")));
            }
        }
        QCOMPARE(text("password"), QString());
        expectPasswordAsked();
        QVERIFY(!everythingReceived(m_b).contains(digestA()));
        QCOMPARE(requestsOf(m_b, QStringLiteral("/login.php")).size(), 0);
        QCOMPARE(Common::getConfig(serviceKey), std::optional(m_a.origin()));
        QCOMPARE(m_console.navigator->stackNames(), QStringList{"/login"});
    }

    // Signed in to B with B's password, the account is remembered there: B's digest is offered to
    // B, A's is gone, and naming A again asks for the password.
    void signInElsewhereIsRememberedThere()
    {
        rememberedAtA();
        typeService(m_b.origin());
        typeOver("password", bravoPassword);
        Hands::key(Qt::Key_Return);
        QTRY_COMPARE(m_console.navigator->stackNames(), QStringList{"/home"});
        QCOMPARE(queryValue(m_b.lastRequest(QStringLiteral("/login.php")), QStringLiteral("pwd")),
                 Common::Md5(bravoPassword));
        QCOMPARE(Common::getConfig(serviceKey), std::optional(m_b.origin()));

        openLogin();
        QTRY_COMPARE(text("email"), m_account);
        QTRY_COMPARE(text("password"), Common::Md5(bravoPassword).left(16));
        typeService(m_a.origin());
        QCOMPARE(text("password"), QString());
        Hands::click(m_console.find<MyButton>(QStringLiteral("login")));
        expectPasswordAsked();
        QVERIFY(!everythingReceived(m_a).contains(Common::Md5(bravoPassword)));

        // Named again, B gets its own digest back.
        typeOver("service", m_b.origin());
        QTRY_COMPARE(text("password"), Common::Md5(bravoPassword).left(16));
        Hands::click(m_console.find<MyButton>(QStringLiteral("login")));
        QTRY_COMPARE(m_console.navigator->stackNames(), QStringList{"/home"});
        QCOMPARE(queryValue(m_b.lastRequest(QStringLiteral("/login.php")), QStringLiteral("pwd")),
                 Common::Md5(bravoPassword));
    }

    // Values written before accounts named their service belong to the service saved then: offered
    // to A, never to B.
    void earlierValuesBelongToTheSavedService_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("in the credential store") << "store";
        QTest::newRow("in clear as the last login's") << "last";
        QTest::newRow("in clear in the list") << "list";
    }

    void earlierValuesBelongToTheSavedService()
    {
        QFETCH(QString, where);
        Common::setConfig(RememberedAccounts::usernameKey(), m_account);
        Common::setConfig(RememberedAccounts::passwordKey(), where == u"last" ? digestA() : QString());
        Json list = Json::array();
        list.push_back({{"username", m_account.toStdString()},
                        {"password", where == u"list" ? digestA().toStdString() : ""},
                        {"name", "Two Services"}});
        Common::setConfig(RememberedAccounts::historyKey(), QString::fromStdString(list.dump()));
        if (where == u"store") {
            bool written = false;
            QObject receiver;
            CredentialStore().write(m_account, digestA(), &receiver, [&](bool ok) { written = ok; });
            QTRY_VERIFY(written);
        }

        openLogin();
        QTRY_COMPARE(text("email"), m_account);
        QTRY_COMPARE(text("password"), digestA().left(16));
        typeService(m_b.origin());
        QCOMPARE(text("password"), QString());
        Hands::click(m_console.find<MyButton>(QStringLiteral("login")));
        expectPasswordAsked();
        QVERIFY(!everythingReceived(m_b).contains(digestA()));

        typeOver("service", m_a.origin());
        QTRY_COMPARE(text("password"), digestA().left(16));
        Hands::click(m_console.find<MyButton>(QStringLiteral("login")));
        QTRY_COMPARE(m_console.navigator->stackNames(), QStringList{"/home"});
        QCOMPARE(queryValue(m_a.lastRequest(QStringLiteral("/login.php")), QStringLiteral("pwd")), digestA());
    }

    // Values of a version that never saved an address, read on a first start that asks for one:
    // no service they came from is known, so none is offered them, not even after a sign-in elsewhere.
    void valuesOfNoKnownServiceAreOfferedNowhere()
    {
        Common::removeConfig(serviceKey);
        Manager::API_BASE.clear();
        Startup::useService(ServiceOrigin::resolve({QStringLiteral("Kestrel")}, std::nullopt, std::nullopt));
        Common::setConfig(RememberedAccounts::usernameKey(), m_account);
        Json list = Json::array();
        list.push_back({{"username", m_account.toStdString()}, {"password", ""}, {"name", "Two Services"}});
        Common::setConfig(RememberedAccounts::historyKey(), QString::fromStdString(list.dump()));
        bool written = false;
        QObject receiver;
        CredentialStore().write(m_account, digestA(), &receiver, [&](bool ok) { written = ok; });
        QTRY_VERIFY(written);

        openLogin();
        QTRY_COMPARE(text("email"), m_account);
        QCOMPARE(text("password"), QString());
        typeService(m_a.origin());
        QCOMPARE(text("password"), QString());

        // Another account signs in to A: the earlier values are still nobody's.
        typeOver("email", m_other);
        typeOver("password", alphaPassword);
        Hands::click(m_console.find<MyButton>(QStringLiteral("login")));
        QTRY_COMPARE(m_console.navigator->stackNames(), QStringList{"/home"});
        openLogin();
        QTRY_COMPARE(text("email"), m_other);
        QTRY_COMPARE(text("password"), digestA().left(16));
        typeOver("email", QStringLiteral("someone@kestrel.example"));
        pickRemembered(m_account);
        QTRY_COMPARE(text("email"), m_account);
        QCOMPARE(text("password"), QString());
        Hands::click(m_console.find<MyButton>(QStringLiteral("login")));
        expectPasswordAsked();
        QCOMPARE(requestsOf(m_a, QStringLiteral("/login.php")).size(), 1);
    }

    // Signed in to A, then told by A to sign in again (-4): the token stays, yet neither the sign-in
    // to C nor the pages behind the links, opened with C typed, send it to C.
    void tokenGoesOnlyWhereItCameFrom_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("sign-in") << "sign-in";
        QTest::newRow("create new account") << "/reg";
        QTest::newRow("forgot password") << "/forgetpwd";
    }

    void tokenGoesOnlyWhereItCameFrom()
    {
        QFETCH(QString, action);
        QVERIFY(m_console.signIn(m_account, alphaPassword));
        const QString tokenOfA = Manager::instance().token.value_or(QString());
        QVERIFY(!tokenOfA.isEmpty());
        m_a.setFault(QStringLiteral("getStateInfo"), {.body = R"({"ret":-4,"msg":"expired"})"});
        m_console.navigator->reset(QStringLiteral("/home"));
        QTRY_COMPARE(m_console.navigator->stackNames(), QStringList{"/login"});
        QCOMPARE(Manager::instance().token, std::optional(tokenOfA));
        m_a.clearFaults();
        QTRY_VERIFY(fieldBox("email"));
        m_console.waitForToastsToGo();
        typeService(m_c.origin());

        if (action == u"sign-in") {
            typeOver("email", m_account);
            typeOver("password", charliePassword);
            Hands::click(m_console.find<MyButton>(QStringLiteral("login")));
            QTRY_COMPARE(m_console.navigator->stackNames(), QStringList{"/home"});
            // Home asks C for its figures with C's own token.
            QTRY_COMPARE(requestsOf(m_c, QStringLiteral("getStateInfo")).size(), 1);
            const QString tokenOfC = Manager::instance().token.value_or(QString());
            QVERIFY(!tokenOfC.isEmpty() && tokenOfC != tokenOfA);
            QCOMPARE(requestsOf(m_c, QStringLiteral("getStateInfo"))
                         .first()
                         .headers.value(QStringLiteral("authorization")),
                     tokenOfC);
        } else if (action == u"/reg") {
            Hands::click(m_console.find(QStringLiteral("createnewacct")));
            QTRY_COMPARE(m_console.navigator->currentName(), QStringLiteral("/reg"));
            QTRY_COMPARE(requestsOf(m_c, QStringLiteral("/getCountry")).size(), 1);
            QTRY_VERIFY(!Manager::instance().countries.isEmpty());
            Hands::click(m_console.find(QStringLiteral("country")));
            ModalOverlay *sheet = m_console.dialog("wheelSheet");
            QVERIFY(sheet);
            // A click above the sheet closes it, choosing the first country.
            Hands::click(sheet, QPoint(5, 5));
            QTRY_VERIFY(!m_console.dialog("wheelSheet"));
            Hands::typeInto(fieldBox("email"), QStringLiteral("new@kestrel.example"));
            Hands::typeInto(fieldBox("password"), QStringLiteral("abc123"));
            Hands::typeInto(fieldBox("password2"), QStringLiteral("abc123"));
            Hands::typeInto(fieldBox("name"), QStringLiteral("Ops"));
            Hands::click(m_console.find(QStringLiteral("signup")));
            QTRY_COMPARE(requestsOf(m_c, QStringLiteral("/regUser.php")).size(), 1);
            QTRY_COMPARE(m_console.navigator->currentName(), QStringLiteral("/login"));
        } else {
            Hands::click(m_console.find(QStringLiteral("forgetpwd")));
            QTRY_COMPARE(m_console.navigator->currentName(), QStringLiteral("/forgetpwd"));
            Hands::typeInto(fieldBox("email"), m_account);
            Hands::click(m_console.find(QStringLiteral("submit")));
            QTRY_COMPARE(requestsOf(m_c, QStringLiteral("/resetPwdViaEmail")).size(), 1);
            QTRY_VERIFY(m_console.dialog("confirmDialog"));
            Hands::click(m_console.dialog("confirmDialog")->findChild<QWidget *>(QStringLiteral("confirm")));
            QTRY_COMPARE(m_console.navigator->currentName(), QStringLiteral("/login"));
        }
        QVERIFY(!everythingReceived(m_c).contains(tokenOfA));
        if (action != u"sign-in") {
            // Nothing was signed in to C: the address in use and the one saved are still A's.
            QCOMPARE(Common::getConfig(serviceKey), std::optional(m_a.origin()));
            QCOMPARE(Manager::API_BASE, m_a.origin() + QStringLiteral("/api/mini"));
        }
    }

    // The registration page offers the countries of the service it registers at, not those an
    // earlier page fetched from another one.
    void registrationOffersItsServicesCountries()
    {
        m_c.setFault(
            QStringLiteral("/getCountry"),
            {.body =
                 R"({"ret":0,"result":[{"id":554,"code":"NZ","titleZh":"新西兰","titleEn":"New Zealand"}]})"});
        openLogin();
        Hands::click(m_console.find(QStringLiteral("createnewacct")));
        QTRY_COMPARE(m_console.navigator->currentName(), QStringLiteral("/reg"));
        QTRY_VERIFY(!Manager::instance().countries.isEmpty());
        Hands::click(m_console.find(QStringLiteral("back")));
        QTRY_COMPARE(m_console.navigator->currentName(), QStringLiteral("/login"));

        typeService(m_c.origin());
        Hands::click(m_console.find(QStringLiteral("createnewacct")));
        QTRY_COMPARE(m_console.navigator->currentName(), QStringLiteral("/reg"));
        QTRY_COMPARE(requestsOf(m_c, QStringLiteral("/getCountry")).size(), 1);
        QTRY_COMPARE(Manager::instance().countries.size(), 1);
        Hands::click(m_console.find(QStringLiteral("country")));
        ModalOverlay *sheet = m_console.dialog("wheelSheet");
        QVERIFY(sheet);
        Hands::click(sheet, QPoint(5, 5));
        QTRY_COMPARE(m_console.find<QLabel>(QStringLiteral("countryText"))->text(),
                     QStringLiteral("New Zealand"));
    }

    // While the sign-in to a typed address runs, the console still talks to the one in use; it
    // changes once, when that sign-in succeeds.
    void addressChangesOnlyWhenTheSignInSucceeds()
    {
        rememberedAtA();
        const QString tokenOfA = Manager::instance().token.value_or(QString());
        m_b.setFault(QStringLiteral("/login.php"), {.untilReleased = true, .times = 1});
        typeService(m_b.origin());
        typeOver("password", bravoPassword);
        Hands::click(m_console.find<MyButton>(QStringLiteral("login")));
        QTRY_COMPARE(requestsOf(m_b, QStringLiteral("/login.php")).size(), 1);
        QCOMPARE(Manager::API_BASE, m_a.origin() + QStringLiteral("/api/mini"));
        QCOMPARE(Manager::instance().token, std::optional(tokenOfA));
        QCOMPARE(requestsOf(m_b, QStringLiteral("/login.php"))
                     .first()
                     .headers.value(QStringLiteral("authorization")),
                 QString());

        m_b.releaseHeld();
        QTRY_COMPARE(m_console.navigator->stackNames(), QStringList{"/home"});
        QCOMPARE(Manager::API_BASE, m_b.origin() + QStringLiteral("/api/mini"));
        QCOMPARE(Common::getConfig(serviceKey), std::optional(m_b.origin()));
        const QString tokenOfB = Manager::instance().token.value_or(QString());
        QVERIFY(!tokenOfB.isEmpty() && tokenOfB != tokenOfA);
        QTRY_COMPARE(requestsOf(m_b, QStringLiteral("getStateInfo")).size(), 1);
        QCOMPARE(requestsOf(m_b, QStringLiteral("getStateInfo"))
                     .first()
                     .headers.value(QStringLiteral("authorization")),
                 tokenOfB);
        QVERIFY(!everythingReceived(m_a).contains(tokenOfB));
    }
};

QTEST_MAIN(TestTwoServices)
#include "tst_twoservices.moc"
