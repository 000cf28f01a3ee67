/*
 * Checks the home page's dashboard and the settings page against a simulated server. The dashboard
 * tests compare the count cards and the pie chart with a canned answer or with the server's own
 * devices. The settings tests rename the account, switch the language and sign out, then look at
 * the page, the shared Manager and the server for the effect. One session is shared by the class,
 * so a test that changes the language or signs out has to put it back before it ends.
 */
#include "consolefixture.h"
#include "ui/mybutton.h"
#include "ui/mytextfield.h"
#include "ui/piechart.h"

#include <QLabel>

namespace {
// The search goes through the card because both cards hold a label named "count". The card and its
// label must exist, as neither pointer is checked.
QString countOn(QWidget *page, const char *card)
{
    return page->findChild<QWidget *>(QString::fromLatin1(card))
        ->findChild<QLabel *>(QStringLiteral("count"))
        ->text();
}
} // namespace

class TestHomeSettings : public QObject
{
    Q_OBJECT
    ConsoleFixture m_console;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_console.start());
        QVERIFY(m_console.signIn());
    }

    // Without this the canned getStateInfo answer would also reach dashboardFromTheService, which
    // needs the server's real count.
    void cleanup() { m_console.server.clearFaults(); }

    void dashboard_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("devices");
        QTest::addColumn<QString>("groups");
        QTest::addColumn<QStringList>("slices");
        QTest::addColumn<QList<double>>("shares");

        // Shares are percentages of dcount: 4 of 10 online gives 40, and the remaining 6 offline
        // give 60.
        QTest::newRow("10 devices, 4 online")
            << QByteArray(R"({"ret":0,"dcount":10,"gcount":3,"online":4})") << "10"
            << "3" << QStringList{"Online 4", "Offline 6"} << QList<double>{40, 60};
        QTest::newRow("counts as texts")
            << QByteArray(R"({"ret":0,"dcount":"12","gcount":"2","online":"12"})") << "12"
            << "2" << QStringList{"Online 12", "Offline 0"} << QList<double>{100, 0};
        QTest::newRow("no devices, no chart")
            << QByteArray(R"({"ret":0,"dcount":0,"gcount":0,"online":0})") << "0"
            << "0" << QStringList{} << QList<double>{};
        // The refused answer carries a dcount of 5 to show that it is ignored when ret is not 0.
        QTest::newRow("refused: zeros, no chart") << QByteArray(R"({"ret":1,"msg":"no","dcount":5})") << "0"
                                                  << "0" << QStringList{} << QList<double>{};
    }

    void dashboard()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, devices);
        QFETCH(QString, groups);
        QFETCH(QStringList, slices);
        QFETCH(QList<double>, shares);
        Sim::Fault fault;
        fault.body = answer;
        m_console.server.setFault(QStringLiteral("getStateInfo"), fault);
        // Earlier tests have already loaded the home page, so the requests are counted from here.
        // Exactly one more is expected from the reset.
        const int before = m_console.server.requestCount(QStringLiteral("getStateInfo"));
        m_console.navigator->reset(QStringLiteral("/home"));
        Page *home = m_console.navigator->currentPage();
        QTRY_COMPARE(m_console.server.requestCount(QStringLiteral("getStateInfo")), before + 1);
        auto *chart = home->findChild<PieChart *>(QStringLiteral("chart"));
        QTRY_COMPARE(countOn(home, "deviceCard"), devices);
        QCOMPARE(countOn(home, "groupCard"), groups);
        // Sizes are matched before the loop, which indexes the chart's points by the position of
        // the expected slices.
        QTRY_COMPARE(chart->points().size(), slices.size());
        for (qsizetype i = 0; i < slices.size(); ++i) {
            QCOMPARE(chart->points().at(i).x, slices.at(i));
            QCOMPARE(chart->points().at(i).y, shares.at(i));
        }
        QCOMPARE(chart->isVisibleTo(home), !slices.isEmpty());
    }

    void dashboardFromTheService()
    {
        m_console.navigator->reset(QStringLiteral("/home"));
        Page *home = m_console.navigator->currentPage();
        // Taken from the server instead of a fixed number, so the test holds when the simulated
        // account gains or loses devices.
        const QString expected = QString::number(m_console.server.devices(1001).size());
        QTRY_COMPARE(countOn(home, "deviceCard"), expected);
    }

    // The new name must arrive in three places: the Manager, the server's account and the home
    // page that lay beneath the settings all along. The home page is reached with the back
    // control, not reset, so its label has to be updated in place.
    void renameReachesTheFrameBelow()
    {
        m_console.navigator->reset(QStringLiteral("/home"));
        m_console.navigator->open(QStringLiteral("/setting"));
        ConsoleFixture::tap(m_console.find(QStringLiteral("changename")));
        ModalOverlay *dialog = m_console.dialog("inputDialog");
        QVERIFY(dialog);
        Hands::retypeInto(dialog->findChild<MyTextField *>(), QStringLiteral("Night Desk"));
        Hands::key(Qt::Key_Return);
        QTRY_COMPARE(Manager::instance().name, std::optional<QString>(QStringLiteral("Night Desk")));
        QCOMPARE(m_console.server.account(QString::fromLatin1(Sim::demoEmail))->name,
                 QStringLiteral("Night Desk"));
        // The service's answer shows over the page; the back control is reached once it has gone.
        QTRY_VERIFY(!m_console.visibleToasts().isEmpty());
        m_console.waitForToastsToGo();
        ConsoleFixture::tap(m_console.find(QStringLiteral("back")));
        QTRY_COMPARE(m_console.navigator->currentName(), QStringLiteral("/home"));
        auto *name = m_console.find<QLabel>(QStringLiteral("accountName"));
        QCOMPARE(name->text(), QStringLiteral("Night Desk"));
    }

    void languageRowAndSignOut()
    {
        // Set before the settings page opens, so the language row is built under this locale.
        // English is restored further down; the chart labels in dashboard_data are English.
        Messages::setCurrentLocale(Messages::InterfaceLocale{QStringLiteral("zh"), QString()});
        m_console.navigator->reset(QStringLiteral("/home"));
        m_console.navigator->open(QStringLiteral("/setting"));
        const auto *row = m_console.find(QStringLiteral("switchlang"));
        QVERIFY(!row->findChildren<QLabel *>(QString(), Qt::FindChildrenRecursively).isEmpty());
        bool showsZh = false;
        for (auto *label : row->findChildren<QLabel *>())
            showsZh = showsZh || label->text() == u"ZH";
        QVERIFY(showsZh);
        Messages::setCurrentLocale(Messages::InterfaceLocale{QStringLiteral("en"), QStringLiteral("US")});

        // Signing out must be purely local: the request total taken here has to be unchanged after
        // the tap.
        const int requests = m_console.server.requests().size();
        ConsoleFixture::tap(m_console.find<MyButton>(QStringLiteral("logout")));
        // Only the login page may remain on the stack, leaving no signed-in page to go back to.
        QCOMPARE(m_console.navigator->stackNames(), QStringList{"/login"});
        QCOMPARE(Manager::instance().token, std::nullopt);
        QCOMPARE(Manager::instance().userId, 0);
        QCOMPARE(m_console.server.requests().size(), requests);
        // Restores the shared session and shows that signing in works again after a sign-out.
        QVERIFY(m_console.signIn());
    }
};

QTEST_MAIN(TestHomeSettings)
#include "tst_homesettings.moc"
