/*
 * Times the watch feature at three levels: the diff of one poll, the requests of a whole watching
 * pass, and the alert panel's filtering and painting. The pass benchmark runs against a simulated
 * server in the same process, so client and server both progress only while waitFor spins the
 * event loop. The panel benchmarks fill the shared Alerts store and paint into an image, so no
 * window has to be shown. The watcher, watch list, session and alerts are process-wide instances
 * that outlive a single benchmark, and main prepares the application and the watcher before any
 * benchmark runs.
 */
#include "alerts.h"
#include "lists/alertfiltermodel.h"
#include "lists/alertlistmodel.h"
#include "lists/alertrowdelegate.h"
#include "manager.h"
#include "messages.h"
#include "session.h"
#include "signin.h"
#include "simserver.h"
#include "ui/rowlistview.h"
#include "watcher.h"
#include "watchlist.h"

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrlQuery>

#include <benchmark/benchmark.h>

namespace {

// Ten thousand watched devices seen in one poll, a hundred of them changed since the last.
void diffOfAPoll(benchmark::State &state)
{
    const int devices = int(state.range(0));
    QHash<qint64, bool> last;
    // The two polls are applied in turn, so each one differs from the one before it. The starting
    // state equals polls[1], which makes the first poll applied a change too.
    QList<WatchDiff::Seen> polls[2];
    for (int i = 0; i < devices; ++i) {
        last.insert(100000 + i, i % 3 != 0);
        // Flips devices whose index divides by 100 but not by 3. Of 10,000 devices that is 100
        // less the 34 that divide by 300, so 66 differ between the polls.
        polls[0].append({100000 + i, i % 3 != 0 ? i % 100 != 0 : false});
        polls[1].append({100000 + i, i % 3 != 0});
    }
    int changes = 0;
    int turn = 0;
    for (auto _ : state) {
        changes = int(WatchDiff::apply(last, polls[turn]).size());
        turn = 1 - turn;
        benchmark::DoNotOptimize(changes);
    }
    state.counters["changed"] = changes;
}
BENCHMARK(diffOfAPoll)->Arg(10000)->Unit(benchmark::kMillisecond);

// Runs the event loop until the condition holds, or for at most ten seconds.
bool waitFor(const std::function<bool()> &done)
{
    QEventLoop loop;
    QTimer tick;
    // The condition is looked at only on a tick, so even one that already holds costs a turn of
    // the loop, about a millisecond.
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    tick.start(1);
    // Tying the timeout to the loop object drops it when the function returns early; it cannot
    // fire on a loop that is gone.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    // Asked once more after the loop, so false means the time ran out.
    return done();
}

// What the service sends back for the requests one pass made, asked again the same way.
qint64 answerBytes(Sim::Server &server, const QList<Sim::Request> &requests)
{
    QNetworkAccessManager network;
    qint64 bytes = 0;
    int open = 0;
    for (const Sim::Request &request : requests) {
        QUrl url(server.origin() + request.path);
        QUrlQuery query;
        // QUrlQuery takes its items as already encoded. Without the encoding here, a value holding
        // & or % would be read as query syntax.
        for (const auto &[key, value] : request.query)
            query.addQueryItem(key, QString::fromUtf8(QUrl::toPercentEncoding(value)));
        url.setQuery(query);
        QNetworkRequest ask(url);
        for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it) {
            if (it.key() == u"authorization" || it.key() == u"range" || it.key() == u"content-type")
                ask.setRawHeader(it.key().toLatin1(), it.value().toLatin1());
        }
        QNetworkReply *reply = request.verb == u"POST" ? network.post(ask, request.body) : network.get(ask);
        ++open;
        QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply] {
            bytes += reply->readAll().size();
            --open;
            reply->deleteLater();
        });
    }
    // The replies' handlers write to this function's locals, so it has to wait here before adding
    // up is finished.
    waitFor([&] { return open == 0; });
    return bytes;
}

// 1,000 devices of the account in 20 groups of 50: one pass watching the groups, and one watching
// the same devices one by one.
void requestsOfAPass(benchmark::State &state)
{
    const bool byGroup = state.range(0) == 1;
    Sim::Server server;
    server.listen();
    Manager::API_BASE = server.origin() + QStringLiteral("/api/mini");
    Sim::Data &data = server.data();
    const int owner = data.accountByEmail(QString::fromLatin1(Sim::demoEmail))->userId;
    // Clears the account's own devices and groups first, so that it owns just the 1,000 devices
    // and 20 groups made below.
    data.devices.removeIf([owner](const Sim::Device &d) { return d.userId == owner; });
    data.groups.removeIf([owner](const Sim::Group &g) { return g.userId == owner; });
    for (int g = 0; g < 20; ++g) {
        Sim::Group group{9000 + g, owner, QStringLiteral("Shift %1").arg(g), {}};
        for (int i = 0; i < 50; ++i) {
            Sim::Device device;
            // Gives each device its own number across groups: group 0 starts at 300000 and group
            // 19 ends at 300000 + 950 + 49 = 300999.
            device.uid = 300000 + g * 50 + i;
            device.userId = owner;
            device.imei = QStringLiteral("8647310%1").arg(device.uid, 8, 10, QLatin1Char('0'));
            device.name = QStringLiteral("Unit %1").arg(device.uid);
            device.online = i % 4 != 0;
            data.devices.append(device);
            group.members.append({device.uid, 0});
        }
        data.groups.append(group);
    }
    bool signedIn = false;
    QObject receiver;
    SignIn::login(QString::fromLatin1(Sim::demoEmail), QString::fromLatin1(Sim::demoPassword), &receiver,
                  [&](const Envelope &e) { signedIn = e.isSuccess(); });
    waitFor([&] { return signedIn; });
    WatchList &list = WatchList::instance();
    for (const Sim::Group &g : std::as_const(data.groups)) {
        if (!byGroup)
            break;
        list.setGroup(g.id, g.title, true);
    }
    for (const Sim::Device &d : std::as_const(data.devices)) {
        if (byGroup)
            break;
        list.setDevice(d.uid, d.name, true);
    }

    Watcher &watcher = Watcher::instance();
    QList<Sim::Request> pass;
    for (auto _ : state) {
        // A pass may be half done at this moment. With 7 passes finished, the first wait ends at
        // 8, the record is cleared, and the second wait ends at 9, leaving the requests of one
        // whole pass. The measured time therefore includes the waiting between passes.
        const int after = watcher.passes() + 1;
        waitFor([&] { return watcher.passes() >= after; });
        server.clearRequests();
        waitFor([&] { return watcher.passes() >= after + 1; });
        pass = server.requests();
    }
    state.counters["requests"] = double(pass.size());
    // Replays the recorded requests with their authorization header, so it comes before the
    // sign-out below.
    state.counters["answer_bytes"] = double(answerBytes(server, pass));
    state.SetLabel(byGroup ? "20 watched groups" : "1,000 watched devices, no group");
    Session::instance().signedOut();
}
BENCHMARK(requestsOfAPass)->Arg(1)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond);

void raiseAlerts(int count)
{
    // The store is shared, so entries left by an earlier panel would add to the count.
    Alerts::instance().clear();
    for (int i = 0; i < count; ++i) {
        Alert what;
        what.uid = 100000 + i;
        what.subject = i % 2 ? QStringLiteral("巡逻车 %1 东门").arg(i) : QStringLiteral("Forklift %1").arg(i);
        what.text = QStringLiteral("Went offline");
        what.last = QDateTime::currentDateTime().addSecs(-i);
        // Every fifth alert is a CameBack, 2,000 of 10,000; each has its own uid.
        Alerts::instance().raise(i % 5 ? Alert::Kind::WentOffline : Alert::Kind::CameBack, what.uid, what);
    }
}

// The panel's list with 10,000 entries as the page shows it: model, filter, and painted rows.
struct Panel
{
    // Members are destroyed in reverse order, so the view goes before the filter it shows, and the
    // filter before its source model.
    AlertListModel model;
    AlertFilterModel filter;
    RowListView view;
    QImage canvas;

    Panel()
    {
        raiseAlerts(10000);
        filter.setSourceModel(&model);
        view.setUniformItemSizes(true);
        view.setModel(&filter);
        // The view does not take ownership of a delegate; the parent given here is what deletes
        // it.
        view.setItemDelegate(new AlertRowDelegate(&view));
        view.resize(1100, 700);
        canvas = QImage(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    }

    // What the next frame does: lay the rows out and paint the visible ones.
    void paint(int firstRow)
    {
        // Qt would otherwise put the layout off to a later event, outside the measured frame.
        view.doItemsLayout();
        // A filter can leave fewer rows than the one asked for, so the row is held to the last
        // one, and an empty list is not scrolled.
        if (filter.rowCount() > 0)
            view.scrollTo(filter.index(qMin(firstRow, filter.rowCount() - 1), 0),
                          QAbstractItemView::PositionAtTop);
        view.viewport()->render(&canvas);
    }
};

// The alert panel with 10,000 entries: a keystroke of its search, or picking a kind, and the
// frame that follows.
void panelFilter(benchmark::State &state)
{
    Panel panel;
    AlertFilterModel &filter = panel.filter;
    const bool byKind = state.range(0) == 1;
    for (auto _ : state) {
        if (byKind)
            filter.setKind(Alert::Kind::CameBack);
        else
            filter.setSearch(QStringLiteral("forklift 12"));
        panel.paint(0);
        // Undoing the filter is kept off the clock, and each round starts again from the full
        // list.
        state.PauseTiming();
        filter.setKind(std::nullopt);
        filter.setSearch(QString());
        state.ResumeTiming();
    }
    state.SetLabel(byKind ? "kind: came back" : "text: forklift 12");
}
BENCHMARK(panelFilter)->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond);

// Scrolling the 10,000 entries a screen at a time, each frame painted.
void panelScroll(benchmark::State &state)
{
    Panel panel;
    int row = 0;
    for (auto _ : state) {
        panel.paint(row);
        // A hundred rounds reach row 99 * 12 = 1188, so the wrap matters only for longer runs.
        row = (row + 12) % 10000;
    }
}
BENCHMARK(panelScroll)->Iterations(100)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The platform plugin is chosen when QApplication is constructed, so this must come first. A
    // platform set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    Messages::setCurrentLocale(Messages::InterfaceLocale{QStringLiteral("en"), QStringLiteral("US")});
    // Set before the watcher is first fetched on the next line, so it is in place from the start.
    Watcher::passMs = 50;
    Watcher::instance();
    // QApplication has by now removed the arguments it knows from argv, and the benchmark library
    // reads what remains.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
