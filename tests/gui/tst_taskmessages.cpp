/*
 * Drives the pages for sending a message, for its history and for its delivery by mouse and
 * keyboard, against a simulated server that records each request. Tests set a fault on the server
 * to give a prepared answer or a delay, act on the page, then compare the request sent with what
 * the page shows. A test of the send page opens it, picks targets, types and calls send(), which
 * returns the request or nothing. Server and console are shared by all tests, so init() loads
 * fresh data and signs in again, and cleanup() takes away pages, faults, language and clock. Most
 * helpers check for themselves, but a failed check returns only from the helper.
 */
#include "consolefixture.h"
#include "consolesteps.h"
#include "fixtures.h"
#include "handles.h"
#include "keyboard.h"
#include "lists/devicelistmodel.h"
#include "localservice.h"
#include "page/devicelist.h"
#include "pageresult.h"
#include "pickers.h"
#include "ui/mybutton.h"
#include "ui/mycheckbox.h"
#include "ui/myclickable.h"
#include "ui/mylisttitle.h"
#include "ui/mytextfield.h"

#include <QCalendarWidget>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>

#include <limits>

namespace {

// The tests run in UTC+5:30 (see CMakeLists.txt), so local times and UTC differ by a half hour too.
constexpr qint64 zoneOffset = 5 * 3600 + 30 * 60;
// Read as a QRgb, this is red 76, green 175, blue 80; QColor ignores the alpha byte in this
// constructor.
const QColor confirmedGreen{0xFF4CAF50};

// Start and end are Json and not integers, so a test can also pass a text, a fraction or an
// extreme value. The insert time is fixed, and historyLines() relies on it.
Json historyEntry(qint64 id, const std::string &msg, Json start, Json end)
{
    return {{"id", id},
            {"msg", msg},
            {"insert_time", "2023-11-14 22:13:20"},
            {"start_time", start},
            {"end_time", end}};
}

QByteArray bytes(const Json &json)
{
    return QByteArray::fromStdString(json.dump());
}

// Drags the bar of the scroll area around the control until the control is in sight, a user's
// other way to scroll. The helper's wheel reaches only the row under the pointer, which does not
// pass it on to the area.
void dragIntoSight(QWidget *control)
{
    // Climbs from the control to the nearest scroll area. With a null control the loop does not
    // run and area stays null, which the check below catches before it touches the control.
    QScrollArea *area = nullptr;
    for (QWidget *w = control ? control->parentWidget() : nullptr; w && !area; w = w->parentWidget())
        area = qobject_cast<QScrollArea *>(w);
    if (!area || !control->isVisible())
        return;
    QWidget *viewport = area->viewport();
    QScrollBar *bar = area->verticalScrollBar();
    // The bar moves in whole pixels of the mouse, so one drag may miss. Each round measures again
    // and corrects, and the limit ends the attempt if the control cannot be reached.
    for (int drags = 0; drags < 6; ++drags) {
        // Rows just added are laid out first, so the bar knows the content's height.
        QCoreApplication::sendPostedEvents();
        const QRect shown = viewport->rect();
        // The control's place in viewport coordinates, which can be negative or beyond the
        // viewport while it is scrolled out of sight.
        const QRect at(control->mapTo(viewport, QPoint()), control->size());
        // The control's centre in sight is enough, since that is where a tap goes. A bar without a
        // range also ends here, which keeps the division below from dividing by zero.
        if (shown.contains(at.center()) || !bar->isVisible() || bar->maximum() == bar->minimum())
            return;
        // Aims to bring the control's centre to the viewport's centre, within the bar's range.
        // With the bar at 0, the control's centre at 700 and the viewport's at 199 the aim is 501,
        // or 300 if the bar ends there.
        const int wanted =
            qBound(bar->minimum(), bar->value() + at.center().y() - shown.center().y(), bar->maximum());
        const QRect handle = Handles::handleOf(bar);
        const QRect groove = Handles::grooveOf(bar);
        const int travel = groove.height() - handle.height();
        // Turns a distance in bar values into pixels of handle travel: 300 values in a range of
        // 600, with 200 pixels of travel, make a drag of 100 pixels.
        int pixels = (wanted - bar->value()) * travel / (bar->maximum() - bar->minimum());
        // A short distance can round to zero pixels, as 2 * 200 / 600 does. One pixel the right
        // way still moves the handle, where zero would repeat the same round.
        if (pixels == 0)
            pixels = wanted > bar->value() ? 1 : -1;
        Hands::drag(bar, handle.center(), handle.center() + QPoint(0, pixels));
        // A check that fails inside the drag does not leave this loop by itself.
        if (QTest::currentTestFailed())
            return;
    }
}

} // namespace

class TestTaskMessages : public QObject
{
    Q_OBJECT
    ConsoleFixture m_console;
    // Holds what the send page hands back when it closes. It reads "unset" while the page is still
    // open and 1 after a message has gone out.
    PageResult m_sent;

    Sim::Server &server() { return m_console.server; }
    Page *current() const { return m_console.navigator->currentPage(); }
    // Empty while there is no page, so waiting for a route can go on through a change of pages.
    QString route() const { return current() ? current()->request().route() : QString(); }

    template <typename T = QWidget> T *find(const QString &name) const { return m_console.find<T>(name); }

    // Finds the control, scrolls it into view and taps it. A missing control fails the test here,
    // but the caller's next lines still run.
    void tapNamed(const QString &name)
    {
        QWidget *control = find(name);
        QVERIFY2(control, qPrintable(name));
        dragIntoSight(control);
        ConsoleFixture::tap(control);
    }

    void openSendPage()
    {
        // Starts from the home page, so that is where a closing send page leads back to.
        m_console.navigator->reset(QStringLiteral("/home"));
        m_sent.open(m_console.navigator, QStringLiteral("/sendmsg"));
        QTRY_VERIFY(find(QStringLiteral("message")));
    }

    // This and the getters below use what find() returns without a check, so the send page must be
    // the current one.
    QWidget *messageEditor() const { return find<MyTextField>(QStringLiteral("message"))->editor(); }
    QWidget *periodEditor() const { return find<MyTextField>(QStringLiteral("period"))->editor(); }
    // Into the empty message field; Return starts a new line of the message.
    void typeMessage(const QString &text) { Hands::typeInto(messageEditor(), text); }

    TextController *message() const { return find<MyTextField>(QStringLiteral("message"))->controller(); }

    // Replaces what the field holds, as when secondPressWhileSending() turns "0" into "30". An
    // empty text leaves the field empty.
    void typePeriod(const QString &text) { Hands::retypeInto(periodEditor(), text); }

    void pickDevices(const QList<qint64> &uids)
    {
        tapNamed(QStringLiteral("seldevices"));
        auto *picker = qobject_cast<DeviceListPage *>(current());
        QVERIFY(picker);
        // Only the selection mode is passed: unlike the group list, the device list is not told
        // whether one or several may be picked.
        QCOMPARE(picker->request().params(), (RouteRequest::Params{{"selMode", "true"}}));
        ConsoleSteps::pickDevices(m_console, uids);
        // The choice is complete only once the send page is current again; the callers go straight
        // on to its fields.
        QTRY_COMPARE(route(), QStringLiteral("/sendmsg"));
    }

    void pickGroups(const QList<qint64> &gids)
    {
        tapNamed(QStringLiteral("selgroups"));
        QTRY_COMPARE(route(), QStringLiteral("/grouplist"));
        QCOMPARE(current()->request().params(),
                 (RouteRequest::Params{{"selMode", "true"}, {"selOne", "false"}}));
        // Group 501 in the list is the sign that the groups have loaded; a tap before that would
        // find no row.
        QTRY_VERIFY(m_console.groupRow(501).isValid());
        for (qint64 gid : gids)
            m_console.tapGroup(gid);
        tapNamed(QStringLiteral("ok"));
        QTRY_COMPARE(route(), QStringLiteral("/sendmsg"));
    }

    QStringList chipNames() const
    {
        QStringList names;
        for (auto *chip : current()->findChildren<MyButton *>()) {
            // Hidden buttons are skipped, so a chip already taken off the screen does not count.
            // The names come in the order of the widget tree, which is why the expected lists put
            // devices before groups.
            if (chip->isVisible() && chip->objectName().contains(QStringLiteral("chip")))
                names.append(chip->objectName());
        }
        return names;
    }

    // Presses Send and waits for the request; nothing when none went out. One that should go is
    // waited for; for one that should not, a request of the test's own answered tells.
    std::optional<Sim::Request> send(bool expected = true)
    {
        // Compares with the count from before the press, so a test can call this more than once.
        const int before = server().requestCount(QStringLiteral("sendText"));
        tapNamed(QStringLiteral("send"));
        // The result of the wait is dropped on purpose: after a timeout the count below is
        // unchanged, the function returns nothing and the caller's check reports it.
        if (expected)
            (void)QTest::qWaitFor([&] { return server().requestCount(QStringLiteral("sendText")) > before; },
                                  20000);
        else
            LocalService::roundTrip(server());
        // This tells only that the request has arrived. The answer may still be on its way, which
        // the tests with a delay make use of.
        if (server().requestCount(QStringLiteral("sendText")) == before)
            return std::nullopt;
        return server().lastRequest(QStringLiteral("sendText"));
    }

    ModalOverlay *picker() const { return m_console.dialog("dateTimePicker"); }

    enum class DayBy
    {
        Click,
        ArrowKey
    };
    enum class ConfirmBy
    {
        OkButton,
        ReturnKey
    };

    // In the open picker, which starts on today: tomorrow, clicked where the calendar draws it or
    // reached with the arrow key; then 14:05 typed into the hour and minute of the time field,
    // reached with Tab; then OK or Return.
    void chooseTomorrowAt1405(DayBy day, ConfirmBy confirm)
    {
        QTRY_VERIFY(picker());
        auto *calendar = picker()->findChild<QCalendarWidget *>(QStringLiteral("calendar"));
        auto *edit = picker()->findChild<QDateTimeEdit *>();
        // The Right key and the count of Tabs below both start from the calendar, so the focus has
        // to be there first.
        QVERIFY2(calendar->isAncestorOf(Hands::focused()),
                 "the picker opens with the keyboard on its calendar");
        if (day == DayBy::Click) {
            // Tomorrow's cell as it is drawn; an empty rectangle would mean there is nothing to
            // click.
            const QRect cell = Pickers::dayCell(calendar, QDate::currentDate().addDays(1));
            QVERIFY(!cell.isEmpty());
            // The calendar's table is a scroll area, so its mouse events go to the viewport and
            // not to the table itself.
            Hands::click(calendar->findChild<QTableView *>()->viewport(), cell.center());
        } else {
            Hands::key(Qt::Key_Right);
        }
        // Tab leaves the calendar for the time field's year; three more reach its hour.
        for (int tabs = 0; tabs < 4; ++tabs)
            Hands::key(Qt::Key_Tab);
        QCOMPARE(Hands::focused(), edit);
        // The sections come in the order year, month, day, hour. Typed digits go into the current
        // section, so one Tab too few would put the 14 into the day.
        QCOMPARE(edit->currentSection(), QDateTimeEdit::HourSection);
        // A full hour moves on to the minute by itself.
        Hands::type(QStringLiteral("1405"));
        if (confirm == ConfirmBy::OkButton)
            ConsoleFixture::tap(picker()->findChild<MyButton *>(QStringLiteral("ok")));
        else
            Hands::key(Qt::Key_Return);
        // The dialog has to be gone before the caller taps anything it covers.
        QTRY_VERIFY(!picker());
    }

    void openHistory()
    {
        m_console.navigator->reset(QStringLiteral("/home"));
        m_console.navigator->open(QStringLiteral("/msghistory"));
        QTRY_VERIFY(route() == QStringLiteral("/msghistory"));
    }

    int historyRows() const
    {
        // Rows are named entry0, entry1 and so on without a gap, so the first name not found is
        // the count.
        int rows = 0;
        while (find(QStringLiteral("entry%1").arg(rows)))
            ++rows;
        return rows;
    }

    bool nextPageShown() const
    {
        QWidget *next = find(QStringLiteral("nextPage"));
        // A button that is missing and one that is hidden both mean there is no further page.
        return next && next->isVisible();
    }

    QString lineOf(const QString &row, const char *line) const
    {
        // Row and line must exist, so callers wait for the rows before they ask.
        return find(row)->findChild<QLabel *>(QLatin1String(line))->text();
    }

    void openDetail(const QString &msgid, const QString &msg)
    {
        // Going home first makes the detail page a new one, so opening the same message again asks
        // the service again.
        m_console.navigator->reset(QStringLiteral("/home"));
        // The message text travels as a parameter of the route; the id is what the page sends to
        // the service.
        m_console.navigator->open(QStringLiteral("/msghistorydetail"), {{"msgid", msgid}, {"msg", msg}});
        QTRY_COMPARE(route(), QStringLiteral("/msghistorydetail"));
    }

    // Deliver line, status line (label and the visible confirmation) of one detail row.
    QStringList deliveryOf(int row) const
    {
        QWidget *entry = find(QStringLiteral("delivery%1").arg(row));
        QString status = entry->findChild<QLabel *>(QStringLiteral("status"))->text();
        // Both labels exist in a row without a confirmation too, only hidden. Adding just the
        // visible ones gives "Status: " for such a row and "Status: Confirmed @ " with a time for
        // a confirmed one.
        for (const char *part : {"confirmed", "confirmedAt"}) {
            auto *label = entry->findChild<QLabel *>(QLatin1String(part));
            if (label->isVisible())
                status += label->text();
        }
        return {entry->findChild<QLabel *>(QStringLiteral("title"))->text(),
                entry->findChild<QLabel *>(QStringLiteral("deliver"))->text(), status};
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Installed before the console starts, so no answer is read without being counted.
        LocalService::AnswerLog::install();
        QVERIFY(m_console.start());
    }

    void init()
    {
        // Fresh data ends the session, so the sign-in has to follow it. The requests are cleared
        // last, which leaves the sign-in's own out of the counts.
        server().loadSeed();
        QVERIFY(m_console.signIn());
        server().clearRequests();
    }

    // Pages left open would hear "signed out" from the next test's fresh data and show the login.
    void cleanup()
    {
        m_console.navigator->reset(QStringLiteral("/login"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Messages::setCurrentLocale(Messages::InterfaceLocale{QStringLiteral("en"), QStringLiteral("US")});
        // A fault set without .times stays in force, so it would answer the next test's requests
        // as well.
        server().clearFaults();
        // The clock set by deliveryAsTheClockMoves() must not reach the tests after it.
        server().setNow(QDateTime());
        Toast::hide();
    }

    // No target first, then the length of the trimmed text in UTF-16 code units.
    void sendChecks_data()
    {
        QTest::addColumn<bool>("target");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("toast"); // empty: the message goes out
        QTest::addColumn<QString>("tmsg");
        const QString noTarget = QStringLiteral("No device selected");
        const QString tooShort = QStringLiteral("The message content must be at least 2 words'");
        // Both rules are broken here, and the toast expected is the one about the target, which
        // pins the order of the checks.
        QTest::newRow("no target, no text") << false << "" << noTarget << "";
        QTest::newRow("no target") << false << "hello" << noTarget << "";
        QTest::newRow("one letter between spaces") << true << "  a  " << tooShort << "";
        // One code unit, so too short, even though it can be a whole word.
        QTest::newRow("one Chinese character") << true << "中" << tooShort << "";
        QTest::newRow("two letters") << true << " ab " << QString() << "ab";
        // A single character outside the basic plane takes a surrogate pair, so its length is 2
        // and it passes.
        QTest::newRow("one character of two code units") << true << "𠀀" << QString() << "𠀀";
    }

    void sendChecks()
    {
        QFETCH(bool, target);
        QFETCH(QString, typed);
        QFETCH(QString, toast);
        QFETCH(QString, tmsg);
        // A refusal keeps the page open and gives the rows that do send a toast of their own to
        // wait for.
        server().setFault(QStringLiteral("sendText"), {.body = QByteArray(R"({"ret":1,"msg":"refused"})")});
        openSendPage();
        if (target)
            pickDevices({20001});
        typeMessage(typed);
        // Rows that expect a toast from the page itself expect no request, so send() must not wait
        // for one.
        const std::optional<Sim::Request> request = send(toast.isEmpty());
        QCOMPARE(request.has_value(), toast.isEmpty());
        // The whole list is compared, so a second toast would fail the row too.
        QTRY_COMPARE(m_console.visibleToasts(),
                     QStringList{toast.isEmpty() ? QStringLiteral("refused") : toast});
        if (request)
            QCOMPARE(Sim::queryValue(*request, QStringLiteral("tmsg")), tmsg);
    }

    // At most 100 characters; a language switch brings the new hint and keeps the text.
    void messageField()
    {
        openSendPage();
        // Five more than fit; the surplus is dropped and the first 100 stay.
        typeMessage(QString(105, u'x'));
        QCOMPARE(message()->text(), QString(100, u'x'));
        Messages::setCurrentLocale(Messages::InterfaceLocale{QStringLiteral("zh"), QStringLiteral("CN")});
        // The new locale alone does not reach an open page; this event tells the page to take it
        // up.
        Manager::instance().eventBus.post({QStringLiteral("EBC_REFRESH_PAGE")});
        // Looks the editor up anew on each try, so the check holds even if the refresh replaces
        // the field.
        const auto editor = [this] { return qobject_cast<QPlainTextEdit *>(messageEditor()); };
        QTRY_COMPARE(editor()->placeholderText(), QStringLiteral("消息内容，2~100个字符。"));
        QCOMPARE(editor()->toPlainText(), QString(100, u'x'));
    }

    // Parameters in their order, both lists in the body, the text as typed and the period as typed.
    void requestAndBody()
    {
        openSendPage();
        // Picked in falling order here and for the groups, while the body below lists both rising:
        // the order of picking does not reach the request.
        pickDevices({20003, 20001});
        pickGroups({502, 501});
        // Quotes, "&", "#" and "+" have meanings of their own in a query or in JSON, and the line
        // break and Chinese text need encoding. All must arrive as they were typed.
        const QString text = QStringLiteral("\"Gate\" & #4 + 5\n第二行 B");
        typeMessage(text);
        // An empty period is not stopped by the page; it goes out as an empty timelength, and the
        // judgement is left to the service.
        typePeriod(QString());
        server().setFault(QStringLiteral("sendText"),
                          {.body = QByteArray(R"({"ret":4,"msg":"Bad period"})")});
        const std::optional<Sim::Request> request = send();
        QVERIFY(request);
        QCOMPARE(request->verb, QStringLiteral("POST"));
        // The start time is empty because "immediately" is still ticked.
        const QList<QPair<QString, QString>> expected{
            {"method", "sendText"}, {"tmsg", text}, {"starttime", ""}, {"timelength", ""}};
        QCOMPARE(request->query, expected);
        // Exactly these bytes: the members in this order, written compact.
        QCOMPARE(request->body, QByteArray(R"({"uids":[20001,20003],"gids":[501,502]})"));
        QCOMPARE(request->headers.value(QStringLiteral("content-type")), QStringLiteral("application/json"));
    }

    // A new choice replaces its own kind only; a chip takes only itself away.
    void chips()
    {
        openSendPage();
        pickDevices({20001, 20003});
        pickGroups({501});
        // Two spaces in a device's name stay two in the chip.
        QCOMPARE(find<MyButton>(QStringLiteral("devchip20001"))->title(), QStringLiteral("Unit 7  x"));
        // The second visit picks 20006 alone. Devices 20001 and 20003 go, while the group's chip
        // stays.
        pickDevices({20006});
        QTRY_COMPARE(chipNames(), (QStringList{"devchip20006", "grpchip501"}));
        pickDevices({20001, 20003});
        tapNamed(QStringLiteral("devchip20001"));
        QTRY_COMPARE(chipNames(), (QStringList{"devchip20003", "grpchip501"}));
        // The picker left without a choice changes nothing.
        tapNamed(QStringLiteral("seldevices"));
        QTRY_COMPARE(route(), QStringLiteral("/devicelist"));
        // Leaving by Back is not the same as choosing nothing: the earlier device is still there
        // afterwards.
        tapNamed(QStringLiteral("back"));
        QTRY_COMPARE(route(), QStringLiteral("/sendmsg"));
        QTRY_COMPARE(chipNames(), (QStringList{"devchip20003", "grpchip501"}));
    }

    void startTime()
    {
        openSendPage();
        pickDevices({20001});
        typeMessage(QStringLiteral("Later"));
        auto *start = find<MyClickable>(QStringLiteral("startBox"))->findChild<QLabel *>();
        QCOMPARE(start->text(), QString());
        tapNamed(QStringLiteral("startBox"));
        // While "immediately" is ticked the start box is inert.
        QVERIFY(!m_console.dialog("dateTimePicker"));

        // Taking the tick away fills the box with the current minute.
        tapNamed(QStringLiteral("immediately"));
        QVERIFY(!find<MyCheckBox>(QStringLiteral("immediately"))->isTicked());
        const QString shown = start->text();
        QCOMPARE(shown, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        tapNamed(QStringLiteral("startBox"));
        QTRY_VERIFY(m_console.dialog("dateTimePicker"));
        auto *edit = m_console.dialog("dateTimePicker")->findChild<QDateTimeEdit *>();
        // The earliest choice is the minute shown, at second 0, so the time already in the box
        // remains allowed.
        QCOMPARE(edit->minimumDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), shown + ":00");
        // The latest choice is 30 days ahead. The two times are taken at slightly different
        // moments, hence the tolerance of a minute.
        QVERIFY(qAbs(edit->maximumDateTime().secsTo(QDateTime::currentDateTime().addDays(30))) < 60);
        QCOMPARE(edit->displayFormat(), QStringLiteral("yyyy-MM-dd HH:mm"));

        const QDate tomorrow = QDate::currentDate().addDays(1);
        chooseTomorrowAt1405(DayBy::Click, ConfirmBy::OkButton);
        QTRY_COMPARE(start->text(),
                     tomorrow.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 14:05"));
        const std::optional<Sim::Request> request = send();
        QVERIFY(request);
        // Builds 14:05 as if it were UTC and takes the offset off, so the expected value does not
        // depend on the conversion under test: 14:05 at UTC+5:30 is 08:35 UTC.
        const qint64 expected = QDateTime(tomorrow, QTime(14, 5), Qt::UTC).toSecsSinceEpoch() - zoneOffset;
        QCOMPARE(Sim::queryValue(*request, QStringLiteral("starttime")), QString::number(expected));
    }

    // Keys choose as clicks do: the day the calendar has reached is the day taken, and Return
    // takes the pick as OK does.
    void startTimeByClickOrKeys_data()
    {
        QTest::addColumn<bool>("arrowKey");
        QTest::addColumn<bool>("returnKey");
        // The fourth pairing, day clicked and OK clicked, is the one startTime() goes through.
        QTest::newRow("day clicked, Return") << false << true;
        QTest::newRow("day by arrow key, OK clicked") << true << false;
        QTest::newRow("day by arrow key, Return") << true << true;
    }

    void startTimeByClickOrKeys()
    {
        QFETCH(bool, arrowKey);
        QFETCH(bool, returnKey);
        openSendPage();
        // The start box opens the picker only once this tick is gone. No device is needed, as
        // nothing is sent.
        tapNamed(QStringLiteral("immediately"));
        tapNamed(QStringLiteral("startBox"));
        chooseTomorrowAt1405(arrowKey ? DayBy::ArrowKey : DayBy::Click,
                             returnKey ? ConfirmBy::ReturnKey : ConfirmBy::OkButton);
        QCOMPARE(find<MyClickable>(QStringLiteral("startBox"))->findChild<QLabel *>()->text(),
                 QDate::currentDate().addDays(1).toString(QStringLiteral("yyyy-MM-dd")) +
                     QStringLiteral(" 14:05"));
    }

    // The answer closes the page while its start picker is open: the picker goes with the page.
    void pickerGoesWithTheSendPage()
    {
        openSendPage();
        pickDevices({20001});
        typeMessage(QStringLiteral("Gate check"));
        tapNamed(QStringLiteral("immediately"));
        // The delay leaves time to open the picker between the request and its answer.
        server().setFault(QStringLiteral("sendText"), {.delayMs = 400, .times = 1});
        QVERIFY(send());
        tapNamed(QStringLiteral("startBox"));
        QTRY_VERIFY(m_console.dialog("dateTimePicker"));
        // The answer has closed the page by now, so the picker has lost the page it belongs to.
        QTRY_COMPARE(m_sent.value(), QVariant(1));
        QTRY_VERIFY(!m_console.dialog("dateTimePicker"));
        QCOMPARE(route(), QStringLiteral("/home"));
    }

    // Presses while a send is on its way are ignored; a refusal keeps every field and frees the button.
    void secondPressWhileSending()
    {
        openSendPage();
        pickDevices({20001});
        pickGroups({501});
        typeMessage(QStringLiteral("Once only"));
        typePeriod(QStringLiteral("0"));
        // Only a delay and no body, so the service gives its own answer and refuses the period of
        // 0.
        server().setFault(QStringLiteral("sendText"), {.delayMs = 400, .times = 1});
        auto *button = find<MyButton>(QStringLiteral("send"));
        QVERIFY(send());
        QVERIFY(button->isBusy());
        // Both taps fall within the 400 ms before the answer, while the button is busy.
        ConsoleFixture::tap(button);
        ConsoleFixture::tap(button);
        // The count is compared only after the answer has come, so requests from the extra taps
        // would have had time to arrive.
        QTRY_VERIFY(!button->isBusy());
        QCOMPARE(server().requestCount(QStringLiteral("sendText")), 1);
        QCOMPARE(m_console.visibleToasts(), QStringList{"The period must be 1 to 9999 minutes"});
        QCOMPARE(message()->text(), QStringLiteral("Once only"));
        QCOMPARE(find<MyTextField>(QStringLiteral("period"))->controller()->text(), QStringLiteral("0"));
        QTRY_COMPARE(chipNames(), (QStringList{"devchip20001", "grpchip501"}));
        // The page has handed nothing back, so it did not close on the refusal.
        QCOMPARE(m_sent.value(), QVariant(QStringLiteral("unset")));

        // The old toast has to go first, or the check at the end could read it in place of the new
        // one.
        m_console.waitForToastsToGo();
        typePeriod(QStringLiteral("30"));
        // The fault was good for one request only, so this one is answered without the delay.
        QVERIFY(send());
        QTRY_COMPARE(m_sent.value(), QVariant(1));
        QCOMPARE(route(), QStringLiteral("/home"));
        QCOMPARE(server().requestCount(QStringLiteral("sendText")), 2);
        // value(0) gives an empty string while no toast is up, so the wait simply goes on.
        QTRY_COMPARE(m_console.visibleToasts().value(0).startsWith(QStringLiteral("Message sent to ")), true);
    }

    // The page's one action from the keyboard: Return in the period field, its last field of one
    // line, or Ctrl+Return anywhere on the page. In the message Return starts a new line (see
    // requestAndBody), so there Ctrl+Return sends.
    void keyboardSends_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("Return in the period field")
            << "period" << int(Qt::Key_Return) << Qt::KeyboardModifiers();
        // Qt reports the keypad's Enter as a key of its own with a modifier, so handling Return
        // alone would miss it.
        QTest::newRow("keypad Enter in the period field")
            << "period" << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier);
        QTest::newRow("Ctrl+Return in the message")
            << "message" << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ControlModifier);
        QTest::newRow("Ctrl+Return in the period field")
            << "period" << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ControlModifier);
    }

    void keyboardSends()
    {
        QFETCH(QString, field);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        // With a refusal the page stays open, and the message can still be read at the end.
        server().setFault(QStringLiteral("sendText"), {.body = QByteArray(R"({"ret":1,"msg":"refused"})")});
        openSendPage();
        pickDevices({20001});
        typeMessage(QStringLiteral("Gate check"));
        // Typing the message has left the focus there, so only the period rows need a click.
        if (field == u"period")
            Hands::clickInto(periodEditor());
        Hands::key(Qt::Key(key), modifiers);
        QTRY_COMPARE(server().requestCount(QStringLiteral("sendText")), 1);
        QCOMPARE(Sim::queryValue(server().lastRequest(QStringLiteral("sendText")), QStringLiteral("tmsg")),
                 QStringLiteral("Gate check"));
        QTRY_COMPARE(m_console.visibleToasts(), QStringList{"refused"});
        // Nothing was typed into the message on the way.
        QCOMPARE(message()->text(), QStringLiteral("Gate check"));
    }

    // A second press while a send is on its way, by a double click or a second key, sends nothing
    // more: one request, one answer.
    void oneRequestPerSend_data()
    {
        QTest::addColumn<QString>("press");
        QTest::newRow("double click on Send") << "double click";
        QTest::newRow("Return twice in the period field") << "Return";
        QTest::newRow("Ctrl+Return twice in the message") << "Ctrl+Return";
    }

    void oneRequestPerSend()
    {
        QFETCH(QString, press);
        // The delay has no limit on times: a second request would be held back and refused just
        // the same, and only the count could tell.
        server().setFault(QStringLiteral("sendText"),
                          {.body = QByteArray(R"({"ret":1,"msg":"refused"})"), .delayMs = 400});
        openSendPage();
        pickDevices({20001});
        typeMessage(QStringLiteral("Gate check"));
        if (press == u"double click") {
            Hands::doubleClick(find(QStringLiteral("send")));
        } else if (press == u"Return") {
            Hands::clickInto(periodEditor());
            // Sent back to back, so the second Return comes well within the 400 ms of the first
            // request.
            Hands::key(Qt::Key_Return);
            Hands::key(Qt::Key_Return);
        } else {
            Hands::key(Qt::Key_Return, Qt::ControlModifier);
            Hands::key(Qt::Key_Return, Qt::ControlModifier);
        }
        // The toast marks the answer to the first request; the count is taken after it.
        QTRY_COMPARE(m_console.visibleToasts(), QStringList{"refused"});
        QCOMPARE(server().requestCount(QStringLiteral("sendText")), 1);
    }

    // While a toast or a dialog is up, a click where Send is drawn lands on it and not on Send:
    // the toast stays its time, the dialog closes without a choice.
    void coveredSendTakesNoClick_data()
    {
        QTest::addColumn<bool>("toast");
        QTest::newRow("toast") << true;
        QTest::newRow("start picker") << false;
    }

    void coveredSendTakesNoClick()
    {
        QFETCH(bool, toast);
        server().setFault(QStringLiteral("sendText"), {.body = QByteArray(R"({"ret":1,"msg":"refused"})")});
        openSendPage();
        pickDevices({20001});
        typeMessage(QStringLiteral("Gate check"));
        QWidget *cover = nullptr;
        if (toast) {
            // The toast comes from a real send, so in this row one request has already gone out
            // before the click under test.
            QVERIFY(send());
            QTRY_COMPARE(m_console.visibleToasts(), QStringList{"refused"});
            // Several toast layers may exist in the window; the visible one is what covers the
            // button.
            for (QWidget *layer : m_console.window.findChildren<QWidget *>(QStringLiteral("toast")))
                cover = layer->isVisible() ? layer : cover;
        } else {
            // The start box opens its picker only without this tick. The message stays ready to
            // send, now with a start time.
            tapNamed(QStringLiteral("immediately"));
            tapNamed(QStringLiteral("startBox"));
            QTRY_VERIFY(picker());
            cover = picker();
        }
        QVERIFY(cover);
        // 1 in the toast row and 0 in the picker row, so the final check is relative to it.
        const int before = server().requestCount(QStringLiteral("sendText"));
        // Send's left end, beside a centred dialog's card.
        QWidget *sendButton = find(QStringLiteral("send"));
        // Twelve pixels in from the left and half way down, in window coordinates.
        const QPoint onSend = sendButton->mapTo(&m_console.window, QPoint(12, sendButton->height() / 2));
        // The click goes to the covering widget, so the point on Send is translated by way of the
        // window they share.
        Hands::click(cover, cover->mapFrom(&m_console.window, onSend));
        if (toast)
            QCOMPARE(m_console.visibleToasts(), QStringList{"refused"});
        else
            QTRY_VERIFY(!picker());
        // The next press that reaches Send is the only one it hears.
        m_console.waitForToastsToGo();
        // Shows that Send works again after the click, and that the click left no request behind.
        QVERIFY(send());
        QCOMPARE(server().requestCount(QStringLiteral("sendText")), before + 1);
    }

    // A paste goes in as the field's rules allow: emoji dropped, right-to-left and mixed scripts
    // kept as they are, a long paste cut at 100 characters; what goes out is what the field shows.
    void pastedMessage_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("shown");
        // Only the symbols go and the spaces on both sides of them stay, which gives two spaces in
        // a row and one at the end.
        QTest::newRow("emoji") << QStringLiteral("Gate 🚪 north ☀ now 😀")
                               << QStringLiteral("Gate  north  now ");
        QTest::newRow("right to left") << QStringLiteral("שער צפון סגור") << QStringLiteral("שער צפון סגור");
        // The right-to-left override in the middle is a format character, not an emoji, and has to
        // stay.
        QTest::newRow("mixed directions")
            << QStringLiteral("Gate 7 שער \u202Eبوابة 北门") << QStringLiteral("Gate 7 שער \u202Eبوابة 北门");
        QString tenThousand;
        while (tenThousand.size() < 10000)
            tenThousand += QStringLiteral("Convoy 12 north gate, hold. ");
        // The phrase is 28 characters long, so the loop stops at 10024 and this cuts it to the
        // exact length.
        tenThousand.truncate(10000);
        QTest::newRow("10,000 characters") << tenThousand << tenThousand.left(100);
    }

    void pastedMessage()
    {
        QFETCH(QString, pasted);
        QFETCH(QString, shown);
        server().setFault(QStringLiteral("sendText"), {.body = QByteArray(R"({"ret":1,"msg":"refused"})")});
        openSendPage();
        pickDevices({20001});
        Hands::clickInto(messageEditor());
        // A paste brings the whole text at once, so the limits are applied to a block and not key
        // by key.
        Keyboard::paste(pasted);
        QCOMPARE(message()->text(), shown);
        const std::optional<Sim::Request> request = send();
        QVERIFY(request);
        // The field keeps its outer spaces but the request does not: the emoji row goes out as
        // "Gate  north  now".
        QCOMPARE(Sim::queryValue(*request, QStringLiteral("tmsg")), shown.trimmed());
    }

    void historyLink()
    {
        openSendPage();
        tapNamed(QStringLiteral("history"));
        QTRY_COMPARE(m_console.navigator->stackNames(), (QStringList{"/home", "/sendmsg", "/msghistory"}));
    }

    // 26 messages of the demo account, ten to a page.
    void historyPaging()
    {
        openHistory();
        // The note for an empty history shows until the first answer has come.
        QVERIFY(find(QStringLiteral("empty"))->isVisible());
        QTRY_COMPARE(historyRows(), 10);
        QVERIFY(!find(QStringLiteral("empty"))->isVisible());
        QCOMPARE(find(QStringLiteral("entry0"))->findChild<QLabel *>(QStringLiteral("title"))->text(),
                 QStringLiteral("Test message, please confirm."));
        QVERIFY(nextPageShown());

        // Holds the second page back for 300 ms, so the second press falls while it is still being
        // fetched.
        server().setFault(QStringLiteral("getMsgHistory"), {.delayMs = 300});
        tapNamed(QStringLiteral("nextPage"));
        tapNamed(QStringLiteral("nextPage"));
        QTRY_COMPARE(historyRows(), 20);
        tapNamed(QStringLiteral("nextPage"));
        // 10 + 10 + 6, so the last page is not a full one and the button goes.
        QTRY_COMPARE(historyRows(), 26);
        QVERIFY(!nextPageShown());
        // The third page asked for is the marker: the second press before it asked nothing.
        QStringList pages;
        for (const Sim::Request &request : server().requests()) {
            if (request.method == u"getMsgHistory")
                pages.append(Sim::queryValue(request, QStringLiteral("pageIdx")));
        }
        // A press that was not ignored would show up as another number in this list.
        QCOMPARE(pages, (QStringList{"0", "1", "2"}));

        // The last row takes part in the count from the first page, so pages are added below and
        // do not replace one another.
        tapNamed(QStringLiteral("entry25"));
        QTRY_COMPARE(route(), QStringLiteral("/msghistorydetail"));
        QCOMPARE(
            current()->request().params(),
            (RouteRequest::Params{{"msgid", "9001"}, {"msg", "Morning briefing at gate north, 07:30."}}));
    }

    // The answer's members read leniently; a list that does not read leaves the page as it was.
    void historyAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("next");
        // Two readable entries shared by the rows, which differ only in how they describe the
        // page. As page is a count and pageIdx starts at 0, there is a next page when pageIdx + 1
        // is below page: 2 + 1 is not below 3.
        const Json two = Json::array({historyEntry(1, "a", 0, 60), historyEntry(2, "b", 0, 60)});
        QTest::newRow("page 3, pageIdx 2")
            << bytes({{"ret", 0}, {"result", two}, {"page", 3}, {"pageIdx", 2}}) << 2 << false;
        QTest::newRow("page 1, pageIdx 0")
            << bytes({{"ret", 0}, {"result", two}, {"page", 1}, {"pageIdx", 0}}) << 2 << false;
        QTest::newRow("page 0") << bytes({{"ret", 0}, {"result", two}, {"page", 0}, {"pageIdx", 0}}) << 2
                                << false;
        // Numbers written as text count too, even with a space in front: 1 + 1 is below 3, so the
        // button shows.
        QTest::newRow("page and pageIdx as texts")
            << bytes({{"ret", 0}, {"result", two}, {"page", " 3"}, {"pageIdx", "1"}}) << 2 << true;
        QTest::newRow("page and pageIdx missing") << bytes({{"ret", 0}, {"result", two}}) << 2 << false;
        // Computing page - 1 would overflow here and could turn into a huge number of pages.
        QTest::newRow("page the smallest integer") << bytes({{"ret", 0},
                                                             {"result", two},
                                                             {"page", std::numeric_limits<qint64>::min()},
                                                             {"pageIdx", 0}})
                                                   << 2 << false;
        QTest::newRow("page the smallest integer as a text")
            << bytes({{"ret", 0}, {"result", two}, {"page", "-9223372036854775808"}, {"pageIdx", 0}}) << 2
            << false;
        // Here pageIdx + 1 would overflow and could fall below page.
        QTest::newRow("pageIdx the largest integer")
            << bytes({{"ret", 0},
                      {"result", two},
                      {"page", std::numeric_limits<qint64>::max()},
                      {"pageIdx", std::numeric_limits<qint64>::max()}})
            << 2 << false;
        // The list may also come under "data". The missing pageIdx counts as 0, and 0 + 1 is below
        // 2.
        QTest::newRow("list under data") << bytes({{"ret", 0}, {"data", two}, {"page", 2}}) << 2 << true;
        // One start time of 1.5 spoils the whole list: the readable entry is not shown either, and
        // page 2 brings no button.
        QTest::newRow("a member unreadable")
            << bytes({{"ret", 0},
                      {"result", {historyEntry(1, "a", 0, 60), historyEntry(2, "b", 1.5, 60)}},
                      {"page", 2}})
            << 0 << false;
        QTest::newRow("list not a list")
            << bytes({{"ret", 0}, {"result", "none"}, {"page", 2}}) << 0 << false;
        QTest::newRow("refused") << bytes({{"ret", 3}, {"msg", "no"}, {"result", two}, {"page", 2}}) << 0
                                 << false;
    }

    void historyAnswers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, rows);
        QFETCH(bool, next);
        server().setFault(QStringLiteral("getMsgHistory"), {.body = answer});
        // Taken before the page opens. Rows that expect no entries give nothing on the screen to
        // wait for, so the count of answers read serves as the signal.
        const int read = LocalService::AnswerLog::read(QStringLiteral("getMsgHistory"));
        openHistory();
        QTRY_COMPARE(LocalService::AnswerLog::read(QStringLiteral("getMsgHistory")), read + 1);
        // One request only: an answer that does not read is not asked for again.
        QCOMPARE(server().requestCount(QStringLiteral("getMsgHistory")), 1);
        QCOMPARE(historyRows(), rows);
        QCOMPARE(nextPageShown(), next);
        QCOMPARE(find(QStringLiteral("empty"))->isVisible(), rows == 0);
        // Even the refused answer with its own message raises no toast on this page.
        QVERIFY(m_console.visibleToasts().isEmpty());
    }

    // "Next Page" asks for the page after the one the service says it returned, not the one asked.
    void nextPageFollowsTheAnswer()
    {
        const Json two = Json::array({historyEntry(1, "a", 0, 60), historyEntry(2, "b", 0, 60)});
        // The answer claims page index 4 of 9 though index 0 was asked. It is given once, so the
        // next request gets the service's own.
        server().setFault(
            QStringLiteral("getMsgHistory"),
            {.body = bytes({{"ret", 0}, {"result", two}, {"page", 9}, {"pageIdx", 4}}), .times = 1});
        openHistory();
        QTRY_COMPARE(historyRows(), 2);
        QCOMPARE(
            Sim::queryValue(server().lastRequest(QStringLiteral("getMsgHistory")), QStringLiteral("pageIdx")),
            QStringLiteral("0"));
        QVERIFY(nextPageShown());
        // 4 + 1 = 5 is expected; counting on from the page asked for would give 1.
        tapNamed(QStringLiteral("nextPage"));
        QTRY_COMPARE(server().requestCount(QStringLiteral("getMsgHistory")), 2);
        QCOMPARE(
            Sim::queryValue(server().lastRequest(QStringLiteral("getMsgHistory")), QStringLiteral("pageIdx")),
            QStringLiteral("5"));
    }

    // A message of several lines gets a row as high as the same words on one line.
    void multiLineTitles()
    {
        // Each pair holds the words on one line and then broken up. Together the pairs cover LF,
        // CR LF, a lone CR and the Unicode line and paragraph separators.
        const char *const pairs[][2] = {{"First second third fourth", "First\nsecond\nthird\nfourth"},
                                        {"北门 closed 关闭，请走南门", "北门\nclosed\r\n关闭，\n请走南门"},
                                        {"A B C D E", "A\r\nB\u2028C\u2029D\rE"}};
        Json entries = Json::array();
        // Pair p lands in rows 2p and 2p + 1, the single line first, which the loop at the end
        // relies on.
        for (const auto &pair : pairs) {
            for (const char *msg : pair)
                entries.push_back(historyEntry(int(entries.size()) + 1, msg, 1700000000, 1700003600));
        }
        server().setFault(QStringLiteral("getMsgHistory"),
                          {.body = bytes({{"ret", 0}, {"result", entries}, {"page", 1}, {"pageIdx", 0}})});
        openHistory();
        QTRY_COMPARE(historyRows(), 6);
        const auto row = [this](int index) { return find(QStringLiteral("entry%1").arg(index)); };
        // The label still holds the line breaks, so the equal height does not come from changing
        // the text.
        QCOMPARE(row(1)->findChild<QLabel *>(QStringLiteral("title"))->text(),
                 QStringLiteral("First\nsecond\nthird\nfourth"));
        for (int pair = 0; pair < 3; ++pair) {
            const auto titleOf = [&](int index) {
                return row(index)->findChild<QLabel *>(QStringLiteral("title"));
            };
            // As high as a plain label needs for the line, Chinese glyphs included.
            QLabel plain(QString::fromUtf8(pairs[pair][0]));
            // Same font as the title, so its size hint is the height one line needs.
            plain.setFont(titleOf(2 * pair)->font());
            QCOMPARE(titleOf(2 * pair)->height(), plain.sizeHint().height());
            QCOMPARE(titleOf(2 * pair + 1)->height(), titleOf(2 * pair)->height());
            QCOMPARE(row(2 * pair + 1)->height(), row(2 * pair)->height());
        }
    }

    void historyLines()
    {
        // In turn: markup in the text, times given as text, an end before its start, and times at
        // both ends of the integer range.
        const Json entries = Json::array({historyEntry(1, "<b>one</b>", 1700000000, 1700003600),
                                          historyEntry(2, "two", "1700000000", "1700000059"),
                                          historyEntry(3, "three", 1700000090, 1700000000),
                                          historyEntry(4, "four", std::numeric_limits<qint64>::min(),
                                                       std::numeric_limits<qint64>::max())});
        server().setFault(QStringLiteral("getMsgHistory"),
                          {.body = bytes({{"ret", 0}, {"result", entries}, {"page", 1}, {"pageIdx", 0}})});
        openHistory();
        QTRY_COMPARE(historyRows(), 4);
        auto *title = find(QStringLiteral("entry0"))->findChild<QLabel *>(QStringLiteral("title"));
        QCOMPARE(title->text(), QStringLiteral("<b>one</b>"));
        // Plain text format keeps the tags as characters and stops them from being taken for bold.
        QCOMPARE(title->textFormat(), Qt::PlainText);
        // The insert time has no zone and is read as UTC+8: 22:13:20 there is 14:13:20 UTC, and
        // 19:43:20 at UTC+5:30.
        QCOMPARE(lineOf("entry0", "created"), QStringLiteral("Created Time: 2023-11-14 19:43:20"));
        // 1700000000 is 22:13:20 UTC on the 14th, so five and a half hours more pass midnight.
        QCOMPARE(lineOf("entry0", "start"), QStringLiteral("Start time: 2023-11-15 03:43:20"));
        QCOMPARE(lineOf("entry0", "end"), QStringLiteral("Ended Time: 2023-11-15 04:43:20"));
        QCOMPARE(lineOf("entry0", "period"), QStringLiteral("Period: 60 minutes"));
        // 59 seconds are not a full minute, and the rest is cut off.
        QCOMPARE(lineOf("entry1", "period"), QStringLiteral("Period: 0 minutes"));
        // -90 seconds are -1.5 minutes, cut towards zero to -1; rounding down would give -2.
        QCOMPARE(lineOf("entry2", "period"), QStringLiteral("Period: -1 minutes"));
        // Beyond any date and any span: no time, no period.
        QCOMPARE(lineOf("entry3", "start"), QStringLiteral("Start time: "));
        QCOMPARE(lineOf("entry3", "period"), QStringLiteral("Period: 0 minutes"));
    }

    // Delivery happens on the service's clock: the online device at once and confirmed a little
    // later, the offline one not at all.
    void deliveryAsTheClockMoves()
    {
        // 02:00 UTC is 07:30 in the tests' zone, the time the checks below look for.
        server().setNow(QDateTime(QDate(2024, 3, 7), QTime(2, 0), Qt::UTC));
        // The demo history dated around the same clock, so the new message is the newest.
        server().loadSeed();
        // init() signed in already, but the data just loaded again has ended that session.
        QVERIFY(m_console.signIn());
        openSendPage();
        pickDevices({20001, 20002});
        typeMessage(QStringLiteral("Gate check"));
        QVERIFY(send());
        QTRY_COMPARE(route(), QStringLiteral("/home"));

        openHistory();
        QTRY_VERIFY(historyRows() > 0);
        // The new message is at the top, so its start time is the moment of sending on the
        // service's clock.
        QCOMPARE(lineOf("entry0", "start"), QStringLiteral("Start time: 2024-03-07 07:30:00"));
        // A toast still up could take the tap meant for the row.
        m_console.waitForToastsToGo();
        tapNamed(QStringLiteral("entry0"));
        // Waits for the second row, so both are there when the checks read them.
        QTRY_VERIFY(find(QStringLiteral("delivery1")));
        QCOMPARE(find(QStringLiteral("messageBox"))->findChild<QLabel *>(QStringLiteral("message"))->text(),
                 QStringLiteral("Gate check"));
        QCOMPARE(deliveryOf(0), (QStringList{"Unit 7", "Deliver: 2024-03-07 07:30:00", "Status: "}));
        QCOMPARE(deliveryOf(1), (QStringList{"巡逻车 3", "Deliver: ", "Status: "}));

        server().advance(3 * 60);
        // The id is given by the service, so it is taken from the open page's own request.
        const QString msgid = current()->request().text(QStringLiteral("msgid")).value();
        // The page is opened again to fetch the state after the clock has moved.
        openDetail(msgid, QStringLiteral("Gate check"));
        QTRY_VERIFY(find(QStringLiteral("delivery1")));
        const QStringList confirmed = deliveryOf(0);
        // The exact moment of confirmation is left open: any minute from 07:30 to 07:39 matches.
        QVERIFY2(confirmed.at(2).startsWith(QStringLiteral("Status: Confirmed @ 2024-03-07 07:3")),
                 qPrintable(confirmed.at(2)));
        QCOMPARE(find(QStringLiteral("delivery0"))
                     ->findChild<QLabel *>(QStringLiteral("confirmed"))
                     ->palette()
                     .color(QPalette::WindowText),
                 confirmedGreen);
        QCOMPARE(deliveryOf(1), (QStringList{"巡逻车 3", "Deliver: ", "Status: "}));
    }

    void deliveryAnswers()
    {
        // A read time that is missing, zero or unreadable means no confirmation, and a send time
        // of 0 means no delivery. None of these costs the row its place, not even a missing name.
        const Json rows = Json::array({
            {{"deviceName", "A"}, {"send_time", 1700000000}, {"readed_time", 1700000060}},
            {{"deviceName", "B"}, {"send_time", 1700000000}},
            {{"deviceName", "C"}, {"send_time", "1700000000"}, {"readed_time", 0}},
            {{"send_time", 0}, {"readed_time", "x"}},
        });
        server().setFault(QStringLiteral("getMsgHistoryDetail"),
                          {.body = bytes({{"ret", 0}, {"result", rows}})});
        openDetail(QStringLiteral("77"), QStringLiteral("Copy <me>"));
        QTRY_VERIFY(find(QStringLiteral("delivery3")));
        QCOMPARE(Sim::queryValue(server().lastRequest(QStringLiteral("getMsgHistoryDetail")),
                                 QStringLiteral("msgid")),
                 QStringLiteral("77"));
        QCOMPARE(deliveryOf(0), (QStringList{"A", "Deliver: 2023-11-15 03:43:20",
                                             "Status: Confirmed @ 2023-11-15 03:44:20"}));
        // Without a read time the confirmation is left out, while the delivery time still stands.
        QCOMPARE(deliveryOf(1), (QStringList{"B", "Deliver: 2023-11-15 03:43:20", "Status: "}));
        QCOMPARE(deliveryOf(2), (QStringList{"C", "Deliver: 2023-11-15 03:43:20", "Status: "}));
        QCOMPARE(deliveryOf(3), (QStringList{"", "Deliver: ", "Status: "}));

        tapNamed(QStringLiteral("messageBox"));
        // The text is copied as it was passed in, angle brackets included.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Copy <me>"));
        QCOMPARE(m_console.visibleToasts(), QStringList{"Clipboard copied"});

        // Unlike a missing name, a name that is a number makes the whole list unreadable.
        server().setFault(QStringLiteral("getMsgHistoryDetail"),
                          {.body = bytes({{"ret", 0}, {"result", {{{"deviceName", 5}}}}})});
        // No row will appear, so the count of answers read tells when the page has dealt with this
        // one.
        const int read = LocalService::AnswerLog::read(QStringLiteral("getMsgHistoryDetail"));
        openDetail(QStringLiteral("78"), QStringLiteral("x"));
        QTRY_COMPARE(LocalService::AnswerLog::read(QStringLiteral("getMsgHistoryDetail")), read + 1);
        QCOMPARE(server().requestCount(QStringLiteral("getMsgHistoryDetail")), 2);
        QVERIFY(!find(QStringLiteral("delivery0")));
        // The message comes from the route and not from the answer, so it is shown even though the
        // list failed.
        QVERIFY(find(QStringLiteral("messageBox"))->isVisible());
    }
};

QTEST_MAIN(TestTaskMessages)
#include "tst_taskmessages.moc"
