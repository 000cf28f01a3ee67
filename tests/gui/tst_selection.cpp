/*
 * Drives multi-row selection, and the batch commands built on it, with simulated clicks in a
 * console window, then checks both the screen and the requests a simulated server recorded. A test
 * opens a page, ticks rows, presses a command button, waits for the batch panel and compares what
 * was sent with the ticks read back from the list model. Console and server are shared by all
 * tests, so init() reseeds the server, drops its faults, signs in and empties the request log
 * before each one. Request counts in the tests therefore start from zero after sign-in.
 */
#include "batchrun.h"
#include "consolefixture.h"
#include "lists/devicelistmodel.h"
#include "lists/groupmembermodel.h"
#include "localservice.h"
#include "messages.h"
#include "navigator.h"
#include "page/devicelist.h"
#include "pageresult.h"
#include "simserver.h"
#include "toast.h"
#include "ui/batchpanel.h"
#include "ui/mybutton.h"
#include "ui/mylisttitle.h"
#include "ui/searchfield.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QToolTip>

namespace {

// Milliseconds. It is an upper bound and not a delay: a wait ends as soon as its condition holds.
constexpr int loadTimeout = 5000;

// Keeps the order of the request log and its duplicates, so a comparison checks order and number
// as well as the uids themselves: one device restarted twice gives its uid twice.
QStringList sentUids(const Sim::Server &server, const QString &method)
{
    QStringList uids;
    for (const Sim::Request &request : server.requests()) {
        if (request.method == method)
            uids.append(Sim::queryValue(request, QStringLiteral("uid")));
    }
    return uids;
}

} // namespace

class TestSelection : public QObject
{
    Q_OBJECT

    ConsoleFixture m_console;
    // Refers into m_console, so m_console has to stay declared above it: members are initialised
    // in the order of their declaration.
    Sim::Server &m_server = m_console.server;
    PageResult m_page;

    // Null when the page now shown is not a device list. The result of the wait is dropped, so a
    // page that did not reach SUCCESS in time is still returned and it is left to the caller's
    // checks to fail.
    DeviceListPage *openDevices()
    {
        m_page.open(m_console.navigator, QStringLiteral("/devicelist"));
        auto *page = qobject_cast<DeviceListPage *>(m_console.navigator->currentPage());
        if (page)
            (void)QTest::qWaitFor([page] { return page->state()->loadState == DL::SUCCESS; }, loadTimeout);
        return page;
    }

    // Passes null on instead of checking here, because QVERIFY returns without a value and so
    // cannot stand in a function that returns a pointer. Callers do the QVERIFY.
    DeviceListPage *openSelecting()
    {
        DeviceListPage *page = openDevices();
        if (!page)
            return nullptr;
        Hands::click(button("selectMode"));
        return page;
    }

    MyButton *button(const char *name) const { return m_console.find<MyButton>(QLatin1String(name)); }

    // The position counts devices, while the model may hold rows of other kinds too. It is
    // therefore mapped twice: to the model's index for that device, then to the index the view
    // uses for the click.
    static void clickDevice(DeviceListPage *page, qsizetype position, Qt::KeyboardModifiers modifiers = {})
    {
        Hands::clickRow(page->listView(), page->viewIndex(page->listModel()->indexOfDevice(position)),
                        modifiers);
    }

    // Reads the ticks from the model's devices, so the result is in list order whatever the order
    // of the clicks.
    static QList<qint64> tickedUids(DeviceListPage *page)
    {
        QList<qint64> uids;
        for (const POC_DEVICE &device : page->listModel()->devices()) {
            if (device.selected)
                uids.append(device.uid);
        }
        return uids;
    }

    // Turns positions into the uids loaded there, so expectations need no fixed ids from the seed.
    // Positions have to be given in ascending order to match what tickedUids() returns.
    static QList<qint64> uidsAt(DeviceListPage *page, const QList<qsizetype> &positions)
    {
        QList<qint64> uids;
        for (qsizetype p : positions)
            uids.append(page->listModel()->device(p).uid);
        return uids;
    }

    QString selectionCount() const
    {
        return m_console.find<QLabel>(QStringLiteral("selectionCount"))->text();
    }

    // Looked up afresh on each call, because the panel may not be there until a run has begun. A
    // test that waits for its first appearance has to allow for null.
    BatchPanel *panel() const { return m_console.find<BatchPanel>(QStringLiteral("batchPanel")); }

    // Restart confirmed for what is ticked; waits for the run to end.
    void restartTicked(int expectedCount)
    {
        Hands::click(button("restartSelected"));
        ModalOverlay *dialog = m_console.dialog("confirmDialog");
        // A failing check returns from this helper alone, and the calling test goes on to its own
        // next check.
        QVERIFY(dialog);
        QVERIFY(dialog->findChild<QLabel *>(QStringLiteral("message"))
                    ->text()
                    .contains(QString::number(expectedCount)));
        // The click on confirm is the last step here. Callers wait for what they need next: the
        // end of the run, one request held at the server, or the login page.
        Hands::click(dialog->findChild<MyButton *>(QStringLiteral("confirm")));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // When a check in initTestCase() fails, Qt Test skips the test functions, so the tests
        // need not ask again whether the console started.
        QVERIFY(m_console.start());
        QVERIFY(QTest::qWaitForWindowExposed(&m_console.window));
        // A static member, so this single assignment holds for the runs of all the tests below.
        BatchRun::gapMs = 0;
    }

    void init()
    {
        // Seed and faults are put right before signing in, so a fault left by the previous test
        // cannot disturb the sign-in.
        m_server.loadSeed();
        m_server.clearFaults();
        QVERIFY(m_console.signIn());
        m_console.navigator->reset(QStringLiteral("/home"));
        // Comes after the sign-in and the move to the home page, so that requests already logged
        // by then are not counted by the test.
        m_server.clearRequests();
        Toast::hide();
    }

    void cleanup()
    {
        // cleanup() also runs after a failed check, when a confirm dialog or an action sheet may
        // still be open over the window.
        m_console.closeDialogs();
        Toast::hide();
    }

    // Click toggles, Shift-click ticks the range from the last row clicked, "Select shown" takes
    // what the search shows; the count follows and the commands need one tick at least.
    void clicksShiftClicksAndSelectShown()
    {
        DeviceListPage *page = openSelecting();
        QVERIFY(page);
        QCOMPARE(selectionCount(), Messages::tr(QStringLiteral("sel_count")).arg(0));
        QVERIFY(button("restartSelected")->isDisabled());
        QVERIFY(button("powerOffSelected")->isDisabled());

        clickDevice(page, 2);
        QCOMPARE(tickedUids(page), uidsAt(page, {2}));
        QVERIFY(!button("restartSelected")->isDisabled());
        // Row 2 was clicked last, so it is the anchor and the range is 2 to 6, both ends included.
        clickDevice(page, 6, Qt::ShiftModifier);
        QCOMPARE(tickedUids(page), uidsAt(page, {2, 3, 4, 5, 6}));
        // A plain click on a ticked row unticks it and also makes it the new anchor for the next
        // Shift-click.
        clickDevice(page, 4);
        QCOMPARE(tickedUids(page), uidsAt(page, {2, 3, 5, 6}));
        // The range runs upwards from the row clicked last.
        clickDevice(page, 0, Qt::ShiftModifier);
        // The range from anchor 4 up to 0 ticks 0 to 4, which brings back row 4. Rows 5 and 6 lie
        // outside it and keep their earlier ticks, so seven are ticked in all.
        QCOMPARE(tickedUids(page), uidsAt(page, {0, 1, 2, 3, 4, 5, 6}));
        QCOMPARE(selectionCount(), Messages::tr(QStringLiteral("sel_count")).arg(7));

        Hands::click(button("selectNone"));
        QVERIFY(tickedUids(page).isEmpty());
        QVERIFY(button("restartSelected")->isDisabled());

        // A search narrows "Select shown" to its rows, from every page of the account.
        Hands::click(page->findChild<SearchField *>());
        Hands::typeInto(page->findChild<SearchField *>()->findChild<QLineEdit *>(), QStringLiteral("Unit"));
        QTRY_VERIFY_WITH_TIMEOUT(page->listModel()->devices().size() > 20, loadTimeout);
        // The click on "Select shown" has to wait for this: rows that arrived after it could be in
        // the view without a tick, and the two lists below would differ.
        QTRY_VERIFY_WITH_TIMEOUT(!page->listModel()->hasNextPageRow(), loadTimeout);
        Hands::click(button("selectShown"));
        QList<qint64> shown;
        // The expected uids come from the view's own model, which holds what the search left on
        // show. The kind check passes over rows that are no devices, such as the one for the next
        // page.
        const QAbstractItemModel *view = page->listView()->model();
        for (int row = 0; row < view->rowCount(); ++row) {
            const QModelIndex index = view->index(row, 0);
            if (index.data(DeviceListModel::KindRole).toInt() == int(DeviceListModel::RowKind::Device))
                shown.append(index.data(DeviceListModel::UidRole).toLongLong());
        }
        // Guards the comparison below, which two empty lists would pass as well.
        QVERIFY(shown.size() > 1);
        QCOMPARE(tickedUids(page), shown);
        QCOMPARE(selectionCount(), Messages::tr(QStringLiteral("sel_count")).arg(shown.size()));

        // A row tapped in selection mode opens nothing.
        QCOMPARE(m_console.navigator->currentPage(), page);
    }

    // One sendDeviceCmd per ticked device in list order; the offline one fails with the service's
    // words, and Copy puts one tab-separated line per device on the clipboard.
    void restartReachesEachTickedDevice()
    {
        DeviceListPage *page = openSelecting();
        QVERIFY(page);
        clickDevice(page, 0);
        clickDevice(page, 4, Qt::ShiftModifier);
        const QList<qint64> ticked = tickedUids(page);
        QCOMPARE(ticked.size(), 5);
        restartTicked(5);
        // Not running is also true of a run that has yet to start, so the wait asks for result
        // text as well.
        QTRY_VERIFY_WITH_TIMEOUT(!panel()->isRunning() && !panel()->resultsText().isEmpty(), loadTimeout);

        QStringList expected;
        for (qint64 uid : ticked)
            expected.append(QString::number(uid));
        QCOMPARE(sentUids(m_server, QStringLiteral("sendDeviceCmd")), expected);
        for (const Sim::Request &request : m_server.requests()) {
            if (request.method == u"sendDeviceCmd")
                QCOMPARE(Sim::queryValue(request, QStringLiteral("cmd")), QStringLiteral("RESET"));
        }

        const QStringList lines = panel()->resultsText().split(u'\n');
        QCOMPARE(lines.size(), 5);
        QStringList copied;
        for (qsizetype i = 0; i < ticked.size(); ++i) {
            // The uids were read from this same model, so the position is expected to exist and is
            // dereferenced directly. The device's online flag then decides which outcome the line
            // must show.
            const POC_DEVICE &device =
                page->listModel()->device(*page->listModel()->positionOfUid(ticked.at(i)));
            const QString result = device.online ? Messages::tr(QStringLiteral("batch_done"))
                                                 : Messages::tr(QStringLiteral("batch_failed"));
            // The outcome word is translated by the console, while this message is the service's
            // own text and is compared as it stands.
            const QString msg = device.online ? QStringLiteral("Command RESET sent")
                                              : QStringLiteral("Device is offline, command not delivered");
            // Only the start and the end of the line are fixed; what the panel puts between name
            // and outcome is left open.
            QVERIFY2(lines.at(i).startsWith(device.name) && lines.at(i).endsWith(result + QStringLiteral(": ") + msg),
                     qPrintable(lines.at(i)));
            copied.append(device.name + u'\t' + device.iccid + u'\t' + result + u'\t' + msg);
        }
        Hands::click(button("batchCopy"));
        // In the copied text the last line ends with a newline too, unlike resultsText(), which
        // split into exactly five lines above.
        QCOMPARE(QGuiApplication::clipboard()->text(), copied.join(u'\n') + u'\n');
    }

    // Stop while a command is on its way: its answer is still shown, nothing more goes out.
    void stopSendsNoMore()
    {
        DeviceListPage *page = openSelecting();
        QVERIFY(page);
        clickDevice(page, 0);
        clickDevice(page, 5, Qt::ShiftModifier);
        const QList<qint64> ticked = tickedUids(page);
        // Holds the answer to the first command until releaseHeld(), so that Stop is certain to be
        // clicked while that command is unanswered.
        m_server.setFault(QStringLiteral("sendDeviceCmd"), {.untilReleased = true});
        restartTicked(6);
        QTRY_COMPARE(m_server.requestCount(QStringLiteral("sendDeviceCmd")), 1);
        QVERIFY(m_console.find<QLabel>(QStringLiteral("batchLine"))
                    ->text()
                    .endsWith(Messages::tr(QStringLiteral("batch_progress")).arg(0).arg(6)));
        Hands::click(button("batchStop"));
        // Faults go first and the held answer second. In the other order, a command sent on the
        // release could be held in its turn.
        m_server.clearFaults();
        m_server.releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(!panel()->isRunning(), loadTimeout);
        BatchRun *run = panel()->run();
        // Six were ticked: the one on its way counts as answered, and the other five as not sent.
        QCOMPARE(run->answered(), 1);
        QCOMPARE(run->count(BatchRun::Outcome::NotSent), 5);
        // A later request is the marker that the run had its chance to send.
        Hands::click(button("selectNone"));
        clickDevice(page, 0);
        restartTicked(1);
        QTRY_COMPARE(m_server.requestCount(QStringLiteral("sendDeviceCmd")), 2);
        // One request from the stopped run and one from the new run, both for the first device. A
        // command still sent by the old run would add another uid here.
        QCOMPARE(sentUids(m_server, QStringLiteral("sendDeviceCmd")),
                 QStringList({QString::number(ticked.at(0)), QString::number(ticked.at(0))}));
    }

    // The service ends the sign-in half-way: the run stops there, the console asks for a new
    // sign-in, and the operator reads how far it got.
    void reloginHalfWayStopsAndSaysWhatWasSent()
    {
        DeviceListPage *page = openSelecting();
        QVERIFY(page);
        clickDevice(page, 0);
        clickDevice(page, 4, Qt::ShiftModifier);
        // Context object of the connection below. It is destroyed when the test returns, also
        // through a failed check, and the handler goes with it, so later tests are not affected.
        QObject guard;
        QObject::connect(&m_server, &Sim::Server::requestReceived, &guard,
                         [this](const Sim::Request &request) {
                             if (request.method == u"sendDeviceCmd" &&
                                 m_server.requestCount(QStringLiteral("sendDeviceCmd")) == 2)
                                 LocalService::answerWith(m_server, QStringLiteral("sendDeviceCmd"),
                                                          R"({"ret":-4,"msg":"token expired"})", 0, 1);
                         });
        restartTicked(5);
        QTRY_COMPARE_WITH_TIMEOUT(m_console.navigator->currentName(), QStringLiteral("/login"), loadTimeout);
        const int sent = m_server.requestCount(QStringLiteral("sendDeviceCmd"));
        QVERIFY(sent == 2 || sent == 3);
        // The stop may come after the second or the third command, so the text is worked out from
        // the actual count: with 2 sent it names 2, 5 and 3.
        const QString said = Messages::tr(QStringLiteral("batch_relogin")).arg(sent).arg(5).arg(5 - sent);
        QTRY_VERIFY(m_console.visibleToasts().contains(said));
        // Whatever the page held is gone with it: signing in again sends nothing more.
        QVERIFY(m_console.signIn());
        m_console.navigator->reset(QStringLiteral("/home"));
        QTRY_VERIFY(m_server.requestCount(QStringLiteral("getStateInfo")) > 0);
        // The log was not emptied in this test, so it still holds the commands from before the new
        // sign-in. Compared with sent, not with zero.
        QCOMPARE(m_server.requestCount(QStringLiteral("sendDeviceCmd")), sent);
    }

    // One privilege for the ticked members, one request each with the whole value; a member
    // whose GPS period ended is left out and listed so, and its box reads disabled with the reason.
    void privilegeForTickedMembers()
    {
        m_page.open(m_console.navigator, QStringLiteral("/member"),
                    {{QStringLiteral("gid"), QStringLiteral("501")},
                     {QStringLiteral("gname"), QStringLiteral("Patrol")}});
        QTRY_VERIFY_WITH_TIMEOUT(m_console.memberRow(20003).isValid(), loadTimeout);
        // 20001's GPS period ends today, 20002's runs, 20003's ended.
        for (qint64 uid : {20001, 20002, 20003})
            m_console.tapMember(uid);
        Hands::click(button("privilForSelected"));
        ModalOverlay *sheet = m_console.dialog("actionSheet");
        QVERIFY(sheet);
        // GPS is the fourth box; each box offers on, then off.
        auto *gpsOff = sheet->findChild<MyListTitle *>(QStringLiteral("item7"));
        // Entries are numbered from zero, two to a box, so the fourth box has item6 for on and
        // item7 for off. The label check that follows confirms the pick.
        QVERIFY(gpsOff);
        QCOMPARE(gpsOff->findChild<QLabel *>()->text(),
                 Messages::tr(QStringLiteral("privil_off")).arg("GPS"));
        Hands::click(gpsOff);
        QTRY_VERIFY_WITH_TIMEOUT(panel() && !panel()->isRunning() && !panel()->resultsText().isEmpty(),
                                 loadTimeout);

        QCOMPARE(sentUids(m_server, QStringLiteral("setMemberPrivilInGroup")),
                 QStringList({"20001", "20002"}));
        QStringList privils;
        for (const Sim::Request &request : m_server.requests()) {
            if (request.method == u"setMemberPrivilInGroup")
                privils.append(Sim::queryValue(request, QStringLiteral("privil")));
        }
        // The request carries the value that is left once GPS is taken away: nothing for 20001,
        // and 2 for 20002, whose other privilege must survive.
        QCOMPARE(privils, QStringList({"0", "2"}));
        const QStringList lines = panel()->resultsText().split(u'\n');
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.at(0).contains(Messages::tr(QStringLiteral("batch_done"))));
        // The member left out still gets its line, in its place in the list, although no request
        // was made for it.
        QVERIFY2(lines.at(2).endsWith(Messages::tr(QStringLiteral("batch_left_out")) + QStringLiteral(": ") +
                                      Messages::tr(QStringLiteral("period_ended"))),
                 qPrintable(lines.at(2)));
        QCOMPARE(m_console.memberRow(20001).data(GroupMemberModel::PrivilRole).toLongLong(), 0);

        // The ended period's box, in the editor: disabled, and the pointer over it says why.
        Hands::click(m_console.find<QWidget>(QStringLiteral("privil_setting")));
        // The boxes have no area until the editor has drawn them, and the hover below needs a
        // centre to point at.
        QTRY_VERIFY(!m_console.privilBox(20003, "gps").isEmpty());
        // Masked with the GPS bit, so the check says nothing about other privileges that may be
        // locked.
        QCOMPARE(m_console.memberRow(20003).data(GroupMemberModel::LockedPrivilRole).toLongLong() &
                     Privil::Gps,
                 Privil::Gps);
        QCOMPARE(m_console.memberRow(20002).data(GroupMemberModel::LockedPrivilRole).toLongLong() &
                     Privil::Gps,
                 0);
        Hands::hover(m_console.memberList()->viewport(), m_console.privilBox(20003, "gps").center());
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), Messages::tr(QStringLiteral("gen_icode_p6")));
    }
};

QTEST_MAIN(TestSelection)
#include "tst_selection.moc"
