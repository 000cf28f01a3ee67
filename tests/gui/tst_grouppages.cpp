/*
 * Drives the group list, its invitation code dialog and the group creation page with simulated
 * taps and keys, then checks the screen, the requests the server counted and the value a page
 * hands back. One console, signed in once, serves the whole run. The tests usually reach a page
 * through openGroups() or openAndWait(), and cleanup() removes what a test left behind. A canned
 * reply set with setFault() has to be in place before the tap or page opening that triggers the
 * request. Request counts run on across tests, so each check compares with a count taken
 * beforehand.
 */
#include "consolefixture.h"
#include "consolesteps.h"
#include "fixtures.h"
#include "hands.h"
#include "keyboard.h"
#include "localservice.h"
#include "page/grouplist.h"
#include "pageresult.h"
#include "ui/mybutton.h"
#include "ui/myclickable.h"
#include "ui/mylisttitle.h"
#include "ui/mytextfield.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// In milliseconds, for the waits that depend on a list being loaded. A wait ends as soon as its
// condition holds, so the full time is spent only on a failure.
constexpr int loadTimeout = 3000;

// Builds the body of a group list reply with the groups in the order given. An empty list gives a
// successful answer without groups, which emptyAccount() needs.
QByteArray groupsReply(const QList<QPair<int, const char *>> &groups)
{
    QList<Json> listed;
    for (const auto &[id, title] : groups)
        listed.append(group(id, title));
    return listAnswer(listed);
}

// The order matters: picker() taps 13 before 11 and expects 11, 13 back, so these ids must stay in
// the order in which the picks are to be returned.
const QList<QPair<int, const char *>> threeGroups{{11, "Dock"}, {12, "Yard"}, {13, "Night"}};

} // namespace

// Lets the optional list travel through a test data column. picker_data() adds the column and
// picker() fetches it, and both must name exactly this type.
Q_DECLARE_METATYPE(std::optional<QList<qint64>>)

class TestGroupPages : public QObject
{
    Q_OBJECT
    ConsoleFixture m_console;
    // Shared by the whole run, yet tests expect count() to be 1 after their own page closes. That
    // works only because open() starts the count afresh for each page.
    PageResult m_page;

    Sim::Server &server() { return m_console.server; }

    void openAndWait(const QString &route, const RouteRequest::Params &params = {})
    {
        // With /home placed below first, the opened page has somewhere to return to.
        // submitPressedTwiceSendsOnce() relies on this when it expects /home after a success.
        m_console.navigator->reset(QStringLiteral("/home"));
        m_page.open(m_console.navigator, route, params);
    }

    // The group list in a role, with its rows in.
    void openGroups(const RouteRequest::Params &params,
                    const QList<QPair<int, const char *>> &groups = threeGroups)
    {
        // Set before the page opens, since opening it is what asks for the list. The reply stays
        // in force for later reloads too, until a test sets another or clears the faults.
        server().setFault(QStringLiteral("getUserGroupList"), {.body = groupsReply(groups)});
        openAndWait(QStringLiteral("/grouplist"), params);
        // An empty list has no first row to wait for, and first() may not be called on it, so the
        // wait is then for the "Empty" text instead.
        QTRY_VERIFY_WITH_TIMEOUT(
            groups.isEmpty() ? status() == u"Empty" : row(groups.first().first).isValid(), loadTimeout);
    }

    // The frame's status text on screen, "" while the rows show.
    QString status() const
    {
        // A missing label and a hidden one both count as no status, so comparing with an empty
        // string checks that the rows are showing.
        auto *label = m_console.find<QLabel>(QStringLiteral("loadStatus"));
        return label && label->isVisible() ? label->text() : QString();
    }

    // An invalid index means the group is not in the list. The tests use this both to wait for a
    // row to arrive and to wait for it to go. The row is looked up anew on each call because a
    // reload may replace the rows.
    QModelIndex row(int gid) const { return m_console.groupRow(gid); }

    void tapButton(const char *name)
    {
        // The button's name serves as the failure message. The check also keeps a null pointer
        // from being tapped, but like any Qt Test check in a helper it returns only from the
        // helper, not from the test that called it.
        auto *button = m_console.find<QWidget>(QLatin1String(name));
        QVERIFY2(button, name);
        ConsoleFixture::tap(button);
    }

    // Types into the input dialog on screen and presses OK.
    void enterText(const QString &text)
    {
        // The dialog may open a moment after the tap that asks for it, hence the wait. The text
        // goes in through the keyboard path, so the field's own limits apply to it.
        QTRY_VERIFY(m_console.dialog("inputDialog"));
        Hands::typeInto(m_console.dialog("inputDialog")->findChild<MyTextField *>(), text);
        ConsoleFixture::tap(m_console.dialog("inputDialog")->findChild<MyButton *>(QStringLiteral("ok")));
    }

    // "Verify Invitation Code", then "Input Code" in the sheet, clicked once or twice.
    void openCodeDialog(bool doubleClick = false)
    {
        tapButton("verifyButton");
        QTRY_VERIFY(m_console.dialog("actionSheet"));
        ModalOverlay *sheet = m_console.dialog("actionSheet");
        // The sheet must offer a single choice, item0. A second entry would fail here, before
        // anything is tapped.
        QVERIFY(!sheet->findChild<MyListTitle *>(QStringLiteral("item1")));
        // A row pressed while the sheet still rises moves away before the button is let go.
        QTRY_COMPARE(sheet->content()->geometry().bottom(), sheet->rect().bottom());
        auto *input = sheet->findChild<MyListTitle *>(QStringLiteral("item0"));
        if (doubleClick)
            Hands::doubleClick(input);
        else
            ConsoleFixture::tap(input);
        // This is also the check for the double click: if the second click fell through to the new
        // dialog and closed it, the wait would run out.
        QTRY_VERIFY(m_console.dialog("inputDialog"));
    }

    MyTextField *nameField() const { return m_console.find<MyTextField>(QStringLiteral("name")); }
    // Retypes rather than adds, because the creation page opens with a usable name already in the
    // field.
    void typeName(const QString &text) { Hands::retypeInto(nameField(), text); }

    QString currentRoute() const { return m_console.navigator->currentPage()->request().route(); }
    RouteRequest::Params currentParams() const
    {
        return m_console.navigator->currentPage()->request().params();
    }

private Q_SLOTS:
    // Qt Test runs this once before the first test and runs none of them if it fails. The console
    // has to be started before anyone can sign in.
    void initTestCase()
    {
        QVERIFY(m_console.start());
        QVERIFY(m_console.signIn());
    }

    // Runs after each test and each data row, failed ones included, so canned replies, toasts and
    // open dialogs do not leak into the next. The isToC flag is restored here because
    // verifyButtonOnlyForInvitingAccounts() turns it off and would otherwise hide the button from
    // later tests.
    void cleanup()
    {
        server().clearFaults();
        Toast::hide();
        m_console.closeDialogs();
        Manager::instance().isToC = true;
    }

    // Taps in order: a group id, 0 for the "Select All" row, -1 for OK, -2 for the back control.
    void picker_data()
    {
        QTest::addColumn<bool>("selOne");
        QTest::addColumn<QList<int>>("taps");
        QTest::addColumn<std::optional<QList<qint64>>>("result"); // nothing: the page gave no value
        QTest::addColumn<QString>("toast");

        using Ids = std::optional<QList<qint64>>;
        QTest::newRow("multi: picks come back in list order")
            << false << QList<int>{13, 11, -1} << Ids(QList<qint64>{11, 13}) << QString();
        // A confirmed choice of nothing is a real value, an empty list. It must stay distinct from
        // the last row, where leaving by back gives no value at all.
        QTest::newRow("multi: a second tap unpicks")
            << false << QList<int>{12, 12, -1} << Ids(QList<qint64>{}) << QString();
        // There is no -1 in the taps: the Select All row closes the page by itself. The -1 in the
        // result is the id of the single group handed back, unrelated to the -1 that stands for OK
        // among the taps.
        QTest::newRow("multi: Select All returns the marker at once")
            << false << QList<int>{11, 0} << Ids(QList<qint64>{-1}) << QString();
        QTest::newRow("single: a second group replaces the first")
            << true << QList<int>{11, 13, -1} << Ids(QList<qint64>{13}) << QString();
        // Tapping Select All leaves the page open with only a toast, so group 12 can still be
        // picked and confirmed afterwards.
        QTest::newRow("single: Select All only explains")
            << true << QList<int>{0, 12, -1} << Ids(QList<qint64>{12})
            << QStringLiteral("Only one group can be selected.");
        QTest::newRow("back gives nothing") << false << QList<int>{11, -2} << Ids() << QString();
    }

    void picker()
    {
        QFETCH(bool, selOne);
        QFETCH(QList<int>, taps);
        QFETCH(std::optional<QList<qint64>>, result);
        QFETCH(QString, toast);
        // The flags travel as text, "true" or "false". badFlagLeavesThePageUnbuilt() shows what
        // another word does.
        openGroups({{"selMode", "true"}, {"selAll2Back", "false"}, {"selOne", selOne ? "true" : "false"}});
        for (int tap : taps) {
            if (tap == 0) {
                tapButton("selall");
                if (!toast.isEmpty()) {
                    // Compared at once, without a retry, so the toast has to be up by the time the
                    // tap returns. It is then waited out before the next tap.
                    QCOMPARE(m_console.visibleToasts(), QStringList{toast});
                    m_console.waitForToastsToGo();
                }
            } else if (tap == -1) {
                tapButton("ok");
            } else if (tap == -2) {
                ConsoleSteps::leaveByBack(m_console);
            } else {
                m_console.tapGroup(tap);
            }
        }
        // Leaving by back is reported as well, so the count is 1 in each row. Only the validity of
        // the value tells a confirmed choice from a dismissal.
        QTRY_COMPARE(m_page.count(), 1);
        QCOMPARE(m_page.value().isValid(), result.has_value());
        if (result) {
            QCOMPARE(m_page.groupIds(), *result);
            // The marker group carries a title as well as its id, so whoever receives it has a
            // name to show.
            if (result == QList<qint64>{-1})
                QCOMPARE(m_page.value().value<QList<GROUP>>().first().title, QStringLiteral("Select All"));
        }
    }

    void emptyAccount()
    {
        openGroups({{"selMode", "true"}}, {});
        QCOMPARE(status(), QStringLiteral("Empty"));
        tapButton("ok");
        QTRY_COMPARE(m_page.count(), 1);
        // OK on an empty list is still an answer: a valid value holding no groups, not the invalid
        // value that back gives.
        QVERIFY(m_page.value().isValid());
        QVERIFY(m_page.value().value<QList<GROUP>>().isEmpty());
    }

    void badFlagLeavesThePageUnbuilt()
    {
        m_console.navigator->reset(QStringLiteral("/home"));
        m_console.navigator->open(QStringLiteral("/grouplist"), {{"selMode", "yes"}});
        // "yes" is not accepted as a flag, so whatever page is in front is not a group list. The
        // cast gives null for any other page class.
        QVERIFY(!qobject_cast<GroupListPage *>(m_console.navigator->currentPage()));
    }

    // What the member page hands back: a new title is put in place, a dismissal reloads the list.
    void memberPageResults()
    {
        openGroups({});
        QCOMPARE(status(), QString());
        // Taken once the rows are in, so the first load is already counted and any later increase
        // is a reload.
        const int loads = server().requestCount(QStringLiteral("getUserGroupList"));

        m_console.tapGroup(12);
        QTRY_COMPARE(currentRoute(), QStringLiteral("/member"));
        QCOMPARE(currentParams(), RouteRequest::Params({{"gid", "12"}, {"gname", "Yard"}}));
        server().setFault(QStringLiteral("modifyGroupName"), {.body = answer(0, "Name changed")});
        tapButton("change_gname");
        QTRY_VERIFY(m_console.dialog("inputDialog"));
        // Quotes and markup in the title check that the row later holds the text exactly as typed,
        // neither escaped nor stripped.
        Hands::retypeInto(m_console.dialog("inputDialog")->findChild<MyTextField *>(),
                          QStringLiteral("Yard \"<b>2</b>\""));
        ConsoleFixture::tap(m_console.dialog("inputDialog")->findChild<MyButton *>(QStringLiteral("ok")));
        QTRY_COMPARE(m_console.visibleToasts(), QStringList{"Name changed"});
        m_console.waitForToastsToGo();
        ConsoleSteps::leaveByBack(m_console);
        QTRY_COMPARE(m_console.navigator->currentName(), QStringLiteral("/grouplist"));
        // The canned list still says "Yard", so a reload here would bring the old title back. The
        // new one can only have come from the member page's result.
        QTRY_COMPARE(row(12).data().toString(), QStringLiteral("Yard \"<b>2</b>\""));
        QCOMPARE(server().requestCount(QStringLiteral("getUserGroupList")), loads);

        // Set before the dismissal, so that the reload it causes finds group 12 gone. With the
        // earlier reply still in force the row would come back.
        server().setFault(QStringLiteral("getUserGroupList"),
                          {.body = groupsReply({{11, "Dock"}, {13, "Night"}})});
        server().setFault(QStringLiteral("delGroup"), {.body = answer(0, "Dismissed")});
        m_console.tapGroup(12);
        QTRY_COMPARE(currentRoute(), QStringLiteral("/member"));
        tapButton("del_group");
        // Dismissing a group asks for confirmation twice, through dialogs of the same name. Each
        // round looks the dialog up again instead of keeping a pointer to one that may have
        // closed.
        for (int i = 0; i < 2; ++i) {
            QTRY_VERIFY(m_console.dialog("confirmDialog"));
            ConsoleFixture::tap(
                m_console.dialog("confirmDialog")->findChild<MyButton *>(QStringLiteral("confirm")));
        }
        QTRY_COMPARE(m_console.navigator->currentName(), QStringLiteral("/grouplist"));
        QTRY_VERIFY_WITH_TIMEOUT(!row(12).isValid(), loadTimeout);
        QVERIFY(row(11).isValid() && row(13).isValid());
        // The dismissal's reload is the only one: the new title was put in place without asking.
        QCOMPARE(server().requestCount(QStringLiteral("getUserGroupList")), loads + 1);
        // A reload keeps the rows in place of the loading text.
        QCOMPARE(status(), QString());
    }

    void failedLoad()
    {
        // A reply can arrive intact and still be a failed load: code 3 puts "Failed" on the page,
        // not the message "busy".
        server().setFault(QStringLiteral("getUserGroupList"), {.body = answer(3, "busy")});
        openAndWait(QStringLiteral("/grouplist"));
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Failed"), loadTimeout);
    }

    void verifyButtonOnlyForInvitingAccounts()
    {
        // Set before the page is opened. The create button is checked first to prove the page was
        // built, so that the missing verify button means something.
        Manager::instance().isToC = false;
        openGroups({});
        QVERIFY(m_console.find<MyButton>(QStringLiteral("createButton")));
        QVERIFY(!m_console.find<MyButton>(QStringLiteral("verifyButton")));
    }

    void invitationCode_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("route"); // where the operator ends up
        QTest::addColumn<RouteRequest::Params>("params");
        QTest::addColumn<QString>("toast");
        // Of the 15 characters typed the field keeps 12, so the token passed on is AB12CD34EF56
        // without the XYZ. The name goes on with its markup untouched.
        QTest::newRow("accepted, gid as text, 15 typed")
            << "AB12CD34EF56XYZ"
            << QByteArray(R"({"ret":0,"msg":"ok","gid":"601","name":"合作伙伴 <i>A</i>"})") << "/membershare"
            << RouteRequest::Params{{"gid", "601"}, {"gname", "合作伙伴 <i>A</i>"}, {"token", "AB12CD34EF56"}}
            << QString();
        // Here the gid is a number, and it still ends up as the text "7". A missing name is passed
        // on as an empty gname, not left out.
        QTest::newRow("accepted without a name")
            << "k2" << QByteArray(R"({"ret":0,"gid":7})") << "/membershare"
            << RouteRequest::Params{{"gid", "7"}, {"gname", ""}, {"token", "k2"}} << QString();
        QTest::newRow("refused") << "ZZZZZZZZZZZZ" << answer(1, "Invalid invitation code") << "/grouplist"
                                 << RouteRequest::Params{} << "Invalid invitation code";
    }

    void invitationCode()
    {
        QFETCH(QString, typed);
        QFETCH(QByteArray, reply);
        QFETCH(QString, route);
        QFETCH(RouteRequest::Params, params);
        QFETCH(QString, toast);
        openGroups({});
        const int before = server().requestCount(QStringLiteral("verifyGroupiCode"));
        server().setFault(QStringLiteral("verifyGroupiCode"), {.body = reply});
        openCodeDialog();
        enterText(typed); // the dialog takes 12 characters at most
        QTRY_COMPARE(server().requestCount(QStringLiteral("verifyGroupiCode")), before + 1);
        // left(12) mirrors the field's limit and leaves shorter codes such as "k2" as they are.
        QCOMPARE(queryValue(server().lastRequest(QStringLiteral("verifyGroupiCode")), QStringLiteral("code")),
                 typed.left(12));
        // For a refusal this holds at once, since the list never left the screen. The wait for the
        // toast below is then the one that sees the answer arrive.
        QTRY_COMPARE(currentRoute(), route);
        if (route == u"/membershare")
            QCOMPARE(currentParams(), params);
        else
            QTRY_COMPARE(m_console.visibleToasts(), QStringList{toast});
    }

    // The partner account hands out a code for its group; the demo account verifies it from the list,
    // once in time and once after it ran out.
    void invitationRoundTrip()
    {
        QVERIFY(m_console.signIn(QString::fromLatin1(Sim::partnerEmail),
                                 QString::fromLatin1(Sim::partnerPassword)));
        QObject receiver;
        QString code;
        // The reply is delivered by the event loop, which the wait below keeps running. Until then
        // the code stays empty.
        Manager::getURL(
            Manager::GET_API_URL(QStringLiteral("genGroupInvitationCode"), {{QStringLiteral("gid"), 601}}),
            &receiver, [&](const Envelope &rsp) { code = JsonReader(rsp.json()).text("code"); });
        QTRY_VERIFY(!code.isEmpty());
        // Back to the demo account before the list is opened. This also leaves the session as
        // later tests expect it, since cleanup() does not sign anyone in.
        QVERIFY(m_console.signIn());

        const auto verify = [&] {
            openGroups({});
            // The canned list only serves to bring the page up. After this the simulated server
            // gives its own answers, so the code is really checked against the one it handed out.
            server().clearFaults();
            openCodeDialog();
            enterText(code);
        };
        verify();
        QTRY_COMPARE(currentRoute(), QStringLiteral("/membershare"));
        const QString title = server().groups(1002).first().title;
        QCOMPARE(currentParams(), RouteRequest::Params({{"gid", "601"}, {"gname", title}, {"token", code}}));

        // Moves the server's clock on by 601, one past ten minutes. The code is the very one
        // accepted above, so only its age can explain the refusal.
        server().advance(10 * 60 + 1);
        verify();
        QTRY_COMPARE(m_console.visibleToasts(), QStringList{"The invitation code has expired"});
        QCOMPARE(currentRoute(), QStringLiteral("/grouplist"));
    }

    // Only spaces: nothing goes out; the next code typed is the first the service hears of.
    void emptyCodeSendsNothing()
    {
        openGroups({});
        const int before = server().requestCount(QStringLiteral("verifyGroupiCode"));
        openCodeDialog();
        enterText(QStringLiteral("   "));
        QTRY_VERIFY(!m_console.dialog("inputDialog"));
        openCodeDialog();
        enterText(QStringLiteral("LATER1"));
        // Waiting cannot prove that nothing was sent, so a second code is sent and counted. Had
        // the spaces gone out too, the count would be before + 2.
        QTRY_COMPARE(server().requestCount(QStringLiteral("verifyGroupiCode")), before + 1);
        QCOMPARE(queryValue(server().lastRequest(QStringLiteral("verifyGroupiCode")), QStringLiteral("code")),
                 QStringLiteral("LATER1"));
        QTRY_COMPARE(m_console.visibleToasts(), QStringList{"Invalid invitation code"});
    }

    // What the operator types or pastes into the code dialog, what the field then holds and what is
    // sent with OK; the service's refusal is the answer either way.
    void invitationCodeInput_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("sent"); // empty: nothing goes out
        // The field keeps the spaces as typed, and they are dropped only when the code is sent.
        // That is why shown and sent are separate columns.
        QTest::newRow("spaces around are dropped") << "  k2  "
                                                   << ""
                                                   << "  k2  "
                                                   << "k2";
        // Fourteen characters typed, inner spaces included: the first twelve are "K7QX 2M9P A4",
        // and the "TZ" is lost.
        QTest::newRow("spaces inside count to the limit") << "K7QX 2M9P A4TZ"
                                                          << ""
                                                          << "K7QX 2M9P A4"
                                                          << "K7QX 2M9P A4";
        // The field takes 12 characters: what fits of a long paste is kept, and sent.
        QTest::newRow("10,000 characters pasted")
            << "" << QString(10000, u'A') << QString(12, u'A') << QString(12, u'A');
        QTest::newRow("emoji typed into a code") << "K7😀QX"
                                                 << ""
                                                 << "K7QX"
                                                 << "K7QX";
        QTest::newRow("emoji pasted with a code") << ""
                                                  << "😀AB🎉12"
                                                  << "AB12"
                                                  << "AB12";
        QTest::newRow("emoji only") << "😀🎉"
                                    << ""
                                    << ""
                                    << "";
    }

    void invitationCodeInput()
    {
        QFETCH(QString, typed);
        QFETCH(QString, pasted);
        QFETCH(QString, shown);
        QFETCH(QString, sent);
        openGroups({});
        server().setFault(QStringLiteral("verifyGroupiCode"), {.body = answer(1, "Invalid invitation code")});
        const int before = server().requestCount(QStringLiteral("verifyGroupiCode"));
        openCodeDialog();
        QVERIFY(m_console.dialog("inputDialog"));
        auto *field = m_console.dialog("inputDialog")->findChild<MyTextField *>();
        // Puts the focus in the field, because the paste and the typing below go to whichever
        // widget has it.
        Hands::clickInto(field);
        if (!pasted.isEmpty())
            Keyboard::paste(pasted);
        Hands::type(typed);
        QCOMPARE(field->controller()->text(), shown);
        ConsoleFixture::tap(m_console.dialog("inputDialog")->findChild<MyButton *>(QStringLiteral("ok")));
        QTRY_VERIFY(!m_console.dialog("inputDialog"));
        // When nothing should go out, a known code is sent afterwards and takes the place of the
        // expected one. The checks below then serve both cases, and a stray request would make the
        // count before + 2.
        if (sent.isEmpty()) {
            openCodeDialog();
            enterText(QStringLiteral("LATER1"));
            sent = QStringLiteral("LATER1");
        }
        QTRY_COMPARE(m_console.visibleToasts(), QStringList{"Invalid invitation code"});
        QCOMPARE(server().requestCount(QStringLiteral("verifyGroupiCode")), before + 1);
        QCOMPARE(queryValue(server().lastRequest(QStringLiteral("verifyGroupiCode")), QStringLiteral("code")),
                 sent);
        QCOMPARE(currentRoute(), QStringLiteral("/grouplist"));
    }

    // A double click is one press: what it opens stays open, and when it closes a dialog the rest of
    // it reaches no row beneath. Twelve groups, so that rows lie under the dialog's buttons.
    void doubleClicksAreOnePress_data()
    {
        QTest::addColumn<QString>("step"); // the last step, double clicked
        QTest::newRow("Verify Invitation Code") << "verify";
        QTest::newRow("Input Code") << "input";
        QTest::newRow("OK with a code") << "ok";
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("a group's row") << "row";
        QTest::newRow("Create Groups") << "create";
    }

    void doubleClicksAreOnePress()
    {
        QFETCH(QString, step);
        QList<QPair<int, const char *>> many;
        // Ids 21 to 32 make the twelve groups. They share one title, so the rows can be told apart
        // only by id.
        for (int gid = 21; gid <= 32; ++gid)
            many.append({gid, "Shift"});
        openGroups({}, many);
        server().setFault(QStringLiteral("verifyGroupiCode"), {.body = answer(1, "Invalid invitation code")});
        const int before = server().requestCount(QStringLiteral("verifyGroupiCode"));
        // The pages open before the last step. A click that slipped through to a row would add a
        // member page to this stack.
        const QStringList listed = m_console.navigator->stackNames();

        if (step == u"row") {
            // visualRect() is in the viewport's coordinates, so the viewport is the widget to
            // click, not the list itself.
            Hands::doubleClick(m_console.groupList()->viewport(),
                               m_console.groupList()->visualRect(row(26)).center());
            QTRY_COMPARE(currentRoute(), QStringLiteral("/member"));
            // Exactly one more page: a second click that counted as its own press would have
            // opened another.
            QCOMPARE(m_console.navigator->stackNames().size(), listed.size() + 1);
            return;
        }
        if (step == u"create") {
            Hands::doubleClick(m_console.find<QWidget>(QStringLiteral("createButton")));
            QTRY_COMPARE(currentRoute(), QStringLiteral("/addgroup"));
            QCOMPARE(m_console.navigator->stackNames().size(), listed.size() + 1);
            return;
        }
        if (step == u"verify") {
            Hands::doubleClick(m_console.find<QWidget>(QStringLiteral("verifyButton")));
            QVERIFY2(m_console.dialog("actionSheet"), "the second click closed the sheet");
            return;
        }
        // For "input" the double click happens in this call, and its closing wait for the dialog
        // is the whole check.
        openCodeDialog(step == u"input");
        if (step == u"input")
            return;
        QVERIFY(m_console.dialog("inputDialog"));
        Hands::typeInto(m_console.dialog("inputDialog")->findChild<MyTextField *>(), QStringLiteral("K7QX"));
        Hands::doubleClick(
            m_console.dialog("inputDialog")
                ->findChild<MyButton *>(step == u"ok" ? QStringLiteral("ok") : QStringLiteral("cancel")));
        // Checked at once, as both clicks have been delivered by now. The unchanged stack below
        // shows that the second one opened no row under the button.
        QVERIFY(!m_console.dialog("inputDialog"));
        QCOMPARE(m_console.navigator->stackNames(), listed);
        if (step == u"ok") {
            QTRY_COMPARE(m_console.visibleToasts(), QStringList{"Invalid invitation code"});
            QCOMPARE(server().requestCount(QStringLiteral("verifyGroupiCode")), before + 1);
        }
    }

    // Presses in order; the count field shows the result.
    void countControls_data()
    {
        QTest::addColumn<QStringList>("presses");
        QTest::addColumn<QString>("count");
        // The page opens with a count of 1, and each row is worked out from there: "minus" leaves
        // it at 1, while "plus, plus, minus" goes 2, 3, 2.
        QTest::newRow("minus stops at 1") << QStringList{"minus"} << "1";
        QTest::newRow("plus stops at 16") << QStringList{"count16", "plus"} << "16";
        QTest::newRow("8 then plus") << QStringList{"count8", "plus"} << "9";
        QTest::newRow("up, up, down") << QStringList{"plus", "plus", "minus"} << "2";
        QTest::newRow("16 then 1") << QStringList{"count16", "count1"} << "1";
    }

    void countControls()
    {
        QFETCH(QStringList, presses);
        QFETCH(QString, count);
        openAndWait(QStringLiteral("/addgroup"));
        // The temporary byte array lives until the end of this call, so the pointer into it stays
        // valid for as long as tapButton() needs it.
        for (const QString &press : presses)
            tapButton(press.toLatin1().constData());
        QCOMPARE(m_console.find<MyTextField>(QStringLiteral("count"))->controller()->text(), count);
    }

    // Eight Chinese characters fit one group's name; a series prefix takes six.
    void nameLimitFollowsCount()
    {
        openAndWait(QStringLiteral("/addgroup"));
        const auto typed = [this](const QString &text) {
            typeName(text);
            return nameField()->controller()->text();
        };
        // Nine characters are typed and the ninth is refused. At a count of 8 the same text stops
        // after six.
        QCOMPARE(typed(QStringLiteral("调度一二三四五六七")), QStringLiteral("调度一二三四五六"));
        tapButton("count8");
        QCOMPARE(typed(QStringLiteral("调度一二三四五六七")), QStringLiteral("调度一二三四"));
        // The limit is not a plain count of characters: eleven Latin ones fit where only six
        // Chinese ones do.
        QCOMPARE(typed(QStringLiteral("Dock-A-1234")), QStringLiteral("Dock-A-1234"));
        tapButton("count1");
        QCOMPARE(typed(QStringLiteral("调度一二三四五六七")), QStringLiteral("调度一二三四五六"));
    }

    void submit_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("pluses");
        QTest::addColumn<QByteArray>("reply"); // empty: nothing may be sent
        QTest::addColumn<RouteRequest::Params>("sent");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("closed");
        QTest::newRow("blank name") << "   " << 0 << QByteArray() << RouteRequest::Params{}
                                    << "Invalid group name" << false;
        // The count starts at 1, so two presses of plus make 3. The spaces around the name are
        // dropped before it is sent.
        QTest::newRow("series of three")
            << " Team " << 2 << answer(0, "3 groups created")
            << RouteRequest::Params{{"user_id", "0"}, {"name", "Team"}, {"count", "3"}} << "3 groups created"
            << true;
        QTest::newRow("refused") << "Team" << 0 << answer(2, "Group name too long")
                                 << RouteRequest::Params{{"user_id", "0"}, {"name", "Team"}, {"count", "1"}}
                                 << "Group name too long" << false;
    }

    void submit()
    {
        QFETCH(QString, name);
        QFETCH(int, pluses);
        QFETCH(QByteArray, reply);
        QFETCH(RouteRequest::Params, sent);
        QFETCH(QString, toast);
        QFETCH(bool, closed);
        if (!reply.isEmpty())
            server().setFault(QStringLiteral("addGroup"), {.body = reply});
        openAndWait(QStringLiteral("/addgroup"));
        typeName(name);
        for (int i = 0; i < pluses; ++i)
            tapButton("plus");
        const int before = server().requestCount(QStringLiteral("addGroup"));
        tapButton("submit");
        QTRY_COMPARE(m_console.visibleToasts(), QStringList{toast});
        if (reply.isEmpty()) {
            // A complete exchange with the server after the tap gives a wrongly sent request time
            // to be counted. Comparing straight away could pass too early.
            LocalService::roundTrip(server());
            QCOMPARE(server().requestCount(QStringLiteral("addGroup")), before);
            return;
        }
        QCOMPARE(server().requestCount(QStringLiteral("addGroup")), before + 1);
        RouteRequest::Params query = server().lastRequest(QStringLiteral("addGroup")).query;
        // The entries keep their order, so after this the comparison covers the sequence user_id,
        // name, count as well as the values.
        query.removeFirst(); // the method
        QCOMPARE(query, sent);
        if (closed) {
            QTRY_COMPARE(m_page.count(), 1);
            QCOMPARE(m_page.value(), QVariant(1));
        } else {
            QCOMPARE(currentRoute(), QStringLiteral("/addgroup"));
            // A refusal keeps the page open with the name as typed, ready to be corrected.
            QCOMPARE(m_console.find<MyTextField>(QStringLiteral("name"))->controller()->text(), name);
        }
    }

    // The page's one action takes Return in its last field, once while the answer is on its way;
    // the field's clear button only clears.
    void returnInTheNameSubmits()
    {
        // The delay keeps the first answer pending while the second key arrives. With an immediate
        // reply the test would not show that the page ignores it.
        server().setFault(QStringLiteral("addGroup"), {.body = answer(0, "1 group created"), .delayMs = 300});
        openAndWait(QStringLiteral("/addgroup"));
        const int before = server().requestCount(QStringLiteral("addGroup"));
        Hands::click(nameField()->findChild<QWidget *>(QStringLiteral("clear")));
        QCOMPARE(nameField()->controller()->text(), QString());
        // Had the clear button also submitted, the blank name would have raised the "Invalid group
        // name" toast.
        QCOMPARE(m_console.visibleToasts(), QStringList());

        Hands::typeInto(nameField(), QStringLiteral("Harbour"));
        Hands::key(Qt::Key_Return);
        Hands::key(Qt::Key_Enter);
        QTRY_COMPARE(m_page.count(), 1);
        QCOMPARE(m_page.value(), QVariant(1));
        QCOMPARE(server().requestCount(QStringLiteral("addGroup")), before + 1);
        QCOMPARE(queryValue(server().lastRequest(QStringLiteral("addGroup")), QStringLiteral("name")),
                 QStringLiteral("Harbour"));
    }

    // Opened from the side menu nothing waits below the page: a success leads home.
    void creatingFromTheMenuLeadsHome()
    {
        m_console.navigator->reset(QStringLiteral("/addgroup"));
        server().setFault(QStringLiteral("addGroup"), {.body = answer(0, "1 group created")});
        // Nothing is typed first: the name the page opens with is good enough to submit.
        tapButton("submit");
        QTRY_COMPARE(currentRoute(), QStringLiteral("/home"));
    }

    // Pressed twice while the answer is on its way: one request; a refusal frees the button again.
    void submitPressedTwiceSendsOnce_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("closed");
        QTest::newRow("created") << answer(0, "16 groups created") << true;
        QTest::newRow("refused") << answer(2, "Group name too long") << false;
    }

    void submitPressedTwiceSendsOnce()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, closed);
        server().setFault(QStringLiteral("addGroup"), {.body = reply, .delayMs = 400});
        openAndWait(QStringLiteral("/addgroup"));
        const int before = server().requestCount(QStringLiteral("addGroup"));
        auto *submit = m_console.find<MyButton>(QStringLiteral("submit"));
        ConsoleFixture::tap(submit);
        ConsoleFixture::tap(submit);
        // The toast marks the arrival of the answer. Both presses came before it, so the count is
        // final when it is compared.
        QTRY_VERIFY(!m_console.visibleToasts().isEmpty());
        QCOMPARE(server().requestCount(QStringLiteral("addGroup")), before + 1);
        if (closed) {
            // On success the page closes and its button with it, so this branch must return before
            // the code below uses the submit pointer again.
            QCOMPARE(m_page.count(), 1);
            QCOMPARE(currentRoute(), QStringLiteral("/home"));
            return;
        }
        QVERIFY(!submit->isBusy());
        m_console.waitForToastsToGo();
        ConsoleFixture::tap(submit);
        // The first two presses made one request, so this third one brings the total to before +
        // 2.
        QTRY_COMPARE(server().requestCount(QStringLiteral("addGroup")), before + 2);
    }

    // The side menu puts Create Groups in place of a group's member page, so no page waits for its
    // result; the group list below shows the new groups all the same.
    void creatingFromTheMenuOverAGroupShowsTheNewGroups()
    {
        m_console.navigator->reset(QStringLiteral("/grouplist"));
        // No canned list here: the ids come from the server's own data for account 1001, so the
        // groups created below really appear in the reload.
        const int first = server().groups(1001).first().id;
        QTRY_VERIFY_WITH_TIMEOUT(row(first).isValid(), loadTimeout);
        m_console.tapGroup(first);
        QTRY_COMPARE(currentRoute(), QStringLiteral("/member"));
        tapButton("creategroup");
        QTRY_COMPARE(currentRoute(), QStringLiteral("/addgroup"));
        typeName(QStringLiteral("Harbour"));
        tapButton("count8");
        tapButton("submit");
        QTRY_COMPARE(currentRoute(), QStringLiteral("/grouplist"));
        const QList<Sim::Group> groups = server().groups(1001);
        // A series numbers its titles, so the last of the eight is "Harbour8". The first of them
        // sits eight places from the end, and its row is checked too.
        QCOMPARE(groups.constLast().title, QStringLiteral("Harbour8"));
        QTRY_VERIFY_WITH_TIMEOUT(row(groups.constLast().id).isValid(), loadTimeout);
        QVERIFY(row(groups.at(groups.size() - 8).id).isValid());
    }

    void creatingGroupsReloadsTheList()
    {
        openGroups({});
        const int loads = server().requestCount(QStringLiteral("getUserGroupList"));
        tapButton("createButton");
        QTRY_COMPARE(currentRoute(), QStringLiteral("/addgroup"));
        // With a canned answer the server creates nothing, and the list reply stays the same three
        // groups. The reload therefore shows only in the request count.
        server().setFault(QStringLiteral("addGroup"), {.body = answer(0, "1 group created")});
        tapButton("submit");
        QTRY_COMPARE(currentRoute(), QStringLiteral("/grouplist"));
        QTRY_COMPARE(server().requestCount(QStringLiteral("getUserGroupList")), loads + 1);
    }
};

// Supplies main() with an application object and runs the private slots as tests. The moc output
// is included below because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_MAIN(TestGroupPages)
#include "tst_grouppages.moc"
