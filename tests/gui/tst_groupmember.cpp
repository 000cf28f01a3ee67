/*
 * Drives the group member page in a running console window against a simulated service and checks
 * what the operator would see and what the service would receive. Most tests prepare a canned
 * reply, open the page with chosen members, tap its controls, then compare requests, ticks,
 * painted pixels, toasts, dialogs and the navigator's stack. One signed-in console is shared by
 * the tests, so the setup and cleanup slots reset what a test may leave behind. A reply has to be
 * in place before the tap that causes the request. Most results arrive later, so checks that
 * depend on a reply wait with the QTRY macros.
 */
#include "basepage.h"
#include "consolefixture.h"
#include "consolesteps.h"
#include "fixtures.h"
#include "hands.h"
#include "lists/devicelistmodel.h"
#include "localservice.h"
#include "page/devicelist.h"
#include "pageresult.h"
#include "ui/modaloverlay.h"
#include "ui/mybutton.h"
#include "ui/palette.h"
#include "ui/qrcodeview.h"
#include "windowframe.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QPaintEngine>
#include <QScopeGuard>
#include <QTimeZone>
#include <qrcodegen/qrcodegen.hpp>

namespace {

// The group that openMembers opens. The tests compare it as the text "7" in the sent queries, so a
// new value has to be changed there too.
constexpr int gid = 7;
// Stands for "no date at all" in the period tables. It lies far outside the day offsets used
// there, so it cannot be mistaken for one.
constexpr int noDate = std::numeric_limits<int>::min();

// A service date text for noon of a local day, so the day survives the China-time conversion.
Json serviceDay(int offset)
{
    // This has to come before the date arithmetic, which would otherwise take the marker for a
    // real number of days. The result is a JSON null instead of a text.
    if (offset == noDate)
        return nullptr;
    // On a machine running in UTC, offset -1 gives yesterday 12:00, which is written as yesterday
    // 20:00:00 in Shanghai time.
    const QDateTime noon(QDate::currentDate().addDays(offset), QTime(12, 0));
    return noon.toTimeZone(QTimeZone("Asia/Shanghai"))
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
        .toStdString();
}

// The defaults describe a device of the signed-in account: owner 1001 shows its number in the row,
// while 1002 shows "Other's". The number ends in the uid, so uid 31 gives "860000000031", which
// the row test compares.
DeviceJson member(qint64 uid, qint64 privil = 0, qint64 owner = 1001)
{
    return device()
        .uid(uid)
        .named("Unit " + std::to_string(uid))
        .set("iccid", "8600000000" + std::to_string(uid))
        .set("user_id", owner)
        .set("privil", privil);
}

// Reads the texts a widget draws, as its paint calls hand them to the engine: what the user sees,
// an ellipsis included, without reading pixels.
class DrawnTexts : public QPaintDevice
{
public:
    // Renders the widget and its children into a throwaway device and returns the strings in the
    // order they were painted. Leaving out the window background flag changes nothing here, as
    // only text is recorded. A title wrapped over two lines may come back as several strings, so
    // callers join them.
    static QStringList of(QWidget *widget)
    {
        DrawnTexts device(widget->size());
        widget->render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
        return device.m_engine.texts;
    }

    QPaintEngine *paintEngine() const override { return &m_engine; }

protected:
    // QPainter and the font code ask for these values before text is laid out. They describe a
    // plain 96 dpi screen of the widget's size, so that texts are measured and wrapped as on such
    // a screen.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            // At 96 dpi, 960 pixels are ten inches, or 254 mm. The division is in whole numbers,
            // so 96 pixels give 25 mm and not 25.4.
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        // Qt asks for the ratio a second time as a fixed-point number. Both answers have to
        // describe the same ratio of 1.
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    explicit DrawnTexts(QSize size) : m_size(size) {}

    // A paint engine that throws away everything but text. It claims all features so that QPainter
    // hands the calls over instead of emulating them, and begin has to return true or the painter
    // would not start. The empty overrides are there because the base class leaves them pure
    // virtual.
    struct Engine : QPaintEngine
    {
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        // The base class would turn the text into paths here. Overriding it keeps the string just
        // as the painter passes it on, after any shortening by the widget.
        void drawTextItem(const QPointF &, const QTextItem &item) override { texts.append(item.text()); }
        Type type() const override { return QPaintEngine::User; }
        QStringList texts;
    };

    QSize m_size;
    // Mutable because paintEngine() is const in Qt's interface yet has to return a pointer through
    // which the engine can be changed.
    mutable Engine m_engine;
};

} // namespace

// Qt Test runs initTestCase once and init and cleanup around each test, once per table row. A slot
// ending in _data fills the table for the test of the same name. Whatever else a test changes,
// such as the language or the window size, it has to restore itself.
class TestGroupMember : public QObject
{
    Q_OBJECT
    ConsoleFixture m_console;
    // Receives what the member page hands back when it closes. A count of 0 means the page has not
    // closed with a result yet, which the dismissal tests rely on.
    PageResult m_page;

    Sim::Server &server() { return m_console.server; }

    // Opens the member page over the home page with these members and waits until they are in.
    BasePageWidget *openMembers(const QList<Json> &members,
                                const QString &gname = QStringLiteral("Night Shift"))
    {
        // Starting from an explicit array keeps the reply a list even when no members are given,
        // as in the test of the empty page.
        Json list = Json::array();
        for (const Json &m : members)
            list.push_back(m);
        // Set before the page is opened, because the page asks for its list on its own as it
        // opens.
        LocalService::answerWith(server(), QStringLiteral("getPocDeviceListInGroup"),
                                 answer(0, "ok", {{"result", list}}));
        return openGroup(gid, gname);
    }

    // Returns null when the page on top is not a BasePageWidget. A page that is returned has not
    // necessarily loaded well: a failed load ends the wait too, so a test that needs success
    // checks loadState itself.
    BasePageWidget *openGroup(int groupId, const QString &gname)
    {
        // Drops whatever the previous test left open, so the stack has a known depth: home and
        // member make 2, and a picker or the settings on top make 3.
        m_console.navigator->reset(QStringLiteral("/home"));
        m_page.open(m_console.navigator, QStringLiteral("/member"),
                    {{QStringLiteral("gid"), QString::number(groupId)}, {QStringLiteral("gname"), gname}});
        auto *page = qobject_cast<BasePageWidget *>(m_console.navigator->currentPage());
        if (page)
            (void)QTest::qWaitFor([page] { return page->state()->loadState != DL::LOADING; }, 5000);
        return page;
    }

    // The index is invalid when no row has this uid, which the removal test uses to see that a
    // member is gone.
    QModelIndex row(qint64 uid) const { return m_console.memberRow(uid); }
    // An invalid index yields an empty value and so reads as false. "Not selected" therefore also
    // holds for a uid that is not in the list.
    bool isSelected(qint64 uid) const { return row(uid).data(GroupMemberModel::SelectedRole).toBool(); }
    // The rectangle is empty while the privilege editor is closed. Tests wait for it to become
    // non-empty before they tap a box.
    QRect box(qint64 uid, const char *name) const { return m_console.privilBox(uid, name); }
    void tapMember(qint64 uid) const { m_console.tapMember(uid); }
    void tapBox(qint64 uid, const char *name) const { m_console.tapPrivil(uid, name); }

    // The member list as painted, in the coordinates of its rows.
    QImage listShot() const { return m_console.memberList()->viewport()->grab().toImage(); }
    // A single pixel of exactly the palette's blue is enough, so this tells whether a tick or
    // badge was painted but nothing about its shape. An empty rectangle runs no loop and gives
    // false.
    static bool hasBlue(const QImage &shot, const QRect &area)
    {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                if (shot.pixelColor(x, y) == Palette::blue)
                    return true;
            }
        }
        return false;
    }

    // A button of the page's bottom bar (the side menu has an "adddevice" of its own).
    Pressable *barButton(const char *name) const
    {
        // Searching from the bar, and not from the window, is what tells the two buttons named
        // "adddevice" apart. The result is null if the bar or the button is missing.
        auto *bar = m_console.find<QWidget>(QStringLiteral("memberBar"));
        return bar ? bar->findChild<Pressable *>(QLatin1String(name)) : nullptr;
    }
    void tapBar(const char *name) { tap(barButton(name)); }

    static void tap(QWidget *control) { ConsoleFixture::tap(control); }
    ModalOverlay *dialog(const char *name) const { return m_console.dialog(name); }

    void pressInDialog(const char *dialogName, const char *button)
    {
        // The dialog may open a moment after the tap that asked for it, hence the wait. If it
        // never comes, the macro marks the test as failed and returns from this helper only; the
        // calling test runs on.
        QTRY_VERIFY(dialog(dialogName));
        tap(dialog(dialogName)->findChild<MyButton *>(QLatin1String(button)));
    }

    QStringList visibleToasts() const { return m_console.visibleToasts(); }
    void waitForToastsToGo() const { m_console.waitForToastsToGo(); }

    // Replaces the text of the input dialog on screen and presses OK.
    void retypeInDialog(const QString &text)
    {
        QTRY_VERIFY(dialog("inputDialog"));
        Hands::retypeInto(dialog("inputDialog")->findChild<MyTextField *>(), text);
        pressInDialog("inputDialog", "ok");
    }

    // Sends a reminder through its dialog: a later request to tell that nothing went out before it.
    void remindAndWait()
    {
        // Counting from the current number lets the helper work after earlier reminders. The
        // caller then compares the total to learn whether something had been sent before.
        const int before = server().requestCount(QStringLiteral("remind"));
        tapBar("dev_remind");
        QTRY_VERIFY(dialog("multiButtonDialog"));
        // The buttons of this dialog are found by their title here, so the interface has to be in
        // English when the helper runs.
        for (auto *b : dialog("multiButtonDialog")->findChildren<MyButton *>()) {
            if (b->title() == u"OK")
                tap(b);
        }
        QTRY_COMPARE(server().requestCount(QStringLiteral("remind")), before + 1);
        // The toast shows that the reply has come back as well, so a request sent before this one
        // has had its time to arrive.
        QTRY_VERIFY(!visibleToasts().isEmpty());
    }

    // The names come out in the fixed order of this list, not in the order they were ticked, so
    // expected lists have to be written in the same order: high_poc, no_listen, mute, gps, record.
    QStringList tickedBoxes(qint64 uid) const
    {
        QStringList ticked;
        for (const char *name : {"high_poc", "no_listen", "mute", "gps", "record"}) {
            if (m_console.privilTicked(uid, name))
                ticked.append(QLatin1String(name));
        }
        return ticked;
    }

private Q_SLOTS:
    // Starting the console and signing in happens once for the whole run. If either check fails,
    // Qt Test runs none of the tests.
    void initTestCase()
    {
        QVERIFY(m_console.start());
        QVERIFY(m_console.signIn());
    }

    void init()
    {
        // The test of the QR picture sets this to false. Setting it here, before a page is opened,
        // gives the picture back to the tests that press it.
        Manager::instance().isToC = true;
        // Lets the tests compare request counts with absolute numbers, since requests from signing
        // in or from an earlier test are forgotten.
        server().clearRequests();
    }

    // Runs after a failed test as well, so a prepared fault, a toast or an open dialog does not
    // spill into the next one. The page itself stays open until openGroup resets the navigator.
    void cleanup()
    {
        server().clearFaults();
        Toast::hide();
        m_console.closeDialogs();
    }

    void rowsShowOwnerAndPrivileges()
    {
        // 0x92 is 0x80 + 0x10 + 0x02, which the checks below read as record, mute and high_poc.
        // The second device belongs to account 1002 and so gets the other label and the badge.
        QVERIFY(openMembers({member(31, 0x92), member(32, 0, 1002)}));
        QCOMPARE(row(31).data(GroupMemberModel::RightTextRole).toString(), QStringLiteral("860000000031"));
        QCOMPARE(row(32).data(GroupMemberModel::RightTextRole).toString(), QStringLiteral("Other's"));
        QVERIFY(box(31, "mute").isEmpty());

        // A row shows the pressed background while the pointer holds it, and ticks on release.
        QListView *list = m_console.memberList();
        const QPoint middle = list->visualRect(row(31)).center();
        Hands::press(list->viewport(), middle);
        QCOMPARE(listShot().pixelColor(middle), QColor(0xFFEEEEEE));
        Hands::release(list->viewport(), middle);
        QVERIFY(listShot().pixelColor(middle) != QColor(0xFFEEEEEE));
        QVERIFY(isSelected(31) && !isSelected(32));

        tapBar("privil_setting");
        QTRY_VERIFY(!box(31, "mute").isEmpty());
        QCOMPARE(tickedBoxes(31), (QStringList{"high_poc", "mute", "record"}));
        // The rows paint the ticks where the clicks land, and the badge on another account's device.
        const QImage shot = listShot();
        // Compares paint and model in both directions: a ticked box has to contain blue and an
        // unticked one must contain none.
        for (const char *name : {"high_poc", "no_listen", "mute", "gps", "record"})
            QVERIFY2(hasBlue(shot, box(31, name)) == tickedBoxes(31).contains(QLatin1String(name)), name);
        const auto badge = [list](const QModelIndex &index) {
            return GroupMemberDelegate::privilGeometry(list->visualRect(index), list->font()).badge;
        };
        QVERIFY(!hasBlue(shot, badge(row(31))));
        QVERIFY(hasBlue(shot, badge(row(32))));
        // Starting at -1 lets the first box lie at x = 0. Each later box has to start further
        // right than the one before, so the five cannot collapse onto one place.
        int lastX = -1;
        for (const char *name : {"high_poc", "no_listen", "mute", "gps", "record"}) {
            QVERIFY2(box(31, name).x() > lastX, name);
            lastX = box(31, name).x();
        }

        LocalService::answerWith(server(), QStringLiteral("setMemberPrivilInGroup"), answer(0, "ok"));
        tapBox(31, "mute");
        QTRY_COMPARE(server().requestCount(QStringLiteral("setMemberPrivilInGroup")), 1);
        const Sim::Request sent = server().lastRequest(QStringLiteral("setMemberPrivilInGroup"));
        QCOMPARE(queryValue(sent, QStringLiteral("gid")), QStringLiteral("7"));
        QCOMPARE(queryValue(sent, QStringLiteral("uid")), QStringLiteral("31"));
        // The request carries the whole mask and not just the changed bit: 0x92 without the mute
        // bit 0x10 is 0x82, sent as the decimal text "130".
        QCOMPARE(queryValue(sent, QStringLiteral("privil")), QString::number(0x82));
        QCOMPARE(tickedBoxes(31), (QStringList{"high_poc", "record"}));
    }

    // Texts follow the language at once; the boxes, wider in Chinese, still take the clicks where
    // they are painted.
    void languageSwitchRelabelsRows()
    {
        QVERIFY(openMembers({member(33, 0), member(34, 0, 1002)}));
        Messages::setCurrentLocale(Messages::InterfaceLocale{QStringLiteral("zh"), QString()});
        // The guard restores English on every way out, including the early return of a failed
        // check. The other tests find buttons and compare messages by their English texts.
        const auto restore = qScopeGuard([] {
            Messages::setCurrentLocale(Messages::InterfaceLocale{QStringLiteral("en"), QStringLiteral("US")});
        });
        QTRY_COMPARE(row(34).data(GroupMemberModel::RightTextRole).toString(), QStringLiteral("他人设备"));

        tapBar("privil_setting");
        QTRY_VERIFY(!box(33, "mute").isEmpty());
        LocalService::answerWith(server(), QStringLiteral("setMemberPrivilInGroup"), answer(0, "ok"));
        tapBox(33, "mute");
        // Checked without waiting: the tick follows the click at once and does not wait for the
        // service's reply.
        QCOMPARE(tickedBoxes(33), QStringList{"mute"});
        QTRY_COMPARE(server().requestCount(QStringLiteral("setMemberPrivilInGroup")), 1);
        const QImage shot = listShot();
        QVERIFY(hasBlue(shot, box(33, "mute")));
        // The neighbouring box has to stay without blue. If the painted boxes and the click areas
        // had different widths, the tick could show up in the wrong one.
        QVERIFY(!hasBlue(shot, box(33, "no_listen")));
    }

    // The last day still counts as running, so offset 0 is allowed and -1 is not. Once the period
    // is over, a privilege that is still on cannot be switched off either, which is why the first
    // row starts with the GPS bit 0x20 set. A missing date counts as not enabled.
    void periodGatesGpsAndRecord_data()
    {
        QTest::addColumn<QString>("boxName");
        QTest::addColumn<int>("ends"); // day offset from today, or noDate
        QTest::addColumn<int>("privil");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("GPS on, ended yesterday") << "gps" << -1 << 0x20 << false;
        QTest::newRow("GPS off, ended yesterday") << "gps" << -1 << 0 << false;
        QTest::newRow("GPS on its last day") << "gps" << 0 << 0 << true;
        QTest::newRow("Record without a date") << "record" << noDate << 0 << false;
        QTest::newRow("Record running") << "record" << 30 << 0x80 << true;
    }

    void periodGatesGpsAndRecord()
    {
        QFETCH(QString, boxName);
        QFETCH(int, ends);
        QFETCH(int, privil);
        QFETCH(bool, allowed);
        // Only the date that belongs to the box under test is set, as GPS and Record have periods
        // of their own.
        const char *dateMember = boxName == u"gps" ? "gps_expired_time" : "rec_expired_time";
        QVERIFY(openMembers({member(41, privil).set(dateMember, serviceDay(ends))}));
        tapBar("privil_setting");
        LocalService::answerWith(server(), QStringLiteral("setMemberPrivilInGroup"), answer(0, "ok"));

        const QByteArray target = boxName.toLatin1();
        // Read before the tap, because the expected state afterwards is either the opposite of
        // this or the same, depending on the row.
        const bool wasTicked = m_console.privilTicked(41, target.constData());
        tapBox(41, target.constData());
        if (allowed) {
            QTRY_COMPARE(server().requestCount(QStringLiteral("setMemberPrivilInGroup")), 1);
            QCOMPARE(m_console.privilTicked(41, target.constData()), !wasTicked);
        } else {
            // The refusal is made on the page itself, without asking the service. The tick stays
            // as it was.
            QTRY_COMPARE(visibleToasts(), QStringList{"This permission is not enabled or has expired"});
            QCOMPARE(m_console.privilTicked(41, target.constData()), wasTicked);
            // The next change the operator makes is the first the service hears of.
            waitForToastsToGo();
            tapBox(41, "mute");
            QTRY_COMPARE(server().requestCount(QStringLiteral("setMemberPrivilInGroup")), 1);
            // Shows that the refused box left no trace in the mask. For the row that starts with
            // 0x20, tapping mute sends 0x30, or "48"; for one that starts with 0 it sends "16".
            QCOMPARE(queryValue(server().lastRequest(QStringLiteral("setMemberPrivilInGroup")),
                                QStringLiteral("privil")),
                     QString::number(privil ^ 0x10));
            QCOMPARE(m_console.privilTicked(41, target.constData()), wasTicked);
        }
    }

    // Three ways for a change to fail: a refusal inside a normal reply, a lost connection and an
    // HTTP error. An empty toast text means that only the number of toasts is checked, not the
    // wording.
    void refusedPrivilegeReturns_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QString>("toast");
        QTest::newRow("service refuses")
            << 200 << answer(3, "Not allowed in this group") << false << "Not allowed in this group";
        QTest::newRow("connection dropped") << 200 << QByteArray() << true << "";
        QTest::newRow("server error") << 500 << QByteArray("oops") << false << "";
    }

    // The tick goes back to what it was, and the reason shows.
    void refusedPrivilegeReturns()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, drop);
        QFETCH(QString, toast);
        QVERIFY(openMembers({member(51, 0x02)}));
        tapBar("privil_setting");
        Sim::Fault fault{.status = status, .drop = drop};
        // The body is set only when the row has one, so the dropped connection keeps the fault's
        // own default.
        if (!body.isEmpty())
            fault.body = body;
        server().setFault(QStringLiteral("setMemberPrivilInGroup"), fault);

        tapBox(51, "no_listen");
        // The box is ticked before the reply is in. This shows that the check at the end sees a
        // tick being taken back and not one that never appeared.
        QVERIFY(m_console.privilTicked(51, "no_listen"));
        QTRY_COMPARE(visibleToasts().size(), 1);
        if (!toast.isEmpty())
            QCOMPARE(visibleToasts(), QStringList{toast});
        // The page opened with 0x02, so high_poc alone has to be left once no_listen is undone.
        QCOMPARE(tickedBoxes(51), QStringList{"high_poc"});
    }

    // A late refusal does not undo what the operator changed since.
    void lateRefusalKeepsLaterChange()
    {
        // The three taps take mute from off to on, off and on again, while the reply to the first
        // is still on its way. At the end the box has the same value that the refused request
        // carried, so comparing values alone would not reveal that the operator has touched it
        // since.
        QVERIFY(openMembers({member(52, 0)}));
        tapBar("privil_setting");
        LocalService::answerWith(server(), QStringLiteral("setMemberPrivilInGroup"),
                                 answer(5, "Busy, try later"), 400, 1);
        tapBox(52, "mute");
        // The first request has to reach the service before the reply is changed below. Otherwise
        // the refusal might not be the answer to the first tap.
        QTRY_COMPARE(server().requestCount(QStringLiteral("setMemberPrivilInGroup")), 1);
        LocalService::answerWith(server(), QStringLiteral("setMemberPrivilInGroup"), answer(0, "ok"));
        tapBox(52, "mute");
        tapBox(52, "mute");
        QVERIFY(m_console.privilTicked(52, "mute"));
        QTRY_COMPARE(visibleToasts(), QStringList{"Busy, try later"});
        QVERIFY(m_console.privilTicked(52, "mute"));
    }

    void removeSendsSelectedInListOrder()
    {
        QVERIFY(openMembers({member(61), member(62), member(63)}));
        LocalService::answerWith(server(), QStringLiteral("modifyGroupMember"), answer(0, "Removed"));

        // Nothing selected: only the hint.
        tapBar("del_device");
        QTRY_COMPARE(visibleToasts(), QStringList{"Pls select a device first"});
        QVERIFY(!dialog("confirmDialog"));
        waitForToastsToGo();

        // Ticks set before the privilege editor still count there.
        tapMember(63);
        tapMember(61);
        QVERIFY(isSelected(61) && !isSelected(62));
        tapBar("privil_setting");
        QTRY_VERIFY(!box(61, "mute").isEmpty());
        // The page has already loaded its list once or more by now, so the reload after the
        // removal is measured against this number.
        const int loads = server().requestCount(QStringLiteral("getPocDeviceListInGroup"));
        tapBar("del_device");
        QTRY_VERIFY(dialog("confirmDialog"));
        QCOMPARE(dialog("confirmDialog")->findChild<QLabel *>(QStringLiteral("message"))->text(),
                 QStringLiteral("Are you sure you want to remove the selected device from this group?"));
        pressInDialog("confirmDialog", "confirm");
        QTRY_COMPARE(server().requestCount(QStringLiteral("modifyGroupMember")), 1);
        const Sim::Request sent = server().lastRequest(QStringLiteral("modifyGroupMember"));
        // The rows were tapped as 63 and then 61, yet the ids go out in list order, joined by
        // semicolons.
        QCOMPARE(queryValue(sent, QStringLiteral("ids")), QStringLiteral("61;63"));
        QCOMPARE(queryValue(sent, QStringLiteral("type")), QStringLiteral("del"));
        QTRY_COMPARE(server().requestCount(QStringLiteral("getPocDeviceListInGroup")), loads + 1);
        QCOMPARE(visibleToasts(), QStringList{"Removed"});
        // Asked again after the reload has gone out, to show that reloading did not repeat the
        // removal.
        QCOMPARE(server().requestCount(QStringLiteral("modifyGroupMember")), 1);
    }

    // After a failed reload the page shows "Failed" only; the old ticks must not be removable.
    void failedReloadLeavesNothingToRemove()
    {
        QVERIFY(openMembers({member(64), member(65)}));
        LocalService::answerWith(server(), QStringLiteral("modifyGroupMember"), answer(0, "Removed"));
        tapMember(64);
        tapMember(65);
        // Changed only after the page has loaded, so the first load succeeds and the one that
        // follows the removal fails. The removal itself is still accepted.
        LocalService::answerWith(server(), QStringLiteral("getPocDeviceListInGroup"), answer(1, "Busy"));
        tapBar("del_device");
        pressInDialog("confirmDialog", "confirm");
        QTRY_COMPARE(m_console.find<QLabel>(QStringLiteral("loadStatus"))->text(), QStringLiteral("Failed"));
        QCOMPARE(server().requestCount(QStringLiteral("modifyGroupMember")), 1);

        // The toast of the removal has to be gone first, because the next check expects the hint
        // to be the only toast on screen.
        waitForToastsToGo();
        tapBar("del_device");
        QTRY_COMPARE(visibleToasts(), QStringList{"Pls select a device first"});
        QVERIFY(!dialog("confirmDialog"));
        QCOMPARE(server().requestCount(QStringLiteral("modifyGroupMember")), 1);
    }

    void addSendsPickedDevices()
    {
        QVERIFY(openMembers({member(20001), member(20002)}));
        LocalService::answerWith(server(), QStringLiteral("modifyGroupMember"), answer(0, "Added"));
        tapBar("adddevice");
        // The picker is opened with the uids that are already in the group, which this step checks
        // as a list in text form.
        ConsoleSteps::expectAddDevicePicker(m_console, "[20001,20002]");

        ConsoleSteps::pickDevices(m_console, {20007, 20004});
        QTRY_COMPARE(server().requestCount(QStringLiteral("modifyGroupMember")), 1);
        const Sim::Request sent = server().lastRequest(QStringLiteral("modifyGroupMember"));
        // The devices were picked as 20007 and then 20004, but the request has them in the other
        // order, so the order of picking does not show in it.
        QCOMPARE(queryValue(sent, QStringLiteral("ids")), QStringLiteral("20004;20007"));
        QCOMPARE(queryValue(sent, QStringLiteral("type")), QStringLiteral("add"));
        QTRY_COMPARE(visibleToasts(), QStringList{"Added"});
    }

    // The number of answers is also the number of questions expected: one answer means the first
    // dialog ends the matter. The column "sent" tells whether the request may go out and "closed"
    // whether the page has to leave afterwards.
    void dismiss_data()
    {
        QTest::addColumn<QStringList>("answers"); // buttons pressed in the two dialogs
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<bool>("closed");
        const QByteArray ok = answer(0, "Group dismissed");
        QTest::newRow("first cancelled") << QStringList{"cancel"} << ok << false << false;
        QTest::newRow("second cancelled") << QStringList{"confirm", "cancel"} << ok << false << false;
        QTest::newRow("refused") << QStringList{"confirm", "confirm"} << answer(2, "Group has shared members")
                                 << true << false;
        QTest::newRow("dismissed") << QStringList{"confirm", "confirm"} << ok << true << true;
        // Dismissing cannot be undone: Return answers either question with Cancel.
        QTest::newRow("Return on the first") << QStringList{"Return"} << ok << false << false;
        QTest::newRow("Return on the second") << QStringList{"confirm", "Return"} << ok << false << false;
    }

    void dismiss()
    {
        QFETCH(QStringList, answers);
        QFETCH(QByteArray, reply);
        QFETCH(bool, sent);
        QFETCH(bool, closed);
        BasePageWidget *page = openMembers({member(71)});
        QVERIFY(page);
        LocalService::answerWith(server(), QStringLiteral("delGroup"), reply);

        tapBar("del_group");
        // The texts are indexed by the question's position, so an answer cannot be given to the
        // wrong dialog without the test failing.
        const QStringList texts{"Are you sure you want to dismiss this group?",
                                "Re-confirm to dismiss this group?"};
        for (qsizetype i = 0; i < answers.size(); ++i) {
            QTRY_VERIFY(dialog("confirmDialog"));
            QCOMPARE(dialog("confirmDialog")->findChild<QLabel *>(QStringLiteral("message"))->text(),
                     texts.at(i));
            if (answers.at(i) == u"Return")
                Hands::key(Qt::Key_Return);
            else
                pressInDialog("confirmDialog", answers.at(i).toLatin1().constData());
            // After the last answer the dialog has to disappear. After an earlier one the
            // condition holds at once, because the second question opens under the same dialog
            // name and a wait for its absence could fail.
            QTRY_VERIFY(!dialog("confirmDialog") || i + 1 < answers.size());
        }
        // A missing request cannot be waited for. A reminder is sent instead, and once it has been
        // answered a dismissal sent earlier would have shown up in the count.
        if (!sent) {
            QCOMPARE(m_console.navigator->currentPage(), page);
            LocalService::answerWith(server(), QStringLiteral("remind"), answer(0, "Reminder sent"));
            remindAndWait();
            QCOMPARE(server().requestCount(QStringLiteral("delGroup")), 0);
            QCOMPARE(m_console.navigator->currentPage(), page);
            return;
        }
        QTRY_COMPARE(visibleToasts().size(), 1);
        QCOMPARE(queryValue(server().lastRequest(QStringLiteral("delGroup")), QStringLiteral("gid")),
                 QStringLiteral("7"));
        // A successful dismissal closes the page, which hands back the value 1 once. After a
        // refusal the page stays and only the service's reason is shown.
        if (closed) {
            QCOMPARE(m_console.navigator->currentName(), QStringLiteral("/home"));
            QCOMPARE(m_page.count(), 1);
            QCOMPARE(m_page.value(), QVariant(1));
            QCOMPARE(visibleToasts(), QStringList{"Group dismissed"});
        } else {
            QCOMPARE(m_console.navigator->currentPage(), page);
            QCOMPARE(visibleToasts(), QStringList{"Group has shared members"});
        }
    }

    // Dismissed while settings were opened over the page: settings stay, and so does this page.
    void dismissAnswerAfterAnotherPageOpened()
    {
        BasePageWidget *page = openMembers({member(72)});
        QVERIFY(page);
        // The reply is delayed to leave time for opening the settings while the page is still
        // waiting for it.
        LocalService::answerWith(server(), QStringLiteral("delGroup"), answer(0, "Group dismissed"), 400);
        tapBar("del_group");
        pressInDialog("confirmDialog", "confirm");
        pressInDialog("confirmDialog", "confirm");
        QTRY_COMPARE(server().requestCount(QStringLiteral("delGroup")), 1);
        tap(m_console.find<QWidget>(QStringLiteral("settings")));
        QTRY_COMPARE(m_console.navigator->currentName(), QStringLiteral("/setting"));
        QTRY_COMPARE(visibleToasts(), QStringList{"Group dismissed"});
        QCOMPARE(m_console.navigator->currentName(), QStringLiteral("/setting"));
        // The three are home, the member page and the settings. Closing whatever is on top when
        // the answer comes would have removed the settings, and a count above 0 would mean that
        // the member page had closed.
        QCOMPARE(m_console.navigator->stackNames().size(), 3);
        QCOMPARE(m_page.count(), 0);
    }

    void renameChangesTitleAndResult()
    {
        BasePageWidget *page = openMembers({member(81)});
        QVERIFY(page);
        // Looks the label up on each call, so the waiting comparison below sees the new text as
        // soon as the header shows it.
        const auto title = [page] {
            return page->header()->findChild<QLabel *>(QStringLiteral("title"))->text();
        };
        QCOMPARE(title(), QStringLiteral("Night Shift"));
        LocalService::answerWith(server(), QStringLiteral("modifyGroupName"), answer(0, "Name changed"));

        tapBar("change_gname");
        QTRY_VERIFY(dialog("inputDialog"));
        QCOMPARE(dialog("inputDialog")->findChild<MyTextField *>()->controller()->text(),
                 QStringLiteral("Night Shift"));
        retypeInDialog(QStringLiteral("早班 Day"));
        QTRY_COMPARE(title(), QStringLiteral("早班 Day"));
        const Sim::Request sent = server().lastRequest(QStringLiteral("modifyGroupName"));
        QCOMPARE(queryValue(sent, QStringLiteral("id")), QStringLiteral("7"));
        // The name has Chinese characters and a space in it, so this also checks that both survive
        // the encoding of the query.
        QCOMPARE(queryValue(sent, QStringLiteral("name")), QStringLiteral("早班 Day"));
        QCOMPARE(visibleToasts(), QStringList{"Name changed"});
        waitForToastsToGo();

        // The dialog offers the name the page was opened with, not the one set here.
        tapBar("change_gname");
        QTRY_VERIFY(dialog("inputDialog"));
        QCOMPARE(dialog("inputDialog")->findChild<MyTextField *>()->controller()->text(),
                 QStringLiteral("Night Shift"));
        pressInDialog("inputDialog", "cancel");

        ConsoleSteps::leaveByBack(m_console);
        QTRY_COMPARE(m_page.count(), 1);
        // The new name is returned only when the page is left, as its result, so the page that
        // opened it can learn of the change.
        QCOMPARE(m_page.value(), QVariant(QStringLiteral("早班 Day")));
    }

    void backWithoutRenameGivesNothing()
    {
        BasePageWidget *page = openMembers({});
        QVERIFY(page);
        QCOMPARE(m_console.find<QLabel>(QStringLiteral("loadStatus"))->text(), QStringLiteral("Empty"));
        ConsoleSteps::leaveByBack(m_console);
        QTRY_COMPARE(m_page.count(), 1);
        // An invalid value, and not the old name, tells the opener that nothing was renamed.
        QVERIFY(!m_page.value().isValid());
    }

    // At the smallest window the bar's six buttons still show their whole texts, in both languages.
    void barTextsWholeAtTheSmallestWindow_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("Chinese") << "zh";
    }

    void barTextsWholeAtTheSmallestWindow()
    {
        QFETCH(QString, language);
        const QSize before = m_console.window.size();
        // Set up before the language and the size are changed, so both are restored even if a
        // check below returns early. The window is shared with the tests that follow.
        const auto restore = qScopeGuard([&] {
            Messages::setCurrentLocale(Messages::InterfaceLocale{QStringLiteral("en"), QStringLiteral("US")});
            m_console.window.resize(before);
        });
        Messages::setCurrentLocale(Messages::InterfaceLocale{language, QString()});
        m_console.window.resize(WindowFrame::minimumWindowSize);
        // The window system may apply a new size later, or adjust it. The texts must not be read
        // before the smallest size is in force.
        QTRY_COMPARE(m_console.window.size(), WindowFrame::minimumWindowSize);
        QVERIFY(openMembers({member(96)}));
        const QString removeText = Messages::tr(QStringLiteral("del_device"));
        // Waits until the button carries the title in the chosen language, so the comparison is
        // not made with texts from before the switch.
        QTRY_COMPARE(barButton("del_device")->spokenName(), removeText);

        // Line breaks aside, each button draws its title as it is.
        const auto words = [](QString text) {
            // Wrapping may replace a space by a line break or split a title into separate pieces.
            // With all white space removed from both sides, only missing or shortened text makes a
            // difference.
            return text.remove(QRegularExpression(QStringLiteral("\\s")));
        };
        QStringList drawn;
        QStringList whole;
        for (const char *key :
             {"change_gname", "privil_setting", "adddevice", "del_device", "del_group", "dev_remind"}) {
            Pressable *button = barButton(key);
            QVERIFY2(button && button->isVisible(), key);
            drawn.append(words(DrawnTexts::of(button).join(QString())));
            whole.append(words(Messages::tr(QLatin1String(key))));
        }
        // A shortened title would be drawn with an ellipsis and so differ from its translation.
        // Comparing the lists as a whole also keeps the buttons apart.
        QCOMPARE(drawn, whole);
    }

    // A double click on a bar button or the QR picture opens one dialog (or one picker) and leaves it
    // open: the second click neither opens another nor closes the first.
    void doubleClickOpensOnce_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("opens"); // a dialog's name, or a route
        QTest::newRow("rename") << "change_gname"
                                << "inputDialog";
        QTest::newRow("reminder") << "dev_remind"
                                  << "multiButtonDialog";
        QTest::newRow("dismiss") << "del_group"
                                 << "confirmDialog";
        QTest::newRow("remove") << "del_device"
                                << "confirmDialog";
        QTest::newRow("add") << "adddevice"
                             << "/devicelist";
        QTest::newRow("invitation code") << "qrcode"
                                         << "icodeDialog";
    }

    void doubleClickOpensOnce()
    {
        QFETCH(QString, control);
        QFETCH(QString, opens);
        BasePageWidget *page = openMembers({member(97), member(98)});
        QVERIFY(page);
        LocalService::answerWith(server(), QStringLiteral("genGroupInvitationCode"),
                                 answer(0, "ok", {{"code", "K7QX2M9PA4TZ"}}));
        // Without a selected row this button shows only a hint, and there would be no dialog to
        // count.
        if (control == u"del_device")
            tapMember(98);
        // The picture sits in the page's header and the other controls in the bottom bar, so they
        // are looked up in different places.
        QWidget *target = control == u"qrcode" ? page->header()->findChild<QWidget *>(control)
                                               : static_cast<QWidget *>(barButton(control.toLatin1()));
        Hands::doubleClick(target);
        // A name with a leading slash is a route. Three pages on the stack are home, the member
        // page and one picker: a second picker would make 4, and a picker closed by the second
        // click would leave 2.
        if (opens.startsWith(u'/')) {
            QVERIFY2(m_console.navigator->stackNames().size() == 3, "the second click closed the picker");
            QTRY_COMPARE(m_console.navigator->currentPage()->request().route(), opens);
            return;
        }
        QTRY_VERIFY2(dialog(opens.toLatin1()), "the second click closed the dialog");
        // dialog() hands back just one overlay, so the number of overlays with this name is
        // counted on the window itself.
        QCOMPARE(m_console.window.findChildren<ModalOverlay *>(opens).size(), 1);
        QCOMPARE(server().requestCount(QStringLiteral("genGroupInvitationCode")),
                 control == u"qrcode" ? 1 : 0);
    }

    // Where a double click answers the last question, one request goes out; one on the first
    // "Confirm" of a dismissal leaves the second question to be answered.
    void doubleClickSendsOnce_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("dialogName");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("method");
        QTest::newRow("rename") << "change_gname"
                                << "inputDialog"
                                << "ok"
                                << "modifyGroupName";
        QTest::newRow("reminder") << "dev_remind"
                                  << "multiButtonDialog"
                                  << "OK"
                                  << "remind";
        QTest::newRow("remove") << "del_device"
                                << "confirmDialog"
                                << "confirm"
                                << "modifyGroupMember";
        QTest::newRow("dismiss") << "del_group"
                                 << "confirmDialog"
                                 << "confirm"
                                 << "delGroup";
        // An empty dialog name means that the last button is on the picker page and not in a
        // dialog.
        QTest::newRow("add") << "adddevice"
                             << ""
                             << "ok"
                             << "modifyGroupMember";
    }

    void doubleClickSendsOnce()
    {
        QFETCH(QString, control);
        QFETCH(QString, dialogName);
        QFETCH(QString, button);
        QFETCH(QString, method);
        // Rows down to the middle of the window, where a dialog's buttons are.
        QList<Json> members;
        for (qint64 uid = 101; uid <= 112; ++uid)
            members.append(member(uid));
        QVERIFY(openMembers(members));
        LocalService::answerWith(server(), method, answer(0, "Done"));
        // Selects the last of the twelve rows, so the removal has something to send. The check at
        // the end leaves this row out for the same reason.
        if (control == u"del_device")
            tapMember(112);
        tapBar(control.toLatin1());
        const auto buttonIn = [&](QWidget *host) -> QWidget * {
            // Some buttons are known by their object name, such as "confirm", and the reminder's
            // "OK" by its title, so either may match. The result is null if neither does.
            for (auto *b : host->findChildren<MyButton *>()) {
                if (b->objectName() == button || b->title() == button)
                    return b;
            }
            return nullptr;
        };
        if (dialogName.isEmpty()) {
            auto *picker = qobject_cast<DeviceListPage *>(m_console.navigator->currentPage());
            QVERIFY(picker);
            auto *list = picker->findChild<QListView *>(QStringLiteral("deviceList"));
            // The picker gets its list from the service, so the row has to be there before it can
            // be clicked.
            QTRY_VERIFY(OnScreen::rowWith(list, DeviceListModel::UidRole, 20004).isValid());
            Hands::clickRow(list, OnScreen::rowWith(list, DeviceListModel::UidRole, 20004));
            Hands::doubleClick(buttonIn(picker));
        } else {
            QTRY_VERIFY(dialog(dialogName.toLatin1()));
            Hands::doubleClick(buttonIn(dialog(dialogName.toLatin1())));
        }
        // The double click on the first "Confirm" must not answer the second question as well.
        // That question has to be open with nothing sent yet, and only a double click of its own
        // sends the one request.
        if (method == u"delGroup") {
            QTRY_VERIFY(dialog("confirmDialog"));
            QCOMPARE(dialog("confirmDialog")->findChild<QLabel *>(QStringLiteral("message"))->text(),
                     QStringLiteral("Re-confirm to dismiss this group?"));
            QCOMPARE(server().requestCount(method), 0);
            Hands::doubleClick(buttonIn(dialog("confirmDialog")));
        }
        QTRY_COMPARE(visibleToasts(), QStringList{"Done"});
        QCOMPARE(server().requestCount(method), 1);
        // The second click went nowhere: not into a row beneath, nor into the page below.
        const QStringList stack = m_console.navigator->stackNames();
        // A dismissal closes the member page and leaves only home. In the other cases home and the
        // member page remain, so a picker still open or a page closed by mistake would show here.
        QCOMPARE(stack.size(), method == u"delGroup" ? 1 : 2);
        QCOMPARE(stack.first(), QStringLiteral("/home"));
        for (qint64 uid = 101; uid <= 111; ++uid)
            QVERIFY2(!isSelected(uid), qPrintable(QString::number(uid)));
    }

    // A click where a control lies, while a toast or a dialog covers it, does not reach the control.
    void coveredControlsTakeNoClicks_data()
    {
        QTest::addColumn<QString>("cover");
        QTest::addColumn<QString>("beneath"); // a bar button, or "row"
        QTest::newRow("toast over a bar button") << "toast"
                                                 << "del_group";
        QTest::newRow("toast over a row") << "toast"
                                          << "row";
        QTest::newRow("dialog over a bar button") << "dialog"
                                                  << "del_group";
        QTest::newRow("dialog over a row") << "dialog"
                                           << "row";
    }

    void coveredControlsTakeNoClicks()
    {
        QFETCH(QString, cover);
        QFETCH(QString, beneath);
        QVERIFY(openMembers({member(97), member(98)}));
        QWidget *over = nullptr;
        if (cover == u"toast") {
            // With nothing selected, this button does no more than show a toast, which makes it a
            // simple way to get one on screen.
            tapBar("del_device");
            QTRY_COMPARE(visibleToasts(), QStringList{"Pls select a device first"});
            over = m_console.window.findChild<QWidget *>(QStringLiteral("toast"));
        } else {
            tapBar("dev_remind");
            QTRY_VERIFY(dialog("multiButtonDialog"));
            over = dialog("multiButtonDialog");
        }
        QListView *list = m_console.memberList();
        QWidget *target = beneath == u"row" ? list->viewport() : barButton(beneath.toLatin1());
        const QPoint at = beneath == u"row" ? list->visualRect(row(97)).center() : target->rect().center();
        // The point is taken from the control to the window and from there into the covering
        // widget. The click is thus given to the cover at exactly the place where the control lies
        // beneath it.
        Hands::click(over, over->mapFrom(&m_console.window, target->mapTo(&m_console.window, at)));
        QVERIFY(!dialog("confirmDialog"));
        QVERIFY(!isSelected(97));
        // A request started by the click could still be on its way. A full exchange with the
        // service gives it time to arrive, so a count of 0 means something.
        LocalService::roundTrip(server());
        QCOMPARE(server().requestCount(QStringLiteral("remind")), 0);
    }

    void qrPictureOnlyForToC_data()
    {
        QTest::addColumn<bool>("isToC");
        QTest::newRow("may invite") << true;
        QTest::newRow("may not invite") << false;
    }

    void qrPictureOnlyForToC()
    {
        QFETCH(bool, isToC);
        // Has to be set before the page is opened, since init has just set it to true.
        Manager::instance().isToC = isToC;
        BasePageWidget *page = openMembers({member(91)});
        QVERIFY(page);
        auto *qr = page->header()->findChild<QWidget *>(QStringLiteral("qrcode"));
        // A picture that was never created and one that is merely hidden both count as not shown.
        QCOMPARE(qr && qr->isVisibleTo(page), isToC);
    }

    void invitationCodeShowsAndCopies()
    {
        BasePageWidget *page = openMembers({member(92)});
        QVERIFY(page);
        QWidget *qrAction = page->header()->findChild<QWidget *>(QStringLiteral("qrcode"));

        // A refused code comes first: the reason appears as a toast, and no dialog opens without a
        // code to show.
        LocalService::answerWith(server(), QStringLiteral("genGroupInvitationCode"),
                                 answer(4, "Not your group"));
        tap(qrAction);
        QTRY_COMPARE(visibleToasts(), QStringList{"Not your group"});
        QVERIFY(!dialog("icodeDialog"));
        waitForToastsToGo();

        const QString code = QStringLiteral("K7QX2M9PA4TZ");
        LocalService::answerWith(server(), QStringLiteral("genGroupInvitationCode"),
                                 answer(0, "ok", {{"code", code.toStdString()}}));
        tap(qrAction);
        QTRY_VERIFY(dialog("icodeDialog"));
        ModalOverlay *overlay = dialog("icodeDialog");
        QCOMPARE(
            queryValue(server().lastRequest(QStringLiteral("genGroupInvitationCode")), QStringLiteral("gid")),
            QStringLiteral("7"));

        // What is painted is the code itself, module for module, inside a white quiet zone.
        auto *view = overlay->findChild<QrCodeView *>(QStringLiteral("icodeQr"));
        QVERIFY(view);
        // The pattern depends on the error correction level as well as on the text. The view has
        // to encode with the same level, or its modules would differ even for the right code.
        const qrcodegen::QrCode expected =
            qrcodegen::QrCode::encodeText(code.toUtf8().constData(), qrcodegen::QrCode::Ecc::MEDIUM);
        QCOMPARE(view->moduleCount(), expected.getSize());
        const QImage picture = view->grab().toImage();
        // The grabbed picture has device pixels while the view counts in logical ones. A view 200
        // wide that is grabbed as 400 pixels gives a scale of 2, and each point is multiplied by
        // it before it is looked up.
        const qreal scale = picture.width() / qreal(view->width());
        // Black and white may be blended at the edges, so anything darker than the middle grey
        // counts as dark. Sampling the centre of each module keeps away from those edges.
        const auto darkAt = [&](QPointF at) { return qGray(picture.pixel((at * scale).toPoint())) < 128; };
        for (int y = 0; y < expected.getSize(); ++y) {
            for (int x = 0; x < expected.getSize(); ++x)
                QCOMPARE(darkAt(view->moduleRect(x, y).center()), expected.getModule(x, y));
        }
        const qreal side = view->moduleRect(0, 0).width();
        const QPointF corner = view->moduleRect(0, 0).topLeft();
        // The quiet zone is counted in modules, so the first module has to start at least that
        // many module widths from the left and from the top.
        QVERIFY(corner.x() >= QrCodeView::quietZone * side && corner.y() >= QrCodeView::quietZone * side);
        // Steps outwards from the top left module through the middle of each module of the margin:
        // i = 1 looks half a module to the left, i = 2 one and a half. None of these points may be
        // dark.
        for (int i = 1; i <= QrCodeView::quietZone; ++i)
            QVERIFY(!darkAt(corner + QPointF(-side * (i - 0.5), side / 2)));

        tap(overlay->findChild<QWidget *>(QStringLiteral("icodeText")));
        QCOMPARE(QGuiApplication::clipboard()->text(), code);
        QTRY_COMPARE(visibleToasts(), QStringList{"Clipboard copied"});
        waitForToastsToGo();
        tap(overlay->findChild<MyButton *>(QStringLiteral("ok")));
        QTRY_VERIFY(!dialog("icodeDialog"));
        QCOMPARE(m_console.navigator->currentPage(), page);
    }

    // Quick clicks on the picture ask for one code and open one dialog; a double click on its OK
    // closes it without touching the rows beneath.
    void invitationCodePressedTwiceAsksOnce()
    {
        QList<Json> members;
        for (qint64 uid = 101; uid <= 112; ++uid)
            members.append(member(uid));
        BasePageWidget *page = openMembers(members);
        QVERIFY(page);
        auto *qrAction = page->header()->findChild<Pressable *>(QStringLiteral("qrcode"));
        // The delay keeps the first request open during the second tap, which then has to be
        // ignored.
        LocalService::answerWith(server(), QStringLiteral("genGroupInvitationCode"),
                                 answer(0, "ok", {{"code", "K7QX2M9PA4TZ"}}), 300);
        tap(qrAction);
        tap(qrAction);
        QTRY_VERIFY(dialog("icodeDialog"));
        QCOMPARE(m_console.window.findChildren<ModalOverlay *>(QStringLiteral("icodeDialog")).size(), 1);
        // The button has to be released once the answer is in, or the later tap would be ignored
        // too.
        QVERIFY(!qrAction->isBusy());
        // Closed and asked again: the service hears of the second code only now.
        Hands::doubleClick(dialog("icodeDialog")->findChild<MyButton *>(QStringLiteral("ok")));
        QVERIFY(!dialog("icodeDialog"));
        for (qint64 uid = 101; uid <= 112; ++uid)
            QVERIFY2(!isSelected(uid), qPrintable(QString::number(uid)));
        tap(qrAction);
        QTRY_VERIFY(dialog("icodeDialog"));
        // Two in all: one for the pair of quick taps and one for the tap after the dialog was
        // closed. Three would mean that the second quick tap had asked as well.
        QCOMPARE(server().requestCount(QStringLiteral("genGroupInvitationCode")), 2);
        QCOMPARE(m_console.window.findChildren<ModalOverlay *>(QStringLiteral("icodeDialog")).size(), 1);
    }

    void changesReachTheService()
    {
        // Copies the group out of the service's data on each call, so the waiting checks see its
        // present state. Here the effect on that data is checked, where other tests look at the
        // request that was sent.
        const auto group = [this] { return *server().data().group(501); };
        const auto privilOf = [&](int uid) {
            // The loop runs over a member of the temporary copy, and the range-for keeps that copy
            // alive until it ends.
            for (const Sim::Member &m : group().members) {
                if (m.uid == uid)
                    return m.privil;
            }
            // Stands for a uid that is no longer in the group.
            return -1;
        };
        const QList<Sim::Member> before = group().members;
        // Two members are removed below and a third has to survive, so the group needs at least
        // three to begin with.
        QVERIFY(before.size() >= 3);
        BasePageWidget *page = openGroup(501, QStringLiteral("Patrol"));
        QVERIFY(page && page->state()->loadState == DL::SUCCESS);
        const int first = before.at(0).uid;
        const int second = before.at(1).uid;

        tapBar("privil_setting");
        QTRY_VERIFY(!box(first, "mute").isEmpty());
        tapBox(first, "mute");
        // Whatever the mute bit was at the start, one tap flips it, so the test does not depend on
        // the group's initial privileges.
        QTRY_COMPARE(privilOf(first), before.at(0).privil ^ 0x10);
        // The same button closes the editor again. The empty box below confirms it, because the
        // taps that follow are meant to select rows.
        tapBar("privil_setting");

        QTRY_VERIFY(row(second).isValid() && box(second, "mute").isEmpty());
        tapMember(second);
        tapMember(first);
        tapBar("del_device");
        pressInDialog("confirmDialog", "confirm");
        // Compared with the copy made at the start. The group in the service has to be two
        // shorter, and the page has to drop both rows after it reloads.
        QTRY_COMPARE(group().members.size(), before.size() - 2);
        QTRY_VERIFY(!row(first).isValid() && !row(second).isValid());
        QVERIFY(row(before.at(2).uid).isValid());
        waitForToastsToGo();

        tapBar("change_gname");
        retypeInDialog(QStringLiteral("Patrol B"));
        QTRY_COMPARE(group().title, QStringLiteral("Patrol B"));
        QTRY_VERIFY(!visibleToasts().isEmpty());
    }

    void reminderOnlyOnOk_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("sent");
        QTest::newRow("cancel") << "cancel" << 0;
        QTest::newRow("ok") << "ok" << 1;
    }

    void reminderOnlyOnOk()
    {
        QFETCH(QString, button);
        QFETCH(int, sent);
        QVERIFY(openMembers({member(95)}));
        LocalService::answerWith(server(), QStringLiteral("remind"), answer(0, "Reminder sent"));
        tapBar("dev_remind");
        QTRY_VERIFY(dialog("multiButtonDialog"));
        ModalOverlay *overlay = dialog("multiButtonDialog");
        QCOMPARE(overlay->findChild<QLabel *>(QStringLiteral("message"))->text(),
                 QStringLiteral("Device Reminder"));
        MyButton *pressed = nullptr;
        for (auto *b : overlay->findChildren<MyButton *>()) {
            // The table names the buttons in lower case while the dialog shows "OK", so case is
            // ignored when the title is compared.
            if (b->title().compare(button, Qt::CaseInsensitive) == 0)
                pressed = b;
        }
        tap(pressed);
        QTRY_VERIFY(!dialog("multiButtonDialog"));
        if (sent) {
            QTRY_COMPARE(visibleToasts(), QStringList{"Reminder sent"});
            QCOMPARE(server().requestCount(QStringLiteral("remind")), 1);
            return;
        }
        // A reminder sent afterwards is the first the service sees.
        remindAndWait();
        // The helper has just sent one reminder of its own, so a total of 1 shows that Cancel sent
        // none; otherwise there would be 2.
        QCOMPARE(server().requestCount(QStringLiteral("remind")), 1);
    }
};

// Supplies main() with the application object that widgets need. The moc output is included after
// the class because Q_OBJECT is used in a source file here, and the generated code needs the full
// class definition.
QTEST_MAIN(TestGroupMember)
#include "tst_groupmember.moc"
