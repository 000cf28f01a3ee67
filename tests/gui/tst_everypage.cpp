#include "consolefixture.h"
#include "records.h"
#include "request.h"
#include "routecases.h"

#include <QSet>

// Every route of the route table, opened against a service that fails in each way it can: the
// console keeps running, the page does not stay loading (or the login page takes over when the
// sign-in is refused), and back and the side menu still work once the service is well again.
namespace {

constexpr auto shortTimeout = std::chrono::milliseconds(1000);

struct FaultCase
{
    const char *name;
    Sim::Fault fault;
    bool refusesSignIn = false;
};

// The service's own method on another origin of the same machine; the service is running by the
// time the cases are made.
QByteArray elsewhere()
{
    return "http://localhost:" + QByteArray::number(QUrl(Manager::API_BASE).port()) +
           "/api/mini/api.php?method=getStateInfo";
}

// A success of 200,000 members, most of them unknown to every page: about 3 MB.
QByteArray wideObject()
{
    QByteArray body = R"({"ret":0,"msg":"wide")";
    for (int i = 0; i < 200'000; ++i)
        body += ",\"m" + QByteArray::number(i) + "\":" + QByteArray::number(i);
    return body + '}';
}

const QList<FaultCase> &faultCases()
{
    static const QList<FaultCase> cases = {
        {"empty body", {.body = ""}},
        {"204", {.status = 204, .body = ""}},
        {"404", {.status = 404, .body = "not found"}},
        {"500", {.status = 500, .body = R"({"ret":0,"msg":"oops"})"}},
        {"not JSON", {.body = "<html>busy</html>"}},
        {"JSON array", {.body = R"([{"ret":0}])"}},
        {"ret -4", {.body = R"({"ret":-4,"msg":"expired"})"}, true},
        {"ret -999", {.body = R"({"ret":-999,"msg":"elsewhere"})"}, true},
        {"dropped connection", {.drop = true}},
        {"black hole", {.hold = true}},
        {"redirect to another origin", {.location = elsewhere()}},
        {"oversized reply", {.bodyBytes = Manager::replyLimit + 1, .lengthUnsaid = true}},
        {"wide object", {.body = wideObject()}},
    };
    return cases;
}

QString nameOf(const RouteCase &route)
{
    return RouteRequest::nameOf(QString::fromLatin1(route.route), route.params);
}

} // namespace

class TestEveryPage : public QObject
{
    Q_OBJECT

    ConsoleFixture m_console;
    // Routes that sent no request under the first fault: the other faults cannot reach them.
    QSet<QString> m_quiet;
    QPointer<Page> m_settledHome;

    Navigator *navigator() const { return m_console.navigator; }

    QString status() const
    {
        auto *label = m_console.find<QLabel>(QStringLiteral("loadStatus"));
        return label && label->isVisible() ? label->text() : QString();
    }

    // A fresh home page alone, its own first request already out, so it is not taken for one of
    // the page under test.
    void showHomeAlone()
    {
        Sim::Server &server = m_console.server;
        server.clearFaults();
        const int before = server.requestCount(QStringLiteral("getStateInfo"));
        navigator()->reset(QStringLiteral("/home"));
        (void)QTest::qWaitFor([&] { return server.requestCount(QStringLiteral("getStateInfo")) > before; },
                              5000);
        QTest::qWait(100);
        m_settledHome = navigator()->currentPage();
    }

    bool onLoginPage() const { return navigator()->stackNames() == QStringList{QStringLiteral("/login")}; }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_console.start());
        QVERIFY(m_console.signIn());
        Request::setTimeout(shortTimeout);
    }

    // Nothing may be in flight at exit: the network's own thread frees an aborted transfer only
    // when it gets to run.
    void cleanupTestCase()
    {
        Request::setTimeout(std::chrono::seconds(30));
        navigator()->reset(QStringLiteral("/login"));
        QTest::qWait(300);
    }

    void everyRouteHasARow() { QCOMPARE(coveredRoutes(), navigator()->routes()); }

    void everyPageUnderEveryFault_data()
    {
        QTest::addColumn<int>("routeIndex");
        QTest::addColumn<int>("faultIndex");
        for (int r = 0; r < routeCases().size(); ++r) {
            for (int f = 0; f < faultCases().size(); ++f) {
                const QString name = nameOf(routeCases().at(r)) + QStringLiteral(", ") +
                                     QString::fromLatin1(faultCases().at(f).name);
                QTest::newRow(qPrintable(name)) << r << f;
            }
        }
    }

    void everyPageUnderEveryFault()
    {
        QFETCH(int, routeIndex);
        QFETCH(int, faultIndex);
        const RouteCase &route = routeCases().at(routeIndex);
        const FaultCase &fault = faultCases().at(faultIndex);
        const QString name = nameOf(route);
        if (m_quiet.contains(name))
            QSKIP("the page sends no request when it opens");

        // Cases start from a settled home page alone, made anew only when a case replaced it.
        Sim::Server &server = m_console.server;
        if (navigator()->stackNames() != QStringList{QStringLiteral("/home")} ||
            navigator()->currentPage() != m_settledHome)
            showHomeAlone();
        server.clearRequests();
        server.setFault(QString::fromLatin1(Sim::everyMethod), fault.fault);

        navigator()->open(QString::fromLatin1(route.route), route.params, route.argument);
        QVERIFY(navigator()->currentPage());
        if (route.act)
            route.act(m_console);
        // Pages start loading 300 ms after they are shown.
        // Only the service's own addresses take the fault; a map page or a GPS text does not.
        const auto askedService = [&] {
            for (const Sim::Request &request : server.requests()) {
                if (request.path.startsWith(QLatin1String("/api/mini/")))
                    return true;
            }
            return false;
        };
        // The first fault finds out whether the page asks at all; after that it is known to ask, and
        // a busy machine may take its time.
        const bool asked = QTest::qWaitFor(askedService, faultIndex == 0 ? 3000 : 20000);
        if (!asked && faultIndex == 0)
            m_quiet.insert(name);

        if (asked && fault.refusesSignIn) {
            QTRY_VERIFY_WITH_TIMEOUT(onLoginPage(), 3000);
            showHomeAlone();
        } else {
            const int patience = int(shortTimeout.count()) + 2000;
            QTRY_VERIFY_WITH_TIMEOUT(status() != Messages::tr(QStringLiteral("loading")), patience);
            QTest::qWait(200); // a page's later requests
            QVERIFY2(!onLoginPage() || name == u"/" || name == u"/login",
                     qPrintable(navigator()->stackNames().join(u' ')));
            QVERIFY(status() != Messages::tr(QStringLiteral("loading")));
        }
        server.clearFaults();

        // The service is well again: the side menu, where the page has one, and back still work.
        if (navigator()->currentName() == name) {
            const bool onGroups = name.startsWith(u"/grouplist");
            const QString entry = onGroups ? QStringLiteral("mydevice") : QStringLiteral("mygroup");
            if (auto *menuEntry = m_console.find<QWidget>(entry)) {
                ConsoleFixture::tap(menuEntry);
                QTRY_COMPARE_WITH_TIMEOUT(
                    navigator()->currentName(),
                    onGroups ? QStringLiteral("/devicelist") : QStringLiteral("/grouplist"), 20000);
                QTRY_VERIFY_WITH_TIMEOUT(status().isEmpty(), 20000);
            }
            // A redraw makes the back control anew and shows it on the next turn; the old one
            // waits for deletion meanwhile.
            QCoreApplication::sendPostedEvents();
            QWidget *back = nullptr;
            for (QWidget *candidate :
                 navigator()->currentPage()->findChildren<QWidget *>(QStringLiteral("back"))) {
                if (candidate->isVisible())
                    back = candidate;
            }
            if (back)
                ConsoleFixture::tap(back);
            else
                navigator()->back();
        }
        // The unknown-route page's link replaces it by a new home page. A busy machine may take its
        // time; the bound only catches a page that never goes.
        QTRY_COMPARE_WITH_TIMEOUT(navigator()->currentName(), QStringLiteral("/home"), 20000);
    }
};

QTEST_MAIN(TestEveryPage)
#include "tst_everypage.moc"
