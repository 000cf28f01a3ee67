#include "backgroundpool.h"
#include "consolefixture.h"
#include "consolesteps.h"
#include "fakemapview.h"
#include "gps.h"
#include "lists/devicelistmodel.h"
#include "lists/fixagelist.h"
#include "localservice.h"
#include "mapscript.h"
#include "mapview.h"
#include "messages.h"
#include "page/devicelist.h"
#include "page/loccelllocation.h"
#include "page/locgpslocation.h"
#include "page/locgpstrack.h"
#include "page/locmap.h"
#include "pickers.h"
#include "records.h"
#include "trackfigures.h"
#include "ui/hyperlinktext.h"
#include "ui/mybutton.h"
#include "ui/palette.h"
#include "ui/wheelpicker.h"
#include "webviewmap.h"

#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>
#include <QXmlStreamReader>

#include <csignal>

#include <sys/resource.h>

Q_DECLARE_METATYPE(Sim::Fault)

namespace {

const QDateTime serviceNow(QDate(2025, 8, 3), QTime(10, 15, 0), QTimeZone(8 * 3600));

long peakResidentKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

// The three map pages against the local service, with the map page's calls read back.
class TestLocPages : public QObject
{
    Q_OBJECT
    ConsoleFixture m_console;
    FakeMapFactory m_map;
    // The page a picker hands back to.
    QString m_backTo;

    Sim::Server &server() { return m_console.server; }

    void open(const QString &route)
    {
        m_console.navigator->reset(QStringLiteral("/home"));
        m_console.navigator->open(route);
        // Calls made before the map page has loaded are dropped, by design.
        QTRY_VERIFY(m_console.find<WebViewMap>(QString()) &&
                    m_console.find<WebViewMap>(QString())->hasController());
        m_map.calls.clear();
    }

    void tap(const char *name)
    {
        auto *control = m_console.find<QWidget>(QLatin1String(name));
        QVERIFY2(control, name);
        ConsoleFixture::tap(control);
    }

    QString route() const { return m_console.navigator->currentPage()->request().route(); }

    // Taps the page's button and checks the picker it opened; the picker's rows are then clicked.
    void openPicker(const char *button, const QString &pickerRoute, const RouteRequest::Params &params)
    {
        m_backTo = route();
        tap(button);
        QTRY_COMPARE(route(), pickerRoute);
        QCOMPARE(m_console.navigator->currentPage()->request().params(), params);
    }

    // Ticks the devices' rows in the open device picker, in order, and confirms.
    void chooseDevices(const QList<qint64> &uids)
    {
        ConsoleSteps::pickDevices(m_console, uids);
        QTRY_COMPARE(route(), m_backTo);
    }

    void pickDevices(const QList<qint64> &uids)
    {
        openPicker("sel_device", QStringLiteral("/devicelist"),
                   {{"selMode", "true"}, {"userId", "0"}, {"selAll2Back", "false"}});
        chooseDevices(uids);
    }

    void pickGroup(qint64 gid)
    {
        openPicker("sel_group", QStringLiteral("/grouplist"),
                   {{"selMode", "true"}, {"userId", "0"}, {"selAll2Back", "false"}});
        QTRY_VERIFY(m_console.groupRow(gid).isValid());
        m_console.tapGroup(gid);
        tap("ok");
        QTRY_COMPARE(route(), m_backTo);
    }

    // The fix of a device's live text: its last line.
    std::optional<GpsFix> liveFix(qint64 uid)
    {
        QObject receiver;
        std::optional<QString> text;
        Manager::getContentFromURL(server().origin() + QStringLiteral("/gps/%1/live.txt").arg(uid), &receiver,
                                   [&](const QString &t) { text = t; });
        if (!QTest::qWaitFor([&] { return text.has_value(); }, 3000))
            return std::nullopt;
        return GpsText::lastFix(*text);
    }

    // What the page must draw for a device's live text: its last line, shifted.
    QString expectedMarker(qint64 uid, const QString &name)
    {
        const std::optional<GpsFix> fix = liveFix(uid);
        if (!fix)
            return QString();
        const LatLng at = Gcj02::fromWgs84(fix->lat, fix->lng);
        return *MapScript::addSpecialMarker(uid, at.lat, at.lng, name + u' ' + fix->datetime,
                                            QStringLiteral("marker_red.png"));
    }

    // Centring on a device's live position, as its marker stands.
    QString expectedCentre(qint64 uid)
    {
        const std::optional<GpsFix> fix = liveFix(uid);
        if (!fix)
            return QString();
        const LatLng at = Gcj02::fromWgs84(fix->lat, fix->lng);
        return *MapScript::center(at.lat, at.lng);
    }

    FixAgeList *fixList() const { return m_console.find<FixAgeList>(QStringLiteral("fixAges")); }
    QString fixRow(int row, int role = Qt::DisplayRole) const
    {
        return fixList()->model()->index(row, 0).data(role).toString();
    }
    QColor ageColour(int row) const
    {
        return fixList()->model()->index(row, 0).data(Qt::ForegroundRole).value<QColor>();
    }
    void clickFixRow(int row) { Hands::clickRow(fixList(), fixList()->model()->index(row, 0)); }

    QList<QString> realLocationOrder() const
    {
        QList<QString> uids;
        for (const Sim::Request &r : m_console.server.requests()) {
            if (r.method == u"getRealLocation")
                uids.append(Sim::queryValue(r, QStringLiteral("tuid")));
        }
        return uids;
    }

    int latLngAsks(qint64 uid) const
    {
        int count = 0;
        for (const Sim::Request &r : m_console.server.requests()) {
            if (r.method == u"getDeviceLatLng" &&
                Sim::queryValue(r, QStringLiteral("uid")) == QString::number(uid))
                ++count;
        }
        return count;
    }

    // Whether the device's chip shows "noSignal" or "busy".
    bool chipShows(qint64 uid, const char *part) const
    {
        auto *chip = m_console.find<QWidget>(QStringLiteral("chip%1").arg(uid));
        return chip && chip->findChild<QWidget *>(QLatin1String(part));
    }

    QString status() const { return m_console.find<QLabel>(QStringLiteral("status"))->text(); }
    QString buttonText(const char *name) const
    {
        return m_console.find<MyButton>(QLatin1String(name))->text();
    }

    // The track page's one device, its row clicked in the picker.
    void pickTrackDevice(qint64 uid)
    {
        openPicker("device", QStringLiteral("/devicelist"),
                   {{"selMode", "true"}, {"selOne", "true"}, {"userId", "0"}, {"selAll2Back", "false"}});
        chooseDevices({uid});
    }

    // The track page's day, turned to on the date sheet's wheel.
    void pickTrackDay(QDate day)
    {
        tap("date");
        chooseInSheet("dateSheet", {{"dateWheel", int(LocGpsTrackPage::firstDay().daysTo(day))}});
    }

    // Turns the wheels of the open sheet and confirms.
    void chooseInSheet(const char *sheet, const QList<QPair<const char *, int>> &wheels)
    {
        QTRY_VERIFY(m_console.dialog(sheet));
        for (const auto &[name, index] : wheels)
            Pickers::turnWheel(m_console.dialog(sheet)->findChild<WheelPicker *>(QLatin1String(name)), index);
        ConsoleFixture::tap(m_console.dialog(sheet)->findChild<MyButton *>(QStringLiteral("pickerOk")));
        QTRY_VERIFY(!m_console.dialog(sheet));
    }

    // As the operator does: settings opened over the page, the language chosen there, back.
    void switchLanguage(const char *code)
    {
        m_console.navigator->open(QStringLiteral("/setting"));
        QTRY_VERIFY(m_console.find<QWidget>(QStringLiteral("switchlang")));
        tap("switchlang");
        QTRY_VERIFY(m_console.dialog("confirmDialog"));
        ConsoleFixture::tap(m_console.dialog("confirmDialog")->findChild<QWidget *>(QLatin1String(code)));
        ConsoleFixture::tap(
            m_console.dialog("confirmDialog")->findChild<QWidget *>(QStringLiteral("confirm")));
        QTRY_VERIFY(!m_console.dialog("confirmDialog"));
        ConsoleSteps::leaveByBack(m_console);
    }

    // Lets the cell page's next step run, if it has one: it waits deviceGapMs after an answer and
    // passGapMs more before a new pass. Timers of one length fire in the order they were started,
    // so this chain, started after the answer, ends after the page's; the request it then sends
    // reaches the service after anything the page sent.
    void afterTheCellPagesNextStep()
    {
        QObject context;
        bool done = false;
        QTimer::singleShot(LocCellLocationPage::deviceGapMs, Qt::PreciseTimer, &context, [&] {
            QTimer::singleShot(LocCellLocationPage::passGapMs, Qt::PreciseTimer, &context,
                               [&] { done = true; });
        });
        QTRY_VERIFY(done);
        LocalService::roundTrip(server());
    }

    // Device 20008, day 2025-08-02, whole day, drawn.
    void showDay()
    {
        open(QStringLiteral("/track"));
        QCOMPARE(status(), QStringLiteral("Pls select device and date."));
        pickTrackDevice(20008);
        QCOMPARE(buttonText("device"), QStringLiteral("巡逻车 5"));
        QVERIFY(m_map.calls.isEmpty());
        pickTrackDay(QDate(2025, 8, 2));
        QCOMPARE(buttonText("date"), QStringLiteral("2025-08-02"));
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Loading finished"), 5000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        LocalService::AnswerLog::install();
        WebViewMap::setFactoryForTesting(&m_map);
        QVERIFY(m_console.start());
        server().setNow(serviceNow);
        server().loadSeed();
        QVERIFY(m_console.signIn());
        LocGpsLocationPage::deviceGapMs = 50;
        LocGpsLocationPage::refreshMs = 600;
        // One clock for the service's fixes and the page's ages.
        LocGpsLocationPage::clock = [this] { return server().now().toSecsSinceEpoch(); };
        LocCellLocationPage::deviceGapMs = 20;
        LocCellLocationPage::passGapMs = 20;
    }

    void init()
    {
        server().setNow(serviceNow);
        server().clearRequests();
    }

    void cleanup()
    {
        m_map.silent = false;
        WebViewMap::setModulePathForTesting(QString());
        WebViewMap::setFactoryForTesting(&m_map);
        server().clearFaults();
        // A case that failed with a sheet open, or in Chinese, leaves neither to the next one.
        m_console.closeDialogs();
        Messages::setCurrentLocale(Messages::InterfaceLocale{QStringLiteral("en"), QStringLiteral("US")});
        Toast::hide();
        m_console.navigator->reset(QStringLiteral("/home"));
    }

    // Without the web view the page moves on to the page about its runtime, and stays usable.
    void withoutTheWebView()
    {
        WebViewMap::setFactoryForTesting(nullptr);
        WebViewMap::setModulePathForTesting(QStringLiteral("/nonexistent/libkestrel-mapview.so"));
        m_console.navigator->reset(QStringLiteral("/home"));
        m_console.navigator->open(QStringLiteral("/gps"));
        QTRY_COMPARE(m_console.navigator->currentPage()->request().route(), QStringLiteral("/nowebview2"));
        ConsoleSteps::leaveByBack(m_console);
        QVERIFY(m_console.find<QLabel>(QStringLiteral("check_webview2")));
        pickDevices({20008});
        QTRY_COMPARE(realLocationOrder().size(), 1);
    }

    void gpsLocationPlacesAndRefreshes()
    {
        open(QStringLiteral("/gps"));
        // The picker hands them back in its list's order.
        pickDevices({20001, 20008});
        const QString first = expectedMarker(20001, QStringLiteral("Unit 7"));
        const QString second = expectedMarker(20008, QStringLiteral("巡逻车 5"));
        QTRY_VERIFY(m_map.calls.size() >= 6);
        QCOMPARE(m_map.calls.at(0), QStringLiteral("delMarker(20001)"));
        QCOMPARE(m_map.calls.at(1), first);
        QCOMPARE(m_map.calls.at(3), QStringLiteral("delMarker(20008)"));
        QCOMPARE(m_map.calls.at(4), second);
        // The map ends centred on the last device: centre and marker share the position.
        QVERIFY(m_map.calls.at(5).startsWith(u"center("));
        QVERIFY(second.contains(m_map.calls.at(5).mid(7).chopped(1)));
        // Labels carry the fix's local time.
        QVERIFY(second.contains(u"'巡逻车 5 2025-08-03 10:1"));

        // The next tick moves both markers to the newer fixes, without centring.
        server().advance(60);
        m_map.calls.clear();
        QTRY_VERIFY(m_map.calls.size() >= 4);
        QCOMPARE(m_map.calls.at(1), expectedMarker(20001, QStringLiteral("Unit 7")));
        QCOMPARE(m_map.calls.at(3), expectedMarker(20008, QStringLiteral("巡逻车 5")));
        QVERIFY(m_map.calls.at(1) != first);
        QVERIFY(!m_map.calls.mid(0, 4).join(u' ').contains(u"center("));
    }

    // The page asks for the end of the live text and places the fix the whole text gives, whether
    // the service serves the range, ignores it or names another part than the one asked.
    void gpsLocationReadsTheEnd_data()
    {
        QTest::addColumn<Sim::Fault>("service"); // set under "/gps/" unless its times is 0
        QTest::addColumn<QStringList>("ranges");
        const QString tail = QStringLiteral("bytes=-4096");
        QTest::newRow("range served") << Sim::Fault{.times = 0} << QStringList{tail};
        QTest::newRow("range ignored") << Sim::Fault{.ignoreRange = true} << QStringList{tail};
        QTest::newRow("another part named")
            << Sim::Fault{.contentRange = QByteArray("bytes 0-4095/99999")} << QStringList{tail, QString()};
    }

    void gpsLocationReadsTheEnd()
    {
        QFETCH(Sim::Fault, service);
        QFETCH(QStringList, ranges);
        if (service.times != 0)
            server().setFault(QStringLiteral("/gps/"), service);
        open(QStringLiteral("/gps"));
        pickDevices({20008});
        QTRY_VERIFY(m_map.calls.size() >= 3);
        QStringList asked;
        for (const Sim::Request &r : server().requests()) {
            if (r.path == u"/gps/20008/live.txt")
                asked.append(r.headers.value(QStringLiteral("range")));
        }
        QCOMPARE(asked.mid(0, ranges.size()), ranges);
        // The live text is longer than the tail: the marker comes from its last few kilobytes.
        QCOMPARE(m_map.calls.at(1), expectedMarker(20008, QStringLiteral("巡逻车 5")));
    }

    void newSelectionRemovesEarlierMarkers()
    {
        open(QStringLiteral("/gps"));
        pickDevices({20001, 20008});
        QTRY_VERIFY(m_map.calls.size() >= 6);
        m_map.calls.clear();
        pickDevices({20001});
        QTRY_VERIFY(m_map.calls.size() >= 5);
        QCOMPARE(m_map.calls.mid(0, 3),
                 QStringList({"delMarker(20001)", "delMarker(20008)", "delMarker(20001)"}));
    }

    // A tick that finds the last pass still running is skipped, so passes never overlap.
    void refreshTickSkippedWhilePassRuns()
    {
        const int refresh = LocGpsLocationPage::refreshMs;
        LocGpsLocationPage::refreshMs = 60;
        LocGpsLocationPage::deviceGapMs = 120;
        open(QStringLiteral("/gps"));
        pickDevices({20001, 20006, 20008});
        // Three passes: the first, and two the refresh started while ticks kept coming.
        QTRY_VERIFY_WITH_TIMEOUT(realLocationOrder().size() >= 9, 20000);
        ConsoleSteps::leaveByBack(m_console);
        LocGpsLocationPage::refreshMs = refresh;
        LocGpsLocationPage::deviceGapMs = 50;
        const QList<QString> order = realLocationOrder();
        for (qsizetype i = 0; i < order.size(); ++i)
            QCOMPARE(order.at(i), QStringList({"20001", "20006", "20008"}).at(i % 3));
    }

    void refreshStopsWhenThePageCloses()
    {
        open(QStringLiteral("/gps"));
        pickDevices({20008});
        QTRY_VERIFY(m_map.calls.size() >= 3);
        QTRY_COMPARE_WITH_TIMEOUT(realLocationOrder().size(), 2, 3000);
        ConsoleSteps::leaveByBack(m_console);
        server().clearRequests();
        // The page opened again for another device: its refresh comes a whole period after the
        // closed page's next would have, and is the marker.
        open(QStringLiteral("/gps"));
        pickDevices({20001});
        QTRY_VERIFY_WITH_TIMEOUT(realLocationOrder().size() >= 2, 10000);
        QCOMPARE(realLocationOrder().mid(0, 2), QStringList({"20001", "20001"}));
    }

    // A failed fetch or a last line that is no fix leaves the marker as it was.
    void gpsLocationBadTexts_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("not found") << QByteArray("1:LAT=1,LNG=2") << 404;
        QTest::newRow("line feeds only") << QByteArray("1:LAT=1,LNG=2\n2:LAT=1,LNG=2") << 200;
        QTest::newRow("binary junk") << QByteArray("\x00\xff\xfe:\x01,\x02\r\n\x80", 10) << 200;
        QTest::newRow("50 MB without line ends") << QByteArray(50 << 20, 'x') << 200;
    }

    void gpsLocationBadTexts()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        server().setFault(QStringLiteral("/gps/20008/live.txt"), {.status = status, .body = body});
        open(QStringLiteral("/gps"));
        pickDevices({20008});
        // The refresh's pass starts only once the first has handled the text.
        QTRY_VERIFY_WITH_TIMEOUT(server().requestCount(QStringLiteral("getRealLocation")) >= 2, 10000);
        QVERIFY(server().requestCount(QStringLiteral("/gps/20008/live.txt")) > 0);
        QCOMPARE(m_map.calls, QStringList());
    }

    // The age counts from the fix's time to the clock, shown with the page's one-second tick: plain
    // up to 2 minutes, amber after, red after 10. Fix and clocks are set to the second.
    void fixAgesAtTheEdges_data()
    {
        QTest::addColumn<qint64>("age");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("time");
        const QString today = QStringLiteral("10:15:00");
        const QString dated = QStringLiteral("2025-08-03 10:15:00");
        QTest::newRow("12 s") << qint64(12) << "12 s" << Palette::darkText << today;
        QTest::newRow("59 s") << qint64(59) << "59 s" << Palette::darkText << today;
        QTest::newRow("60 s") << qint64(60) << "1 min" << Palette::darkText << today;
        QTest::newRow("119 s") << qint64(119) << "1 min" << Palette::darkText << today;
        QTest::newRow("120 s") << qint64(120) << "2 min" << Palette::darkText << today;
        QTest::newRow("121 s") << qint64(121) << "2 min" << Palette::amber << today;
        QTest::newRow("599 s") << qint64(599) << "9 min" << Palette::amber << today;
        QTest::newRow("600 s") << qint64(600) << "10 min" << Palette::amber << today;
        QTest::newRow("601 s") << qint64(601) << "10 min" << Palette::red << today;
        QTest::newRow("3599 s") << qint64(3599) << "59 min" << Palette::red << today;
        QTest::newRow("2 h") << qint64(2 * 3600 + 59) << "2 h" << Palette::red << today;
        // The next day the time alone would pass for that day's.
        QTest::newRow("yesterday") << qint64(15 * 3600) << "15 h" << Palette::red << dated;
        QTest::newRow("ahead of the clock") << qint64(-30) << "0 s" << Palette::darkText << today;
    }

    void fixAgesAtTheEdges()
    {
        QFETCH(qint64, age);
        QFETCH(QString, text);
        QFETCH(QColor, colour);
        QFETCH(QString, time);
        const qint64 fixTime = serviceNow.toSecsSinceEpoch();
        server().setFault(
            QStringLiteral("/gps/20008/live.txt"),
            {.body = QStringLiteral("%1:LAT=22.543100,LNG=114.057900\r\n%2:LAT=22.543200,LNG=114.058000")
                         .arg(fixTime - 5)
                         .arg(fixTime)
                         .toUtf8()});
        server().setNow(serviceNow.addSecs(1));
        open(QStringLiteral("/gps"));
        pickDevices({20008});
        QTRY_COMPARE(fixRow(0, FixAgeModel::AgeRole), QStringLiteral("1 s"));
        server().setNow(serviceNow.addSecs(age));
        QTRY_COMPARE(fixRow(0, FixAgeModel::AgeRole), text);
        QCOMPARE(ageColour(0), colour);
        QCOMPARE(fixRow(0, FixAgeModel::TimeRole), time);
    }

    // Rows follow the selection; a click or Enter on a row centres the map where its marker stands,
    // and a row with no fix leaves the map alone.
    void fixListRowsCentreTheMap()
    {
        open(QStringLiteral("/gps"));
        QVERIFY(!fixList()->isVisible());
        // Forklift 7 has no GPS service: its text is empty. The picker hands the devices back in
        // its list's order.
        pickDevices({20001, 20008, 20010});
        QTRY_VERIFY(fixList()->isVisible());
        QTRY_COMPARE(m_map.callsStartingWith(QStringLiteral("center(")).size(), 2);
        QCOMPARE(fixList()->model()->rowCount(), 3);
        const std::optional<GpsFix> fix = liveFix(20008);
        QVERIFY(fix);
        QCOMPARE(fixRow(1), QStringLiteral("巡逻车 5"));
        QCOMPARE(fixRow(1, FixAgeModel::TimeRole), fix->datetime.mid(11));
        QCOMPARE(fixRow(1, FixAgeModel::AgeRole),
                 QStringLiteral("%1 s").arg(serviceNow.toSecsSinceEpoch() - fix->time));
        // The last device's answer comes after the others'.
        QTRY_COMPARE(fixRow(2, FixAgeModel::AgeRole), QStringLiteral("no fix"));
        QCOMPARE(fixRow(2, FixAgeModel::TimeRole), QString());
        // What assistive technology reads of a row.
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(fixList());
        QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Last fixes"));
        // The picker's list saw the device offline, and the row says so.
        QCOMPARE(list->child(2)->text(QAccessible::Name), QStringLiteral("Forklift 7, no fix, Offline"));

        m_map.calls.clear();
        clickFixRow(2);
        clickFixRow(1);
        QTRY_VERIFY(!m_map.callsStartingWith(QStringLiteral("center(")).isEmpty());
        QCOMPARE(m_map.callsStartingWith(QStringLiteral("center(")), QStringList{expectedCentre(20008)});

        // The click left the keyboard on the second row; the row above it is the first.
        QCOMPARE(Hands::focused(), fixList());
        Hands::key(Qt::Key_Up);
        Hands::key(Qt::Key_Return);
        QTRY_COMPARE(m_map.callsStartingWith(QStringLiteral("center(")).size(), 2);
        QCOMPARE(m_map.callsStartingWith(QStringLiteral("center(")).at(1), expectedCentre(20001));
    }

    // "no fix" tells of the last answer, whatever came before it: the row says so while the marker
    // stays where the earlier fix put it, and the next fix shows again.
    void fixListShowsTheLastAnswer_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("location refused")
            << "getRealLocation" << QByteArray(R"({"ret":1,"msg":"Device not found"})");
        QTest::newRow("empty text") << "/gps/20008/live.txt" << QByteArray();
        QTest::newRow("lost fix last")
            << "/gps/20008/live.txt" << QByteArray("1754187300:LAT=22.5,LNG=114.0\r\n1754187302:NOFIX");
    }

    void fixListShowsTheLastAnswer()
    {
        QFETCH(QString, where);
        QFETCH(QByteArray, answer);
        open(QStringLiteral("/gps"));
        pickDevices({20008});
        QTRY_VERIFY(fixRow(0, FixAgeModel::AgeRole).endsWith(u" s"));
        m_map.calls.clear();
        server().setFault(where, {.body = answer});
        QTRY_COMPARE_WITH_TIMEOUT(fixRow(0, FixAgeModel::AgeRole), QStringLiteral("no fix"), 5000);
        QCOMPARE(fixRow(0, FixAgeModel::TimeRole), QString());
        QCOMPARE(m_map.callsStartingWith(QStringLiteral("delMarker(")), QStringList());
        server().clearFaults();
        QTRY_VERIFY_WITH_TIMEOUT(fixRow(0, FixAgeModel::AgeRole).endsWith(u" s"), 5000);
    }

    void trackDrawsTheDayAndReusesItsLines()
    {
        showDay();
        QCOMPARE(server().requestCount(QStringLiteral("getTracker")), 1);
        const Sim::Request tracker = server().lastRequest(QStringLiteral("getTracker"));
        QCOMPARE(Sim::queryValue(tracker, QStringLiteral("tuid")), QStringLiteral("20008"));
        QCOMPARE(Sim::queryValue(tracker, QStringLiteral("date")), QStringLiteral("2025-08-02"));
        QCOMPARE(m_map.calls.first(), QStringLiteral("clear()"));
        const int markers = int(m_map.callsStartingWith(QStringLiteral("addMarker(")).size());
        const QString line = m_map.callsStartingWith(QStringLiteral("polyline(")).value(0);
        const int points = int(line.count(u'{'));
        QVERIFY(points > 8000);
        QCOMPARE(markers, (points + 3) / 4);
        const QStringList ends = m_map.calls.mid(m_map.calls.size() - 6);
        QVERIFY(ends.at(0).startsWith(u"delMarker(") && ends.at(1).endsWith(u", 'start.png')"));
        QVERIFY(ends.at(2).startsWith(u"delMarker(") && ends.at(3).endsWith(u", 'end.png')"));
        QVERIFY(ends.at(1).contains(u"'2025-08-02 00:0"));
        QVERIFY(ends.at(5).startsWith(u"center("));

        // Only the end time changes: the kept lines are drawn again, the service is not asked.
        m_map.calls.clear();
        tap("end");
        chooseInSheet("timeSheet", {{"hourWheel", 9}, {"minuteWheel", 15}});
        QCOMPARE(buttonText("end"), QStringLiteral("09:15:59"));
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Loading finished"), 5000);
        QCOMPARE(server().requestCount(QStringLiteral("getTracker")), 1);
        QVERIFY(m_map.callsStartingWith(QStringLiteral("addSpecialMarker("))
                    .last()
                    .contains(u"'2025-08-02 09:15:"));

        // A start after the end keeps nothing.
        m_map.calls.clear();
        tap("start");
        chooseInSheet("timeSheet", {{"hourWheel", 10}, {"minuteWheel", 0}});
        QCOMPARE(buttonText("start"), QStringLiteral("10:00:01"));
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Empty GPS data。"), 5000);
        QCOMPARE(m_map.calls, QStringList({"clear()", "polyline([])"}));
    }

    // However the day's wheel is turned, OK pressed at once takes the day it is turning to; Return
    // takes it as OK does. The day is two before today, the wheel's last.
    void trackDayTurnedEveryWay_data()
    {
        QTest::addColumn<QString>("turn");
        QTest::addColumn<bool>("returnKey");
        QTest::newRow("wheel") << "wheel" << false;
        QTest::newRow("arrow keys") << "keys" << false;
        QTest::newRow("a day clicked") << "click" << false;
        QTest::newRow("dragged") << "drag" << false;
        QTest::newRow("arrow keys, Return") << "keys" << true;
    }

    void trackDayTurnedEveryWay()
    {
        QFETCH(QString, turn);
        QFETCH(bool, returnKey);
        open(QStringLiteral("/track"));
        pickTrackDevice(20008);
        tap("date");
        QTRY_VERIFY(m_console.dialog("dateSheet"));
        auto *wheel = m_console.dialog("dateSheet")->findChild<WheelPicker *>(QStringLiteral("dateWheel"));
        constexpr int itemHeight = 46;
        // Aimed at once the sheet has risen and its wheel stands where it will stay.
        Hands::waitUntilStill(wheel);
        const QPoint centre = wheel->rect().center();
        if (turn == u"wheel") {
            Hands::wheel(wheel, 2);
        } else if (turn == u"keys") {
            Hands::key(Qt::Key_Up);
            Hands::key(Qt::Key_Up);
        } else if (turn == u"click") {
            Hands::click(wheel, centre - QPoint(0, 2 * itemHeight));
        } else {
            // The day two above the centre pulled down to it; the sheet ends at the window's edge.
            Hands::drag(wheel, centre - QPoint(0, 2 * itemHeight), centre);
        }
        if (returnKey)
            Hands::key(Qt::Key_Return);
        else
            ConsoleFixture::tap(
                m_console.dialog("dateSheet")->findChild<MyButton *>(QStringLiteral("pickerOk")));
        QTRY_VERIFY(!m_console.dialog("dateSheet"));
        const QString day = QDate::currentDate().addDays(-2).toString(QStringLiteral("yyyy-MM-dd"));
        QCOMPARE(buttonText("date"), day);
        QTRY_COMPARE(server().requestCount(QStringLiteral("getTracker")), 1);
        QCOMPARE(Sim::queryValue(server().lastRequest(QStringLiteral("getTracker")), QStringLiteral("date")),
                 day);
    }

    // The hour and minute wheels alike: each keeps the item its keys turned to.
    void trackTimeTurnedByKeys()
    {
        open(QStringLiteral("/track"));
        tap("start");
        QTRY_VERIFY(m_console.dialog("timeSheet"));
        auto *hours = m_console.dialog("timeSheet")->findChild<WheelPicker *>(QStringLiteral("hourWheel"));
        QCOMPARE(Hands::focused(), hours);
        Hands::key(Qt::Key_PageDown);
        Hands::key(Qt::Key_Down);
        Hands::key(Qt::Key_Tab);
        QCOMPARE(Hands::focused(),
                 m_console.dialog("timeSheet")->findChild<WheelPicker *>(QStringLiteral("minuteWheel")));
        Hands::key(Qt::Key_End);
        Hands::key(Qt::Key_Return);
        QTRY_VERIFY(!m_console.dialog("timeSheet"));
        QCOMPARE(buttonText("start"), QStringLiteral("06:59:01"));
    }

    // An answer that ends the sign-in while a sheet is open takes the page and its sheet with it.
    void sheetGoesWithItsPage()
    {
        open(QStringLiteral("/track"));
        pickTrackDevice(20008);
        server().setFault(QStringLiteral("getTracker"),
                          {.body = R"({"ret":-4,"msg":"expired"})", .delayMs = 1500, .times = 1});
        pickTrackDay(QDate(2025, 8, 2));
        tap("start");
        QTRY_VERIFY(m_console.dialog("timeSheet"));
        QTRY_COMPARE(m_console.navigator->stackNames(), QStringList{"/login"});
        QVERIFY(!m_console.dialog("timeSheet"));
        QVERIFY(m_console.signIn());
    }

    void datePickerBounds()
    {
        open(QStringLiteral("/track"));
        tap("date");
        QTRY_VERIFY(m_console.dialog("dateSheet"));
        auto *wheel = m_console.dialog("dateSheet")->findChild<WheelPicker *>(QStringLiteral("dateWheel"));
        // It opens on today, the last day offered, with the keyboard on it.
        const int today = int(LocGpsTrackPage::firstDay().daysTo(QDate::currentDate()));
        QCOMPARE(wheel->currentIndex(), today);
        QCOMPARE(Hands::focused(), wheel);
        Hands::key(Qt::Key_Home);
        QTRY_COMPARE(wheel->currentIndex(), 0);
        // Turned five days past today, it comes back to rest on today.
        Hands::wheel(wheel, -(today + 5));
        QTRY_COMPARE(wheel->currentIndex(), today);
        ConsoleFixture::tap(
            m_console.dialog("dateSheet")->findChild<MyButton *>(QStringLiteral("pickerCancel")));
        QTRY_VERIFY(!m_console.dialog("dateSheet"));
        QCOMPARE(buttonText("date"), QStringLiteral("Select date"));
    }

    void trackFailures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("service refuses") << "getTracker" << QByteArray(R"({"ret":1,"msg":"no"})") << "Failed";
        QTest::newRow("empty text") << "/gps/20008/2025-08-02.txt" << QByteArray() << "Empty GPS data。";
        QTest::newRow("binary junk") << "/gps/20008/2025-08-02.txt"
                                     << QByteArray("\x00\xff:\x01,\x02,\r\n", 9) << "Empty GPS data。";
        QByteArray junk(50 << 20, '\0');
        for (qsizetype i = 0; i < junk.size(); ++i)
            junk[i] = char((i * 2654435761u) >> 13);
        QTest::newRow("50 MB of junk") << "/gps/20008/2025-08-02.txt" << junk << "Empty GPS data。";
        QByteArray lines;
        for (int i = 0; i < 300000; ++i)
            lines += "1754150400:LAT=22.5,LNG=113.9\n";
        QTest::newRow("line feeds only, 9 MB") << "/gps/20008/2025-08-02.txt" << lines << "Empty GPS data。";
        QTest::newRow("50 MB of 3-byte lines")
            << "/gps/20008/2025-08-02.txt" << QByteArray("ab\r\n").repeated((50 << 20) / 4)
            << "Empty GPS data。";
    }

    void trackFailures()
    {
        QFETCH(QString, fault);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        server().setFault(fault, {.body = body});
        open(QStringLiteral("/track"));
        pickTrackDevice(20008);
        const long peakBefore = peakResidentKb();
        pickTrackDay(QDate(2025, 8, 2));
        QTRY_COMPARE_WITH_TIMEOUT(status(), expected, 20000);
        // The text passes through the service, the client and the page: a few copies of it, not
        // a string per line.
        const long grownKb = peakResidentKb() - peakBefore;
        QVERIFY2(grownKb < 12 * body.size() / 1024 + 100 * 1024, qPrintable(QString::number(grownKb)));
        QCOMPARE(m_map.calls.first(), QStringLiteral("clear()"));
        QVERIFY(m_map.callsStartingWith(QStringLiteral("addMarker(")).isEmpty());
    }

    void cellLocationPasses()
    {
        open(QStringLiteral("/cellloc"));
        QVERIFY(!m_console.find<QWidget>(QStringLiteral("devicePanel"))->isVisible());
        pickGroup(501);
        auto *link = m_console.find<HyperlinkText>(QStringLiteral("expandLink"));
        QTRY_VERIFY(link->isVisible());
        QCOMPARE(link->text(), QStringLiteral("收缩"));
        // Offline devices are never asked and show the grey icon at once.
        QVERIFY(chipShows(20002, "noSignal"));
        QVERIFY(chipShows(20001, "busy"));

        // Ready at once, ready on the third ask, never ready (given up after ten), a short answer.
        // Its chip shows the red icon once the page has given up on it, the last of the group.
        QTRY_VERIFY_WITH_TIMEOUT(chipShows(20003, "noSignal"), 10000);
        QCOMPARE(latLngAsks(20003), 10);
        QCOMPARE(latLngAsks(20008), 1);
        QCOMPARE(latLngAsks(20001), 3);
        QCOMPARE(latLngAsks(20043), 1);
        QCOMPARE(latLngAsks(20002), 0);
        QCOMPARE(server().requestCount(QStringLiteral("getDeviceLatLng")), 10 + 1 + 3 + 1 + 1);
        const QStringList placed = m_map.callsStartingWith(QStringLiteral("addSpecialMarker("));
        QCOMPARE(placed.size(), 3);
        QVERIFY(placed.at(0).startsWith(u"addSpecialMarker(20008, 22."));
        QVERIFY(placed.at(0).contains(u"'巡逻车 5 @ 广东省深圳市"));
        QVERIFY(placed.at(0).endsWith(u"'marker_red.png')"));
        QVERIFY(chipShows(20003, "noSignal") && chipShows(20043, "noSignal"));
        QVERIFY(!chipShows(20008, "noSignal"));

        // A located chip centres the map; a failed one does nothing.
        m_map.calls.clear();
        tap("chip20043");
        tap("chip20008");
        QTRY_COMPARE(m_map.calls.size(), 1);
        QVERIFY(m_map.calls.first().startsWith(u"center(22."));

        ConsoleFixture::tap(link);
        QCOMPARE(link->text(), QStringLiteral("展开设备(9)"));
        QVERIFY(!m_console.find<QWidget>(QStringLiteral("chips"))->isVisible());
    }

    void cellLocationOddAnswers()
    {
        server().setFault(QStringLiteral("getGroupCellLocation"),
                          {.body =
                               R"({"ret":0,"data":[{"uid":7,"name":"Off","online":0},)"
                               R"({"uid":8,"name":"Text","online":"1"},{"uid":9,"name":"On","online":1}]})"});
        server().setFault(QStringLiteral("getDeviceLatLng"),
                          {.body = R"({"ret":0,"data":"north|113.9|Place"})"});
        open(QStringLiteral("/cellloc"));
        pickGroup(501);
        // "online" must be the number 1; a coordinate that is not a decimal number fails the entry.
        // The last entry's chip turns red once its one lookup is answered: then every entry is done.
        QTRY_VERIFY(chipShows(9, "noSignal"));
        QCOMPARE(server().requestCount(QStringLiteral("getDeviceLatLng")), 1);
        QVERIFY(m_map.callsStartingWith(QStringLiteral("addSpecialMarker(")).isEmpty());
    }

    // Loading another group ends the earlier group's lookups and takes its markers off the map.
    void anotherGroupStopsTheEarlierPass()
    {
        open(QStringLiteral("/cellloc"));
        pickGroup(501);
        QTRY_VERIFY(!m_map.callsStartingWith(QStringLiteral("addSpecialMarker(20008,")).isEmpty());
        m_map.calls.clear();
        pickGroup(503);
        // 20008 was asked once and placed before the list was cleared: this is the removal.
        QTRY_VERIFY(m_map.calls.contains(QStringLiteral("delMarker(20008)")));
        const int asked = latLngAsks(20003);
        // The new group's lookups run to their end, three passes at the pace of the earlier ones.
        QTRY_VERIFY_WITH_TIMEOUT(
            !m_map.callsStartingWith(QStringLiteral("addSpecialMarker(20013,")).isEmpty() &&
                !m_map.callsStartingWith(QStringLiteral("addSpecialMarker(20041,")).isEmpty(),
            10000);
        // 20003 (never ready) belonged to the first group only: at most the lookup on its way when
        // the group changed reached the service since.
        QVERIFY2(latLngAsks(20003) <= asked + 1, qPrintable(QString::number(latLngAsks(20003) - asked)));
    }

    // Reading a day runs on the thread pool: with every pool thread held, the window still turns
    // and the page waits; once released the showing ends.
    void trackDecodesOffTheUiThread()
    {
        server().setFault(QStringLiteral("/gps/20008/2025-08-02.txt"), {.body = QByteArray(50 << 20, 'x')});
        open(QStringLiteral("/track"));
        pickTrackDevice(20008);
        BackgroundPool::Blocked pool;
        const QString text = QStringLiteral("/gps/20008/2025-08-02.txt");
        const int read = LocalService::AnswerLog::read(text);
        pickTrackDay(QDate(2025, 8, 2));
        // The text is in and handed to the held pool; a request answered since lets anything the
        // UI thread would do with it run.
        QTRY_VERIFY_WITH_TIMEOUT(LocalService::AnswerLog::read(text) > read, 20000);
        LocalService::roundTrip(server());
        QCOMPARE(status(), QStringLiteral("Loading GPS data..."));
        pool.release();
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Empty GPS data。"), 20000);
    }

    // Running out of memory while reading a day is a failed showing, not the end of the console.
    void backgroundWorkOutOfMemory()
    {
        QObject receiver;
        std::optional<std::optional<int>> got;
        runInBackground<int>(
            &receiver, []() -> int { throw std::bad_alloc(); },
            [&](std::optional<int> result) { got = result; });
        QTRY_VERIFY(got.has_value());
        QVERIFY(!got->has_value());
        got.reset();
        runInBackground<int>(
            &receiver, [] { return 7; }, [&](std::optional<int> result) { got = result; });
        QTRY_VERIFY(got.has_value());
        QCOMPARE(got->value_or(0), 7);
    }

    // A new device or date drops the kept fixes and asks the service again; a time does not.
    void trackNewDateOrDeviceAsksAgain()
    {
        showDay();
        QCOMPARE(server().requestCount(QStringLiteral("getTracker")), 1);
        pickTrackDay(QDate(2025, 8, 1));
        QTRY_COMPARE(server().requestCount(QStringLiteral("getTracker")), 2);
        QCOMPARE(Sim::queryValue(server().lastRequest(QStringLiteral("getTracker")), QStringLiteral("date")),
                 QStringLiteral("2025-08-01"));
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Loading finished"), 5000);
        pickTrackDevice(20001);
        QTRY_COMPARE(server().requestCount(QStringLiteral("getTracker")), 3);
        QCOMPARE(Sim::queryValue(server().lastRequest(QStringLiteral("getTracker")), QStringLiteral("tuid")),
                 QStringLiteral("20001"));
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Loading finished"), 5000);
    }

    // A showing still waiting for its text is replaced by a newer one: only the newer is drawn.
    void newerShowingReplacesAWaitingOne()
    {
        const QString text = QStringLiteral("/gps/20008/2025-08-02.txt");
        server().setFault(text, {.delayMs = 1500});
        open(QStringLiteral("/track"));
        pickTrackDevice(20008);
        const int read = LocalService::AnswerLog::read(text);
        pickTrackDay(QDate(2025, 8, 2));
        QTRY_VERIFY(server().requestCount(QStringLiteral("/gps/20008/2025-08-02.txt")) > 0);
        pickTrackDay(QDate(2025, 8, 1));
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Loading finished"), 5000);
        // Past the late answer of the earlier day: read, and whatever it set off on the pool done.
        QTRY_VERIFY_WITH_TIMEOUT(LocalService::AnswerLog::read(text) > read, 10000);
        QVERIFY(BackgroundPool::drained());
        LocalService::roundTrip(server());
        QCOMPARE(m_map.callsStartingWith(QStringLiteral("polyline(")).size(), 1);
        const QString start = m_map.callsStartingWith(QStringLiteral("addSpecialMarker(")).value(0);
        QVERIFY2(start.contains(u"'2025-08-01 "), qPrintable(start));
        QCOMPARE(status(), QStringLiteral("Loading finished"));
    }

    // A refused "getTracker" keeps nothing: the next showing, even for a new time, asks again.
    void refusedTrackerKeepsNothing()
    {
        server().setFault(QStringLiteral("getTracker"), {.body = R"({"ret":1,"msg":"no"})", .times = 1});
        open(QStringLiteral("/track"));
        pickTrackDevice(20008);
        pickTrackDay(QDate(2025, 8, 2));
        QTRY_COMPARE(status(), QStringLiteral("Failed"));
        tap("end");
        chooseInSheet("timeSheet", {{"hourWheel", 9}, {"minuteWheel", 15}});
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Loading finished"), 5000);
        QCOMPARE(server().requestCount(QStringLiteral("getTracker")), 2);
    }

    // A pass of the earlier selection, still waiting for its text, places nothing once the
    // selection has changed: the removed marker stays removed.
    void selectionChangeDuringAPass()
    {
        // Long enough for the new choice to be made in the picker while the text is on its way.
        server().setFault(QStringLiteral("/gps/20008/live.txt"), {.delayMs = 3000});
        open(QStringLiteral("/gps"));
        pickDevices({20008, 20009});
        QTRY_VERIFY(server().requestCount(QStringLiteral("/gps/20008/live.txt")) > 0);
        const int answered = LocalService::AnswerLog::read(QStringLiteral("/gps/20008/live.txt"));
        pickDevices({20001});
        QVERIFY(LocalService::AnswerLog::read(QStringLiteral("/gps/20008/live.txt")) == answered);
        QTRY_VERIFY(!m_map.callsStartingWith(QStringLiteral("addSpecialMarker(20001,")).isEmpty());
        // The late text is read, and a pass of the new choice has run after it.
        QTRY_VERIFY_WITH_TIMEOUT(
            LocalService::AnswerLog::read(QStringLiteral("/gps/20008/live.txt")) > answered, 5000);
        const int passes = int(realLocationOrder().size());
        QTRY_VERIFY_WITH_TIMEOUT(realLocationOrder().size() > passes + 1, 5000);
        QVERIFY(m_map.calls.contains(QStringLiteral("delMarker(20008)")));
        QCOMPARE(m_map.callsStartingWith(QStringLiteral("addSpecialMarker(20008,")), QStringList());
        QCOMPARE(m_map.callsStartingWith(QStringLiteral("addSpecialMarker(20009,")), QStringList());
    }

    // A refused "getDeviceLatLng" leaves the entry pending, and asks no more without an empty
    // answer elsewhere.
    void refusedLatLngLeavesThePending()
    {
        server().setFault(QStringLiteral("getDeviceLatLng"), {.body = R"({"ret":1,"msg":"busy"})"});
        const int read = LocalService::AnswerLog::read(QStringLiteral("getDeviceLatLng"));
        open(QStringLiteral("/cellloc"));
        pickGroup(501);
        // The pass's last answer read, and the step the page would take after it.
        QTRY_VERIFY_WITH_TIMEOUT(LocalService::AnswerLog::read(QStringLiteral("getDeviceLatLng")) == read + 5,
                                 5000);
        afterTheCellPagesNextStep();
        QCOMPARE(latLngAsks(20043), 1);
        QCOMPARE(latLngAsks(20001), 1);
        QCOMPARE(latLngAsks(20008), 1);
        QVERIFY(chipShows(20008, "busy"));
        QVERIFY(!chipShows(20008, "noSignal"));
        QVERIFY(chipShows(20002, "noSignal"));
        QVERIFY(m_map.callsStartingWith(QStringLiteral("addSpecialMarker(")).isEmpty());
    }

    // Two groups chosen one after the other: the later choice is shown even when the answer for
    // the earlier one arrives last.
    void groupAnswersOutOfOrder()
    {
        server().setFault(QStringLiteral("getGroupCellLocation"), {.delayMs = 800, .times = 1});
        const int read = LocalService::AnswerLog::read(QStringLiteral("getGroupCellLocation"));
        open(QStringLiteral("/cellloc"));
        pickGroup(501);
        QTRY_COMPARE(server().requestCount(QStringLiteral("getGroupCellLocation")), 1);
        pickGroup(503);
        QTRY_VERIFY(m_console.find<QWidget>(QStringLiteral("chip20013")));
        // The earlier group's late answer, read.
        QTRY_VERIFY_WITH_TIMEOUT(
            LocalService::AnswerLog::read(QStringLiteral("getGroupCellLocation")) == read + 2, 5000);
        QVERIFY(m_console.find<QWidget>(QStringLiteral("chip20013")));
        QVERIFY(!m_console.find<QWidget>(QStringLiteral("chip20003")));
        QCOMPARE(latLngAsks(20003), 0);
    }

    // A map page that stops answering holds no pass for ever: refreshing goes on past the
    // deadline, and the track's status ends.
    void mapThatNeverAnswers()
    {
        const int deadline = WebViewMap::evaluationDeadlineMs;
        WebViewMap::evaluationDeadlineMs = 200;
        open(QStringLiteral("/gps"));
        m_map.silent = true;
        pickDevices({20008});
        QTRY_VERIFY_WITH_TIMEOUT(realLocationOrder().size() >= 3, 10000);

        open(QStringLiteral("/track"));
        m_map.silent = true;
        pickTrackDevice(20008);
        pickTrackDay(QDate(2025, 8, 2));
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Loading finished"), 10000);
        m_map.silent = false;
        WebViewMap::evaluationDeadlineMs = deadline;
    }

    // A renderer that ends takes the map with it: the page says so, the passes go on without it,
    // and opening the page again brings a new view.
    void lostRenderer()
    {
        open(QStringLiteral("/gps"));
        m_map.silent = true;
        pickDevices({20008});
        QTRY_VERIFY(!m_map.callsStartingWith(QStringLiteral("addSpecialMarker(20008,")).isEmpty());
        m_map.loseRenderer();
        m_map.silent = false;
        auto *label = m_console.find<QLabel>(QStringLiteral("check_webview2"));
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("The map has stopped. Open this page again to reload it."));
        QVERIFY(!m_console.find<WebViewMap>(QString())->hasController());
        // The waiting pass ends and the next ones run, their calls dropped.
        QTRY_VERIFY_WITH_TIMEOUT(realLocationOrder().size() >= 3, 10000);

        const int views = m_map.views;
        open(QStringLiteral("/gps"));
        QCOMPARE(m_map.views, views + 1);
        QVERIFY(!m_console.find<QLabel>(QStringLiteral("check_webview2")));
        pickDevices({20008});
        QTRY_VERIFY(!m_map.callsStartingWith(QStringLiteral("addSpecialMarker(20008,")).isEmpty());
    }

    // Settings opened over a map page switch the language: the status line and the map area's
    // text follow.
    void textsFollowALanguageSwitch()
    {
        showDay();
        switchLanguage("zh");
        const QString finished = Messages::tr(QStringLiteral("load_success"));
        QVERIFY(finished != QStringLiteral("Loading finished"));
        QCOMPARE(status(), finished);
        switchLanguage("en");
        QCOMPARE(status(), QStringLiteral("Loading finished"));

        WebViewMap::setFactoryForTesting(nullptr);
        WebViewMap::setModulePathForTesting(QStringLiteral("/nonexistent/libkestrel-mapview.so"));
        m_console.navigator->reset(QStringLiteral("/home"));
        m_console.navigator->open(QStringLiteral("/gps"));
        QTRY_COMPARE(m_console.navigator->currentPage()->request().route(), QStringLiteral("/nowebview2"));
        ConsoleSteps::leaveByBack(m_console);
        auto *label = m_console.find<QLabel>(QStringLiteral("check_webview2"));
        QCOMPARE(label->text(), QStringLiteral("Checking windows WebView2 environment..."));
        QCOMPARE(label->font().pixelSize(), 12);
        switchLanguage("zh");
        QCOMPARE(label->text(), Messages::tr(QStringLiteral("check_webview2")));
        QVERIFY(label->text() != QStringLiteral("Checking windows WebView2 environment..."));
        switchLanguage("en");
    }

    // After a showing the status line carries the figures of the span's WGS-84 fixes, in the
    // interface language; Export waits for a track.
    void trackFiguresFollowTheLanguage()
    {
        open(QStringLiteral("/track"));
        QVERIFY(exportButton()->isDisabled());
        QVERIFY(figures().isEmpty());
        showDay();
        const QList<DayFix> day = wgs84Day();
        QVERIFY(day.size() > 8000);
        QVERIFY(!exportButton()->isDisabled());
        const QRegularExpression english(QStringLiteral(
            "\\A· (\\d+,\\d{3}) fixes · \\d+\\.\\d km · \\d+ h \\d\\d min · max \\d+ km/h\\z"));
        const QRegularExpressionMatch match = english.match(figures());
        QVERIFY2(match.hasMatch(), qPrintable(figures()));
        QCOMPARE(match.captured(1), QLocale(QLocale::English).toString(day.size()));
        QCOMPARE(figures(), QStringLiteral("· ") + TrackFigures::of(day).text());
        switchLanguage("zh");
        QVERIFY2(QRegularExpression(QStringLiteral("\\A· \\d+,\\d{3} 个定位点 · \\d+\\.\\d 公里 · \\d+ 小时 "
                                                   "\\d\\d 分 · 最高 \\d+ 公里/小时\\z"))
                     .match(figures())
                     .hasMatch(),
                 qPrintable(figures()));
        QCOMPARE(buttonText("export"), QStringLiteral("导出"));
        switchLanguage("en");
        QCOMPARE(buttonText("export"), QStringLiteral("Export"));
    }

    // Export is there only while a track is: not after a refusal, not for a span without fixes.
    void trackExportOnlyWithATrack()
    {
        server().setFault(QStringLiteral("getTracker"), {.body = R"({"ret":1,"msg":"no"})", .times = 1});
        open(QStringLiteral("/track"));
        pickTrackDevice(20008);
        pickTrackDay(QDate(2025, 8, 2));
        QTRY_COMPARE(status(), QStringLiteral("Failed"));
        QVERIFY(exportButton()->isDisabled());
        QVERIFY(figures().isEmpty());
        tap("export");
        QVERIFY(!m_console.window.findChild<QFileDialog *>());

        tap("end");
        chooseInSheet("timeSheet", {{"hourWheel", 9}, {"minuteWheel", 15}});
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Loading finished"), 5000);
        QVERIFY(!exportButton()->isDisabled());
        QVERIFY(figures().contains(u" · 9 h "));

        tap("start");
        chooseInSheet("timeSheet", {{"hourWheel", 10}, {"minuteWheel", 0}});
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Empty GPS data。"), 5000);
        QVERIFY(exportButton()->isDisabled());
        QVERIFY(figures().isEmpty());
    }

    // The chosen file type decides the format, and the file holds the fixes as the service sent
    // them, not the shifted positions the map shows.
    void trackExportsTheWgs84Fixes()
    {
        showDay();
        const QList<DayFix> day = wgs84Day();
        const LatLng shown = Gcj02::fromWgs84(day.first().lat, day.first().lng);
        QVERIFY(std::abs(shown.lat - day.first().lat) > 1e-3);
        QTemporaryDir folder;

        tap("export");
        QFileDialog *dialog = exportDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->nameFilters(), QStringList({"GPX (*.gpx)", "KML (*.kml)"}));
        QCOMPARE(QFileInfo(dialog->selectedFiles().value(0)).fileName(),
                 QStringLiteral("巡逻车 5 2025-08-02.gpx"));
        // The second file type, chosen as on screen.
        chooseFileType(dialog, QStringLiteral("KML (*.kml)"));
        QCOMPARE(dialog->selectedNameFilter(), QStringLiteral("KML (*.kml)"));
        saveAs(dialog, folder.filePath(QStringLiteral("patrol")));
        QTRY_COMPARE(
            m_console.visibleToasts(),
            QStringList{u"Track saved to "_qs + QDir::toNativeSeparators(folder.filePath(u"patrol.kml"_qs))});
        QVERIFY(QFileInfo::exists(folder.filePath(QStringLiteral("patrol.kml"))));
        const QList<DayFix> kml = exported(folder.filePath(QStringLiteral("patrol.kml")), "coordinates");
        QCOMPARE(kml.size(), day.size());
        for (qsizetype i = 0; i < day.size(); ++i)
            QVERIFY2(kml.at(i).lat == day.at(i).lat && kml.at(i).lng == day.at(i).lng,
                     qPrintable(QString::number(i)));

        // The saved file's toast lies over the window until it goes.
        m_console.waitForToastsToGo();
        exportAs("GPX (*.gpx)", folder.filePath(QStringLiteral("patrol.gpx")));
        QTRY_COMPARE(
            m_console.visibleToasts(),
            QStringList{u"Track saved to "_qs + QDir::toNativeSeparators(folder.filePath(u"patrol.gpx"_qs))});
        QVERIFY(QFileInfo::exists(folder.filePath(QStringLiteral("patrol.gpx"))));
        const QList<DayFix> gpx = exported(folder.filePath(QStringLiteral("patrol.gpx")), "trkpt");
        QCOMPARE(gpx.size(), day.size());
        for (qsizetype i = 0; i < day.size(); ++i)
            QVERIFY2(gpx.at(i).lat == day.at(i).lat && gpx.at(i).lng == day.at(i).lng &&
                         gpx.at(i).time == day.at(i).time,
                     qPrintable(QString::number(i)));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({"patrol.gpx", "patrol.kml"}));
    }

    // A saved track is told, in the interface language, with the file it went to; the dialog starts
    // in the folder for saved files, not in the one the console happened to be started in.
    void trackExportSaysWhereItWent_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("told");
        QTest::newRow("English") << "en"
                                 << "Track saved to %1";
        QTest::newRow("Chinese") << "zh"
                                 << "轨迹已保存到 %1";
    }

    void trackExportSaysWhereItWent()
    {
        QFETCH(QString, language);
        QFETCH(QString, told);
        showDay();
        if (language != u"en")
            switchLanguage(qPrintable(language));
        tap("export");
        QTRY_VERIFY(exportDialog());
        QCOMPARE(QDir(exportDialog()->directory()).canonicalPath(),
                 QDir(Common::saveFolder()).canonicalPath());
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("patrol.gpx"));
        saveAs(exportDialog(), path);
        QTRY_COMPARE(m_console.visibleToasts(), QStringList{told.arg(QDir::toNativeSeparators(path))});
        QVERIFY(QFileInfo::exists(path));
        if (language != u"en") {
            m_console.waitForToastsToGo();
            switchLanguage("en");
        }
    }

    // A write that fails midway says why and leaves nothing behind.
    void trackExportFailureLeavesNoFile()
    {
        showDay();
        QTemporaryDir folder;
        rlimit before{};
        getrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = before;
        limited.rlim_cur = 16 * 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        const auto restore = qScopeGuard([&before] { setrlimit(RLIMIT_FSIZE, &before); });
        exportAs("GPX (*.gpx)", folder.filePath(QStringLiteral("patrol.gpx")));
        const QString failed = QStringLiteral("Export failed: ");
        QTRY_VERIFY(m_console.visibleToasts().value(0).startsWith(failed));
        QVERIFY(m_console.visibleToasts().value(0).size() > failed.size());
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

private:
    // The open one: a closed dialog lingers until its deletion is processed.
    QFileDialog *exportDialog() const
    {
        for (auto *dialog : m_console.window.findChildren<QFileDialog *>(QStringLiteral("exportDialog"))) {
            if (dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }
    MyButton *exportButton() const { return m_console.find<MyButton>(QStringLiteral("export")); }
    QString figures() const
    {
        auto *label = m_console.find<QLabel>(QStringLiteral("figures"));
        return label->isVisible() ? label->text() : QString();
    }

    // Device 20008's fixes of 2025-08-02 as the service wrote them, the whole day's span.
    QList<DayFix> wgs84Day()
    {
        QObject receiver;
        std::optional<QByteArray> text;
        Manager::getBytesFromURL(server().origin() + QStringLiteral("/gps/20008/2025-08-02.txt"), &receiver,
                                 [&](const QByteArray &t) { text = t; });
        if (!QTest::qWaitFor([&] { return text.has_value(); }, 5000))
            return {};
        const TrackSpan span = TrackSpan::of(QStringLiteral("2025-08-02"), QStringLiteral("00:00:01"),
                                             QStringLiteral("23:59:59"));
        QList<DayFix> kept;
        for (const DayFix &fix : GpsText::dayFixes(*text)) {
            if (span.contains(fix.time))
                kept.append(fix);
        }
        return kept;
    }

    // The file type chosen in the dialog as on screen: its list opened with a click, the type
    // reached with the arrow keys, Return.
    static void chooseFileType(QFileDialog *dialog, const QString &filter)
    {
        auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        QVERIFY(types);
        const int wanted = types->findText(filter);
        QVERIFY(wanted >= 0);
        Hands::click(types);
        QTRY_VERIFY(types->view()->isVisible());
        for (int at = types->currentIndex(); at != wanted; at += at < wanted ? 1 : -1)
            Hands::key(at < wanted ? Qt::Key_Down : Qt::Key_Up);
        Hands::key(Qt::Key_Return);
        QTRY_VERIFY(!types->view()->isVisible());
    }

    // The path typed over the name in the dialog's name field, and Return.
    static void saveAs(QFileDialog *dialog, const QString &path)
    {
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        Hands::retypeInto(name, path);
        Hands::key(Qt::Key_Return);
    }

    void exportAs(const char *filter, const QString &path)
    {
        tap("export");
        QTRY_VERIFY(exportDialog());
        QFileDialog *dialog = exportDialog();
        chooseFileType(dialog, QLatin1String(filter));
        saveAs(dialog, path);
    }

    // The positions of a GPX file's trkpt elements (with their times), or of a KML file's first
    // coordinates element.
    static QList<DayFix> exported(const QString &path, const char *element)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QXmlStreamReader xml(&file);
        QList<DayFix> fixes;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement() || xml.name() != QLatin1String(element))
                continue;
            if (xml.name() == u"coordinates") {
                for (const QString &tuple : xml.readElementText().split(u'\n', Qt::SkipEmptyParts))
                    fixes.append(
                        {0, tuple.section(u',', 1, 1).toDouble(), tuple.section(u',', 0, 0).toDouble()});
                break;
            }
            DayFix fix{0, xml.attributes().value(QLatin1String("lat")).toDouble(),
                       xml.attributes().value(QLatin1String("lon")).toDouble()};
            while (xml.readNextStartElement()) {
                if (xml.name() == u"time")
                    fix.time = QDateTime::fromString(xml.readElementText(), Qt::ISODate).toSecsSinceEpoch();
                else
                    xml.skipCurrentElement();
            }
            fixes.append(fix);
        }
        return xml.hasError() ? QList<DayFix>() : fixes;
    }
};

QTEST_MAIN(TestLocPages)
#include "tst_locpages.moc"
