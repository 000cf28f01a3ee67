#include "daytrack.h"
#include "gps.h"
#include "manager.h"
#include "mapscript.h"
#include "simserver.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThreadPool>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>

namespace {

using DayTrack::lines;
using DayTrack::wholeDay;

QString toScript(const QByteArray &body)
{
    const QList<TrackPoint> points = GpsTrack::build(GpsText::dayFixes(body), wholeDay);
    return GpsTrack::mapCalls(points).script();
}

// Text bytes to the one script that draws the day: decode, split, parse, filter, convert, build.
void dayTextToScript(benchmark::State &state)
{
    const QByteArray body = DayTrack::text();
    for (auto _ : state) {
        const QString script = toScript(body);
        benchmark::DoNotOptimize(script.size());
    }
    state.counters["lines"] = lines;
}
BENCHMARK(dayTextToScript)->Unit(benchmark::kMillisecond);

// The same from the "url2" address of a local service: fetch included.
void dayFromUrl2ToScript(benchmark::State &state)
{
    Sim::Server server;
    server.listen();
    Manager::API_BASE = server.origin() + QStringLiteral("/api/mini");
    server.setFault(QStringLiteral("/gps/1/day.txt"), {.body = DayTrack::text()});
    const QString url = server.origin() + QStringLiteral("/gps/1/day.txt");
    for (auto _ : state) {
        QObject receiver;
        QEventLoop loop;
        QByteArray body;
        Manager::getBytesFromURL(url, &receiver, [&](const QByteArray &b) {
            body = b;
            loop.quit();
        });
        loop.exec();
        const QString script = toScript(body);
        benchmark::DoNotOptimize(script.size());
    }
}
BENCHMARK(dayFromUrl2ToScript)->Unit(benchmark::kMillisecond);

// 50 MB as a broken service might send it: random bytes, or lines of three bytes.
QByteArray junk()
{
    QByteArray text(50 << 20, '\0');
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = char((i * 2654435761u) >> 13);
    return text;
}

long peakResidentMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Reading a bad day, off the UI thread: its time, and the process's peak memory after it.
void badDayToFixes(benchmark::State &state)
{
    const QByteArray text = state.range(0) == 0 ? junk() : QByteArray("ab\r\n").repeated((50 << 20) / 4);
    for (auto _ : state) {
        const QList<DayFix> fixes = GpsText::dayFixes(text);
        benchmark::DoNotOptimize(fixes.size());
    }
    state.counters["peak_rss_mb"] = double(peakResidentMb());
}
BENCHMARK(badDayToFixes)->Arg(0)->Arg(1)->ArgName("short_lines")->Unit(benchmark::kMillisecond);

// The longest the UI thread goes without turning while 50 MB of junk is fetched from the local
// service and read on the thread pool, as the track page does.
void junkDayUiStall(benchmark::State &state)
{
    Sim::Server server;
    server.listen();
    Manager::API_BASE = server.origin() + QStringLiteral("/api/mini");
    server.setFault(QStringLiteral("/gps/1/day.txt"), {.body = junk()});
    const QString url = server.origin() + QStringLiteral("/gps/1/day.txt");
    qint64 worst = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { worst = std::max(worst, clock.restart()); });
        clock.start();
        ticker.start(5);
        QObject receiver;
        QEventLoop loop;
        Manager::getBytesFromURL(url, &receiver, [&](const QByteArray &body) {
            QThreadPool::globalInstance()->start([&loop, body] {
                benchmark::DoNotOptimize(GpsText::dayFixes(body).size());
                QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
            });
        });
        loop.exec();
    }
    state.counters["worst_stall_ms"] = double(worst);
}
BENCHMARK(junkDayUiStall)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
