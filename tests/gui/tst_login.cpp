/*
 * Drives the console's login page as a user would, with clicks, keys and pastes, against a
 * simulated service, and checks what the login request carried and what was left behind. Most
 * tests seed the settings and open a fresh page through openLogin, edit the fields, then call
 * pressLogin, which waits for the outcome and hands back the "pwd" value of the request it caused.
 * The tests share one fixture, its server, the settings and the Manager singleton. Between tests
 * only the faults, the server's data and the toast are reset, so a test that depends on the
 * remembered accounts has to set them up itself.
 */
#include "accountmenu.h"
#include "consolefixture.h"
#include "consolesteps.h"
#include "hands.h"
#include "keyboard.h"
#include "localservice.h"
#include "logging.h"
#include "rememberedaccounts.h"
#include "ui/mybutton.h"
#include "ui/mytextfield.h"

#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

namespace {
const QString demo = QString::fromLatin1(Sim::demoEmail);
// The digest is what a login request carries as "pwd" for the demo account. It is also the value
// the tests plant or expect as the remembered password.
const QString demoDigest = Common::Md5(QString::fromLatin1(Sim::demoPassword));
} // namespace

class TestLogin : public QObject
{
    Q_OBJECT
    ConsoleFixture m_console;

    // Gives the inner line edit, which the tests use for reading text. Clicks and key input go
    // through fieldBox instead.
    QLineEdit *field(const char *name) const { return ConsoleSteps::lineEditOf(m_console, name); }

    // Opens the login page afresh, with what an earlier run left in the settings.
    void openLogin(const QString &username, const QString &password)
    {
        // What an earlier login put in the credential store would win over the settings.
        bool removed = false;
        QObject receiver;
        // The removal answers through a callback, so the settings are written and the page opened
        // only once it has reported back. Only this account's credential goes: opening the page
        // for the partner leaves the demo account's stored digest in place, which
        // rememberTwoAccounts relies on.
        CredentialStore().remove(username, &receiver, [&](bool) { removed = true; });
        QTRY_VERIFY(removed);
        Common::setConfig(RememberedAccounts::usernameKey(), username);
        Common::setConfig(RememberedAccounts::passwordKey(), password);
        // The settings must be written before the reset, because the new page fills its fields
        // from them. Waiting for the address to show keeps a test from typing into a page that is
        // still loading. With an empty username the wait passes as soon as the field is empty.
        m_console.navigator->reset(QStringLiteral("/login"));
        QTRY_COMPARE(field("email")->text(), username);
    }

    MyTextField *fieldBox(const char *name) const
    {
        return m_console.find<MyTextField>(QString::fromLatin1(name));
    }
    void type(const char *name, const QString &text) { ConsoleSteps::retypeField(m_console, name, text); }

    int loginRequests() const { return m_console.server.requestCount(QStringLiteral("/login.php")); }

    // Whether the last press has had its outcome: the home page, or a message other than the wait.
    bool loginSettled() const
    {
        // A toast still showing from an earlier press counts as an outcome here. A test that
        // presses twice on one page must let the first message go before the second press.
        const QStringList toasts = m_console.visibleToasts();
        return m_console.navigator->stackNames() == QStringList{"/home"} ||
               (!toasts.isEmpty() && toasts != QStringList{Messages::tr(QStringLiteral("plswait"))});
    }

    // Presses the login button and waits for its outcome, as a user waits before acting again. The
    // "pwd" of the login request the press sent, or nothing when it was refused without one.
    std::optional<QString> pressLogin()
    {
        // The count is taken before the click, so an unchanged count afterwards means the page
        // refused the press itself. Without it, lastRequest could return the request of an earlier
        // login.
        const int before = loginRequests();
        Hands::click(m_console.find<MyButton>(QStringLiteral("login")));
        // A failed login also ends the wait, since its message is a toast other than the wait. On
        // a timeout qFail records the failure but does not leave the function, so a value is still
        // returned.
        if (!QTest::qWaitFor([this] { return loginSettled(); }, 10000))
            QTest::qFail("the press led to neither a message nor the home page", __FILE__, __LINE__);
        if (loginRequests() == before)
            return std::nullopt;
        return queryValue(m_console.server.lastRequest(QStringLiteral("/login.php")), QStringLiteral("pwd"));
    }

    // Signs in through the page, so the account is remembered as an operator's would be.
    void signInOnPage(const char *email, const char *password)
    {
        // The remembered password is left empty, so what gets sent comes from the typing below.
        openLogin(QString::fromLatin1(email), QString());
        type("password", QString::fromLatin1(password));
        // This checks only that a request went out, since the optional holds a value even when the
        // service refuses the login. Success is what the next line waits for.
        QVERIFY(pressLogin());
        QTRY_COMPARE(m_console.navigator->stackNames(), QStringList{"/home"});
    }

    std::optional<QString> storedPassword(const QString &account) const
    {
        // Turns the asynchronous read into a plain call with three results: the stored value,
        // nothing when the store has none, or the text "no answer" when no callback came in time.
        // That text equals neither a digest nor nothing, so a silent store fails either
        // comparison.
        bool answered = false;
        std::optional<QString> value;
        QObject receiver;
        CredentialStore().read(account, &receiver, [&](const std::optional<QString> &v) {
            value = v;
            answered = true;
        });
        if (!QTest::qWaitFor([&] { return answered; }))
            return QStringLiteral("no answer");
        return value;
    }

    // A click a user makes whatever lies over the control; Hands::click refuses one on a covered control.
    static void clickAnyway(QWidget *control)
    {
        // The click goes to the window at the point of the control's centre, so whatever lies on
        // top there receives it.
        QWidget *top = control->window();
        Hands::clickAt(top, control->mapTo(top, control->rect().center()));
    }

    AccountMenu *accountMenu() const { return m_console.find<AccountMenu>(QStringLiteral("accountMenu")); }

    // The addresses in the open drop-down, top to bottom.
    QStringList menuAccounts() const
    {
        QStringList accounts;
        // Rows are told apart by their accessible name, which holds the address. Hidden rows are
        // skipped, so the result is what a user would see.
        for (QWidget *row : accountMenu()->findChildren<QWidget *>(QStringLiteral("account"))) {
            if (!row->isHidden())
                accounts.append(row->accessibleName());
        }
        return accounts;
    }

    // Returns null when no visible row has this address. Callers use the result directly, so the
    // menu must already list the account.
    QWidget *menuRow(const QString &account) const
    {
        for (QWidget *row : accountMenu()->findChildren<QWidget *>(QStringLiteral("account"))) {
            if (!row->isHidden() && row->accessibleName() == account)
                return row;
        }
        return nullptr;
    }

    // Two remembered accounts, the partner's the more recent, then a fresh login page.
    void rememberTwoAccounts()
    {
        // Accounts left by earlier tests would otherwise appear in the list and break the exact
        // comparisons of its entries.
        Common::setConfig(RememberedAccounts::historyKey(), QString());
        // The order matters: the later sign-in comes first in the list and fills the fresh page.
        // With demo first and partner second, the list reads partner, demo.
        signInOnPage(Sim::demoEmail, Sim::demoPassword);
        signInOnPage(Sim::partnerEmail, Sim::partnerPassword);
        m_console.navigator->reset(QStringLiteral("/login"));
        QTRY_COMPARE(field("email")->text(), QString::fromLatin1(Sim::partnerEmail));
        QTRY_VERIFY(m_console.find(QStringLiteral("rememberedAccounts"))->isVisible());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // When this check fails, Qt Test runs none of the test functions.
        QVERIFY(m_console.start());
        Manager::instance().appVersion = QStringLiteral("0.1.0");
    }

    // Qt Test calls this after each test function and after each data row. Reloading the seed
    // undoes edits to the server's accounts, such as the changed address in
    // addressWithPlusSignsIn, and hiding the toast keeps loginSettled from taking an old message
    // for a new outcome.
    void cleanup()
    {
        m_console.server.clearFaults();
        m_console.server.loadSeed();
        Toast::hide();
    }

    void passwordValueSent_data()
    {
        QTest::addColumn<QString>("saved");
        // With 0 the field is clicked but not edited before the typing, which is how the untouched
        // digest is tested.
        QTest::addColumn<int>("erased"); // characters taken from the end first; -1: all of them
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");

        // An untouched remembered digest is sent as it is. Hashing it again would give a value the
        // service does not know.
        QTest::newRow("remembered digest unchanged") << demoDigest << 0 << "" << demoDigest;
        // Builds a text as long as the 16 characters the field shows, differing only in the last
        // one. A page that judged by length alone would take it for the remembered digest.
        const QString changed = demoDigest.left(15) + (demoDigest.at(15) == u'x' ? u'y' : u'x');
        QTest::newRow("changed field is hashed") << demoDigest << -1 << changed << Common::Md5(changed);
        // The field ends as it was loaded, yet it was edited: the 16 characters are a typed password.
        QTest::newRow("last dot erased and typed again")
            << demoDigest << 1 << QString(demoDigest.at(15)) << Common::Md5(demoDigest.left(16));
        QTest::newRow("typed password is hashed")
            << "" << -1 << QString::fromLatin1(Sim::demoPassword) << demoDigest;
        // The expected digest is that of the bare password, so the two spaces on each side have to
        // go before hashing.
        QTest::newRow("spaces around are dropped")
            << "" << -1 << "  " + QString::fromLatin1(Sim::demoPassword) + "  " << demoDigest;
        // These 36 characters are enough for the rows on both sides of the limit of 32.
        const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
        QTest::newRow("31 typed characters") << "" << -1 << letters.left(31) << Common::Md5(letters.left(31));
        QTest::newRow("32 typed characters") << "" << -1 << letters.left(32) << Common::Md5(letters.left(32));
        // The field takes 32 characters.
        QTest::newRow("33 typed characters") << "" << -1 << letters.left(33) << Common::Md5(letters.left(32));
        // The digest is 32 characters long, so it fits the field whole. Typed by hand it must be
        // hashed like other input, not recognised by its form and sent unchanged.
        QTest::newRow("a typed digest is a password like any other")
            << "" << -1 << demoDigest << Common::Md5(demoDigest);
    }

    void passwordValueSent()
    {
        QFETCH(QString, saved);
        QFETCH(int, erased);
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        openLogin(demo, saved);
        // The field shows only the first 16 of the digest's 32 characters, while the whole digest
        // is what gets sent. The field's text alone therefore cannot supply the request value.
        if (!saved.isEmpty())
            QCOMPARE(field("password")->text(), saved.left(16));
        // A negative count replaces the whole content through the retype helper. Otherwise End
        // puts the cursor behind the last character, so that each Backspace takes one from the
        // end: with erased 1, the 16 shown characters become 15 and the typed one makes 16 again.
        if (erased < 0) {
            type("password", typed);
        } else {
            Hands::clickInto(fieldBox("password"));
            Hands::key(Qt::Key_End);
            for (int i = 0; i < erased; ++i)
                Hands::key(Qt::Key_Backspace);
            Hands::type(typed);
        }
        // Several rows send a password the service refuses. That is fine here, because pressLogin
        // accepts the refusal message as an outcome and only the sent value is compared.
        QCOMPARE(pressLogin(), std::optional<QString>(sent));
    }

    void shortAccountIsRefusedLocally()
    {
        // This address has four characters and is refused without a request. The one typed below
        // has five and gets through.
        openLogin(QStringLiteral("a@b."), QString());
        type("password", QStringLiteral("secret"));
        QCOMPARE(pressLogin(), std::nullopt);
        QCOMPARE(m_console.visibleToasts(), QStringList{Messages::tr(QStringLiteral("input_email_pwd"))});
        // The refusal message would otherwise count as the outcome of the second press, and
        // pressLogin could return before its request was counted.
        m_console.waitForToastsToGo();
        type("email", QStringLiteral("a@b.c"));
        // The account need not exist: the check is that a request was sent, not that the login
        // succeeded.
        QVERIFY(pressLogin());
    }

    void successfulLoginsAreRemembered()
    {
        const auto login = [&](const char *email, const char *password) {
            openLogin(QString::fromLatin1(email), QString());
            type("password", QString::fromLatin1(password));
            QVERIFY(pressLogin());
            QTRY_COMPARE(m_console.navigator->stackNames(), QStringList{"/home"});
        };
        Common::setConfig(RememberedAccounts::historyKey(), QString());
        login(Sim::demoEmail, Sim::demoPassword);
        login(Sim::partnerEmail, Sim::partnerPassword);
        // The demo account signs in a second time to show that a repeat moves its entry to the
        // front instead of adding another. The order demo, partner, demo must leave two entries:
        // demo, then partner.
        login(Sim::demoEmail, Sim::demoPassword);

        QCOMPARE(Manager::instance().username, std::optional<QString>(demo));
        QCOMPARE(Manager::instance().userId, 1001);
        QVERIFY(Manager::instance().token && !Manager::instance().token->isEmpty());
        QCOMPARE(Common::getConfig(RememberedAccounts::usernameKey()), std::optional<QString>(demo));
        const Json history = Json::parse(Common::getConfig(RememberedAccounts::historyKey())->toStdString());
        QCOMPARE(history.size(), size_t(2));
        // Reads one text of a history entry. A missing entry or member throws, so a changed layout
        // cannot pass for an empty value.
        const auto member = [&](size_t i, const char *name) {
            return QString::fromStdString(history.at(i).at(name).get<std::string>());
        };
        QCOMPARE(member(0, "username"), demo);
        QCOMPARE(member(1, "username"), QString::fromLatin1(Sim::partnerEmail));
        // The password value never lands in the settings file.
        QCOMPARE(member(0, "password"), QString());
        QCOMPARE(Common::getConfig(RememberedAccounts::passwordKey()), std::optional<QString>(QString()));
    }

    void failedLoginChangesNothing()
    {
        openLogin(demo, QString());
        // Earlier tests may have left entries in the history, so it is compared with this
        // snapshot, not with a fixed value.
        const auto history = Common::getConfig(RememberedAccounts::historyKey());
        // The typed address differs from the remembered one on purpose. If a failed login saved
        // its address, the settings would hold the partner's and not demo's.
        type("email", QString::fromLatin1(Sim::partnerEmail));
        type("password", QStringLiteral("wrong password"));
        QVERIFY(pressLogin());
        QCOMPARE(m_console.visibleToasts(), QStringList{"Wrong account or password"});
        QCOMPARE(m_console.navigator->currentName(), QStringLiteral("/login"));
        QCOMPARE(Common::getConfig(RememberedAccounts::usernameKey()), std::optional<QString>(demo));
        QCOMPARE(Common::getConfig(RememberedAccounts::historyKey()), history);
    }

    // The page and the fixture sign in through one operation: the same request, the same state.
    void pageAndFixtureSignInAlike()
    {
        Sim::Account *account = m_console.server.data().accountByEmail(demo);
        // Both values differ from what forget sets, 0 and true, so a sign-in that failed to carry
        // them over would show up in the comparison.
        account->ownerDealerId = 77;
        account->isToC = 0;
        const auto forget = [] {
            Manager &m = Manager::instance();
            m.userId = m.ownerDealerId = 0;
            m.isToC = true;
            m.username = m.name = m.lang = m.token = std::nullopt;
        };
        // Flattens the state into texts so that one comparison covers it and shows which value
        // differs; "-" marks a value that is not set. The token is left out and only checked for
        // being present.
        const auto signedIn = [] {
            const Manager &m = Manager::instance();
            return QStringList{QString::number(m.userId), QString::number(m.ownerDealerId),
                               m.isToC ? "toC" : "toB",   m.username.value_or("-"),
                               m.name.value_or("-"),      m.lang.value_or("-")};
        };
        const QStringList expected{"1001", "77", "toB", demo, account->name, account->lang};

        forget();
        openLogin(demo, QString());
        type("password", QString::fromLatin1(Sim::demoPassword));
        QVERIFY(pressLogin());
        QTRY_COMPARE(m_console.navigator->stackNames(), QStringList{"/home"});
        const Sim::Request fromPage = m_console.server.lastRequest(QStringLiteral("/login.php"));
        QCOMPARE(signedIn(), expected);
        QVERIFY(Manager::instance().token && !Manager::instance().token->isEmpty());

        // Without a second reset the fixture's sign-in could pass on the values the page's sign-in
        // had left.
        forget();
        QVERIFY(m_console.signIn(demo, QString::fromLatin1(Sim::demoPassword)));
        const Sim::Request fromFixture = m_console.server.lastRequest(QStringLiteral("/login.php"));
        QCOMPARE(fromFixture.query, fromPage.query);
        QCOMPARE(fromFixture.headers, fromPage.headers);
        QCOMPARE(signedIn(), expected);
        QVERIFY(Manager::instance().token && !Manager::instance().token->isEmpty());
    }

    // An address with a plus is kept through editing and reaches the service as typed.
    void addressWithPlusSignsIn()
    {
        const QString address = QStringLiteral("ops+night@example.com");
        // The service must know the new address for the login to succeed. The cleanup after the
        // test restores the old one.
        m_console.server.data().accountByEmail(demo)->email = address;
        openLogin(address, QString());
        Hands::clickInto(fieldBox("email"));
        Hands::key(Qt::Key_End);
        Hands::key(Qt::Key_Backspace);
        QCOMPARE(field("email")->text(), QStringLiteral("ops+night@example.co"));

        type("email", address);
        type("password", QString::fromLatin1(Sim::demoPassword));
        QVERIFY(pressLogin());
        // In a form-encoded query a bare plus stands for a space, so the address has to be escaped
        // on its way out to arrive unchanged.
        QCOMPARE(queryValue(m_console.server.lastRequest(QStringLiteral("/login.php")),
                            QStringLiteral("username")),
                 address);
        QTRY_COMPARE(m_console.navigator->stackNames(), QStringList{"/home"});
    }

    void oddRepliesStillSignIn_data()
    {
        QTest::addColumn<QByteArray>("reply");
        // The user id comes as the text "1001" and must still end up as the number 1001. The
        // absent name must leave the name unset.
        QTest::newRow("no name, numbers as texts") << QByteArray(
            R"({"ret":0,"user_id":"1001","isToC":"1","username":"demo@kestrel.example","jwt":"t"})");
        // A name of the wrong type counts as no name, and the missing token does not stop the
        // sign-in.
        QTest::newRow("no token, name not a text") << QByteArray(R"({"ret":0,"user_id":1001,"name":7})");
    }

    void oddRepliesStillSignIn()
    {
        QFETCH(QByteArray, reply);
        Sim::Fault fault;
        // The login is answered with this fixed body, so the password typed below does not matter.
        fault.body = reply;
        m_console.server.setFault(QStringLiteral("/login.php"), fault);
        openLogin(demo, QString());
        type("password", QStringLiteral("anything"));
        QVERIFY(pressLogin());
        QTRY_COMPARE(m_console.navigator->stackNames(), QStringList{"/home"});
        QCOMPARE(Manager::instance().userId, 1001);
        // Earlier sign-ins may have set a name in the shared Manager, so this also shows that the
        // old one is not kept.
        QCOMPARE(Manager::instance().name, std::nullopt);
    }

    // Two clicks switch accounts; the login then carries the picked account's remembered digest.
    void pickedAccountSignsIn()
    {
        rememberTwoAccounts();
        Hands::click(m_console.find(QStringLiteral("rememberedAccounts")));
        QTRY_VERIFY(accountMenu()->isVisible());
        QCOMPARE(menuAccounts(), QStringList({Sim::partnerEmail, Sim::demoEmail}));
        Hands::click(menuRow(demo));
        QVERIFY(!accountMenu()->isVisible());
        QTRY_COMPARE(field("email")->text(), demo);
        // The password comes from the credential store, after the address.
        QTRY_COMPARE(field("password")->text(), demoDigest.left(16));

        // The field shows 16 characters of the picked account's digest, but all 32 are sent, and
        // they are not hashed again.
        QCOMPARE(pressLogin(), std::optional<QString>(demoDigest));
        QCOMPARE(queryValue(m_console.server.lastRequest(QStringLiteral("/login.php")),
                            QStringLiteral("username")),
                 demo);
        QTRY_COMPARE(m_console.navigator->stackNames(), QStringList{"/home"});
    }

    // Down opens the list from the e-mail field, arrows move, Enter picks, Delete forgets.
    void keyboardPicksAndForgets()
    {
        rememberTwoAccounts();
        Hands::clickInto(fieldBox("email"));
        Hands::key(Qt::Key_Down);
        QTRY_VERIFY(accountMenu()->isVisible());
        // The first Down only opened the list, with the partner's row current. This one moves to
        // the demo row, which Return then picks.
        Hands::key(Qt::Key_Down);
        Hands::key(Qt::Key_Return);
        QTRY_COMPARE(field("email")->text(), demo);
        // The password comes from the credential store, after the address.
        QTRY_COMPARE(field("password")->text(), demoDigest.left(16));

        Hands::clickInto(fieldBox("email"));
        Hands::key(Qt::Key_Down);
        QTRY_VERIFY(accountMenu()->isVisible());
        // The list opens on its first row again, although the field now shows demo. Delete without
        // an arrow key therefore forgets the partner.
        Hands::key(Qt::Key_Delete);
        QTRY_COMPARE(menuAccounts(), QStringList{demo});
        Hands::key(Qt::Key_Escape);
        QVERIFY(!accountMenu()->isVisible());
        // The credential is removed asynchronously, so the read is repeated until the store
        // reports nothing. The next line shows that the other account's digest was left alone.
        QTRY_COMPARE(storedPassword(QString::fromLatin1(Sim::partnerEmail)), std::nullopt);
        QCOMPARE(storedPassword(demo), std::optional<QString>(demoDigest));
    }

    // With accounts remembered, the keyboard still goes e-mail, Tab, password, Enter; the list's
    // arrow comes after the password field.
    void tabGoesFromTheAddressToThePassword()
    {
        rememberTwoAccounts();
        const auto focusedName = [] { return OnScreen::controlName(Hands::focused()); };
        Hands::retypeInto(fieldBox("email"), demo);
        Hands::key(Qt::Key_Tab);
        QCOMPARE(focusedName(), QStringLiteral("password"));
        // Tab selects what the field holds, so the typing replaces the remembered dots.
        Hands::type(QString::fromLatin1(Sim::demoPassword));
        Hands::key(Qt::Key_Tab);
        QCOMPARE(focusedName(), QStringLiteral("rememberedAccounts"));
        Hands::key(Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(focusedName(), QStringLiteral("password"));

        // The press comes from the keyboard here, so pressLogin cannot be used and the requests
        // are counted by hand.
        const int before = loginRequests();
        Hands::key(Qt::Key_Return);
        QTRY_COMPARE(m_console.navigator->stackNames(), QStringList{"/home"});
        QCOMPARE(loginRequests(), before + 1);
        const Sim::Request sent = m_console.server.lastRequest(QStringLiteral("/login.php"));
        QCOMPARE(queryValue(sent, QStringLiteral("username")), demo);
        QCOMPARE(queryValue(sent, QStringLiteral("pwd")), demoDigest);
    }

    // Forgetting drops the list entry and the credential; the account shown loses its digest too.
    void forgottenAccountIsGone()
    {
        rememberTwoAccounts();
        const QString partner = QString::fromLatin1(Sim::partnerEmail);
        Hands::click(m_console.find(QStringLiteral("rememberedAccounts")));
        QTRY_VERIFY(accountMenu()->isVisible());
        // Each row has its own forget button, which must not pick the account. The menu stays open
        // and lists what is left.
        Hands::click(menuRow(partner)->findChild<QWidget *>(QStringLiteral("forgetAccount")));
        QTRY_COMPARE(menuAccounts(), QStringList{demo});
        // The partner was the account shown on the page, so both fields are emptied along with its
        // entry.
        QCOMPARE(field("email")->text(), QString());
        QCOMPARE(field("password")->text(), QString());

        const Json history = Json::parse(Common::getConfig(RememberedAccounts::historyKey())->toStdString());
        QCOMPARE(history.size(), size_t(1));
        QCOMPARE(QString::fromStdString(history.at(0).at("username").get<std::string>()), demo);
        // The remembered username is cleared too. The page opened again below then starts with an
        // empty address, though the list still offers demo.
        QCOMPARE(Common::getConfig(RememberedAccounts::usernameKey()), std::optional<QString>(QString()));
        QTRY_COMPARE(storedPassword(partner), std::nullopt);

        // The next start remembers only what is left.
        m_console.navigator->reset(QStringLiteral("/login"));
        QTRY_VERIFY(m_console.find(QStringLiteral("rememberedAccounts"))->isVisible());
        QCOMPARE(field("email")->text(), QString());
        Hands::click(m_console.find(QStringLiteral("rememberedAccounts")));
        QTRY_VERIFY(accountMenu()->isVisible());
        QCOMPARE(menuAccounts(), QStringList{demo});
        // Forgetting the last account leaves nothing to offer, so both the menu and the arrow that
        // opens it disappear.
        Hands::click(menuRow(demo)->findChild<QWidget *>(QStringLiteral("forgetAccount")));
        QTRY_VERIFY(!m_console.find(QStringLiteral("rememberedAccounts"))->isVisible());
        QVERIFY(!accountMenu()->isVisible());
    }

    // Pasted text goes into the field it is pasted into, as far as the field takes it, and what the
    // fields then show is what the login sends.
    void pastedText_data()
    {
        QTest::addColumn<QString>("into");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("kept");

        const QString tooLong(10000, u'a');
        // The fields take 32 characters: what fits of a long paste is kept.
        QTest::newRow("10,000 characters into the address: 32 kept")
            << "email" << tooLong << tooLong.left(32);
        QTest::newRow("emoji drop out of the address")
            << "email" << QStringLiteral("partner\U0001F600@kestrel.example") << Sim::partnerEmail;
        // What remains is not a usable address but is long enough to be sent, so the test can
        // still compare the username in the request.
        QTest::newRow("right-to-left letters drop out of the address")
            << "email" << QStringLiteral("\u05E9\u05DC\u05D5\u05DD@kestrel.example") << "@kestrel.example";
        QTest::newRow("10,000 characters into the password: 32 kept")
            << "password" << tooLong << tooLong.left(32);
        QTest::newRow("emoji drop out of the password")
            << "password" << QStringLiteral("kestrel\U0001F600demo1") << Sim::demoPassword;
        // The two fields filter differently: letters that the address drops are kept in the
        // password, including the space inside it.
        QTest::newRow("a right-to-left password is kept")
            << "password" << QStringLiteral("\u05E1\u05D9\u05E1\u05DE\u05D4 1")
            << QStringLiteral("\u05E1\u05D9\u05E1\u05DE\u05D4 1");
    }

    void pastedText()
    {
        QFETCH(QString, into);
        QFETCH(QString, pasted);
        QFETCH(QString, kept);
        openLogin(demo, QString());
        const bool intoEmail = into == u"email";
        // A paste into the address needs a password as well, or the press would be refused without
        // a request. The field that is not pasted into must keep its content.
        if (intoEmail)
            type("password", QString::fromLatin1(Sim::demoPassword));
        const QString other = intoEmail ? QString::fromLatin1(Sim::demoPassword) : demo;
        Hands::clickInto(fieldBox(qPrintable(into)));
        // Selecting everything first makes the paste replace the old content, so the expected text
        // is the filtered paste alone.
        Hands::key(QKeySequence::SelectAll);
        Keyboard::paste(pasted);
        QCOMPARE(field(qPrintable(into))->text(), kept);
        QCOMPARE(field(intoEmail ? "password" : "email")->text(), other);

        // Both texts are read before the press, since a successful login replaces the page that
        // holds the fields.
        const QString email = field("email")->text();
        const QString password = field("password")->text();
        const std::optional<QString> sent = pressLogin();
        if (password.isEmpty()) {
            QCOMPARE(sent, std::nullopt);
            QCOMPARE(m_console.visibleToasts(), QStringList{Messages::tr(QStringLiteral("input_email_pwd"))});
        } else {
            QCOMPARE(sent, std::optional(Common::Md5(password)));
            QCOMPARE(queryValue(m_console.server.lastRequest(QStringLiteral("/login.php")),
                                QStringLiteral("username")),
                     email);
        }
    }

    // Pressing again while the login request runs sends no second one, however the press comes.
    void oneRequestPerLogin_data()
    {
        QTest::addColumn<QString>("again");
        QTest::newRow("double click on the button") << "double click";
        QTest::newRow("the button, once the wait has gone") << "click";
        QTest::newRow("Return in the password, once the wait has gone") << "Return";
    }

    void oneRequestPerLogin()
    {
        QFETCH(QString, again);
        Sim::Fault held;
        // The held reply keeps the first login running for the rest of the test. The fault applies
        // once, so a second request would not be held.
        held.hold = true;
        held.times = 1;
        m_console.server.setFault(QStringLiteral("/login.php"), held);
        openLogin(demo, QString());
        type("password", QString::fromLatin1(Sim::demoPassword));
        const int before = loginRequests();
        auto *login = m_console.find<MyButton>(QStringLiteral("login"));
        if (again == u"double click") {
            Hands::doubleClick(login);
        } else {
            Hands::click(login);
            QCOMPARE(m_console.visibleToasts(), QStringList{Messages::tr(QStringLiteral("plswait"))});
            // Once the wait message has gone it no longer covers the button, while the request is
            // still unanswered. Only the page itself can then refuse the second press.
            m_console.waitForToastsToGo();
            if (again == u"click") {
                Hands::click(login);
            } else {
                Hands::clickInto(fieldBox("password"));
                Hands::key(Qt::Key_Return);
            }
        }
        // A second request would need time to arrive. Reading the count after a round trip to the
        // server keeps the test from passing merely because it looked too early.
        LocalService::roundTrip(m_console.server);
        QCOMPARE(loginRequests(), before + 1);
        QCOMPARE(m_console.navigator->stackNames(), QStringList{"/login"});
    }

    // The wait covers the page: a click on a field or a link does nothing while it is up.
    void clicksDoNotGetPastTheWait()
    {
        Sim::Fault held;
        held.hold = true;
        held.times = 1;
        m_console.server.setFault(QStringLiteral("/login.php"), held);
        openLogin(demo, QString());
        type("password", QString::fromLatin1(Sim::demoPassword));
        Hands::click(m_console.find<MyButton>(QStringLiteral("login")));
        QCOMPARE(m_console.visibleToasts(), QStringList{Messages::tr(QStringLiteral("plswait"))});
        clickAnyway(fieldBox("email"));
        // The click must not have moved the focus into the address field, which is checked on the
        // box because the focus would sit on a widget inside it.
        QVERIFY(!fieldBox("email")->isAncestorOf(Hands::focused()));
        clickAnyway(m_console.find(QStringLiteral("createnewacct")));
        QCOMPARE(m_console.navigator->stackNames(), QStringList{"/login"});
    }

    // Support reads the log; neither it nor the settings may give away a secret.
    void logAndSettingsHoldNoSecrets()
    {
        QTemporaryDir folder;
        // The log is set up before the login, so the lines of that request are in it as well.
        QVERIFY(Logging::install(folder.path()));
        const QString password = QString::fromLatin1(Sim::demoPassword);
        openLogin(QString(), QString());
        type("email", demo);
        type("password", password);
        QVERIFY(pressLogin());
        QTRY_COMPARE(m_console.navigator->stackNames(), QStringList{"/home"});
        const QString token = Manager::instance().token.value_or(QString());
        QVERIFY(!token.isEmpty());

        // The spaces and the non-Latin characters make the percent-encoded form differ from the
        // plain text. Both forms are searched for below, as a logged URL would contain the encoded
        // one.
        const QString typed = QStringLiteral("Gate 7 closed, use the south gate 南门");
        std::optional<Envelope> sent;
        QObject receiver;
        Manager::postURL(
            Manager::GET_API_URL(QStringLiteral("sendText"), {{QStringLiteral("tmsg"), typed},
                                                              {QStringLiteral("starttime"), QString()},
                                                              {QStringLiteral("timelength"), 30}}),
            Json{{"uids", {20001}}, {"gids", Json::array()}}, &receiver,
            [&](const Envelope &rsp) { sent = rsp; });
        QTRY_VERIFY(sent && sent->isSuccess());

        const auto readLog = [] {
            QFile file(Logging::currentFile());
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        // Waits until this line has reached the file, then takes one copy of the log for the
        // remaining checks. Finding the expected lines shows that requests are logged at all,
        // without which the absence of secrets would prove nothing.
        QTRY_VERIFY(readLog().contains(QStringLiteral("kestrel.net: GET getStateInfo status 200 ret 0")));
        const QString log = readLog();
        QVERIFY(log.contains(QStringLiteral("kestrel.net: GET /api/mini/login.php status 200 ret 0")));
        QVERIFY(log.contains(QStringLiteral("kestrel.net: POST sendText status 200 ret 0")));

        // The temporary QSettings serves only to find the path of the settings file, which is then
        // read as raw text so that a secret under any key would be found.
        QFile settings(QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("kestrel"),
                                 QStringLiteral("kestrel"))
                           .fileName());
        QVERIFY(settings.open(QIODevice::ReadOnly));
        const QString stored = QString::fromUtf8(settings.readAll());
        for (const QString &secret : {password, Common::Md5(password), token, typed,
                                      QString::fromLatin1(QUrl::toPercentEncoding(typed))}) {
            QVERIFY2(!log.contains(secret), qPrintable(secret));
            QVERIFY2(!stored.contains(secret), qPrintable(secret));
        }
    }

    // A page opened over the login page while the sign-in runs goes with it when the sign-in
    // succeeds: home alone, no login page left beneath it.
    void pageOpenedDuringTheSignInGoesWithIt()
    {
        openLogin(demo, QString());
        type("password", QString::fromLatin1(Sim::demoPassword));
        // The reply to the first login request is kept back until releaseHeld, which leaves time
        // to open another page in between.
        m_console.server.setFault(QStringLiteral("/login.php"), {.untilReleased = true, .times = 1});
        const int before = m_console.server.requestCount(QStringLiteral("/login.php"));
        Hands::click(m_console.find<MyButton>(QStringLiteral("login")));
        // The request must have reached the server before the other page is opened, so that the
        // sign-in is truly under way.
        QTRY_COMPARE(m_console.server.requestCount(QStringLiteral("/login.php")), before + 1);
        // The wait message covers the page, and the link below can be clicked only after it has
        // gone.
        m_console.waitForToastsToGo();
        Hands::click(m_console.find(QStringLiteral("createnewacct")));
        QTRY_COMPARE(m_console.navigator->currentName(), QStringLiteral("/reg"));
        m_console.server.releaseHeld();
        QTRY_COMPARE(m_console.navigator->stackNames(), QStringList{"/home"});
    }
};

// Creates the application object and runs the private slots as tests. The moc output is included
// below because a class with Q_OBJECT defined in a source file needs its meta-object code in that
// same file.
QTEST_MAIN(TestLogin)
#include "tst_login.moc"
