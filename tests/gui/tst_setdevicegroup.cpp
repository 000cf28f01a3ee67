/*
 * Tests the page that edits which groups a device belongs to: what its OK button sends, that it
 * sends it once, and when the page closes. Most tests replace a reply of the simulated server with
 * a fault that has a fixed body or a delay, open the editor over the home page, tap rows and press
 * OK. The last test uses no fault and checks that the server's own data changed. The request log
 * is not emptied between tests, so counts are taken relative to one read before OK is pressed.
 */
#include "consolefixture.h"
#include "keyboard.h"
#include "localservice.h"
#include "ui/mybutton.h"
#include "ui/mylisttitle.h"

#include <QLabel>

namespace {

// The groups in "all" belong to account 1001, while "in" pairs a group id with its owner. An id
// given in "in" alone stands for a group shared by another account.
QByteArray groupsReply(const QList<int> &all, const QList<QPair<int, int>> &in)
{
    // Both arrays are created up front, so an empty list is still sent as an empty array and not
    // left out of the reply.
    Json reply = {{"ret", 0}, {"msg", "ok"}, {"all", Json::array()}, {"in", Json::array()}};
    for (int id : all)
        reply["all"].push_back({{"id", id}, {"title", "Group " + std::to_string(id)}, {"user_id", 1001}});
    for (const auto &[id, owner] : in)
        reply["in"].push_back({{"id", id}, {"title", "Group " + std::to_string(id)}, {"user_id", owner}});
    return QByteArray::fromStdString(reply.dump());
}

} // namespace

class TestSetDeviceGroup : public QObject
{
    Q_OBJECT
    ConsoleFixture m_console;

    Sim::Server &server() { return m_console.server; }

    // The reset leaves the home page alone on the stack. That drops pages left by an earlier test
    // and fixes where the editor returns to when it closes.
    void openFor(int uid)
    {
        m_console.navigator->reset(QStringLiteral("/home"));
        m_console.navigator->open(QStringLiteral("/updateDevGroup"), {{"uid", QString::number(uid)}});
    }

    // Null while no such row exists, which lets tests poll it to learn that the list has been
    // drawn.
    MyListTitle *row(int gid) const
    {
        return m_console.find<MyListTitle>(QStringLiteral("group%1").arg(gid));
    }

    // The "addGids" and "delGids" of the update the OK button sent.
    QPair<QString, QString> pressOk()
    {
        // Has to be read before the tap, as earlier tests may already have left updates in the
        // log.
        const int before = m_console.server.requestCount(QStringLiteral("updateDevGroup"));
        ConsoleFixture::tap(m_console.find<MyButton>(QStringLiteral("ok")));
        if (!QTest::qWaitFor(
                [&] { return m_console.server.requestCount(QStringLiteral("updateDevGroup")) > before; }))
            return {};
        QPair<QString, QString> sent;
        // A parameter the request does not carry leaves its string empty.
        for (const auto &[key, value] :
             m_console.server.lastRequest(QStringLiteral("updateDevGroup")).query) {
            if (key == u"addGids")
                sent.first = value;
            if (key == u"delGids")
                sent.second = value;
        }
        return sent;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_console.start());
        QVERIFY(m_console.signIn());
    }

    void cleanup()
    {
        // A fault set by one test, such as a delayed answer, would otherwise still apply in the
        // next.
        m_console.server.clearFaults();
        Toast::hide();
    }

    void onlyTheDifferenceIsSent_data()
    {
        QTest::addColumn<QList<int>>("taps"); // group ids tapped; 0 = Select None
        QTest::addColumn<QString>("add");
        QTest::addColumn<QString>("del");
        // The device starts in 3, 7 and 9. Tapping 7 and 5 leaves 3, 5 and 9 ticked, so 5 is added
        // and 7 deleted, while 3 and 9 are not mentioned.
        QTest::newRow("untick 7, tick 5") << QList<int>{7, 5} << "5"
                                          << "7";
        QTest::newRow("no change") << QList<int>{} << ""
                                   << "";
        QTest::newRow("another account's group unticked") << QList<int>{9} << ""
                                                          << "9";
        QTest::newRow("select none") << QList<int>{0} << ""
                                     << "3,7,9";
        QTest::newRow("two joins") << QList<int>{5, 11} << "5,11"
                                   << "";
    }

    void onlyTheDifferenceIsSent()
    {
        QFETCH(QList<int>, taps);
        QFETCH(QString, add);
        QFETCH(QString, del);
        Sim::Fault list;
        // Group 9 is missing from the first list and owned by account 1002, so its row can come
        // only from the membership list.
        list.body = groupsReply({3, 5, 7, 11}, {{3, 1001}, {7, 1001}, {9, 1002}});
        m_console.server.setFault(QStringLiteral("getDevGroupList"), list);
        Sim::Fault update;
        update.body = QByteArray(R"({"ret":0,"msg":"Groups updated"})");
        m_console.server.setFault(QStringLiteral("updateDevGroup"), update);
        openFor(20001);
        QTRY_VERIFY(row(9));

        // The shared group the list lacks comes last, ticked, marked as another account's.
        QVERIFY(row(3)->isSelected() && row(7)->isSelected() && row(9)->isSelected());
        QVERIFY(!row(5)->isSelected());
        bool marked = false;
        for (auto *label : row(9)->findChildren<QLabel *>())
            marked = marked || label->text() == u"Other's";
        QVERIFY(marked);

        for (int gid : taps) {
            if (gid == 0)
                ConsoleFixture::tap(m_console.find<MyButton>(QStringLiteral("selnone")));
            else
                ConsoleFixture::tap(row(gid));
        }
        QCOMPARE(pressOk(), qMakePair(add, del));
        QTRY_COMPARE(m_console.navigator->currentName(), QStringLiteral("/home"));
    }

    void okPressedTwiceSendsOnce_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("two clicks") << "clicks";
        QTest::newRow("double click") << "double";
        QTest::newRow("Return twice") << "keys";
    }

    void okPressedTwiceSendsOnce()
    {
        QFETCH(QString, how);
        // The delay keeps the first update unanswered while the second press arrives. An immediate
        // answer could close the page in between, and the second press would then prove nothing.
        server().setFault(QStringLiteral("updateDevGroup"),
                          {.body = QByteArray(R"({"ret":0,"msg":"Groups updated"})"), .delayMs = 400});
        openFor(20001);
        QTRY_VERIFY(m_console.find<MyListTitle>(QStringLiteral("group501")));
        const int before = server().requestCount(QStringLiteral("updateDevGroup"));
        auto *ok = m_console.find<MyButton>(QStringLiteral("ok"));
        if (how == u"clicks") {
            ConsoleFixture::tap(ok);
            ConsoleFixture::tap(ok);
        } else if (how == u"double") {
            Hands::doubleClick(ok);
        } else {
            // Key presses go to the widget with the focus, so the button has to be reached by Tab
            // before Return is sent.
            Keyboard::tabTo(ok);
            Hands::key(Qt::Key_Return);
            Hands::key(Qt::Key_Return);
        }
        QTRY_COMPARE(m_console.navigator->currentName(), QStringLiteral("/home"));
        // One more exchange with the server before counting, so that a second update already on
        // its way has the chance to show up in the log.
        LocalService::roundTrip(server());
        QCOMPARE(server().requestCount(QStringLiteral("updateDevGroup")), before + 1);
    }

    // The answer closes the editor only while it is shown, never the page opened over it.
    void answerAfterAnotherPageOpenedLeavesItOpen()
    {
        server().setFault(QStringLiteral("updateDevGroup"),
                          {.body = QByteArray(R"({"ret":0,"msg":"Groups updated"})"), .delayMs = 400});
        openFor(20001);
        QTRY_VERIFY(m_console.find<MyListTitle>(QStringLiteral("group501")));
        ConsoleFixture::tap(m_console.find<MyButton>(QStringLiteral("ok")));
        // Opened within the 400 ms the answer is held back, so the answer finds the editor covered
        // by another page.
        m_console.navigator->open(QStringLiteral("/setting"));
        // The answer's toast and its closing come in one step.
        QTRY_COMPARE(m_console.visibleToasts(), QStringList{"Groups updated"});
        // The editor stays below as well: the answer neither closes the page on top nor takes the
        // editor out from under it.
        QCOMPARE(m_console.navigator->stackNames(),
                 QStringList({"/home", "/updateDevGroup?uid=20001", "/setting"}));
    }

    void failedLoadShowsFailed()
    {
        Sim::Fault list;
        list.body = QByteArray(R"({"ret":1,"msg":"Device not found"})");
        m_console.server.setFault(QStringLiteral("getDevGroupList"), list);
        openFor(20001);
        QTRY_COMPARE(m_console.find<QLabel>(QStringLiteral("loadStatus"))->text(), QStringLiteral("Failed"));
    }

    void joinsAGroupOnTheService()
    {
        const Sim::Device device = m_console.server.devices(1001).first();
        // A local copy, so the iterator found below stays valid while the service changes its own
        // groups.
        const QList<Sim::Group> groups = m_console.server.groups(1001);
        // Takes the group as an argument so the same test serves for the copy made before the tap
        // and for the service's live data afterwards.
        const auto isMember = [&](const Sim::Group &g) {
            return std::any_of(g.members.cbegin(), g.members.cend(),
                               [&](const Sim::Member &m) { return m.uid == device.uid; });
        };
        const auto outside =
            std::find_if(groups.cbegin(), groups.cend(), [&](const Sim::Group &g) { return !isMember(g); });
        // The seed has to hold a group of this account without the device, or there is nothing to
        // join.
        QVERIFY(outside != groups.cend());
        openFor(device.uid);
        QTRY_VERIFY(row(outside->id));
        ConsoleFixture::tap(row(outside->id));
        QCOMPARE(pressOk().first, QString::number(outside->id));
        // The group is fetched again on each poll, because the copy in groups does not see the
        // change.
        QTRY_VERIFY(isMember(*m_console.server.data().group(outside->id)));
        QTRY_COMPARE(m_console.navigator->currentName(), QStringLiteral("/home"));
    }
};

QTEST_MAIN(TestSetDeviceGroup)
#include "tst_setdevicegroup.moc"
