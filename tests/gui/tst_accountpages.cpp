/*
 * Drives the login, registration, password recovery and password change pages in a real window
 * with simulated mouse and keyboard input, then checks the toasts, marks and page stack as well as
 * the requests a simulated server received. A typical case opens a page over a base page, fills
 * its fields, presses the main button or Return, and waits for the answer to change the screen.
 * The window, the server, the Manager singleton, the TZ variable and the interface language are
 * shared by all cases. The first four are put back before or after each row, while a case that
 * changes the language has to restore it itself. Most tests are table driven, with the _data slot
 * of the same name supplying the rows.
 */
#include "appwindow.h"
#include "common.h"
#include "consolefixture.h"
#include "hands.h"
#include "keyboard.h"
#include "localservice.h"
#include "manager.h"
#include "messages.h"
#include "navigator.h"
#include "pickers.h"
#include "rememberedaccounts.h"
#include "routes.h"
#include "simserver.h"
#include "toast.h"
#include "ui/modaloverlay.h"
#include "ui/mytextfield.h"
#include "ui/wheelpicker.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include <ctime>

namespace {

using Query = QList<QPair<QString, QString>>;

// POSIX TZ values, whose sign is the opposite of the UTC offset: "XST-5:45" is UTC+5:45.
void setMachineZone(const QByteArray &posixZone)
{
    // The C library keeps the zone it last read, so changing the variable takes effect reliably
    // only after tzset(). Both act on the whole process, which is why init() sets the zone back to
    // UTC before each row.
    qputenv("TZ", posixZone);
    tzset();
}

// The Chinese title holds UTF-8 bytes and needs fromUtf8; fromLatin1 would turn each byte into a
// character of its own. The values fill COUNTRY in the order code, Chinese title, English title.
COUNTRY country(const char *code, const char *titleZh, const char *titleEn)
{
    return {QString::fromLatin1(code), QString::fromUtf8(titleZh), QString::fromLatin1(titleEn)};
}

} // namespace

// Qt Test runs initTestCase() once, then init(), the test and cleanup() for every data row. The
// helpers above the slots use QVERIFY too: its failure marks the test as failed but normally
// returns only from the helper, so the calling test carries on with its next line.
class TestAccountPages : public QObject
{
    Q_OBJECT

    ConsoleFixture m_console;
    // These references are bound to parts of m_console, so m_console has to stay declared before
    // them: members are initialised in the order of declaration.
    Sim::Server &m_server = m_console.server;
    QWidget &m_window = m_console.window;
    // Null until initTestCase() has started the console, so nothing that navigates may run
    // earlier.
    Navigator *m_navigator = nullptr;

    Page *page() const { return m_navigator->currentPage(); }

    // Looks the widget up afresh on each call. A pointer kept across a reset or an open may belong
    // to a page that has gone, so the tests ask again after navigating.
    template <typename T = QWidget> T *control(const char *name) const { return m_console.find<T>(name); }

    static void tap(QWidget *widget) { ConsoleFixture::tap(widget); }

    // Clicks into the field and types after what it holds.
    void type(const char *field, const QString &text) { Hands::typeInto(control<MyTextField>(field), text); }

    // The toast on screen, "" when none.
    QString toast() const { return m_console.visibleToasts().value(0); }

    // Gives null when no such dialog is open, and the tests use that to check that one has closed.
    ModalOverlay *overlay(const char *name) const { return m_console.dialog(name); }

    // Opens a picker, turns its wheel to the item (or leaves it untouched for -1) and closes it
    // with a click above the sheet.
    void pick(const char *box, int index)
    {
        tap(control(box));
        ModalOverlay *sheet = overlay("wheelSheet");
        QVERIFY(sheet);
        // With -1 the wheel stays where it opened, and closing the sheet takes that item. For the
        // country that is the first one: registrationRequest expects "Hong Kong (China)" after
        // pick("country", -1).
        if (index >= 0)
            Pickers::turnWheel(sheet->findChild<WheelPicker *>(QStringLiteral("wheel")), index);
        // The point is in the overlay's own coordinates, near its top left corner and away from
        // the sheet with the wheel.
        Hands::click(sheet, QPoint(5, 5));
        // Checked without waiting: the sheet has to be gone as soon as the click has been handled,
        // because the callers read the chosen text or press the next button at once.
        QVERIFY(!overlay("wheelSheet"));
    }

    // Resetting first leaves the base as the only page below the route. A page that closes itself
    // on success then returns to a known place, which the tests check as a stack of just "/" or as
    // "/home".
    void openOver(const QString &base, const QString &route)
    {
        m_navigator->reset(base);
        m_navigator->open(route);
    }

    // Signs in before going to "/home", because init() has dropped the token. Tests of pages that
    // belong to a signed-in account begin here.
    void arriveHome()
    {
        QVERIFY(m_console.signIn());
        m_navigator->reset(QStringLiteral("/home"));
    }

    // The page is opened over "/home" with a signed-in account, since the password it changes is
    // that account's.
    void openChangePassword()
    {
        arriveHome();
        m_navigator->open(QStringLiteral("/resetpwd"));
    }

    // The registration page filled in as a user does, the first country picked.
    void fillRegistration()
    {
        // These values pass all the checks that registrationChecksInOrder covers, so a caller can
        // spoil one field and know which message to expect. Nothing is sent yet; the caller
        // presses the button.
        openOver(QStringLiteral("/"), QStringLiteral("/reg"));
        pick("country", -1);
        type("email", QStringLiteral("ops@kestrel.example"));
        type("password", QStringLiteral("abc123"));
        type("password2", QStringLiteral("abc123"));
        type("name", QStringLiteral("Ops"));
    }

    // Returns copies in the order the server lists them, so a result already taken does not grow
    // when further requests arrive. Tests that need the contents use this; those that need only a
    // number can use requestCount().
    QList<Sim::Request> requestsOf(const QString &method) const
    {
        QList<Sim::Request> found;
        for (const Sim::Request &request : m_server.requests()) {
            if (request.method == method)
                found.append(request);
        }
        return found;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The navigator is read only after a successful start. The window must also be exposed
        // before the first case, since simulated clicks and key presses rely on a window that is
        // really on screen.
        QVERIFY(m_console.start());
        m_navigator = m_console.navigator;
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    }

    void init()
    {
        m_server.loadSeed();
        m_server.clearFaults();
        // Tests count requests from zero, so those of earlier rows must not remain.
        m_server.clearRequests();
        setMachineZone("UTC0");
        // A filled list spares the registration page its own request for the countries;
        // countryListOncePerRun empties it to see that request. The order matters, as pick() goes
        // by position: 0 is HK, 1 is CN and 2 is US.
        Manager::instance().countries = {country("HK", "中国香港", "Hong Kong (China)"),
                                         country("CN", "中国大陆", "Chinese Mainland"),
                                         country("US", "美国", "United States")};
        Manager::instance().token.reset();
    }

    void cleanup()
    {
        // A toast can outlive the page that raised it: the one for a successful registration is
        // read when only the login page is left. Left on screen, it could be taken for the next
        // row's message.
        Toast::hide();
        m_console.closeDialogs();
        // The case's pages go now: one left before its delayed start would still ask the service,
        // with the next case's sign-in.
        m_navigator->reset(QStringLiteral("/"));
        // Objects released with deleteLater() are destroyed here, so they cannot react to events
        // in the next row. The event type has to be named, because deferred deletes are otherwise
        // held for the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The preset is the offset in whole hours, with a plus sign when it is above zero. Minutes are
    // cut off, not rounded: +5:45 is 345 minutes and gives "+5", while -3:30 is -210 minutes and
    // gives "-3", where rounding down would give "-4".
    void timeZonePreset_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("preset");
        QTest::newRow("UTC") << QByteArray("UTC0") << "0";
        QTest::newRow("UTC+1 has a plus sign") << QByteArray("XST-1") << "+1";
        QTest::newRow("UTC+5:45 cuts the minutes") << QByteArray("XST-5:45") << "+5";
        QTest::newRow("UTC-3:30 cuts towards zero") << QByteArray("XST3:30") << "-3";
        // The page shows this offset although its picker has no such item. Signing up with it is
        // refused with reg_p7, as registrationChecksInOrder shows.
        QTest::newRow("UTC+13 is kept though no label") << QByteArray("XST-13") << "+13";
    }

    void timeZonePreset()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, preset);
        // The zone is set before the page opens, because the preset is read from the page straight
        // afterwards.
        setMachineZone(zone);
        openOver(QStringLiteral("/"), QStringLiteral("/reg"));
        QCOMPARE(control<QLabel>("timezoneText")->text(), preset);
    }

    // The e-mail fields of the login, registration and recovery pages take every character of an
    // unquoted address, typed and pasted; other characters are still refused.
    void emailFieldsTakeAddresses_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("pasted");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("kept");

        const QString plus = QStringLiteral("ops+night@example.com");
        const QString hyphen = QStringLiteral("ops@my-company.com");
        const QString specials = QStringLiteral("a!#$%&'*+-/=?^_`{|}~@x.io");
        // Three pages, two ways of input and four texts give 24 rows. The row name contains all
        // three parts, so a failure tells which combination broke.
        for (const char *route : {"/", "/reg", "/forgetpwd"}) {
            for (const bool pasted : {false, true}) {
                const auto row = [&](const char *what, const QString &input, const QString &kept) {
                    QTest::addRow("%s %s %s", route, pasted ? "pasted" : "typed", what)
                        << QString::fromLatin1(route) << pasted << input << kept;
                };
                row("plus", plus, plus);
                row("hyphen", hyphen, hyphen);
                row("specials", specials, specials);
                // The blank, the comma and both parentheses are dropped and the rest closes up, so
                // "o p,s(x)" becomes "opsx".
                row("space, comma, parentheses", QStringLiteral("o p,s(x)@x.io"),
                    QStringLiteral("opsx@x.io"));
            }
        }
    }

    void emailFieldsTakeAddresses()
    {
        QFETCH(QString, route);
        QFETCH(bool, pasted);
        QFETCH(QString, input);
        QFETCH(QString, kept);

        // The login page fills in the remembered account when it has read it; that comes first.
        const QString remembered = QStringLiteral("remembered@kestrel.example");
        // The setting is written before the login page is created, so that the new page finds it.
        // Waiting for the text keeps a late fill from landing on top of what the test types.
        Common::setConfig(RememberedAccounts::usernameKey(), remembered);
        m_navigator->reset(QStringLiteral("/"));
        QTRY_COMPARE(control<MyTextField>("email")->controller()->text(), remembered);
        // The login page is already showing after the reset; the other two pages are opened on top
        // of it.
        if (route != u"/")
            m_navigator->open(route);
        auto *field = control<MyTextField>("email");
        // Retyping with an empty text clears the remembered address and leaves the cursor in the
        // field. Neither the paste nor the typing below names a field, so both depend on that
        // focus.
        Hands::retypeInto(field, QString());
        if (pasted) {
            Keyboard::paste(input);
        } else {
            Hands::type(input);
        }
        QCOMPARE(field->controller()->text(), kept);
    }

    // The checks run in the order address, empty password, differing passwords, length, name,
    // country, zone, and answer with reg_p1 to reg_p7. Each row passes the checks before the one
    // it names. Some also break a later one, which pins down the order: "abc" against "abcdef" is
    // both different and too short, and must give reg_p3 rather than reg_p4.
    void registrationChecksInOrder_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("again");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("chooseCountry");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("message");

        const QString email = QStringLiteral("ops@kestrel.example");
        const QByteArray utc("UTC0");
        QTest::newRow("not an address") << "kestrel"
                                        << "abcdef"
                                        << "abcdef"
                                        << "Ops" << true << utc << "reg_p1";
        QTest::newRow("no full stop after the at sign") << "ops@kestrel"
                                                        << "abcdef"
                                                        << "abcdef"
                                                        << "Ops" << true << utc << "reg_p1";
        QTest::newRow("last label of one letter") << "ops@kestrel.c"
                                                  << "abcdef"
                                                  << "abcdef"
                                                  << "Ops" << true << utc << "reg_p1";
        // Getting reg_p2 proves that the bracketed address passed the first check. The two
        // passwords also differ here, yet the empty one is reported first.
        QTest::newRow("address literal passes, password empty") << "ops@[10.0.0.1]"
                                                                << ""
                                                                << "abcdef"
                                                                << "Ops" << true << utc << "reg_p2";
        QTest::newRow("again empty") << email << "abcdef"
                                     << ""
                                     << "Ops" << true << utc << "reg_p2";
        QTest::newRow("different, one also too short") << email << "abc"
                                                       << "abcdef"
                                                       << "Ops" << true << utc << "reg_p3";
        QTest::newRow("five characters") << email << "abcde"
                                         << "abcde"
                                         << "Ops" << true << utc << "reg_p4";
        // Five and 25 characters are refused, while the six letters of "abcdef" pass in the rows
        // that follow. Registration accepts letters alone; the password change page does not, and
        // it takes 32 characters.
        QTest::newRow("25 characters")
            << email << QString(25, u'a') << QString(25, u'a') << "Ops" << true << utc << "reg_p4";
        // A name made of blanks counts as empty, which fits registrationRequest, where a trailing
        // blank is removed before sending.
        QTest::newRow("name of blanks") << email << "abcdef"
                                        << "abcdef"
                                        << "   " << true << utc << "reg_p5";
        // False leaves the country picker unopened, so no country counts as chosen even though the
        // list has entries.
        QTest::newRow("no country chosen") << email << "abcdef"
                                           << "abcdef"
                                           << "Ops" << false << utc << "reg_p6";
        QTest::newRow("machine at UTC+13") << email << "abcdef"
                                           << "abcdef"
                                           << "Ops" << true << QByteArray("XST-13") << "reg_p7";
    }

    void registrationChecksInOrder()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, again);
        QFETCH(QString, name);
        QFETCH(bool, chooseCountry);
        QFETCH(QByteArray, zone);
        QFETCH(QString, message);

        setMachineZone(zone);
        openOver(QStringLiteral("/"), QStringLiteral("/reg"));
        type("email", email);
        type("password", password);
        type("password2", again);
        type("name", name);
        if (chooseCountry)
            pick("country", -1);
        tap(control("signup"));
        // The toast is compared without waiting, because these checks are made on the page itself,
        // before any request.
        QCOMPARE(toast(), Messages::tr(message));
        QCOMPARE(m_navigator->currentName(), QStringLiteral("/reg"));
        // A count of zero right after the press would prove little, as a request could still be on
        // its way. The round trip gives it time to arrive first.
        LocalService::roundTrip(m_server);
        QCOMPARE(requestsOf(QStringLiteral("/regUser.php")).size(), 0);
    }

    // The last three columns are the values expected in the request. The language header follows
    // the chosen country and not the interface, which is English in both rows: CN sends "zh" and
    // HK sends "en".
    void registrationRequest_data()
    {
        QTest::addColumn<int>("countryIndex"); // -1: the picker is closed without turning
        QTest::addColumn<QString>("countryText");
        QTest::addColumn<int>("zoneIndex"); // -1: the preset stays
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("timezone");
        QTest::addColumn<QString>("accLang");

        QTest::newRow("first country, preset zone") << -1 << "Hong Kong (China)" << -1 << "HK"
                                                    << "8"
                                                    << "en";
        QTest::newRow("mainland, picked zone") << 1 << "Chinese Mainland" << 17 << "CN"
                                               << "-5"
                                               << "zh";
    }

    void registrationRequest()
    {
        QFETCH(int, countryIndex);
        QFETCH(QString, countryText);
        QFETCH(int, zoneIndex);
        QFETCH(QString, code);
        QFETCH(QString, timezone);
        QFETCH(QString, accLang);

        // UTC+8 is sent as "8", without the plus sign that the page puts before a positive preset.
        // The second row replaces the preset through the picker and sends "-5".
        setMachineZone("XST-8");
        openOver(QStringLiteral("/"), QStringLiteral("/reg"));
        // An ampersand or a hash left unescaped would split or cut off the query, so finding the
        // address whole in the request proves that it is encoded. The name does the same for
        // Chinese characters and an inner blank.
        const QString email = QStringLiteral("ops&1#x@kestrel.example");
        const QString name = QStringLiteral("巡逻 Team 1");
        type("email", email);
        type("password", QStringLiteral("abc123"));
        type("password2", QStringLiteral("abc123"));
        // The added blank must be gone from the request and from the stored account, both of which
        // are compared with the bare name.
        type("name", name + QStringLiteral(" "));
        pick("country", countryIndex);
        QCOMPARE(control<QLabel>("countryText")->text(), countryText);
        if (zoneIndex >= 0)
            pick("timezone", zoneIndex);
        tap(control("signup"));

        QTRY_COMPARE(m_navigator->stackNames(), QStringList{"/"});
        QCOMPARE(toast(), QStringLiteral("Registration successful, please log in"));
        const QList<Sim::Request> sent = requestsOf(QStringLiteral("/regUser.php"));
        QCOMPARE(sent.size(), 1);
        // The query is a list of pairs, so this comparison also fixes the order of the parameters
        // and rules out extra ones. The password appears only as its MD5 digest.
        const Query expected{{"username", email}, {"pwd", Common::Md5(QStringLiteral("abc123"))},
                             {"country", code},   {"timezone", timezone},
                             {"name", name},      {"mp", "1"}};
        QCOMPARE(sent.first().query, expected);
        QCOMPARE(sent.first().headers.value(QStringLiteral("acclang")), accLang);
        // The account as stored shows that the name survived encoding and decoding unchanged.
        QCOMPARE(m_server.account(email)->name, name);
    }

    void registrationRefusedKeepsThePage()
    {
        // The demo address is part of the seed, so the entries pass the page's own checks and the
        // refusal comes from the server. That is why the toast is awaited here. The page stays
        // open and the address stays in its field, ready to be corrected.
        openOver(QStringLiteral("/"), QStringLiteral("/reg"));
        type("email", QString::fromLatin1(Sim::demoEmail));
        type("password", QStringLiteral("abc123"));
        type("password2", QStringLiteral("abc123"));
        type("name", QStringLiteral("Ops"));
        pick("country", -1);
        tap(control("signup"));
        QTRY_COMPARE(toast(), QStringLiteral("This e-mail address is already registered"));
        QCOMPARE(m_navigator->currentName(), QStringLiteral("/reg"));
        QCOMPARE(control<MyTextField>("email")->controller()->text(), QString::fromLatin1(Sim::demoEmail));
    }

    // Assistive technology tells the fields of a page apart by their names, in either language.
    void everyFieldHasItsOwnName_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("dialogRow"); // a settings row whose dialog holds the fields
        // An empty route means that the base page itself holds the fields.
        QTest::newRow("login") << "/"
                               << ""
                               << "";
        QTest::newRow("registration") << "/"
                                      << "/reg"
                                      << "";
        QTest::newRow("recovery") << "/"
                                  << "/forgetpwd"
                                  << "";
        QTest::newRow("change password") << "/home"
                                         << "/resetpwd"
                                         << "";
        QTest::newRow("change name dialog") << "/home"
                                            << "/setting"
                                            << "changename";
    }

    void everyFieldHasItsOwnName()
    {
        QFETCH(QString, base);
        QFETCH(QString, route);
        QFETCH(QString, dialogRow);

        // Field by field, what assistive technology reads in the language given.
        const auto namesIn = [&](const char *language) {
            // The language is set before navigating, so the page and its dialog are created anew
            // in it. The same steps therefore run once for each language.
            Messages::setCurrentLocale(Messages::InterfaceLocale{QString::fromLatin1(language), QString()});
            if (base == u"/home")
                arriveHome();
            else
                m_navigator->reset(base);
            if (!route.isEmpty())
                m_navigator->open(route);
            // The fields are searched within the page, or within the dialog when there is one,
            // since a dialog's fields belong to the overlay.
            QWidget *holder = page();
            if (!dialogRow.isEmpty()) {
                tap(m_console.find(dialogRow));
                holder = overlay("inputDialog");
            }
            QMap<QString, QString> names;
            // A missing page or dialog gives an empty list instead of a crash, and the check that
            // the English names are not empty then reports it.
            for (MyTextField *field :
                 holder ? holder->findChildren<MyTextField *>() : QList<MyTextField *>()) {
                // Hidden fields are left out, as nobody can reach them. Visibility is asked
                // relative to the holder, so the state of the window around it plays no part. The
                // name is read from the inner editor, not from the MyTextField around it.
                if (field->isVisibleTo(holder))
                    names.insert(
                        field->objectName(),
                        QAccessible::queryAccessibleInterface(field->editor())->text(QAccessible::Name));
            }
            m_console.closeDialogs();
            return names;
        };
        const QMap<QString, QString> english = namesIn("en");
        const QMap<QString, QString> chinese = namesIn("zh");
        // The language applies to the whole process and init() does not reset it. It is restored
        // before the first check below, because a failing check leaves the function and later
        // cases expect English messages.
        Messages::setCurrentLocale(Messages::InterfaceLocale{QStringLiteral("en"), QStringLiteral("US")});

        QVERIFY(!english.isEmpty());
        // Both languages must yield the same fields, or the comparison by object name further down
        // would be incomplete.
        QCOMPARE(chinese.keys(), english.keys());
        for (const QMap<QString, QString> &names : {english, chinese}) {
            const QStringList spoken = names.values();
            QVERIFY2(!spoken.contains(QString()), qPrintable(names.keys().join(u' ')));
            // A set drops duplicates, so it is smaller than the list when two fields share a name:
            // two fields both called "Password" would give 1 against 2.
            QVERIFY2(QSet<QString>(spoken.cbegin(), spoken.cend()).size() == spoken.size(),
                     qPrintable(spoken.join(QStringLiteral(", "))));
        }
        // A name that reads the same in both languages was not translated, even if it is unique on
        // its page.
        for (auto it = english.cbegin(); it != english.cend(); ++it)
            QVERIFY2(chinese.value(it.key()) != it.value(), qPrintable(it.value()));
    }

    // A page with one main action takes Return in its last field, as the login page does.
    void returnInTheLastFieldSends_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QStringList>("typed"); // field, text, field, text, ...; Return in the last
        QTest::addColumn<QString>("method");

        const QString demo = QString::fromLatin1(Sim::demoEmail);
        // Only the password is typed, because the login page fills in the remembered address by
        // itself.
        QTest::newRow("login") << "/" << QStringList{"password", Sim::demoPassword} << "/login.php";
        QTest::newRow("registration") << "/reg" << QStringList{"email",     "ops@kestrel.example",
                                                               "password",  "abc123",
                                                               "password2", "abc123",
                                                               "name",      "Ops"}
                                      << "/regUser.php";
        QTest::newRow("recovery") << "/forgetpwd" << QStringList{"email", demo} << "/resetPwdViaEmail";
        QTest::newRow("change password")
            << "/resetpwd"
            << QStringList{"oldPwd", Sim::demoPassword, "newPwd", "abc123", "againPwd", "abc123"}
            << "modifySelfPwd";
    }

    void returnInTheLastFieldSends()
    {
        QFETCH(QString, route);
        QFETCH(QStringList, typed);
        QFETCH(QString, method);

        // Changing the password needs a signed-in account. The other pages start from the login
        // page, and the wait for the remembered address makes sure it is not filled in after the
        // typing has begun.
        if (route == u"/resetpwd") {
            openChangePassword();
        } else {
            Common::setConfig(RememberedAccounts::usernameKey(), QString::fromLatin1(Sim::demoEmail));
            m_navigator->reset(QStringLiteral("/"));
            QTRY_COMPARE(control<MyTextField>("email")->controller()->text(),
                         QString::fromLatin1(Sim::demoEmail));
            if (route != u"/")
                m_navigator->open(route);
        }
        // The country is picked before anything is typed. Picking it later would take the focus
        // from the last field, where Return has to arrive.
        if (route == u"/reg")
            pick("country", -1);
        // Walks the list in pairs of field and text; six entries are handled at 0, 2 and 4. The
        // field typed last keeps the focus, and the Return below goes to it.
        for (qsizetype i = 0; i + 1 < typed.size(); i += 2)
            Hands::retypeInto(control<MyTextField>(qPrintable(typed.at(i))), typed.at(i + 1));
        Hands::key(Qt::Key_Return);
        QTRY_COMPARE(m_server.requestCount(method), 1);
        // The answer leads on: another page, or the dialog that says the mail went out.
        QTRY_VERIFY(m_navigator->currentName() != route || overlay("confirmDialog"));
    }

    // A paste goes into the field it is pasted into, as far as the field takes it; what the fields
    // then show is what signing up sends, or what it refuses.
    void pastedIntoRegistration_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("message"); // empty: the registration goes out

        const QString tooLong(10000, u'a');
        const QString rightToLeft = QStringLiteral("\u05E6\u05D5\u05D5\u05EA \u05DC\u05D9\u05DC\u05D4");
        QTest::newRow("emoji drop out of the name")
            << "name" << QStringLiteral("Night\U0001F600 Desk") << "Night Desk"
            << "";
        QTest::newRow("a right-to-left name is kept") << "name" << rightToLeft << rightToLeft << "";
        // The name field turns down an overlong paste as a whole and keeps "Ops", although that
        // text was selected to be replaced. The password field instead cuts the same paste to what
        // fits.
        QTest::newRow("10,000 characters into the name are refused whole") << "name" << tooLong << "Ops"
                                                                           << "";
        QTest::newRow("emoji drop out of the address")
            << "email" << QStringLiteral("night\U0001F600@kestrel.example") << "night@kestrel.example"
            << "";
        // Only "@kestrel.example" remains, with nothing before the at sign, so the page refuses it
        // as an address.
        QTest::newRow("right-to-left letters drop out of the address")
            << "email" << QStringLiteral("\u05E9\u05DC\u05D5\u05DD@kestrel.example") << "@kestrel.example"
            << "reg_p1";
        // The field takes 32 characters: what fits is kept, and no longer matches the second one.
        QTest::newRow("10,000 characters into the password: 32 kept")
            << "password" << tooLong << tooLong.left(32) << "reg_p3";
    }

    void pastedIntoRegistration()
    {
        QFETCH(QString, field);
        QFETCH(QString, pasted);
        QFETCH(QString, kept);
        QFETCH(QString, message);

        fillRegistration();
        // All four fields are read, so text that spills into a neighbouring field is noticed as
        // well as a wrong result in the target.
        const auto texts = [this] {
            QMap<QString, QString> shown;
            for (const char *name : {"email", "password", "password2", "name"})
                shown.insert(QString::fromLatin1(name), control<MyTextField>(name)->controller()->text());
            return shown;
        };
        QMap<QString, QString> expected = texts();
        expected.insert(field, kept);
        Hands::clickInto(control<MyTextField>(qPrintable(field)));
        // Selecting everything makes the paste replace the old text instead of adding to it.
        Hands::key(QKeySequence::SelectAll);
        Keyboard::paste(pasted);
        QCOMPARE(texts(), expected);

        tap(control("signup"));
        // A message means that the page itself refuses: the toast is there at once, and after a
        // round trip there must still be no request.
        if (!message.isEmpty()) {
            QCOMPARE(toast(), Messages::tr(message));
            LocalService::roundTrip(m_server);
            QCOMPARE(requestsOf(QStringLiteral("/regUser.php")).size(), 0);
            return;
        }
        QTRY_COMPARE(m_navigator->stackNames(), QStringList{"/"});
        // value(0) gives an empty request when none was recorded, so the comparisons below fail
        // cleanly instead of reading past the end of the list.
        const Sim::Request sent = requestsOf(QStringLiteral("/regUser.php")).value(0);
        QCOMPARE(queryValue(sent, QStringLiteral("username")), expected.value("email"));
        QCOMPARE(queryValue(sent, QStringLiteral("pwd")), Common::Md5(expected.value("password")));
        QCOMPARE(queryValue(sent, QStringLiteral("name")), expected.value("name"));
    }

    // Pressing again while the registration runs sends no second one, however the press comes.
    void oneRequestPerSignUp_data()
    {
        QTest::addColumn<QString>("again");
        QTest::newRow("double click on the button") << "double click";
        QTest::newRow("the button again") << "click";
        QTest::newRow("Return in the name") << "Return";
    }

    void oneRequestPerSignUp()
    {
        QFETCH(QString, again);
        // The server holds back its answer to the registration, so the first one is still running
        // when the second press comes. With a prompt answer the page could already be closed and
        // the test would show nothing.
        Sim::Fault held;
        held.hold = true;
        held.times = 1;
        m_server.setFault(QStringLiteral("/regUser.php"), held);
        fillRegistration();
        if (again == u"double click") {
            Hands::doubleClick(control("signup"));
        } else {
            tap(control("signup"));
            if (again == u"click") {
                tap(control("signup"));
            } else {
                // Return in the name field signs up, as returnInTheLastFieldSends shows, so this
                // is a second way to send and not just a stray key.
                Hands::clickInto(control("name"));
                Hands::key(Qt::Key_Return);
            }
        }
        // Lets a second request arrive before counting. The page must still be "/reg", since the
        // held answer has not yet let it close.
        LocalService::roundTrip(m_server);
        QCOMPARE(requestsOf(QStringLiteral("/regUser.php")).size(), 1);
        QCOMPARE(m_navigator->currentName(), QStringLiteral("/reg"));
    }

    void countryListOncePerRun_data()
    {
        QTest::addColumn<QByteArray>("answer"); // empty: the service's own list
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<int>("requestsAfterReopening");

        const QStringList serviceCodes{"AR", "AU", "BR", "CA", "EG", "FR", "DE", "HK", "IN", "ID", "IT",
                                       "JP", "KE", "MO", "MY", "MX", "NL", "NG", "PH", "PL", "RU", "SA",
                                       "SG", "ZA", "KR", "ES", "TH", "TR", "AE", "GB", "US", "VN"};
        // The expected list has no CN: China is dropped when it leads the service's list. The next
        // row puts it second, behind US, and it is kept.
        QTest::newRow("leading China dropped") << QByteArray() << serviceCodes << 1;
        QTest::newRow("China elsewhere kept")
            << QByteArray(
                   R"({"ret":0,"result":[{"id":840,"code":"US","titleZh":"美国","titleEn":"United States"},)"
                   R"({"id":156,"code":"CN","titleZh":"中国","titleEn":"China"}]})")
            << QStringList{"US", "CN"} << 1;
        // A refusal leaves the stored list empty, so opening the page again asks again and the
        // total becomes 2. After a good answer the total stays at 1.
        QTest::newRow("refused: asked again next time")
            << QByteArray(R"({"ret":1,"msg":"busy"})") << QStringList() << 2;
    }

    void countryListOncePerRun()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, codes);
        QFETCH(int, requestsAfterReopening);

        // Undoes the list that init() filled in; with countries present the page would have no
        // reason to ask.
        Manager::instance().countries.clear();
        if (!answer.isEmpty())
            m_server.setFault(QStringLiteral("/getCountry"), Sim::Fault{200, answer});
        openOver(QStringLiteral("/"), QStringLiteral("/reg"));
        QTRY_COMPARE(m_server.requestCount(QStringLiteral("/getCountry")), 1);
        // Reads the codes from the Manager, where the list outlives the page. That is how the page
        // opened next can do without a request.
        const auto received = [] {
            QStringList list;
            for (const COUNTRY &c : Manager::instance().countries)
                list.append(c.code);
            return list;
        };
        QTRY_COMPARE(received(), codes);

        openOver(QStringLiteral("/"), QStringLiteral("/reg"));
        QTRY_COMPARE(m_server.requestCount(QStringLiteral("/getCountry")), requestsAfterReopening);
    }

    // A valid password has at least six characters, among them a letter and a digit. The second
    // mark also requires both fields to match: "abc124" is acceptable on its own but is marked
    // "Invalid" beside "abc123".
    void passwordMarks_data()
    {
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("again");
        QTest::addColumn<QString>("newMark"); // "" while the field is empty
        QTest::addColumn<QString>("againMark");

        // The 26 letters and six digits make exactly 32 characters.
        const QString long32 = QStringLiteral("abcdefghijklmnopqrstuvwxyz012345");
        QTest::newRow("empty fields show nothing") << ""
                                                   << ""
                                                   << ""
                                                   << "";
        QTest::newRow("letters only") << "abcdef"
                                      << "abcdef"
                                      << "Invalid"
                                      << "Invalid";
        QTest::newRow("digits only") << "123456"
                                     << ""
                                     << "Invalid"
                                     << "";
        QTest::newRow("letter and digit") << "abc123"
                                          << "abc123"
                                          << "Valid"
                                          << "Valid";
        QTest::newRow("five characters") << "abc12"
                                         << "abc12"
                                         << "Invalid"
                                         << "Invalid";
        QTest::newRow("32 characters") << long32 << long32 << "Valid"
                                       << "Valid";
        QTest::newRow("all the symbols") << "a1!@#$%^&*"
                                         << "a1!@#$%^&*"
                                         << "Valid"
                                         << "Valid";
        // The field accepts the underscore as input, but the password rule does not count it among
        // its symbols.
        QTest::newRow("underscore passes the field, not the rule") << "abc_123"
                                                                   << "abc_123"
                                                                   << "Invalid"
                                                                   << "Invalid";
        // The seeded passwords must themselves satisfy the rule, as the tests use them as ordinary
        // passwords.
        for (const char *demo : {Sim::demoPassword, Sim::partnerPassword})
            QTest::addRow("demo password %s", demo) << demo << demo << "Valid"
                                                    << "Valid";
        QTest::newRow("again differs") << "abc123"
                                       << "abc124"
                                       << "Valid"
                                       << "Invalid";
    }

    void passwordMarks()
    {
        QFETCH(QString, newPassword);
        QFETCH(QString, again);
        QFETCH(QString, newMark);
        QFETCH(QString, againMark);

        openChangePassword();
        type("newPwd", newPassword);
        type("againPwd", again);
        // A hidden mark counts as "", whatever text its label still holds, so the table can
        // describe an empty field with an empty string.
        const auto shown = [this](const char *name) {
            auto *mark = control<QLabel>(name);
            return mark->isVisibleTo(page()) ? mark->text() : QString();
        };
        QCOMPARE(shown("newPwdMark"), newMark);
        QCOMPARE(shown("againPwdMark"), againMark);
    }

    // The checks run in the order missing original, differing entries, password rule. "old123"
    // need not be the account's password, because these rows stop before anything is sent.
    void changePasswordChecks_data()
    {
        QTest::addColumn<QString>("oldPassword");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("again");
        QTest::addColumn<QString>("message");
        QTest::newRow("no original password") << ""
                                              << "abc123"
                                              << "abc123"
                                              << "mp_p1";
        QTest::newRow("different, both acceptable") << "old123"
                                                    << "abc123"
                                                    << "abc124"
                                                    << "mp_p2";
        // The same six letters are accepted on the registration page; this page also demands a
        // digit.
        QTest::newRow("letters only") << "old123"
                                      << "abcdef"
                                      << "abcdef"
                                      << "mp_p3";
    }

    void changePasswordChecks()
    {
        QFETCH(QString, oldPassword);
        QFETCH(QString, newPassword);
        QFETCH(QString, again);
        QFETCH(QString, message);

        openChangePassword();
        type("oldPwd", oldPassword);
        type("newPwd", newPassword);
        type("againPwd", again);
        tap(control("submit"));
        QCOMPARE(toast(), Messages::tr(message));
        LocalService::roundTrip(m_server);
        QCOMPARE(m_server.requestCount(QStringLiteral("modifySelfPwd")), 0);
    }

    void changePassword_data()
    {
        QTest::addColumn<QString>("oldPassword");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("changed");
        QTest::newRow("accepted") << QString::fromLatin1(Sim::demoPassword) << "Password changed" << true;
        QTest::newRow("wrong original") << "Kestrel2"
                                        << "Original password is wrong" << false;
    }

    void changePassword()
    {
        QFETCH(QString, oldPassword);
        QFETCH(QString, message);
        QFETCH(bool, changed);

        arriveHome();
        QObject opener;
        // A starting value that the page does not return shows whether the callback ran: after a
        // success it must have become 1.
        QVariant result = QStringLiteral("unset");
        m_navigator->open(QStringLiteral("/resetpwd"), {}, {}, &opener,
                          [&](const QVariant &value) { result = value; });
        type("oldPwd", oldPassword);
        type("newPwd", QStringLiteral("abc123"));
        type("againPwd", QStringLiteral("abc123"));
        tap(control("submit"));
        // The loading toast is up as soon as the button has been pressed. The wait below lasts
        // until the server's answer has replaced it.
        QCOMPARE(toast(), Messages::tr(QStringLiteral("loading")));

        QTRY_COMPARE(toast(), message);
        const Sim::Request sent = requestsOf(QStringLiteral("modifySelfPwd")).value(0);
        QCOMPARE(queryValue(sent, QStringLiteral("oldpwd")), Common::Md5(oldPassword));
        QCOMPARE(queryValue(sent, QStringLiteral("newpwd")), Common::Md5(QStringLiteral("abc123")));
        QCOMPARE(queryValue(sent, QStringLiteral("mp")), QStringLiteral("1"));
        // The account stored on the server decides whether the change took place, whatever the
        // page says. With a wrong original password it must not hold the new digest.
        const QString stored = m_server.account(QString::fromLatin1(Sim::demoEmail))->pwdMd5;
        QCOMPARE(stored == Common::Md5(QStringLiteral("abc123")), changed);
        // Success closes the page and returns to "/home"; a refusal leaves it open for another
        // try.
        QCOMPARE(m_navigator->currentName(), changed ? QStringLiteral("/home") : QStringLiteral("/resetpwd"));
        if (changed)
            QCOMPARE(result, QVariant(1));
    }

    void recovery_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("toastText"); // "" when the success dialog shows instead
        QTest::addColumn<int>("requests");
        QTest::newRow("known account") << QString::fromLatin1(Sim::demoEmail) << "" << 1;
        QTest::newRow("unknown account") << "nobody@kestrel.example"
                                         << "This account does not exist" << 1;
        // "nobody@kestrel" has no full stop after the at sign, which the registration page refuses
        // too. The page turns it down itself, so no request is expected.
        QTest::newRow("not an address")
            << "nobody@kestrel" << Messages::tr(QStringLiteral("is_not_email")) << 0;
    }

    void recovery()
    {
        QFETCH(QString, email);
        QFETCH(QString, toastText);
        QFETCH(int, requests);

        openOver(QStringLiteral("/"), QStringLiteral("/forgetpwd"));
        // The added blank must not reach the server: acctname is compared with the bare address
        // further down.
        type("email", email + QStringLiteral(" "));
        tap(control("submit"));
        if (toastText.isEmpty()) {
            QTRY_VERIFY(overlay("confirmDialog"));
            ModalOverlay *dialog = overlay("confirmDialog");
            QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("message"))->text(),
                     Messages::tr(QStringLiteral("chkemail")));
            // The dialog offers no way to cancel, and a click outside its box leaves it open, so
            // the user has to confirm the message. Confirming also closes the recovery page and
            // leaves the login page alone on the stack.
            QVERIFY(!dialog->findChild<QWidget *>(QStringLiteral("cancel")));
            // Only the button closes it.
            Hands::click(dialog, QPoint(5, 5));
            QVERIFY(overlay("confirmDialog"));
            tap(dialog->findChild<QWidget *>(QStringLiteral("confirm")));
            QCOMPARE(m_navigator->stackNames(), QStringList{"/"});
        } else {
            QTRY_COMPARE(toast(), toastText);
            QCOMPARE(m_navigator->currentName(), QStringLiteral("/forgetpwd"));
        }
        const QList<Sim::Request> sent = requestsOf(QStringLiteral("/resetPwdViaEmail"));
        QCOMPARE(sent.size(), requests);
        if (requests > 0) {
            QCOMPARE(queryValue(sent.first(), QStringLiteral("acctname")), email);
            const QString finger = queryValue(sent.first(), QStringLiteral("finger"));
            // Only the form is checked, 32 lowercase hexadecimal digits. That the value stays the
            // same between requests is the subject of the next test.
            QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(finger).hasMatch());
        }
    }

    void recoveryNamesTheMachineTheSameEachTime()
    {
        openOver(QStringLiteral("/"), QStringLiteral("/forgetpwd"));
        // An unknown account keeps the page open with a toast, so the second request can be sent
        // from the same page without filling it in again.
        type("email", QStringLiteral("nobody@kestrel.example"));
        tap(control("submit"));
        QTRY_VERIFY(!toast().isEmpty());
        // The first toast shows that the answer has come, and the second press waits until it has
        // gone. The two requests are therefore separate attempts and not one press repeated while
        // the first was running.
        m_console.waitForToastsToGo();
        tap(control("submit"));
        QTRY_COMPARE(requestsOf(QStringLiteral("/resetPwdViaEmail")).size(), 2);
        const QList<Sim::Request> sent = requestsOf(QStringLiteral("/resetPwdViaEmail"));
        QCOMPARE(queryValue(sent.at(0), QStringLiteral("finger")),
                 queryValue(sent.at(1), QStringLiteral("finger")));
    }
};

// Supplies main() with the application object that widgets need. The moc file has to be included
// after the class, because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestAccountPages)
#include "tst_accountpages.moc"
