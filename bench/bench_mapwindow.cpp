/*
 * Measures opening a map window, waiting for its first refresh pass and closing it again, against
 * a simulated service and a fake map. The order of the setup matters: the service listens and is
 * seeded before sign-in, the devices and their fixes are registered before a window asks for them,
 * and the map factory is replaced before the first window opens. A warm-up window then absorbs
 * one-time costs, and the loop gathers script and memory totals that are averaged at the end.
 */
#include "fakemapview.h"
#include "lists/fixagelist.h"
#include "manager.h"
#include "mapwindow.h"
#include "page/locgpslocation.h"
#include "signin.h"
#include "simserver.h"
#include "webviewmap.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <unistd.h>

// A map window on 200 devices: what one refresh pass costs the console (the web view itself is a
// stand-in that keeps the script it is handed; the real one is about 270 MB of its own).
namespace {

constexpr int deviceCount = 200;

// The second field of statm is the resident size in pages; with 4,096-byte pages, 25,000 pages
// give 100,000 kB. An unreadable file gives 0.
long residentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// Spins the event loop briefly so that events already queued, such as deferred deletions, can be
// delivered.
void turn()
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
}

void mapWindow200Devices(benchmark::State &state)
{
    Sim::Server server;
    server.listen();
    server.loadSeed();
    Manager::API_BASE = server.origin() + QStringLiteral("/api/mini");
    QObject receiver;
    bool signedIn = false;
    QEventLoop wait;
    SignIn::login(QString::fromLatin1(Sim::demoEmail), QString::fromLatin1(Sim::demoPassword), &receiver,
                  [&](const Envelope &e) {
                      signedIn = e.isSuccess();
                      wait.quit();
                  });
    wait.exec();
    if (!signedIn) {
        state.SkipWithError("no sign-in");
        return;
    }
    QList<SIMPLE_DEVICE> devices;
    // The new devices join the account of the first seeded one, so the seed must hold at least one
    // device.
    const int owner = server.data().devices.constFirst().userId;
    for (int i = 0; i < deviceCount; ++i) {
        Sim::Device device;
        device.uid = 30001 + i;
        device.userId = owner;
        // Padding to 13 digits after "86" makes 15 in all: the first device gets 860000000030001.
        device.imei = QStringLiteral("86%1").arg(30001 + i, 13, 10, QLatin1Char('0'));
        device.name = QStringLiteral("Unit %1").arg(i + 1);
        server.data().devices.append(device);
        // One fix each, at 10:15 China time on 2025-08-03, spread over a few kilometres.
        const QByteArray fix = "1754187300:LAT=" + QByteArray::number(22.50 + 0.0005 * i, 'f', 6) +
                               ",LNG=" + QByteArray::number(113.90 + 0.0005 * (i % 40), 'f', 6) +
                               ",SPD=0,SAT=9";
        // The path carries the uid, so each device gets its own fix. Device i = 45 lies at
        // 22.522500, 113.902500: longitude starts over every 40 devices while latitude keeps
        // rising, so no two share a point.
        server.setFault(QStringLiteral("/gps/%1/live.txt").arg(device.uid), {.body = fix});
        SIMPLE_DEVICE simple;
        simple.uid = device.uid;
        simple.name = device.name;
        devices.append(simple);
    }
    FakeMapFactory map;
    WebViewMap::setFactoryForTesting(&map);
    LocGpsLocationPage::deviceGapMs = 0;
    // An hour, far longer than a pass, keeps a second refresh out of the measurement.
    LocGpsLocationPage::refreshMs = 3600 * 1000;

    // Fonts, styles and the first list are made once for the process, not per window.
    {
        // QPointer turns null if closing deletes the window.
        QPointer<MapWindow> warmUp = MapWindow::open(devices.mid(0, 1));
        QEventLoop loop;
        QObject::connect(warmUp->live(), &LiveFixes::passFinished, &loop, &QEventLoop::quit);
        loop.exec();
        warmUp->close();
        turn();
    }
    long windowKb = 0;
    int evaluations = 0;
    qsizetype statements = 0;
    for (auto _ : state) {
        const long before = residentKb();
        // The evaluation count runs on across windows and needs a difference, whereas the call
        // list is emptied for each one.
        const int evaluatedBefore = map.evaluations;
        map.calls.clear();
        QPointer<MapWindow> window = MapWindow::open(devices);
        QEventLoop loop;
        QObject::connect(window->live(), &LiveFixes::passFinished, &loop, &QEventLoop::quit);
        loop.exec();
        turn();
        evaluations += map.evaluations - evaluatedBefore;
        statements += map.calls.size();
        // Read while the window is still open, so its memory is included.
        windowKb += residentKb() - before;
        window->close();
        // Timing is not paused, so closing and this turn count towards the result.
        turn();
    }
    // The fake map is a local object, so the factory pointer must be dropped before it goes out of
    // scope.
    WebViewMap::setFactoryForTesting(nullptr);
    const double passes = double(state.iterations());
    state.counters["devices"] = deviceCount;
    // The first pass also removes the (no) earlier markers, in an evaluation of its own.
    state.counters["evaluations_per_pass"] = evaluations / passes;
    state.counters["statements_per_pass"] = double(statements) / passes;
    state.counters["resident_kB_per_window"] = double(windowKb) / passes;
}
BENCHMARK(mapWindow200Devices)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Both variables are set before QApplication is constructed, because Qt reads them while
    // starting up; values from the caller's environment win.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "kestrel.*.info=false");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
