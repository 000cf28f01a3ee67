#include "consolefixture.h"
#include "consolesteps.h"
#include "credentialstore.h"
#include "hands.h"
#include "rememberedaccounts.h"
#include "startup.h"
#include "ui/hyperlinktext.h"
#include "ui/mybutton.h"
#include "ui/mytextfield.h"

#include <QLabel>
#include <QLineEdit>
#include <QUrl>

namespace {
const QString demo = QString::fromLatin1(Sim::demoEmail);
const QString serviceKey = QStringLiteral("service");

// The test tables write an absent value as empty text, while the resolver and the saved settings
// use an empty optional. This turns the one into the other.
std::optional<QString> given(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional(text);
}
} // namespace

// The login page when the console was started without a usable service: it asks for the address.
class TestFirstStart : public QObject
{
    Q_OBJECT
    ConsoleFixture m_console;

    QString sim() const { return m_console.server.origin(); }

    // The login page as the program opens it after resolving the service from these forms, with
    // the demo account remembered so that only the password is typed.
    void startWith(const QStringList &arguments, const QString &environment, const QString &saved)
    {
        // The store reports back through the callback, so the wait keeps the page from opening
        // before the demo account's entry is gone. The callback's own argument is ignored, since
        // there may have been no entry to remove.
        bool removed = false;
        QObject receiver;
        CredentialStore().remove(demo, &receiver, [&](bool) { removed = true; });
        QTRY_VERIFY(removed);
        Common::setConfig(RememberedAccounts::usernameKey(), demo);
        Common::setConfig(RememberedAccounts::passwordKey(), QString());
        // The page before goes first, so nothing of it talks to the service once the address is gone.
        m_console.navigator->reset(QStringLiteral("/login"));
        // An earlier test may have left an address here. If the resolver finds none, it would stay
        // in use, and the tests that expect an empty one would fail.
        Manager::API_BASE.clear();
        // The first entry takes the place of the program's name, as in a real argument list, and
        // the options follow it.
        Startup::useService(
            ServiceOrigin::resolve(QStringList{"Kestrel"} + arguments, given(environment), given(saved)));
        // Opens the page a second time, so that it is built from the address just resolved and not
        // from the state before.
        m_console.navigator->reset(QStringLiteral("/login"));
        // Waits until the remembered account has been filled in, because signInWith types only the
        // address and the password.
        QTRY_COMPARE(field("email")->text(), demo);
    }

    QLineEdit *field(const char *name) const { return ConsoleSteps::lineEditOf(m_console, name); }
    QWidget *serviceBox() const { return m_console.find(QStringLiteral("serviceBox")); }
    QLabel *reasonLabel() const { return m_console.find<QLabel>(QStringLiteral("serviceReason")); }
    HyperlinkText *serviceLink() const
    {
        return m_console.find<HyperlinkText>(QStringLiteral("serviceLink"));
    }

    void type(const char *name, const QString &text) { ConsoleSteps::retypeField(m_console, name, text); }

    // Needs the service box on show and the account already filled in by startWith.
    void signInWith(const QString &service, const QString &password)
    {
        type("service", service);
        type("password", password);
        ConsoleFixture::tap(m_console.find<MyButton>(QStringLiteral("login")));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_console.start());
        Manager::instance().appVersion = QStringLiteral("0.1.0");
    }

    void cleanup()
    {
        Common::removeConfig(serviceKey);
        Messages::setCurrentLocale(Messages::InterfaceLocale{QStringLiteral("en"), QStringLiteral("US")});
        m_console.server.clearFaults();
        m_console.server.loadSeed();
        Toast::hide();
        m_console.closeDialogs();
    }

    void whenTheFieldShows_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("fieldText"); // null: no field
        QTest::addColumn<QString>("reason");    // in the text under the field; empty: none shown
        QTest::addColumn<QString>("link");      // empty: no link

        // A null string means that no field is expected, whereas "" makes a string that is empty
        // but not null. So the first row expects an empty field, and the rows using this constant
        // expect none.
        const QString null;
        QTest::newRow("nothing configured") << QStringList() << ""
                                            << ""
                                            << ""
                                            << ""
                                            << "";
        // An unusable saved address is not thrown away: the field shows it as it was saved, with
        // the reason underneath, so that the user can correct it.
        QTest::newRow("saved address of another scheme") << QStringList() << ""
                                                         << "ftp://dispatch.example"
                                                         << "ftp://dispatch.example"
                                                         << "must start with https://"
                                                         << "";
        QTest::newRow("saved plain http elsewhere") << QStringList() << ""
                                                    << "http://dispatch.example"
                                                    << "http://dispatch.example"
                                                    << "reach dispatch.example over https://"
                                                    << "";
        QTest::newRow("saved garbage") << QStringList() << ""
                                       << "dispatch example"
                                       << "dispatch example"
                                       << "\"dispatch example\" is not a valid service address."
                                       << "";
        QTest::newRow("usable saved address") << QStringList() << ""
                                              << "https://dispatch.example:8443/" << null << ""
                                              << "Service: dispatch.example:8443";
        // An address from the command line wins over the saved one. The saved ftp address would be
        // refused on its own, yet neither field nor reason appears, and there is no link to change
        // the address either.
        QTest::newRow("--service hides it") << QStringList{"--service", "https://dispatch.example"} << ""
                                            << "ftp://saved.example" << null << ""
                                            << "";
        QTest::newRow("KESTREL_SERVICE hides it") << QStringList() << "https://dispatch.example"
                                                  << "" << null << ""
                                                  << "";
    }

    void whenTheFieldShows()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, environment);
        QFETCH(QString, saved);
        QFETCH(QString, fieldText);
        QFETCH(QString, reason);
        QFETCH(QString, link);
        startWith(arguments, environment, saved);

        // Must ask isNull() and not isEmpty(), or the row that expects an empty field would count
        // as expecting none.
        QCOMPARE(serviceBox()->isVisible(), !fieldText.isNull());
        if (!fieldText.isNull()) {
            QCOMPARE(field("service")->text(), fieldText);
            QCOMPARE(field("service")->placeholderText(), QStringLiteral("Service address"));
            // The two widgets may have different parents, so both positions are converted to
            // window coordinates before comparing. The service address belongs above the account.
            QVERIFY(serviceBox()->mapTo(&m_console.window, QPoint()).y() <
                    field("email")->mapTo(&m_console.window, QPoint()).y());
        }
        QCOMPARE(reasonLabel()->isVisible(), !reason.isEmpty());
        if (!reason.isEmpty())
            QVERIFY2(reasonLabel()->text().contains(reason), qPrintable(reasonLabel()->text()));
        QCOMPARE(serviceLink()->isVisible(), !link.isEmpty());
        if (!link.isEmpty())
            QCOMPARE(serviceLink()->text(), link);
    }

    void fieldAndReasonInChinese()
    {
        // Set before the page is opened, so that the page is built in Chinese from the start.
        Messages::setCurrentLocale(Messages::InterfaceLocale{QStringLiteral("zh"), QStringLiteral("CN")});
        startWith({}, QString(), QStringLiteral("ftp://dispatch.example"));
        QCOMPARE(field("service")->placeholderText(), QStringLiteral("服务地址"));
        QCOMPARE(reasonLabel()->text(), QStringLiteral("服务地址必须以 https:// 开头。"));
    }

    void refusedAddressSendsNothing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reason");
        QTest::newRow("another scheme") << "ftp://127.0.0.1:21"
                                        << "must start with https://";
        QTest::newRow("plain http elsewhere") << "http://dispatch.example"
                                              << "reach dispatch.example";
        QTest::newRow("garbage") << "not an address"
                                 << "is not a valid service address";
        QTest::newRow("query") << "https://dispatch.example/?next=1"
                               << "must not carry";
        QTest::newRow("empty") << ""
                               << "Pls input the service address.";
    }

    void refusedAddressSendsNothing()
    {
        QFETCH(QString, typed);
        QFETCH(QString, reason);
        startWith({}, QString(), QString());
        // The log may already hold requests, so the position of the next one is noted. With 7
        // entries so far, the first new request will be at index 7.
        const int before = m_console.server.requests().size();

        signInWith(typed, QString::fromLatin1(Sim::demoPassword));
        QVERIFY(reasonLabel()->isVisible());
        QVERIFY2(reasonLabel()->text().contains(reason), qPrintable(reasonLabel()->text()));
        QVERIFY(Manager::API_BASE.isEmpty());
        // The waiting toast would mean that a sign-in had begun, but a refused address must stop
        // it before that.
        QVERIFY(!m_console.visibleToasts().contains(QStringLiteral("Pls wait...")));

        // Once corrected, the one sign-in that goes out is the corrected one's.
        signInWith(sim(), QString::fromLatin1(Sim::demoPassword));
        QTRY_COMPARE(m_console.navigator->stackNames(), QStringList{"/home"});
        // The first request since the count was taken is the corrected sign-in, which proves that
        // the refused attempt sent nothing before it.
        QCOMPARE(m_console.server.requests().at(before).method, QStringLiteral("/login.php"));
    }

    void typedAddressIsSavedAfterSignIn()
    {
        startWith({}, QString(), QString());
        // The slash at the end is typed on purpose: the address must be saved without it, and the
        // base address must not get a double slash.
        signInWith(sim() + QStringLiteral("/"), QString::fromLatin1(Sim::demoPassword));
        QTRY_COMPARE(m_console.navigator->stackNames(), QStringList{"/home"});
        QCOMPARE(queryValue(m_console.server.lastRequest(QStringLiteral("/login.php")),
                            QStringLiteral("username")),
                 demo);
        QCOMPARE(Common::getConfig(serviceKey), std::optional(sim()));
        QCOMPARE(Manager::API_BASE, sim() + QStringLiteral("/api/mini"));

        // Back on the login page, the address is a small link that opens the field again.
        m_console.navigator->reset(QStringLiteral("/login"));
        QTRY_VERIFY(serviceLink()->isVisible());
        QVERIFY(!serviceBox()->isVisible());
        // authority() is the host with its port, without the scheme.
        QCOMPARE(serviceLink()->text(), QStringLiteral("Service: ") + QUrl(sim()).authority());
        ConsoleFixture::tap(serviceLink());
        QVERIFY(serviceBox()->isVisible());
        QVERIFY(!serviceLink()->isVisible());
        // The reopened field holds the saved address, so the user edits it instead of typing it
        // afresh.
        QCOMPARE(field("service")->text(), sim());
    }

    // The pages behind the login page's links talk to the service as well, so they go where the
    // field says, and only once it holds a usable address.
    void linkedPageUsesTheTypedAddress()
    {
        startWith({}, QString(), QString());
        type("service", QStringLiteral("ftp://127.0.0.1"));
        ConsoleFixture::tap(m_console.find(QStringLiteral("forgetpwd")));
        QVERIFY(reasonLabel()->isVisible());
        QCOMPARE(m_console.navigator->currentName(), QStringLiteral("/login"));

        type("service", sim());
        ConsoleFixture::tap(m_console.find(QStringLiteral("forgetpwd")));
        QTRY_COMPARE(m_console.navigator->currentName(), QStringLiteral("/forgetpwd"));
        const int before = m_console.server.requestCount(QStringLiteral("/resetPwdViaEmail"));
        type("email", demo);
        ConsoleFixture::tap(m_console.find(QStringLiteral("submit")));
        QTRY_COMPARE(m_console.server.requestCount(QStringLiteral("/resetPwdViaEmail")), before + 1);
        QCOMPARE(Common::getConfig(serviceKey), std::nullopt);
        // The mail went out; its dialog leads back to the login page.
        QTRY_VERIFY(m_console.dialog("confirmDialog"));
        ConsoleFixture::tap(
            m_console.dialog("confirmDialog")->findChild<QWidget *>(QStringLiteral("confirm")));
        QTRY_COMPARE(m_console.navigator->currentName(), QStringLiteral("/login"));
    }

    void failedSignInChangesNothing_data()
    {
        QTest::addColumn<QString>("saved"); // set: the link reopens the field; SIM: the service's origin
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("toast");
        QTest::newRow("refused by the service, nothing saved") << ""
                                                               << "SIM"
                                                               << "not the password"
                                                               << "Wrong account or password";
        // This address passes the check of its form, so the sign-in really goes out and fails on
        // the connection. The toast is therefore the general error and not a reason under the
        // field.
        QTest::newRow("unreachable, the saved address stays")
            << "SIM"
            << "http://127.0.0.1:9" << Sim::demoPassword << Messages::tr(QStringLiteral("unknown_err"));
    }

    void failedSignInChangesNothing()
    {
        QFETCH(QString, saved);
        QFETCH(QString, typed);
        QFETCH(QString, password);
        QFETCH(QString, toast);
        saved.replace(QStringLiteral("SIM"), sim());
        startWith({}, QString(), saved);
        if (!saved.isEmpty()) {
            // startWith hands the saved address only to the resolver. It has to be stored here as
            // well, or the check that it stays unchanged would have nothing to find.
            Common::setConfig(serviceKey, saved);
            // With a usable saved address the page shows the link in place of the field, so the
            // field must be opened before anything can be typed.
            ConsoleFixture::tap(serviceLink());
        }
        // Taken after startWith has resolved the address: empty in the row with nothing saved, the
        // simulated service's in the other. A failed sign-in must bring back exactly this value.
        const QString baseBefore = Manager::API_BASE;

        signInWith(typed.replace(QStringLiteral("SIM"), sim()), password);
        // filter() keeps the toasts that contain the text, so part of a message is enough. The
        // long limit leaves time for a connection that fails slowly.
        QTRY_VERIFY_WITH_TIMEOUT(!m_console.visibleToasts().filter(toast).isEmpty(), 15000);
        QCOMPARE(m_console.navigator->stackNames(), QStringList{"/login"});
        QCOMPARE(Common::getConfig(serviceKey), given(saved));
        QCOMPARE(Manager::API_BASE, baseBefore);
        // The field stays open after the failure, so that the address can be corrected at once.
        QVERIFY(serviceBox()->isVisible());
    }
};

QTEST_MAIN(TestFirstStart)
#include "tst_firststart.moc"
