#include "csvexport.h"
#include "report.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QList<POC_DEVICE> fleet(int count)
{
    QList<POC_DEVICE> devices;
    devices.reserve(count);
    for (int i = 0; i < count; ++i) {
        POC_DEVICE d;
        d.uid = 20000 + i;
        d.iccid = QStringLiteral("8612345%1").arg(i, 8, 10, QLatin1Char('0'));
        // Every tenth name needs quoting or the formula guard, as real fleets have some.
        d.name =
            i % 10 == 0 ? QStringLiteral("=Patrol, \"north\" %1").arg(i) : QStringLiteral("巡逻车 %1").arg(i);
        d.online = i % 3 == 0;
        d.reg_time = QStringLiteral("2024-03-01 08:00:00");
        d.expired_time = QStringLiteral("2026-03-01 08:00:00");
        d.privil = i % 7 == 0 ? 0x92 : 0x20;
        devices.append(d);
    }
    return devices;
}

// The device list's CSV as the export writes it: the table from the records, then the file
// committed whole in a temporary folder.
void deviceCsv(benchmark::State &state)
{
    const QList<POC_DEVICE> devices = fleet(int(state.range(0)));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("devices.csv"));
    for (auto _ : state) {
        const std::optional<QString> error = CsvExport::save(path, CsvExport::devices(devices));
        if (error)
            state.SkipWithError(qPrintable(*error));
    }
    state.counters["bytes"] = double(QFileInfo(path).size());
}
BENCHMARK(deviceCsv)->Arg(10000)->Unit(benchmark::kMillisecond);

// A group's members and privileges as a PDF report, pages, header rows and all.
void memberPdf(benchmark::State &state)
{
    const Report::Sheet sheet{QStringLiteral("Patrol"),
                              QStringLiteral("Exported 2026-01-03 21:00:00 UTC+08:00"),
                              CsvExport::members(fleet(int(state.range(0))))};
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("members.pdf"));
    for (auto _ : state) {
        const std::optional<QString> error = Report::savePdf(path, sheet);
        if (error)
            state.SkipWithError(qPrintable(*error));
    }
    state.counters["bytes"] = double(QFileInfo(path).size());
}
BENCHMARK(memberPdf)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
