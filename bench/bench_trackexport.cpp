#include "daytrack.h"
#include "trackexport.h"
#include "trackfigures.h"

#include <QBuffer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// The fixes of a day as the page keeps them, in WGS-84 with six decimals.
QList<DayFix> day()
{
    return GpsText::dayFixes(DayTrack::text());
}

// The status line's figures of a whole day: distance, duration, top speed and their text.
void dayFigures(benchmark::State &state)
{
    const QList<DayFix> fixes = day();
    for (auto _ : state) {
        const TrackFigures figures = TrackFigures::of(fixes);
        benchmark::DoNotOptimize(figures.text().size());
    }
    state.counters["fixes"] = double(fixes.size());
}
BENCHMARK(dayFigures)->Unit(benchmark::kMillisecond);

// A day written as the page saves it, to a file in a temporary folder committed whole (the disk's
// part included), and the same into memory: what the writer itself costs.
void dayExport(benchmark::State &state)
{
    const TrackExport::Format format = state.range(0) ? TrackExport::Format::Kml : TrackExport::Format::Gpx;
    const bool toFile = state.range(1);
    const TrackExport::Track track{QStringLiteral("巡逻车 5"), day(), QStringLiteral("Start"),
                                   QStringLiteral("End")};
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("day"));
    qint64 bytes = 0;
    for (auto _ : state) {
        if (toFile) {
            if (TrackExport::save(path, format, track))
                state.SkipWithError("not written");
            continue;
        }
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        if (format == TrackExport::Format::Gpx ? TrackExport::writeGpx(&buffer, track)
                                               : TrackExport::writeKml(&buffer, track))
            bytes = buffer.size();
    }
    state.counters["bytes"] = double(toFile ? QFileInfo(path).size() : bytes);
}
BENCHMARK(dayExport)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"kml", "file"})->Unit(benchmark::kMillisecond);

} // namespace
