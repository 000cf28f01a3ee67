// Script calls delivered to the local service's map page, loaded in the web view offscreen: a
// pass of 1,000 calls in one evaluation against the same calls each awaited in turn.
#include "manager.h"
#include "simserver.h"
#include "webviewmap.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int calls = 1000;

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// A local event loop, not QTest::qWaitFor: that sleeps 10 ms between looks, which would be
// measured along with every awaited call.
bool await(const std::function<void(WebViewMap::Done)> &start, int timeoutMs = 120000)
{
    QEventLoop loop;
    bool done = false;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    start([&] {
        done = true;
        loop.quit();
    });
    if (!done)
        loop.exec();
    return done;
}

double oneEvaluation(WebViewMap &map, QObject *receiver)
{
    MapCalls pass;
    for (int i = 0; i < calls; ++i)
        pass.addMarker(i, 22.5 + i * 1e-4, 113.9 + i * 1e-4,
                       QStringLiteral("2025-08-03 10:15:%1").arg(i % 60));
    QElapsedTimer timer;
    timer.start();
    if (!await([&](WebViewMap::Done done) { map.run(pass, receiver, done); }))
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

double awaitedOneByOne(WebViewMap &map, QObject *receiver)
{
    QElapsedTimer timer;
    timer.start();
    int next = 0;
    std::function<void()> step;
    const bool finished = await([&](WebViewMap::Done allDone) {
        step = [&, allDone] {
            if (next == calls) {
                allDone();
                return;
            }
            const int i = next++;
            map.addMarker(i, 22.5 + i * 1e-4, 113.9 + i * 1e-4,
                          QStringLiteral("2025-08-03 10:15:%1").arg(i % 60), receiver, step);
        };
        step();
    });
    return finished ? double(timer.nsecsElapsed()) / 1e6 : -1;
}

// A day of fixes every 2 s as the track page draws it: every fourth fix marked, start and end,
// and the line through all of them, in one evaluation.
double dayTrack(WebViewMap &map, QObject *receiver)
{
    constexpr int fixes = 43200;
    MapCalls pass;
    QList<MapPoint> line;
    line.reserve(fixes);
    for (int i = 0; i < fixes; ++i) {
        const MapPoint p{22.5 + (i % 2000) * 1e-4, 113.9 + i * 2e-6};
        line.append(p);
        if (i % 4 == 0)
            pass.addMarker(1754150400 + 2 * i, p.lat, p.lng, QStringLiteral("2025-08-03 10:15:02"));
    }
    pass.addSpecialMarker(1754150400, line.first().lat, line.first().lng, QStringLiteral("start"),
                          QStringLiteral("start.png"));
    pass.addSpecialMarker(1754150400 + 2 * (fixes - 1), line.last().lat, line.last().lng,
                          QStringLiteral("end"), QStringLiteral("end.png"));
    pass.polyline(line);
    QElapsedTimer timer;
    timer.start();
    if (!await([&](WebViewMap::Done done) { map.run(pass, receiver, done); }))
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    Sim::Server server;
    if (!server.listen())
        return 1;
    Manager::API_BASE = server.origin() + QStringLiteral("/api/mini");

    QWidget window;
    WebViewMap map;
    bool available = false;
    if (!await([&](WebViewMap::Done done) {
            map.initMap(&window, [&, done](bool ok) {
                available = ok;
                done();
            });
        }) ||
        !available) {
        std::fprintf(stderr, "the map view module could not be loaded\n");
        return 1;
    }
    QWidget *view = map.getMapWdiget({});
    view->setParent(&window);
    view->resize(1000, 700);
    window.resize(1000, 700);
    window.show();
    const bool loaded =
        map.hasController() || await(
                                   [&](WebViewMap::Done done) {
                                       QObject::connect(&map, &WebViewMap::controllerReady, &window, done);
                                   },
                                   30000);
    if (!loaded) {
        std::fprintf(stderr, "the map page did not load\n");
        return 1;
    }

    QList<double> batched, awaited;
    for (int round = 0; round < 5; ++round) {
        await([&](WebViewMap::Done done) { map.clear(&window, done); });
        batched.append(oneEvaluation(map, &window));
        await([&](WebViewMap::Done done) { map.clear(&window, done); });
        awaited.append(awaitedOneByOne(map, &window));
    }
    QList<double> day;
    for (int round = 0; round < 3; ++round) {
        await([&](WebViewMap::Done done) { map.clear(&window, done); });
        day.append(dayTrack(map, &window));
    }
    std::printf("a day's track (10,800 markers, 43,200 points) in one evaluation, median of 3: %.1f ms\n",
                median(day));
    const double one = median(batched);
    const double each = median(awaited);
    std::printf("%d map calls, median of 5: one evaluation %.1f ms, each awaited %.1f ms (%.1fx)\n", calls,
                one, each, each / one);
    return 0;
}
