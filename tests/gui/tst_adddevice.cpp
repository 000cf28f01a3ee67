#include "consolefixture.h"
#include "fixtures.h"
#include "page/adddevice.h"
#include "ui/mybutton.h"
#include "ui/mylisttitle.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>

namespace {

// Compared exactly, as a pair with the text, with the colour that statusOf reads from the label's
// palette.
const QColor okGreen{0xFF4CAF50};
const QColor failRed{0xFFF44336};

} // namespace

class TestAddDevice : public QObject
{
    Q_OBJECT
    ConsoleFixture m_console;

    Sim::Server &server() { return m_console.server; }

    // Goes by way of home, so that a test gets a page whose attempt rows count from 1 again.
    void openPage()
    {
        m_console.navigator->reset(QStringLiteral("/home"));
        m_console.navigator->open(QStringLiteral("/adddevice"));
        QTRY_VERIFY(m_console.find<MyButton>(QStringLiteral("fillImei")));
    }

    // Looks the control up as a plain QWidget, so it does not matter which kind of control has the
    // name. An unknown name fails with that name as the message, before tap could get a null
    // pointer.
    void tapButton(const QString &name)
    {
        auto *button = m_console.find<QWidget>(name);
        QVERIFY2(button, qPrintable(name));
        ConsoleFixture::tap(button);
    }

    void enterImei(const QString &text)
    {
        tapButton(QStringLiteral("fillImei"));
        QTRY_VERIFY(m_console.dialog("inputDialog"));
        ModalOverlay *dialog = m_console.dialog("inputDialog");
        Hands::typeInto(dialog->findChild<QLineEdit *>(), text);
        ConsoleFixture::tap(dialog->findChild<MyButton *>(QStringLiteral("ok")));
    }

    // Enters the IMEI and waits for the attempt's row; nothing when no request went out.
    std::optional<QByteArray> sendImei(const QString &text, int row)
    {
        const int before = server().requestCount(QStringLiteral("addDevice"));
        enterImei(text);
        if (!QTest::qWaitFor([&] { return server().requestCount(QStringLiteral("addDevice")) > before; }))
            return std::nullopt;
        if (!QTest::qWaitFor([&] { return attempt(row) != nullptr; }))
            return QByteArray("no row");
        return server().lastRequest(QStringLiteral("addDevice")).body;
    }

    // Null while the page has no such row: sendImei polls for it, and imeiEntry checks it after a
    // refused entry.
    MyListTitle *attempt(int row) const
    {
        return m_console.find<MyListTitle>(QStringLiteral("attempt%1").arg(row));
    }

    // Needs an existing row, so call it after sendImei has waited for that row.
    QPair<QString, QColor> statusOf(int row) const
    {
        auto *label = attempt(row)->findChild<QLabel *>(QStringLiteral("status"));
        return {label->text(), label->palette().color(QPalette::WindowText)};
    }

    // Picks groups in the group picker: ids to tick, or 0 for its "Select All" row.
    void pickGroups(const QList<int> &taps)
    {
        QList<Json> teams;
        for (int id : {41, 42, 43})
            teams.append(group(id, "Team " + std::to_string(id)));
        server().setFault(QStringLiteral("getUserGroupList"), {.body = listAnswer(teams)});
        tapButton(QStringLiteral("selgroups"));
        QTRY_COMPARE(m_console.navigator->currentPage()->request().route(), QStringLiteral("/grouplist"));
        const RouteRequest::Params expected{{"selMode", "true"}, {"selAll2Back", "false"}};
        QCOMPARE(m_console.navigator->currentPage()->request().params(), expected);
        QTRY_VERIFY(m_console.groupRow(41).isValid());
        for (int id : taps) {
            if (id == 0) {
                tapButton(QStringLiteral("selall"));
                return;
            }
            m_console.tapGroup(id);
        }
        tapButton(QStringLiteral("ok"));
        QTRY_COMPARE(m_console.navigator->currentPage()->request().route(), QStringLiteral("/adddevice"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_console.start());
        QVERIFY(m_console.signIn());
    }

    // Runs after each data row too. imeiEntry compares the whole list of visible toasts, so one
    // left over would fail the next row.
    void cleanup()
    {
        server().clearFaults();
        Toast::hide();
    }

    // The texts with the blank and with the hyphen are fifteen characters long as typed, so length
    // alone does not let an entry through. The blank is refused silently, the hyphen with a toast.
    void imeiEntry_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent"); // empty: nothing goes out
        QTest::addColumn<QString>("toast");
        QTest::newRow("fifteen digits") << "864731040099001"
                                        << "864731040099001" << QString();
        QTest::newRow("letters and digits") << "86473104009A00b"
                                            << "86473104009A00b" << QString();
        QTest::newRow("the dialog stops at fifteen") << "8647310400990019"
                                                     << "864731040099001" << QString();
        QTest::newRow("fourteen and a blank") << "86473104009900 " << QString() << QString();
        QTest::newRow("a hyphen") << "86473-104009900" << QString() << "Invalid device QRcode.";
        QTest::newRow("nothing typed") << "" << QString() << QString();
    }

    void imeiEntry()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        QFETCH(QString, toast);
        server().setFault(QStringLiteral("addDevice"), {.body = answer(3, "Device not registered")});
        openPage();
        const int before = server().requestCount(QStringLiteral("addDevice"));
        if (sent.isEmpty()) {
            enterImei(typed);
            QVERIFY(!m_console.dialog("inputDialog"));
            QCOMPARE(m_console.visibleToasts(), toast.isEmpty() ? QStringList() : QStringList{toast});
            QVERIFY(!attempt(1));
            // The next IMEI entered is the first one the service hears.
            m_console.waitForToastsToGo();
            const QString next = QStringLiteral("864731040099009");
            QVERIFY(sendImei(next, 1));
            QCOMPARE(server().requestCount(QStringLiteral("addDevice")), before + 1);
            QCOMPARE(server().lastRequest(QStringLiteral("addDevice")).query.constLast(),
                     qMakePair(QStringLiteral("imei"), next));
            QVERIFY(!attempt(2));
            return;
        }
        QVERIFY(sendImei(typed, 1));
        const Sim::Request request = server().lastRequest(QStringLiteral("addDevice"));
        QCOMPARE(request.verb, QStringLiteral("POST"));
        QCOMPARE(request.query.constLast(), qMakePair(QStringLiteral("imei"), sent));
        QCOMPARE(attempt(1)->findChild<QLabel *>(QStringLiteral("title"))->text(), sent);
    }

    // Entering an IMEI is the page's one action: Return in its field sends it as OK does.
    void returnSendsTheImei()
    {
        server().setFault(QStringLiteral("addDevice"), {.body = answer(0, "Device added")});
        openPage();
        tapButton(QStringLiteral("fillImei"));
        QTRY_VERIFY(m_console.dialog("inputDialog"));
        Hands::typeInto(m_console.dialog("inputDialog")->findChild<QLineEdit *>(),
                        QStringLiteral("864731040099001"));
        Hands::key(Qt::Key_Return);
        QTRY_VERIFY(attempt(1));
        QVERIFY(!m_console.dialog("inputDialog"));
        QCOMPARE(server().lastRequest(QStringLiteral("addDevice")).query.constLast(),
                 qMakePair(QStringLiteral("imei"), QStringLiteral("864731040099001")));
        QCOMPARE(statusOf(1), qMakePair(QStringLiteral("Device added"), okGreen));
    }

    // The page has no field of its own, so Return that no control takes is its one action: IMEIs
    // go in from the keyboard alone, one after another, and a Return while one is on its way
    // opens nothing.
    void returnOnThePageEntersImeis()
    {
        server().setFault(QStringLiteral("addDevice"), {.body = answer(0, "Device added"), .delayMs = 400});
        openPage();
        const int before = server().requestCount(QStringLiteral("addDevice"));
        QTRY_COMPARE(Hands::focused(), m_console.navigator->currentPage());
        const QStringList imeis{QStringLiteral("864731040099001"), QStringLiteral("864731040099002")};
        for (int row = 1; row <= imeis.size(); ++row) {
            Hands::key(Qt::Key_Return);
            QVERIFY(m_console.dialog("inputDialog"));
            Hands::type(imeis.at(row - 1));
            Hands::key(Qt::Key_Return);
            QVERIFY(!m_console.dialog("inputDialog"));
            Hands::key(Qt::Key_Return);
            QVERIFY(!m_console.dialog("inputDialog"));
            QTRY_VERIFY(attempt(row));
            QCOMPARE(attempt(row)->findChild<QLabel *>(QStringLiteral("title"))->text(), imeis.at(row - 1));
        }
        QCOMPARE(server().requestCount(QStringLiteral("addDevice")), before + 2);
        QVERIFY(attempt(2));
        QVERIFY(!attempt(3));
    }

    // Each attempt is listed with its own answer, green when bound and red otherwise.
    void attemptsAreLogged()
    {
        openPage();
        const int devices = server().devices(1001).size();
        // The same IMEI twice gives a bind and then a refusal, the third attempt meets a device
        // that is off, and the fourth a 503. So four attempts raise the device count by one.
        QVERIFY(sendImei(QStringLiteral("864731040030011"), 1));
        QVERIFY(sendImei(QStringLiteral("864731040030011"), 2));
        QVERIFY(sendImei(QStringLiteral("864731040030052"), 3));
        server().setFault(QStringLiteral("addDevice"),
                          {.status = 503, .body = QByteArray("busy"), .times = 1});
        QVERIFY(sendImei(QStringLiteral("864731040030029"), 4));

        QCOMPARE(statusOf(1), qMakePair(QStringLiteral("Device added"), okGreen));
        QCOMPARE(statusOf(2), qMakePair(QStringLiteral("Device already bound"), failRed));
        QCOMPARE(statusOf(3), qMakePair(QStringLiteral("Device is not turned on"), failRed));
        // For the 503 the colour is fixed, but the wording is left open as long as there is some.
        QCOMPARE(statusOf(4).second, failRed);
        QVERIFY(!statusOf(4).first.isEmpty());
        QCOMPARE(server().devices(1001).size(), devices + 1);
    }

    // The body is a bare JSON array of group ids in list order: tapping 43 and then 41 sends
    // [41,43]. No choice sends [], and Select All sends the single marker -1.
    void groupsToJoin_data()
    {
        QTest::addColumn<QList<int>>("taps");
        QTest::addColumn<QJsonArray>("body");
        QTest::newRow("none") << QList<int>{} << QJsonArray{};
        QTest::newRow("two, in list order") << QList<int>{43, 41} << QJsonArray{41, 43};
        QTest::newRow("Select All") << QList<int>{0} << QJsonArray{-1};
    }

    void groupsToJoin()
    {
        QFETCH(QList<int>, taps);
        QFETCH(QJsonArray, body);
        server().setFault(QStringLiteral("addDevice"), {.body = answer(0, "Device added")});
        openPage();
        if (!taps.isEmpty())
            pickGroups(taps);
        const std::optional<QByteArray> sent = sendImei(QStringLiteral("864731040099001"), 1);
        QVERIFY(sent);
        QCOMPARE(QJsonDocument::fromJson(*sent).array(), body);
        // The choice stays for the next device.
        QCOMPARE(QJsonDocument::fromJson(*sendImei(QStringLiteral("864731040099002"), 2)).array(), body);
    }

    void chipRemovesItsGroup()
    {
        server().setFault(QStringLiteral("addDevice"), {.body = answer(0, "Device added")});
        openPage();
        pickGroups({41, 42});
        QCOMPARE(m_console.find<MyButton>(QStringLiteral("chip41"))->title(), QStringLiteral("Team 41 x"));
        tapButton(QStringLiteral("chip41"));
        QTRY_VERIFY(!m_console.find<MyButton>(QStringLiteral("chip41")));
        QCOMPARE(QJsonDocument::fromJson(*sendImei(QStringLiteral("864731040099001"), 1)).array(),
                 QJsonArray{42});
    }

    void ownerDealerId_data()
    {
        QTest::addColumn<qint64>("before");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<qint64>("after");
        QTest::newRow("first device of a new account")
            << qint64(0) << answer(0, "Device added", {{"owner_dealer_id", "300"}}) << qint64(300);
        QTest::newRow("already set") << qint64(88) << answer(0, "Device added", {{"owner_dealer_id", 300}})
                                     << qint64(88);
        QTest::newRow("refused") << qint64(0) << answer(4, "Device already bound", {{"owner_dealer_id", 300}})
                                 << qint64(0);
        QTest::newRow("absent") << qint64(0) << answer(0, "Device added") << qint64(0);
    }

    void ownerDealerId()
    {
        QFETCH(qint64, before);
        QFETCH(QByteArray, reply);
        QFETCH(qint64, after);
        // Manager is one instance for the whole process, so each row sets its own start value.
        Manager::instance().ownerDealerId = before;
        server().setFault(QStringLiteral("addDevice"), {.body = reply});
        openPage();
        QVERIFY(sendImei(QStringLiteral("864731040099001"), 1));
        QCOMPARE(Manager::instance().ownerDealerId, after);
    }
};

// A Q_OBJECT class declared in a .cpp file needs its moc output included here, after the class, to
// link.
QTEST_MAIN(TestAddDevice)
#include "tst_adddevice.moc"
