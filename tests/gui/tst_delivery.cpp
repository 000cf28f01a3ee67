/*
 * Drives the console's pages with simulated clicks, keys and wheel turns against a local simulated
 * service, and checks what they tell the operator about message delivery. Every test starts from
 * reseeded data at one fixed service time with the account signed in. A test creates its message,
 * moves the service's clock by hand and then waits until labels or request counts reach the
 * expected state. The console reads its time from that same clock, so minutes of confirmations and
 * refreshes pass in moments. Request counts serve as evidence as much as the widgets do, so the
 * request log is cleared at chosen points.
 */
#include "consolefixture.h"
#include "consolesteps.h"
#include "deliverywatch.h"
#include "liveclock.h"
#include "livesettings.h"
#include "localservice.h"
#include "messagecalls.h"
#include "page/devicelist.h"
#include "page/msghistorydetail.h"
#include "ui/liverefresh.h"
#include "ui/mybutton.h"
#include "ui/mytextfield.h"

#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

namespace {

// Delivery followed on the local service's clock: a message sent a moment ago has no
// confirmations; the online devices confirm within two minutes, the offline one never.
const QList<qint64> twoOnlineOneOffline{20001, 20003, 20002};

// Serialises a JSON value into the raw body that a fault hands back in place of the service's own
// answer.
QByteArray bytes(const Json &json)
{
    return QByteArray::fromStdString(json.dump());
}

} // namespace

// The fixture outlives the single tests: it is started once in initTestCase, while init and
// cleanup bring data, session, faults and pages back to a known state around each test.
class TestDelivery : public QObject
{
    Q_OBJECT
    ConsoleFixture m_console;

    Sim::Server &server() { return m_console.server; }
    Page *current() const { return m_console.navigator->currentPage(); }
    // Gives an empty string while there is no current page, so a waiting comparison can poll it
    // during navigation.
    QString route() const { return current() ? current()->request().route() : QString(); }
    template <typename T = QWidget> T *find(const QString &name) const { return m_console.find<T>(name); }

    // A message sent by the account outside the console's pages, as from another desk.
    qint64 sendElsewhere(const QString &text, const QList<qint64> &uids, int minutes = 60)
    {
        QObject receiver;
        // The callback fills this local by reference, which is why the function waits here for up
        // to five seconds before it reads the result.
        std::optional<Answer<MessageCalls::SentText>> answer;
        MessageCalls::sendText(text, QString(), QString::number(minutes), uids, {}, &receiver,
                               [&](const Answer<MessageCalls::SentText> &a) { answer = a; });
        (void)QTest::qWaitFor([&] { return answer.has_value(); }, 5000);
        // A timeout, an answer without a value and a value without an id all come out as 0, so
        // callers test for id > 0 before relying on it.
        return answer && answer->value && answer->value->msgid ? *answer->value->msgid : 0;
    }

    // The account's messages as the history lists them, newest first.
    QList<const Sim::TaskMessage *> history()
    {
        // The list holds pointers to the service's own records, not copies. Take it after the
        // sends a test makes, and don't keep it across a reseed.
        QList<const Sim::TaskMessage *> messages;
        for (const Sim::TaskMessage &m : server().data().messages) {
            if (m.userId == 1001)
                messages.append(&m);
        }
        // Messages created at the same moment are ordered by the larger id, since std::sort gives
        // no order to equal elements. With equal times, id 9 comes before id 7.
        std::sort(messages.begin(), messages.end(), [](auto *a, auto *b) {
            return a->created != b->created ? a->created > b->created : a->id > b->id;
        });
        return messages;
    }

    // Counts from the last clearRequests(), so the result depends on where the test cleared the
    // log. The id is compared as text because that is how the query carries it.
    int detailRequests(qint64 msgid) const
    {
        int count = 0;
        for (const Sim::Request &request : m_console.server.requests()) {
            if (request.method == u"getMsgHistoryDetail" &&
                Sim::queryValue(request, QStringLiteral("msgid")) == QString::number(msgid))
                ++count;
        }
        return count;
    }

    // A missing row, a missing label and a hidden label all give an empty string. Tests can
    // therefore poll for a figure without first waiting for the row.
    QString confirmationsOf(int row) const
    {
        QWidget *entry = find(QStringLiteral("entry%1").arg(row));
        auto *label = entry ? entry->findChild<QLabel *>(QStringLiteral("confirmations")) : nullptr;
        return label && label->isVisible() ? label->text() : QString();
    }

    // Walks up from the widget itself through its parents and stops at the nearest scroll area.
    // The result is null outside one, so onScreen() must be given a row that lies inside a scroll
    // area.
    QScrollArea *scrollOf(QWidget *inside) const
    {
        for (QWidget *w = inside; w; w = w->parentWidget()) {
            if (auto *area = qobject_cast<QScrollArea *>(w))
                return area;
        }
        return nullptr;
    }

    // Compares in viewport coordinates, and a partial overlap is enough. In a viewport 400 pixels
    // high, a row starting at y = 390 counts as on screen, one starting at y = 400 does not.
    bool onScreen(QWidget *row) const
    {
        QWidget *viewport = scrollOf(row)->viewport();
        return QRect(row->mapTo(viewport, QPoint()), row->size()).intersects(viewport->rect());
    }

    // Moves the service's clock on by the refresh interval: the shown page's next pass is due.
    void nextRefresh() { server().advance(LiveSettings::instance().refreshSeconds()); }

    // Starts again from the home page, so the history is opened anew. A failed check in a helper
    // like this returns from the helper alone, and the calling test goes on to its next line.
    void openHistory()
    {
        m_console.navigator->reset(QStringLiteral("/home"));
        m_console.navigator->open(QStringLiteral("/msghistory"));
        QTRY_COMPARE(route(), QStringLiteral("/msghistory"));
    }

    // The id and text travel as route parameters, while the end of the period goes as the separate
    // page argument, converted from epoch seconds. The caller chooses that end, and it need not
    // match the period the message was sent with.
    void openDetail(qint64 msgid, const QString &msg, const QDateTime &end)
    {
        m_console.navigator->reset(QStringLiteral("/home"));
        m_console.navigator->open(QStringLiteral("/msghistorydetail"),
                                  {{"msgid", QString::number(msgid)}, {"msg", msg}},
                                  MsgHistoryDetailPage::periodEnd(end.toSecsSinceEpoch()));
        QTRY_COMPARE(route(), QStringLiteral("/msghistorydetail"));
    }

    // Joins the fixed status label with those of the two confirmation labels that are visible. An
    // unconfirmed row reads "Status: " and nothing more, a confirmed one "Status: Confirmed @ "
    // followed by the time.
    QString statusOf(int row) const
    {
        QWidget *entry = find(QStringLiteral("delivery%1").arg(row));
        if (!entry)
            return QString();
        QString status = entry->findChild<QLabel *>(QStringLiteral("status"))->text();
        for (const char *part : {"confirmed", "confirmedAt"}) {
            auto *label = entry->findChild<QLabel *>(QLatin1String(part));
            if (label->isVisible())
                status += label->text();
        }
        return status;
    }

    // Probes delivery0, delivery1 and so on until a name is missing, so it relies on row names
    // that run from 0 without gaps.
    int deliveryRows() const
    {
        int rows = 0;
        while (find(QStringLiteral("delivery%1").arg(rows)))
            ++rows;
        return rows;
    }

    // Keeps the order of the request body, so comparing the result with a list checks the order of
    // the devices too.
    QList<qint64> uidsOf(const Sim::Request &request) const
    {
        QList<qint64> uids;
        const Json body = Json::parse(request.body.toStdString());
        for (const Json &uid : body.at("uids"))
            uids.append(uid.get<qint64>());
        return uids;
    }

private Q_SLOTS:
    void initTestCase()
    {
        LocalService::AnswerLog::install();
        QVERIFY(m_console.start());
        // From here on the console's live time follows the service's clock. One server().advance()
        // therefore both lets devices confirm and makes a page's refresh due.
        LiveClock::setForTesting([this] { return server().now(); });
        // The heartbeat is real time: pages look at the clock every few milliseconds, so a pass
        // that has become due starts almost at once.
        LiveRefresh::heartbeatMs = 5;
    }

    void init()
    {
        // The fixed start makes displayed times predictable; detailKeepsItselfCurrent() compares
        // against a literal date and hour.
        server().setNow(QDateTime(QDate(2024, 3, 7), QTime(2, 0), Qt::UTC));
        server().loadSeed();
        QVERIFY(m_console.signIn());
        // Cleared after signing in, so that the sign-in's own requests don't count.
        server().clearRequests();
    }

    // Leaving for the login page comes first, and the posted deferred deletions are then carried
    // out at once. Pages waiting for deleteLater() are gone before the next test starts, and can't
    // refresh into its request counts.
    void cleanup()
    {
        m_console.navigator->reset(QStringLiteral("/login"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        server().clearFaults();
        DeliveryWatch::instance().stop();
        Toast::hide();
    }

    // Rows on screen get their figure, refreshed while their period runs; a finished message is
    // asked once, and a row below the screen only once scrolled to.
    void historyConfirmations()
    {
        const qint64 id = sendElsewhere(QStringLiteral("Shift change at six"), twoOnlineOneOffline);
        QVERIFY(id > 0);
        server().clearRequests();
        openHistory();
        QTRY_COMPARE(confirmationsOf(0), QStringLiteral("confirmed 0 of 3"));

        // Taken once, so that listed.at(n) and the widget named entry<n> mean the same message for
        // the rest of the test, which sends no further one.
        const QList<const Sim::TaskMessage *> listed = history();
        QCOMPARE(listed.first()->id, id);
        QWidget *last = find(QStringLiteral("entry9"));
        QVERIFY(last && !onScreen(last));
        // The visible rows are recorded before anything scrolls, because the later checks
        // distinguish rows that were shown from the start from row 9, which was not.
        QList<int> shown;
        for (int row = 0; row < 10; ++row) {
            if (onScreen(find(QStringLiteral("entry%1").arg(row))))
                shown.append(row);
        }
        QVERIFY(shown.size() > 1);
        for (int row : shown)
            QTRY_VERIFY2(!confirmationsOf(row).isEmpty(), qPrintable(QString::number(row)));

        // Five minutes is past the two minutes the online devices need and well within the
        // 60-minute period. 20001 and 20003 have confirmed and 20002 has not, hence 2 of 3.
        server().advance(5 * 60);
        QTRY_COMPARE(confirmationsOf(0), QStringLiteral("confirmed 2 of 3"));
        // A few refreshes later: each running row asked again, each finished one never again.
        const int asked = detailRequests(id);
        // Each advance waits for its request before the next one, or several intervals could pass
        // with a single request. If asked is 2, the passes need at least 3, 4 and 5.
        for (int pass = 1; pass <= 3; ++pass) {
            nextRefresh();
            QTRY_VERIFY(detailRequests(id) >= asked + pass);
        }
        for (int row : shown) {
            const Sim::TaskMessage *m = listed.at(row);
            // A message whose period is over has a final figure, so one request is right even
            // after several refresh intervals.
            if (m->end <= server().now())
                QCOMPARE(detailRequests(m->id), 1);
        }
        // Zero before the scroll and one after it show that being scrolled into view is what
        // triggers the request for row 9.
        QCOMPARE(detailRequests(listed.at(9)->id), 0);

        Hands::wheel(scrollOf(last)->viewport(), -30);
        QTRY_VERIFY(onScreen(last));
        QTRY_VERIFY(!confirmationsOf(9).isEmpty());
        QCOMPARE(detailRequests(listed.at(9)->id), 1);
    }

    // Refreshed in place while the period runs: the scroll position stays; a refresh that fails
    // keeps the rows and says how old they are.
    void detailKeepsItselfCurrent()
    {
        const QString text = QStringLiteral("Everyone check in");
        // The single uid -1 addresses the whole account, which is why the page lists 50 rows.
        const qint64 id = sendElsewhere(text, {-1});
        QVERIFY(id > 0);
        openDetail(id, text, server().now().addSecs(3600));
        QTRY_COMPARE(deliveryRows(), 50);
        QCOMPARE(statusOf(0), QStringLiteral("Status: "));
        QScrollBar *bar = scrollOf(find(QStringLiteral("delivery0")))->verticalScrollBar();
        Hands::wheel(find(QStringLiteral("delivery10")), -3);
        QTRY_VERIFY(bar->value() > 0);
        const int scrolled = bar->value();
        // Kept to compare addresses after the refresh: the row must be the same widget with new
        // text, not a rebuilt one.
        QWidget *firstRow = find(QStringLiteral("delivery0"));

        server().advance(5 * 60);
        // The clock started at 02:00 UTC and devices confirm within two minutes. The expected
        // 07:3x is that time shown five and a half hours ahead of UTC.
        QTRY_VERIFY(statusOf(0).startsWith(QStringLiteral("Status: Confirmed @ 2024-03-07 07:3")));
        QCOMPARE(find(QStringLiteral("delivery0")), firstRow);
        QCOMPARE(bar->value(), scrolled);
        QVERIFY(!find(QStringLiteral("asOf"))->isVisible());

        server().setFault(QStringLiteral("getMsgHistoryDetail"), {.status = 500});
        nextRefresh();
        QTRY_VERIFY(find<QLabel>(QStringLiteral("asOf"))->isVisible());
        // Anchored at both ends, so the label must hold exactly this text. The digits stay open
        // because the test doesn't fix the moment of the last good pass.
        QVERIFY(QRegularExpression(QStringLiteral("\\Aas of \\d\\d:\\d\\d:\\d\\d\\z"))
                    .match(find<QLabel>(QStringLiteral("asOf"))->text())
                    .hasMatch());
        QCOMPARE(deliveryRows(), 50);
        QVERIFY(statusOf(0).startsWith(QStringLiteral("Status: Confirmed @ ")));
        QVERIFY(find(QStringLiteral("delivery0"))->isVisible());

        server().clearFaults();
        // The next pass that succeeds makes the rows current again, so the note about their age
        // has to disappear.
        nextRefresh();
        QTRY_VERIFY(!find(QStringLiteral("asOf"))->isVisible());
    }

    // Once the period has ended, one last pass fetches the final figure and the page stays still.
    void detailStopsWithItsPeriod()
    {
        const QString text = QStringLiteral("Short one");
        const qint64 id = sendElsewhere(text, {20001, 20002}, 1);
        QVERIFY(id > 0);
        openDetail(id, text, server().now().addSecs(60));
        QTRY_COMPARE(deliveryRows(), 2);
        auto *live = current()->findChild<LiveRefresh *>();
        QVERIFY(live);
        // Opening the page made request 1. With an interval of 30 seconds, for instance, the first
        // advance is still inside the 60-second period and gives request 2; the second reaches its
        // end and gives request 3.
        nextRefresh();
        QTRY_COMPARE(detailRequests(id), 2);
        nextRefresh();
        QTRY_COMPARE(detailRequests(id), 3);
        QTRY_VERIFY(!live->inFlight());
        // Past the end: the page's next look at the clock sends nothing.
        nextRefresh();
        // An unchanged count alone could mean that the page had not looked at the clock yet. The
        // signal proves that it did look, and its false argument that it sent nothing.
        QSignalSpy beat(live, &LiveRefresh::checked);
        QVERIFY(beat.wait());
        QCOMPARE(beat.constLast().constFirst().toBool(), false);
        QCOMPARE(detailRequests(id), 3);
    }

    // The toast of a successful send offers the new message's delivery; the page closes as before.
    // Without an id in the answer the newest message of that text is taken.
    void followDelivery_data()
    {
        QTest::addColumn<bool>("answerNamesIt");
        QTest::newRow("id in the answer") << true;
        QTest::newRow("found in the history") << false;
    }

    void followDelivery()
    {
        QFETCH(bool, answerNamesIt);
        const QString text = QStringLiteral("Follow me");
        qint64 expected = 0;
        // The earlier message must be sent before the fault is set, because the fault answers one
        // sendText and that has to be the console's. The canned answer carries no id, so the page
        // has to find the earlier message by its text.
        if (!answerNamesIt) {
            expected = sendElsewhere(text, {20001, 20002});
            server().setFault(QStringLiteral("sendText"),
                              {.body = bytes({{"ret", 0}, {"msg", "Message sent"}}), .times = 1});
        }
        m_console.navigator->reset(QStringLiteral("/home"));
        m_console.navigator->open(QStringLiteral("/sendmsg"));
        QTRY_VERIFY(find(QStringLiteral("message")));
        ConsoleFixture::tap(find(QStringLiteral("seldevices")));
        QTRY_VERIFY(qobject_cast<DeviceListPage *>(current()));
        ConsoleSteps::pickDevices(m_console, {20001, 20002});
        QTRY_COMPARE(route(), QStringLiteral("/sendmsg"));
        Hands::typeInto(find<MyTextField>(QStringLiteral("message"))->editor(), text);
        ConsoleFixture::tap(find(QStringLiteral("send")));

        QTRY_COMPARE(route(), QStringLiteral("/home"));
        // Read only after the page has closed, when the newest message in the history is the one
        // just sent.
        if (answerNamesIt)
            expected = history().first()->id;
        // Searched from the window rather than the current page, since the toast outlives the send
        // page that caused it.
        auto *follow = m_console.window.findChild<MyButton *>(QStringLiteral("toastAction"));
        QVERIFY(follow && follow->isVisible());
        QCOMPARE(follow->text(), QStringLiteral("Follow delivery"));
        ConsoleFixture::tap(follow);
        QTRY_COMPARE(route(), QStringLiteral("/msghistorydetail"));
        QTRY_COMPARE(deliveryRows(), 2);
        QCOMPARE(Sim::queryValue(server().lastRequest(QStringLiteral("getMsgHistoryDetail")),
                                 QStringLiteral("msgid")),
                 QString::number(expected));
        QVERIFY(m_console.visibleToasts().isEmpty());
    }

    // One sendText as the send page sends it, to the devices that have not confirmed, with the
    // period the operator confirms; Cancel sends nothing.
    void resendToUnconfirmed()
    {
        const QString text = QStringLiteral("Report your position");
        // 20008 takes messages but never confirms them.
        const qint64 id = sendElsewhere(text, {20001, 20002, 20003, 20008});
        // By now 20001 and 20003 have confirmed. 20002 is offline and 20008 does not confirm,
        // which leaves the two devices named in the dialog.
        server().advance(5 * 60);
        openDetail(id, text, server().now().addSecs(3600));
        QTRY_COMPARE(deliveryRows(), 4);
        auto *resend = find<MyButton>(QStringLiteral("resend"));
        QTRY_VERIFY(resend->isVisible());
        QCOMPARE(resend->text(), QStringLiteral("Resend to unconfirmed"));

        // The message sent at the start is already in this count. The expected total of one more,
        // checked after both dialogs, also shows that the cancelled one sent nothing.
        const int sentBefore = server().requestCount(QStringLiteral("sendText"));
        ConsoleFixture::tap(resend);
        QTRY_VERIFY(m_console.dialog("confirmDialog"));
        ConsoleFixture::tap(
            m_console.dialog("confirmDialog")->findChild<MyButton *>(QStringLiteral("cancel")));
        QTRY_VERIFY(!m_console.dialog("confirmDialog"));

        ConsoleFixture::tap(resend);
        QTRY_VERIFY(m_console.dialog("confirmDialog"));
        ModalOverlay *dialog = m_console.dialog("confirmDialog");
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("message"))->text(),
                 QStringLiteral("Send this message again to the 2 devices that have not confirmed it?"));
        Hands::retypeInto(dialog->findChild<MyTextField *>(QStringLiteral("resendPeriod"))->editor(),
                          QStringLiteral("30"));
        ConsoleFixture::tap(dialog->findChild<MyButton *>(QStringLiteral("confirm")));
        QTRY_COMPARE(server().requestCount(QStringLiteral("sendText")), sentBefore + 1);
        const Sim::Request sent = server().lastRequest(QStringLiteral("sendText"));
        QCOMPARE(Sim::queryValue(sent, QStringLiteral("tmsg")), text);
        QCOMPARE(Sim::queryValue(sent, QStringLiteral("starttime")), QString());
        QCOMPARE(Sim::queryValue(sent, QStringLiteral("timelength")), QStringLiteral("30"));
        // The unconfirmed devices alone, in the order of the original message.
        QCOMPARE(uidsOf(sent), (QList<qint64>{20002, 20008}));
        // The group list must be present and empty; at() does not accept a missing key.
        QCOMPARE(QByteArray::fromStdString(Json::parse(sent.body.toStdString()).at("gids").dump()),
                 QByteArray("[]"));
        QTRY_COMPARE(m_console.visibleToasts(), QStringList{"Message sent to 2 devices"});
    }

    void noResendWhenAllConfirmed()
    {
        const QString text = QStringLiteral("All read");
        const qint64 id = sendElsewhere(text, {20001, 20003});
        server().advance(5 * 60);
        openDetail(id, text, server().now().addSecs(3600));
        QTRY_COMPARE(deliveryRows(), 2);
        // Waits for the second confirmation first, because a resend button that is hidden before
        // the states have arrived would prove nothing.
        QTRY_VERIFY(statusOf(1).startsWith(QStringLiteral("Status: Confirmed")));
        QVERIFY(!find<MyButton>(QStringLiteral("resend"))->isVisible());
    }
};

// Supplies main() with a QApplication and runs the private slots as tests. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestDelivery)
#include "tst_delivery.moc"
