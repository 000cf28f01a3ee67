/*
 * Drives the /membershare page through a real console window against a simulated server, and
 * checks what the page shows, what it sends and where the navigator ends up. One fixture is
 * started and signed in once and shared by all tests, so requests, faults, toasts and the page
 * stack have to be reset around each of them. Most tests script the server's answer by method name
 * before they open the page, because opening it already asks for the member list. The last test
 * works on the simulator's own data instead, and leaves another account signed in and the server's
 * time moved on, so a test placed after it would start from a different state.
 */
#include "basepage.h"
#include "consolefixture.h"
#include "consolesteps.h"
#include "fixtures.h"
#include "hands.h"
#include "lists/devicelistmodel.h"
#include "localservice.h"
#include "page/devicelist.h"
#include "ui/mybutton.h"
#include "ui/mylisttitle.h"

#include <QLabel>
#include <QListView>
#include <QScopeGuard>

namespace {

// The scripted answers do not depend on this value; it only has to come back unchanged in the
// page's requests.
const QString token = QStringLiteral("K7QX2M9PA4TZ");

// Takes pairs of uid and owner's user id and names each device after its uid: {31, 1002} becomes
// "Unit 31" owned by 1002. An empty list gives a successful answer without members.
QByteArray membersReply(const QList<QPair<qint64, qint64>> &uidAndOwner)
{
    QList<Json> members;
    for (const auto &[uid, owner] : uidAndOwner)
        members.append(device().uid(uid).named("Unit " + std::to_string(uid)).set("user_id", owner));
    return listAnswer(members);
}

} // namespace

class TestMemberShare : public QObject
{
    Q_OBJECT
    ConsoleFixture m_console;

    Sim::Server &server() { return m_console.server; }

    // Resets the stack to /home first, so whatever an earlier test left open is gone and the page
    // has /home below it to fall back to. It does not wait for the member list; callers wait with
    // QTRY_ checks for what the answer changes.
    Page *openShared()
    {
        m_console.navigator->reset(QStringLiteral("/home"));
        m_console.navigator->open(QStringLiteral("/membershare"),
                                  {{QStringLiteral("gid"), QStringLiteral("88")},
                                   {QStringLiteral("gname"), QStringLiteral("Harbour")},
                                   {QStringLiteral("token"), token}});
        return m_console.navigator->currentPage();
    }

    MyButton *addButton() const { return m_console.find<MyButton>(QStringLiteral("addDevice")); }

    // Rows are found by object name, "member31" for uid 31. A missing row gives an empty string
    // rather than a failure, so QTRY_COMPARE can poll this until a reload brings the row.
    QString ownerText(qint64 uid) const
    {
        auto *row = m_console.find<MyListTitle>(QStringLiteral("member%1").arg(uid));
        return row ? row->findChild<QLabel *>(QStringLiteral("owner"))->text() : QString();
    }

    QStringList visibleToasts() const { return m_console.visibleToasts(); }
    static void tap(QWidget *control) { ConsoleFixture::tap(control); }

private Q_SLOTS:
    // A failure here makes QtTest skip all the tests, which could not work without an active
    // window and a signed-in user.
    void initTestCase()
    {
        QVERIFY(m_console.start());
        QVERIFY(QTest::qWaitForWindowActive(&m_console.window));
        QVERIFY(m_console.signIn());
    }

    // The tests compare request counts and last requests, so traffic from the sign-in and from
    // earlier tests must not be counted.
    void init() { server().clearRequests(); }

    // QtTest runs this after a failed test too, so a toast left by one test cannot reach the next
    // one's visibleToasts() check.
    void cleanup()
    {
        server().clearFaults();
        Toast::hide();
    }

    // Nothing of the page shows as a window of its own: the console keeps the keyboard.
    void opensInsideTheWindow()
    {
        // Waiting first keeps the console's own activation out of the recorded list.
        QVERIFY(QTest::qWaitForWindowActive(&m_console.window));
        QList<QWindow *> activated;
        const QMetaObject::Connection watch = connect(qApp, &QGuiApplication::focusWindowChanged, this,
                                                      [&](QWindow *window) { activated.append(window); });
        // A failing QVERIFY returns from the slot at once. The guard disconnects on that path as
        // well, since the lambda refers to a local list while the test object lives on.
        const auto unwatch = qScopeGuard([&] { disconnect(watch); });
        LocalService::answerWith(server(), QStringLiteral("getPocDeviceListInGroup"),
                                 membersReply({{31, 1002}}));
        QVERIFY(openShared());
        // The button is enabled only after the list has loaded, so the check below covers the
        // whole opening and loading of the page.
        QTRY_VERIFY(!addButton()->isDisabled());
        QVERIFY2(activated.isEmpty(), qPrintable(QDebug::toString(activated)));
        QCOMPARE(QGuiApplication::focusWindow(), m_console.window.windowHandle());
    }

    void refusedCodeClosesThePage()
    {
        // The answer -2 sends the user back to /home with the server's own message; loadOutcomes()
        // shows that another refusal, 1, leaves the page open as "Failed".
        LocalService::answerWith(server(), QStringLiteral("getPocDeviceListInGroup"),
                                 QByteArray(R"({"ret":-2,"msg":"The invitation code has expired"})"));
        QVERIFY(openShared());
        QTRY_COMPARE(m_console.navigator->currentName(), QStringLiteral("/home"));
        QCOMPARE(visibleToasts(), QStringList{"The invitation code has expired"});
        QCOMPARE(queryValue(server().lastRequest(QStringLiteral("getPocDeviceListInGroup")),
                            QStringLiteral("token")),
                 token);
    }

    void listShowsOwnersAndNotice()
    {
        // User 1001 is the one signed in, so of these three devices only 32 is labelled as the
        // user's own.
        LocalService::answerWith(server(), QStringLiteral("getPocDeviceListInGroup"),
                                 membersReply({{31, 1002}, {32, 1001}, {33, 1003}}), 300);
        Page *page = openShared();
        QVERIFY(page);

        // Nothing to add to until the group is known.
        QVERIFY(addButton()->isDisabled());
        // The tap lands while the button is still disabled, and must not open the picker.
        tap(addButton());
        QCOMPARE(m_console.navigator->currentPage(), page);

        QTRY_VERIFY(!addButton()->isDisabled());
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("title"))->text(), QStringLiteral("Harbour"));
        const Sim::Request sent = server().lastRequest(QStringLiteral("getPocDeviceListInGroup"));
        QCOMPARE(queryValue(sent, QStringLiteral("gid")), QStringLiteral("88"));
        QCOMPARE(queryValue(sent, QStringLiteral("token")), token);
        QCOMPARE(ownerText(31), QStringLiteral("Others' device"));
        QCOMPARE(ownerText(32), QStringLiteral("My device"));
        QCOMPARE(ownerText(33), QStringLiteral("Others' device"));
        auto *notice = page->findChild<QLabel *>(QStringLiteral("notice"));
        // isVisibleTo() asks about the label relative to the page, so the result does not depend
        // on whether the window itself is on screen.
        QVERIFY(notice->isVisibleTo(page));
        QCOMPARE(notice->text(),
                 QStringLiteral(
                     "This is a shared group from others, you may not know the other people in the group. \n"
                     "Please pay attention to your privacy. \n"
                     "This sharing group may be shared by accounts from other countries or regions, and "
                     "may consume the device's international traffic\n"));
    }

    void loadOutcomes_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("canAdd");
        // An empty group loaded successfully, so devices can be added to it; in the two failing
        // rows the members are unknown and adding stays off.
        QTest::newRow("empty group") << membersReply({}) << "Empty" << true;
        QTest::newRow("refused otherwise") << QByteArray(R"({"ret":1,"msg":"no"})") << "Failed" << false;
        // The code says success but the result is an object, which must count as a failure and not
        // as an empty group.
        QTest::newRow("not a list") << QByteArray(R"({"ret":0,"result":{"uid":1}})") << "Failed" << false;
    }

    void loadOutcomes()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, status);
        QFETCH(bool, canAdd);
        LocalService::answerWith(server(), QStringLiteral("getPocDeviceListInGroup"), reply);
        Page *page = openShared();
        QVERIFY(page);
        auto *label = page->findChild<QLabel *>(QStringLiteral("loadStatus"));
        QTRY_COMPARE(label->text(), status);
        QVERIFY(label->isVisibleTo(page));
        QVERIFY(!page->findChild<QLabel *>(QStringLiteral("notice"))->isVisibleTo(page));
        QCOMPARE(!addButton()->isDisabled(), canAdd);
    }

    void addSendsPickedDevicesWithToken()
    {
        LocalService::answerWith(server(), QStringLiteral("getPocDeviceListInGroup"),
                                 membersReply({{31, 1002}, {20003, 1001}}));
        LocalService::answerWith(server(), QStringLiteral("modifyGroupMemberWithShare"),
                                 QByteArray(R"({"ret":0,"msg":"Devices added"})"));
        Page *page = openShared();
        QTRY_VERIFY(!addButton()->isDisabled());
        tap(addButton());
        // The picker is given the uids of the present members, the user's own 20003 included, so
        // that it can leave them out.
        ConsoleSteps::expectAddDevicePicker(m_console, "[31,20003]");

        // Scripted only now, after the first load has succeeded, so that it is the reload after
        // adding that fails.
        LocalService::answerWith(server(), QStringLiteral("getPocDeviceListInGroup"),
                                 QByteArray(R"({"ret":1,"msg":"busy"})"));
        // Picked in descending order on purpose of the check below, where the ids are expected as
        // "20001;20009".
        ConsoleSteps::pickDevices(m_console, {20009, 20001});
        QTRY_COMPARE(server().requestCount(QStringLiteral("modifyGroupMemberWithShare")), 1);
        QCOMPARE(m_console.navigator->currentPage(), page);
        const Sim::Request sent = server().lastRequest(QStringLiteral("modifyGroupMemberWithShare"));
        // Compares the whole query, so an extra, missing or reordered parameter fails as well.
        QCOMPARE(sent.query, (QList<QPair<QString, QString>>{{"method", "modifyGroupMemberWithShare"},
                                                             {"gid", "88"},
                                                             {"ids", "20001;20009"},
                                                             {"type", "add"},
                                                             {"token", token}}));
        // One request from opening the page and one from the reload after the devices were added.
        QTRY_COMPARE(server().requestCount(QStringLiteral("getPocDeviceListInGroup")), 2);
        QCOMPARE(visibleToasts(), QStringList{"Devices added"});
        // The reload failed: the members it would leave out of the picker are no longer known.
        QTRY_COMPARE(page->findChild<QLabel *>(QStringLiteral("loadStatus"))->text(),
                     QStringLiteral("Failed"));
        QVERIFY(addButton()->isDisabled());
    }

    // A double click on "Add device" opens one picker and leaves it open; one on the picker's OK
    // sends once.
    void doubleClicksAreOnePress()
    {
        LocalService::answerWith(server(), QStringLiteral("getPocDeviceListInGroup"),
                                 membersReply({{31, 1002}}));
        LocalService::answerWith(server(), QStringLiteral("modifyGroupMemberWithShare"),
                                 QByteArray(R"({"ret":0,"msg":"Devices added"})"));
        QVERIFY(openShared());
        QTRY_VERIFY(!addButton()->isDisabled());
        Hands::doubleClick(addButton());
        // The three entries are /home, the share page and the picker; a second click that reached
        // the picker's way back would leave two.
        QVERIFY2(m_console.navigator->stackNames().size() == 3, "the second click closed the picker");
        auto *picker = qobject_cast<DeviceListPage *>(m_console.navigator->currentPage());
        QVERIFY(picker);
        auto *list = picker->findChild<QListView *>(QStringLiteral("deviceList"));
        // The picker loads its own list, so the row has to arrive before it can be clicked.
        QTRY_VERIFY(OnScreen::rowWith(list, DeviceListModel::UidRole, 20004).isValid());
        Hands::clickRow(list, OnScreen::rowWith(list, DeviceListModel::UidRole, 20004));
        Hands::doubleClick(picker->findChild<MyButton *>(QStringLiteral("ok")));
        QTRY_COMPARE(visibleToasts(), QStringList{"Devices added"});
        QCOMPARE(server().requestCount(QStringLiteral("modifyGroupMemberWithShare")), 1);
        // The second click on OK must not go through to the page below or close it.
        QCOMPARE(m_console.navigator->currentPage()->request().route(), QStringLiteral("/membershare"));
    }

    // A code of the demo account's group lets the partner see it and add to it, until it expires.
    void invitationRoundTrip()
    {
        QObject receiver;
        std::optional<Envelope> reply;
        // The code is requested while the demo account is still signed in; only afterwards does
        // the test switch to the partner.
        Manager::getURL(
            Manager::GET_API_URL(QStringLiteral("genGroupInvitationCode"), {{QStringLiteral("gid"), 501}}),
            &receiver, [&](const Envelope &e) { reply = e; });
        QTRY_VERIFY(reply.has_value());
        QVERIFY(reply->isSuccess());
        const QString code = QString::fromStdString((*reply)["code"].get<std::string>());
        QVERIFY(m_console.signIn(QString::fromLatin1(Sim::partnerEmail),
                                 QString::fromLatin1(Sim::partnerPassword)));

        m_console.navigator->reset(QStringLiteral("/home"));
        m_console.navigator->open(QStringLiteral("/membershare"),
                                  {{QStringLiteral("gid"), QStringLiteral("501")},
                                   {QStringLiteral("gname"), QStringLiteral("Patrol")},
                                   {QStringLiteral("token"), code}});
        QTRY_VERIFY(!addButton()->isDisabled());
        // A copy, not a reference: its size has to stay at the value before the add for the
        // comparison further down.
        const Sim::Group group = *server().data().group(501);
        for (const Sim::Member &m : group.members)
            QCOMPARE(ownerText(m.uid), QStringLiteral("Others' device"));

        // An earlier step's toast may still be up on a slow machine; it takes the press until it goes.
        m_console.waitForToastsToGo();
        tap(addButton());
        auto *picker = qobject_cast<DeviceListPage *>(m_console.navigator->currentPage());
        QVERIFY(picker);
        // Picking needs the picker's list, which loads after the page has opened.
        QTRY_VERIFY(picker->state()->loadState == DL::SUCCESS);
        ConsoleSteps::pickDevices(m_console, {30004});
        // The row does not exist until the reload, so ownerText() is empty at first. The partner's
        // own device then stands out among the demo account's.
        QTRY_COMPARE(ownerText(30004), QStringLiteral("My device"));
        QCOMPARE(server().data().group(501)->members.size(), group.members.size() + 1);

        // Takes the simulator past the code's lifetime without waiting; the page is then opened
        // anew, because the code is checked when the list is requested.
        server().advance(11 * 60);
        m_console.navigator->reset(QStringLiteral("/home"));
        m_console.navigator->open(QStringLiteral("/membershare"),
                                  {{QStringLiteral("gid"), QStringLiteral("501")},
                                   {QStringLiteral("gname"), QStringLiteral("Patrol")},
                                   {QStringLiteral("token"), code}});
        QTRY_COMPARE(m_console.navigator->currentName(), QStringLiteral("/home"));
        QCOMPARE(visibleToasts(), QStringList{"The invitation code is invalid or has expired"});
    }
};

// The class has Q_OBJECT and is defined in a .cpp file, so the generated .moc must be included
// after it.
QTEST_MAIN(TestMemberShare)
#include "tst_membershare.moc"
