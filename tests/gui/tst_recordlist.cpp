/*
 * Drives the recording list page against a simulated service: a test picks a day in the date
 * picker, then compares the rows, the status text and the requests that arrived. Loading takes two
 * steps, first the day's list and then a check posted to the address which that list gives, whose
 * sizes correct the listed ones. Server faults replace or delay either answer, which is how errors
 * and late answers are forced. One signed-in console serves all the tests, so init() clears faults
 * and requests before each of them, and a test that loses the sign-in has to restore it.
 */
#include "consolefixture.h"
#include "localservice.h"
#include "pickers.h"
#include "records.h"
#include "ui/mybutton.h"
#include "ui/mycirclebutton.h"
#include "ui/mylisttitle.h"

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QRegularExpression>

namespace {

// Milliseconds to wait for rows or a final status. It has to stay well above the 600 ms by which
// the late-answer tests hold back the service.
constexpr int loadTimeout = 3000;

// One entry as the operator reads it: both fields are label texts, so a length is compared as
// formatted, such as 00:00:02, and not as a number of seconds.
struct Row
{
    QString name;
    QString duration;
    // Both texts must match, and comparing two lists of rows therefore checks their order and
    // number as well.
    bool operator==(const Row &) const = default;
};

QDebug operator<<(QDebug debug, const Row &row)
{
    return debug << row.name << row.duration;
}

// A list answer whose check address is the service's own check.
QByteArray listReply(const QString &origin, const Json &groups, const QString &chkurl = {})
{
    // An empty chkurl selects the default address, so a reply without any check address cannot be
    // made here; emptyAndFailed() builds that one itself.
    const QString check = chkurl.isEmpty() ? origin + QStringLiteral("/reccheck?date=2025-08-03") : chkurl;
    const Json reply = {{"ret", 0}, {"msg", "ok"}, {"groups", groups}, {"chkurl", check.toStdString()}};
    return QByteArray::fromStdString(reply.dump());
}

// The date is fixed and need not match the picked day: tests pick days around the current one and
// still expect these entries to show. The download address only fills the field, as no test that
// uses these entries opens a row.
Json recording(qint64 gid, const std::string &name, qint64 size)
{
    return {{"gid", gid},
            {"name", name},
            {"date", "2025-08-03"},
            {"size", size},
            {"dlurl", "http://127.0.0.1:1/" + std::to_string(gid) + ".krec"}};
}

} // namespace

// The recording list as an operator meets it: pick a day, see which groups talked and for how long.
class TestRecordList : public QObject
{
    Q_OBJECT
    ConsoleFixture m_console;

    Sim::Server &server() { return m_console.server; }
    Navigator *navigator() const { return m_console.navigator; }

    // A hidden label counts as no status, so an empty result means that nothing is shown, whatever
    // text the label may still hold.
    QString status() const
    {
        auto *label = m_console.find<QLabel>(QStringLiteral("loadStatus"));
        return label && label->isVisible() ? label->text() : QString();
    }

    // Call this only while the list page is open, as the button is expected to exist.
    QString dateButton() const { return m_console.find<MyButton>(QStringLiteral("date"))->title(); }

    // Reads the rows from the current page, in the order findChildren returns them. The name
    // prefix keeps other MyListTitle widgets out and hidden rows are skipped. An empty result
    // alone does not tell a day without recordings from one still loading, so tests wait on it or
    // read status() too.
    QList<Row> rows() const
    {
        QList<Row> shown;
        for (auto *row : navigator()->currentPage()->findChildren<MyListTitle *>()) {
            if (row->objectName().startsWith(u"record") && row->isVisible())
                shown.append({row->findChild<QLabel *>(QStringLiteral("title"))->text(),
                              row->findChild<QLabel *>(QStringLiteral("duration"))->text()});
        }
        return shown;
    }

    // Going through /home first gives a known page stack of /home and /recordlist, and the wait
    // ensures that the date button exists before a helper clicks it.
    void openList()
    {
        navigator()->reset(QStringLiteral("/home"));
        navigator()->open(QStringLiteral("/recordlist"));
        QTRY_VERIFY(m_console.find(QStringLiteral("date")));
    }

    // Returns null when the dialog does not appear within two seconds, so callers verify the
    // result before they use it.
    ModalOverlay *openPicker()
    {
        Hands::click(m_console.find(QStringLiteral("date")));
        return QTest::qWaitFor([this] { return m_console.dialog("dateTimePicker") != nullptr; }, 2000)
                   ? m_console.dialog("dateTimePicker")
                   : nullptr;
    }

    // Picks a day the way a user does, and checks that the edit field followed the calendar before
    // pressing OK. It returns once the dialog is gone, so the next click reaches the page, but the
    // day's list may still be loading then.
    void pickDay(QDate day)
    {
        ModalOverlay *picker = openPicker();
        QVERIFY(picker);
        Pickers::clickDay(picker->findChild<QCalendarWidget *>(QStringLiteral("calendar")), day);
        // A failed check inside clickDay() can only leave that function, so the failure has to be
        // asked for here before going on.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(picker->findChild<QDateTimeEdit *>()->date(), day);
        Hands::click(picker->findChild<MyButton *>(QStringLiteral("ok")));
        QTRY_VERIFY(!m_console.dialog("dateTimePicker"));
    }

    // The list of a day, its check answered as the fault says.
    void loadWith(const QByteArray &list, const std::optional<QByteArray> &check = std::nullopt)
    {
        // The faults have to be in place before the day is picked, because picking it sends the
        // list request.
        server().setFault(QStringLiteral("getRecordFileList2"), {.body = list});
        if (check)
            server().setFault(QStringLiteral("/reccheck"), {.body = *check});
        openList();
        pickDay(QDate::currentDate());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Installed before the console starts, so that no answer goes uncounted. init() does not
        // reset these counts, so tests that use them take a starting value and look at the
        // difference.
        LocalService::AnswerLog::install();
        QVERIFY(m_console.start());
        QVERIFY(m_console.signIn());
    }

    void init()
    {
        // Tests expect exact request counts, so each must start from zero, and a fault not used up
        // by one test must not answer the next.
        server().clearFaults();
        server().clearRequests();
    }

    // A test that stops halfway can leave the picker open, where it would get in the way of the
    // next test.
    void cleanup() { m_console.closeDialogs(); }

    // Nothing loads before a day is picked; then the day's groups show with their lengths, the
    // group listed with size 0 among them once the check has given its size.
    void todaysList()
    {
        openList();
        QCOMPARE(dateButton(), QStringLiteral("Select date"));
        QCOMPARE(status(), QString());

        // These faults carry a delay and no body: the service still gives its own answers, each
        // 300 ms late, which leaves time to see the status text of either step.
        server().setFault(QStringLiteral("getRecordFileList2"), {.delayMs = 300, .times = 1});
        server().setFault(QStringLiteral("/reccheck"), {.delayMs = 300, .times = 1});
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        pickDay(QDate::currentDate());
        QTRY_COMPARE(status(), QStringLiteral("Loading..."));
        QCOMPARE(dateButton(), today);
        QTRY_COMPARE(status(), QStringLiteral("Load record data..."));
        QTRY_VERIFY_WITH_TIMEOUT(!rows().isEmpty(), loadTimeout);
        QCOMPARE(status(), QString());

        // The picked day's list is the only one asked for: the page asks for none on its own.
        QCOMPARE(server().requestCount(QStringLiteral("getRecordFileList2")), 1);
        const Sim::Request list = server().lastRequest(QStringLiteral("getRecordFileList2"));
        QCOMPARE(Sim::queryValue(list, QStringLiteral("date1")), today);
        // The service's own choice of groups for today, each with the length of its file.
        QStringList names;
        QByteArray body;
        // Builds the expected body in the order of the service's groups, from the ids that have a
        // row on the page. Ids 1 and 2 would give "1,2,", with a comma after the last one too.
        for (const Sim::Group &group : server().groups(1001)) {
            if (m_console.find(QStringLiteral("record%1").arg(group.id))) {
                names.append(group.title);
                body += QByteArray::number(group.id) + ',';
            }
        }
        QCOMPARE(server().lastRequest(QStringLiteral("/reccheck")).verb, QStringLiteral("POST"));
        QCOMPARE(server().lastRequest(QStringLiteral("/reccheck")).body, body);
        // Some groups must be missing from the list, otherwise the name check below could not tell
        // the day's selection from the full set of groups.
        QVERIFY(names.size() >= 2 && names.size() < server().groups(1001).size());
        for (const Row &row : rows()) {
            QVERIFY(names.contains(row.name));
            // Accepts one to 59 seconds; a length of zero would mean that the size of a group
            // listed with 0 was not filled in.
            QVERIFY2(row.duration.startsWith(u"00:00:") && row.duration != u"00:00:00",
                     qPrintable(row.duration));
        }
    }

    // The check's sizes replace the listed ones on the first entry of their gid, so a gid listed
    // twice ends with its last size; entries with no positive size are dropped.
    void sizeMerge()
    {
        // The sizes fit 26 bytes plus 178 for each fifth of a second: 916 is 26 + 5 * 178 and
        // shows as 00:00:01, while 18000 such steps make 01:00:00.
        const Json groups = {recording(11, "Dock", 916), recording(12, "Yard", 0), recording(13, "Night", 0),
                             recording(14, "Gate", 26 + 18000 * 178), recording(12, "Yard again", 916)};
        // Yard takes 738 and then 2162, which is 26 + 12 * 178 or 2.4 seconds, shown as 00:00:02.
        // The 0 for gid 14 leaves Gate at its listed size, gids 0 and 99 match no entry, and Night
        // still has no positive size after -5, so it goes. The second entry of gid 12 keeps its
        // own 916.
        const Json sizes = {{{"gid", 12}, {"fsize", 738}},  {{"gid", 12}, {"fsize", 2162}},
                            {{"gid", 14}, {"fsize", 0}},    {{"gid", 0}, {"fsize", 9999}},
                            {{"gid", 99}, {"fsize", 5000}}, {{"gid", 13}, {"fsize", -5}}};
        loadWith(listReply(server().origin(), groups), QByteArray::fromStdString(sizes.dump()));
        QTRY_VERIFY_WITH_TIMEOUT(!rows().isEmpty(), loadTimeout);
        QCOMPARE(rows(), (QList<Row>{{"Dock", "00:00:01"},
                                     {"Yard", "00:00:02"},
                                     {"Gate", "01:00:00"},
                                     {"Yard again", "00:00:01"}}));
        // The check names the gids as listed, before anything is merged or dropped: 12 appears
        // twice, and 13 is there although its row never shows.
        QCOMPARE(server().lastRequest(QStringLiteral("/reccheck")).body, QByteArray("11,12,13,14,12,"));
    }

    void emptyAndFailed_data()
    {
        QTest::addColumn<QString>("list");  // "" for the service's own list
        QTest::addColumn<QString>("check"); // "" for the service's own check
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QByteArray>("checkBody"); // "-" when no check may be sent
        // QByteArray("") is empty but not null, so the body is compared and has to be empty. The
        // QByteArray() in other rows is null and leaves the body unchecked.
        QTest::newRow("no groups") << "[]"
                                   << ""
                                   << "Empty" << QByteArray("");
        QTest::newRow("list refused") << R"({"ret":1,"msg":"no"})"
                                      << ""
                                      << "Failed" << QByteArray("-");
        QTest::newRow("check not a list") << ""
                                          << R"({"ret":0})"
                                          << "Failed" << QByteArray();
        QTest::newRow("check not JSON") << ""
                                        << "<html>busy</html>"
                                        << "Failed" << QByteArray();
        // The two entries of this list are good, yet the page must show Failed and send no check,
        // since the address is a file one.
        QTest::newRow("check address not http") << "file"
                                                << ""
                                                << "Failed" << QByteArray("-");
        QTest::newRow("check address missing") << "nocheck"
                                               << ""
                                               << "Failed" << QByteArray("-");
    }

    void emptyAndFailed()
    {
        QFETCH(QString, list);
        QFETCH(QString, check);
        QFETCH(QString, shown);
        QFETCH(QByteArray, checkBody);
        const Json two = {recording(501, "Patrol", 916), recording(504, "Drivers", 916)};
        // The words "[]", "file" and "nocheck" select a reply built here. Other text is sent as
        // the raw answer, and an empty one sets no fault, so the service's own list comes back.
        if (list == u"[]")
            server().setFault(QStringLiteral("getRecordFileList2"),
                              {.body = listReply(server().origin(), Json::array())});
        else if (list == u"file")
            server().setFault(
                QStringLiteral("getRecordFileList2"),
                {.body = listReply(server().origin(), two, QStringLiteral("file:///reccheck"))});
        else if (list == u"nocheck")
            server().setFault(QStringLiteral("getRecordFileList2"),
                              {.body = QByteArray::fromStdString(Json{{"ret", 0}, {"groups", two}}.dump())});
        else if (!list.isEmpty())
            server().setFault(QStringLiteral("getRecordFileList2"), {.body = list.toUtf8()});
        if (!check.isEmpty())
            server().setFault(QStringLiteral("/reccheck"), {.body = check.toUtf8()});
        const int checksRead = LocalService::AnswerLog::read(QStringLiteral("/reccheck"));
        openList();
        pickDay(QDate::currentDate());
        QTRY_COMPARE_WITH_TIMEOUT(status(), shown, loadTimeout);
        // Every request of the page has reached the service, and every answer has been read.
        LocalService::roundTrip(server());
        // Each check that reached the service must also have been answered and read. Only then is
        // the second look at the status final, with no answer left that could change it.
        QTRY_COMPARE(LocalService::AnswerLog::read(QStringLiteral("/reccheck")) - checksRead,
                     server().requestCount(QStringLiteral("/reccheck")));
        QCOMPARE(status(), shown);
        QVERIFY(rows().isEmpty());
        // A "-" demands that no check was sent at all, which is stricter than an empty body.
        if (checkBody == "-")
            QCOMPARE(server().requestCount(QStringLiteral("/reccheck")), 0);
        else if (!checkBody.isNull())
            QCOMPARE(server().lastRequest(QStringLiteral("/reccheck")).body, checkBody);
    }

    // The first cancelled picker still sets today; a later one leaves the day and its list alone.
    void cancelKeepsTheDay()
    {
        openList();
        ModalOverlay *picker = openPicker();
        QVERIFY(picker);
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        QCOMPARE(picker->findChild<QDateTimeEdit *>()->date(), QDate::currentDate());
        Hands::click(picker->findChild<MyButton *>(QStringLiteral("cancel")));
        QTRY_VERIFY(!m_console.dialog("dateTimePicker"));
        QCOMPARE(dateButton(), today);
        // A list request set off by the cancel would have reached the service by the end of this
        // round trip, which gives the count of zero its meaning.
        LocalService::roundTrip(server());
        QCOMPARE(server().requestCount(QStringLiteral("getRecordFileList2")), 0);
        QCOMPARE(status(), QString());

        const QDate yesterday = QDate::currentDate().addDays(-1);
        pickDay(yesterday);
        QTRY_VERIFY_WITH_TIMEOUT(!rows().isEmpty(), loadTimeout);
        const QList<Row> listed = rows();
        picker = openPicker();
        QVERIFY(picker);
        // The picker has to open on the day chosen before, not on the current day.
        QCOMPARE(picker->findChild<QDateTimeEdit *>()->date(), yesterday);
        Hands::click(picker->findChild<MyButton *>(QStringLiteral("cancel")));
        QTRY_VERIFY(!m_console.dialog("dateTimePicker"));
        LocalService::roundTrip(server());
        QCOMPARE(dateButton(), yesterday.toString(QStringLiteral("yyyy-MM-dd")));
        QCOMPARE(rows(), listed);
        // This one request is from picking yesterday; the cancel must not have loaded the list
        // again.
        QCOMPARE(server().requestCount(QStringLiteral("getRecordFileList2")), 1);
    }

    // The calendar moved with the keys: OK takes the day it shows, and the list loads that day.
    void keyboardPicksTheDay()
    {
        openList();
        ModalOverlay *picker = openPicker();
        QVERIFY(picker);
        auto *calendar = picker->findChild<QCalendarWidget *>(QStringLiteral("calendar"));
        // The picker opens with the keyboard on the days.
        QVERIFY(calendar->isAncestorOf(Hands::focused()));
        // Left goes back one day and Up one week, so the selection ends 1 + 7 = 8 days before
        // today.
        Hands::key(Qt::Key_Left);
        Hands::key(Qt::Key_Up);
        const QDate day = QDate::currentDate().addDays(-8);
        QCOMPARE(calendar->selectedDate(), day);
        Hands::click(picker->findChild<MyButton *>(QStringLiteral("ok")));
        QTRY_VERIFY(!m_console.dialog("dateTimePicker"));

        const QString shown = day.toString(QStringLiteral("yyyy-MM-dd"));
        QCOMPARE(dateButton(), shown);
        QTRY_COMPARE(server().requestCount(QStringLiteral("getRecordFileList2")), 1);
        QCOMPARE(Sim::queryValue(server().lastRequest(QStringLiteral("getRecordFileList2")),
                                 QStringLiteral("date1")),
                 shown);
        // What that day holds is left open: rows, Empty or Failed all end the wait. It lets the
        // loading finish before the next test clears the requests.
        QTRY_VERIFY_WITH_TIMEOUT(status() != QStringLiteral("Loading...") &&
                                     status() != QStringLiteral("Load record data..."),
                                 loadTimeout);
    }

    // The answers for a day picked before the latest one are not shown over it.
    void laterDayWins()
    {
        const Json old = {recording(11, "Old day", 916)};
        // With times at 1, the fault is spent on the first list request, so the later day gets the
        // service's own list without the delay.
        server().setFault(QStringLiteral("getRecordFileList2"),
                          {.body = listReply(server().origin(), old), .delayMs = 600, .times = 1});
        const int listsRead = LocalService::AnswerLog::read(QStringLiteral("getRecordFileList2"));
        openList();
        pickDay(QDate::currentDate().addDays(-2));
        // The earlier request must have arrived before the next day is picked, otherwise the
        // delayed answer could go to the wrong day.
        QTRY_COMPARE(server().requestCount(QStringLiteral("getRecordFileList2")), 1);
        pickDay(QDate::currentDate());
        QTRY_VERIFY_WITH_TIMEOUT(!rows().isEmpty(), loadTimeout);
        // Taken while the earlier answer may still be on its way, for comparison once that answer
        // has been read.
        const QList<Row> today = rows();
        // The earlier day's late list read; a check it set off would have reached the service.
        QTRY_COMPARE_WITH_TIMEOUT(LocalService::AnswerLog::read(QStringLiteral("getRecordFileList2")),
                                  listsRead + 2, loadTimeout);
        LocalService::roundTrip(server());
        QCOMPARE(rows(), today);
        QCOMPARE(dateButton(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        // The one check belongs to the later day: the outdated list must be dropped before it
        // causes a check of its own.
        QCOMPARE(server().requestCount(QStringLiteral("/reccheck")), 1);
    }

    // The size check of a day picked before the latest one answers last: today's list stays.
    void lateCheckOfAnEarlierDay()
    {
        const Json old = {recording(11, "Old day", 916)};
        // Unlike in laterDayWins(), the earlier list comes at once, so its check is already under
        // way when the day changes.
        server().setFault(QStringLiteral("getRecordFileList2"),
                          {.body = listReply(server().origin(), old), .times = 1});
        // Size 2162 would show as 00:00:02, a length that the listed 916 cannot give, so the late
        // answer could be recognised if it reached the rows.
        server().setFault(QStringLiteral("/reccheck"),
                          {.body = QByteArray(R"([{"gid":11,"fsize":2162}])"), .delayMs = 600, .times = 1});
        const int checksRead = LocalService::AnswerLog::read(QStringLiteral("/reccheck"));
        openList();
        pickDay(QDate::currentDate().addDays(-2));
        // Waits for the earlier day's check to arrive, so that it takes the delayed answer and the
        // later day's check gets the service's own.
        QTRY_COMPARE(server().requestCount(QStringLiteral("/reccheck")), 1);
        pickDay(QDate::currentDate());
        QTRY_VERIFY_WITH_TIMEOUT(!rows().isEmpty(), loadTimeout);
        const QList<Row> today = rows();
        // The earlier day's late check read.
        QTRY_COMPARE_WITH_TIMEOUT(LocalService::AnswerLog::read(QStringLiteral("/reccheck")), checksRead + 2,
                                  loadTimeout);
        QCOMPARE(rows(), today);
        QVERIFY(!today.contains(Row{"Old day", "00:00:02"}));
        // Both days sent a check here, so it is the late answer that has to be ignored, not the
        // request that has to be missing.
        QCOMPARE(server().requestCount(QStringLiteral("/reccheck")), 2);
        QCOMPARE(dateButton(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    }

    // A new sign-in while the day's picker is open closes the list, and the picker with it.
    void pickerGoesWithARelogin()
    {
        // The answer with ret -4 is what sends the console to /login. Its 400 ms delay leaves time
        // to open the picker while the list is still pending.
        server().setFault(QStringLiteral("getRecordFileList2"),
                          {.body = QByteArray(R"({"ret":-4})"), .delayMs = 400, .times = 1});
        openList();
        pickDay(QDate::currentDate());
        QTRY_COMPARE(server().requestCount(QStringLiteral("getRecordFileList2")), 1);
        QVERIFY(openPicker());
        QTRY_COMPARE(navigator()->currentName(), QStringLiteral("/login"));
        QTRY_VERIFY(!m_console.dialog("dateTimePicker"));
        // The remaining tests share this console and expect it to be signed in.
        QVERIFY(m_console.signIn());
    }

    // A double click on a group opens its playback once: one page, one download.
    void doubleClickOpensOnePlayback()
    {
        openList();
        pickDay(QDate::currentDate());
        QTRY_VERIFY_WITH_TIMEOUT(!rows().isEmpty(), loadTimeout);
        // Forgets the requests of the list, so the counts below cover only what the double click
        // sets off.
        server().clearRequests();
        MyListTitle *row = nullptr;
        // Takes the first visible row by the same name prefix and order as rows().
        for (auto *candidate : navigator()->currentPage()->findChildren<MyListTitle *>()) {
            if (!row && candidate->objectName().startsWith(u"record") && candidate->isVisible())
                row = candidate;
        }
        Hands::doubleClick(row);
        QTRY_COMPARE(navigator()->currentName(), QStringLiteral("/playback"));
        QCOMPARE(navigator()->stackNames(),
                 (QStringList{QStringLiteral("/home"), QStringLiteral("/recordlist"),
                              QStringLiteral("/playback")}));
        // The download's end is the marker: by then a second page would have asked as well.
        QTRY_VERIFY_WITH_TIMEOUT(m_console.find<MyCircleButton>(QStringLiteral("pause")) &&
                                     !m_console.find<MyCircleButton>(QStringLiteral("pause"))->isDisabled(),
                                 15000);
        // One such request stands for one playback page; a second page would have raised the count
        // and made the stack longer than three.
        QCOMPARE(server().requestCount(QStringLiteral("getPocDeviceListInGroup")), 1);
        QCOMPARE(navigator()->stackNames().size(), 3);
    }

    void rowOpensPlayback()
    {
        openList();
        pickDay(QDate::currentDate());
        QTRY_VERIFY_WITH_TIMEOUT(!rows().isEmpty(), loadTimeout);
        // The texts are read before the click, because the list is no longer the current page
        // afterwards. The loop below uses the same filter, so row is the widget behind these
        // texts.
        const Row first = rows().first();
        MyListTitle *row = nullptr;
        for (auto *candidate : navigator()->currentPage()->findChildren<MyListTitle *>()) {
            if (!row && candidate->objectName().startsWith(u"record") && candidate->isVisible())
                row = candidate;
        }
        Hands::click(row);
        QTRY_COMPARE(navigator()->currentName(), QStringLiteral("/playback"));
        // The page's argument shows which entry was handed over: its gid must match the clicked
        // row's object name, and its name and length the texts the row showed.
        const REC_ITEM entry = navigator()->currentPage()->request().argument().value<REC_ITEM>();
        QCOMPARE(QStringLiteral("record%1").arg(entry.gid), row->objectName());
        QCOMPARE(entry.name, first.name);
        QCOMPARE(entry.duration, first.duration);
        QCOMPARE(entry.date, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        QVERIFY(entry.fsize > 0);
        // The address must lie on the service itself and contain the entry's own gid.
        QVERIFY(entry.dlurl.startsWith(server().origin() + QStringLiteral("/recfile/%1/").arg(entry.gid)));

        // The day's talk downloads from the service and plays, naming who speaks and when.
        const auto text = [this](const char *name) {
            auto *label = m_console.find<QLabel>(QString::fromLatin1(name));
            return label ? label->text() : QString();
        };
        // A missing button counts as not enabled, so this can be polled before the page has built
        // its controls.
        const auto enabled = [this](const char *name) {
            auto *button = m_console.find<MyCircleButton>(QString::fromLatin1(name));
            return button && !button->isDisabled();
        };
        QTRY_VERIFY_WITH_TIMEOUT(enabled("pause"), 15000);
        // The length that playback shows for the downloaded file must equal the one the list
        // worked out from the size.
        QCOMPARE(text("total"), first.duration);
        // The speaker label must read as a name, an @ and a time, such as "Unit 8 @ 10:15:00". It
        // is polled because it fills in only as playback goes on.
        QTRY_VERIFY_WITH_TIMEOUT(QRegularExpression(QStringLiteral("^.+ @ \\d\\d:\\d\\d:\\d\\d$"))
                                     .match(text("speaker"))
                                     .hasMatch(),
                                 10000);
        // Counts downloads by the start of their path, as the rest of it differs with each
        // recording. init() cleared the requests, so the single one comes from this click.
        QCOMPARE(std::count_if(server().requests().cbegin(), server().requests().cend(),
                               [](const Sim::Request &r) { return r.method.startsWith(u"/recfile/"); }),
                 1);
        // Going back has to return to the list and not to /home, so the list page must still be on
        // the stack.
        Hands::click(m_console.find(QStringLiteral("back")));
        QTRY_COMPARE(navigator()->currentName(), QStringLiteral("/recordlist"));
    }
};

QTEST_MAIN(TestRecordList)
#include "tst_recordlist.moc"
