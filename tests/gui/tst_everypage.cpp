#include "basepage.h"
#include "consolefixture.h"
#include "hands.h"
#include "localservice.h"
#include "records.h"
#include "request.h"
#include "routecases.h"

#include <QPointer>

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

// The suite runs in shards side by side (KESTREL_EVERYPAGE_SHARD="i/n", i from 0): it waits for
// the service and for toasts more than it computes.
bool inThisShard(int routeIndex)
{
    const QList<QByteArray> shard = qgetenv("KESTREL_EVERYPAGE_SHARD").split('/');
    if (shard.size() != 2)
        return true;
    const int count = qMax(1, shard.at(1).toInt());
    return routeIndex % count == shard.at(0).toInt();
}

class TestEveryPage : public QObject
{
    Q_OBJECT

    ConsoleFixture m_console;
    QPointer<Page> m_settledStart;

    Navigator *navigator() const { return m_console.navigator; }

    QString status() const
    {
        auto *label = m_console.find<QLabel>(QStringLiteral("loadStatus"));
        return label && label->isVisible() ? label->text() : QString();
    }

    // The page a case opens its route from: home, or for home itself the settings page.
    static QString startFor(const QString &route)
    {
        return route == u"/home" ? QStringLiteral("/setting") : QStringLiteral("/home");
    }

    // A fresh start page alone, its own first request already answered, so it is not taken for one
    // of the page under test.
    void showStartAlone(const QString &start)
    {
        Sim::Server &server = m_console.server;
        server.clearFaults();
        const int before = server.requestCount(QStringLiteral("getStateInfo"));
        navigator()->reset(start);
        if (start == u"/home")
            QTRY_VERIFY_WITH_TIMEOUT(server.requestCount(QStringLiteral("getStateInfo")) > before, 20000);
        auto *page = qobject_cast<BasePageWidget *>(navigator()->currentPage());
        QTRY_VERIFY_WITH_TIMEOUT(!page || page->state()->loadState != DL::LOADING, 20000);
        m_console.waitForToastsToGo();
        m_settledStart = navigator()->currentPage();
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
        // The closed pages go, aborting what they had on its way; the network's own thread frees
        // those transfers before it takes a request sent after them, whose answer is the marker.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        LocalService::roundTrip(m_console.server);
    }

    void everyRouteHasARow() { QCOMPARE(coveredRoutes(), navigator()->routes()); }

    void everyPageUnderEveryFault_data()
    {
        QTest::addColumn<int>("routeIndex");
        QTest::addColumn<int>("faultIndex");
        for (int r = 0; r < routeCases().size(); ++r) {
            if (!inThisShard(r))
                continue;
            // A page that asks nothing as it opens meets no fault: it is opened once.
            const int faults = routeCases().at(r).asksOnOpen ? int(faultCases().size()) : 1;
            for (int f = 0; f < faults; ++f) {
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

        // Cases start from a settled page alone, made anew only when a case replaced it.
        Sim::Server &server = m_console.server;
        const QString start = startFor(QString::fromLatin1(route.route));
        if (navigator()->stackNames() != QStringList{start} || navigator()->currentPage() != m_settledStart)
            showStartAlone(start);
        server.clearRequests();
        server.setFault(QString::fromLatin1(Sim::everyMethod), fault.fault);
        // The country list is fetched once per run; each case meets the page as a fresh start does.
        Manager::instance().countries.clear();

        navigator()->open(QString::fromLatin1(route.route), route.params, route.argument);
        QVERIFY(navigator()->currentPage());
        if (route.act)
            route.act(m_console);
        // Only the service's own addresses take the fault; a map page or a GPS text does not.
        const auto askedService = [&] {
            for (const Sim::Request &request : server.requests()) {
                if (request.path.startsWith(QLatin1String("/api/mini/")))
                    return true;
            }
            return false;
        };
        // Pages start loading 300 ms after they are shown; a busy machine may take its time, and a
        // page that should ask and never does is a failure, not a case to skip.
        const bool asked = route.asksOnOpen && QTest::qWaitFor(askedService, 20000);
        if (route.asksOnOpen)
            QVERIFY2(asked, "the page sent the service no request");

        if (asked && fault.refusesSignIn) {
            QTRY_VERIFY_WITH_TIMEOUT(onLoginPage(), 20000);
            showStartAlone(start);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(status() != Messages::tr(QStringLiteral("loading")), 20000);
            QVERIFY2(!onLoginPage() || name == u"/" || name == u"/login",
                     qPrintable(navigator()->stackNames().join(u' ')));
        }
        server.clearFaults();

        // The service is well again: the side menu, where the page has one, and back still work,
        // once the toast the fault left has gone as a user waits for it.
        if (navigator()->currentName() == name) {
            m_console.waitForToastsToGo(20000);
            const bool onGroups = name.startsWith(u"/grouplist");
            const QString entry = onGroups ? QStringLiteral("mydevice") : QStringLiteral("mygroup");
            if (auto *menuEntry = m_console.find<QWidget>(entry)) {
                Hands::click(menuEntry);
                QTRY_COMPARE_WITH_TIMEOUT(
                    navigator()->currentName(),
                    onGroups ? QStringLiteral("/devicelist") : QStringLiteral("/grouplist"), 20000);
                QTRY_VERIFY_WITH_TIMEOUT(status().isEmpty(), 20000);
                m_console.waitForToastsToGo(20000);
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
                Hands::click(back);
            else
                navigator()->back();
        }
        // The unknown-route page's link replaces it by a new home page. A busy machine may take its
        // time; the bound only catches a page that never goes.
        QTRY_VERIFY_WITH_TIMEOUT(navigator()->currentName() == u"/home" || navigator()->currentName() == start,
                                 20000);
    }
};

QTEST_MAIN(TestEveryPage)
#include "tst_everypage.moc"
