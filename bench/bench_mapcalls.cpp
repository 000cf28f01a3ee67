// Script calls delivered to the local service's map page, loaded in the web view offscreen: a
// pass of 1,000 calls in one evaluation against the same calls each awaited in turn, and a day's
// track from its text until the page has drawn it.
#include "daytrack.h"
#include "gps.h"
#include "manager.h"
#include "mapview.h"
#include "simserver.h"
#include "webviewmap.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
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

// Whether the page has drawn what it was given: Leaflet's canvas redraws in the next animation
// frame, so once a frame after that one has begun, the drawing is on the page.
bool awaitDrawn(MapView *view)
{
    const QString probe = QStringLiteral(
        "(function () {"
        "  if (window.__drawn === undefined) {"
        "    window.__drawn = false;"
        "    requestAnimationFrame(() => requestAnimationFrame(() => { window.__drawn = true; }));"
        "  }"
        "  if (!window.__drawn) return false;"
        "  delete window.__drawn;"
        "  return true;"
        "})()");
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60000) {
        QEventLoop loop;
        bool drawn = false;
        view->evaluate(probe, [&](const QVariant &result) {
            drawn = result.toBool();
            loop.quit();
        });
        loop.exec();
        if (drawn)
            return true;
    }
    return false;
}

struct DayFigures
{
    double script = -1; // text to script
    double evaluated = -1;
    double drawn = -1;
};

// A day as the track page draws it: every fourth fix marked, start and end, and the line through
// all of them, in one evaluation.
DayFigures dayTrack(WebViewMap &map, MapView *view, QObject *receiver)
{
    const QByteArray text = DayTrack::text();
    DayFigures figures;
    QElapsedTimer timer;
    timer.start();
    const MapCalls pass = GpsTrack::mapCalls(GpsTrack::build(GpsText::dayFixes(text), DayTrack::wholeDay));
    figures.script = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    if (!await([&](WebViewMap::Done done) { map.run(pass, receiver, done); }))
        return figures;
    figures.evaluated = double(timer.nsecsElapsed()) / 1e6;
    if (awaitDrawn(view))
        figures.drawn = double(timer.nsecsElapsed()) / 1e6;
    return figures;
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
    auto *mapView = dynamic_cast<MapView *>(
        view->objectName() == u"mapView" ? view : view->findChild<QWidget *>(QStringLiteral("mapView")));
    if (!mapView) {
        std::fprintf(stderr, "no web view in the map area\n");
        return 1;
    }
    QList<double> script, evaluated, drawn;
    for (int round = 0; round < 5; ++round) {
        await([&](WebViewMap::Done done) { map.clear(&window, done); });
        awaitDrawn(mapView);
        const DayFigures figures = dayTrack(map, mapView, &window);
        script.append(figures.script);
        evaluated.append(figures.evaluated);
        drawn.append(figures.drawn);
    }
    std::printf("a day's track (43,200 fixes: 10,800 markers and the line), median of 5: text to script "
                "%.1f ms (build type's figure; see kestrel-bench-gps), evaluated %.1f ms, drawn %.1f ms, "
                "text to drawn %.1f ms\n",
                median(script), median(evaluated), median(drawn), median(script) + median(drawn));
    const double one = median(batched);
    const double each = median(awaited);
    std::printf("%d map calls, median of 5: one evaluation %.1f ms, each awaited %.1f ms (%.1fx)\n", calls,
                one, each, each / one);
    return 0;
}
