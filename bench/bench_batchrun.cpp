#include "batchrun.h"
#include "consolefixture.h"
#include "devicecalls.h"
#include "lists/devicelistmodel.h"
#include "page/devicelist.h"
#include "simserver.h"
#include "ui/batchpanel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

// A restart over 500 of the account's devices against the local service, while My Devices is on
// screen with its rows and the run's progress line. A 1 ms timer ticks beside the run; the gaps
// between its ticks are how long the event loop was held, which is what the operator feels as a
// stall. Figures: the longest gap, the 99th percentile, the run's time per device, and the longest
// gap of the same ticker before the run, with nothing to do.
void restart500WithTheListShown(benchmark::State &state)
{
    ConsoleFixture console;
    if (!console.start()) {
        state.SkipWithError("no local service");
        return;
    }
    Sim::Data &data = console.server.data();
    const int userId = console.server.account(QString::fromLatin1(Sim::demoEmail))->userId;
    QList<BatchRun::Item> items;
    for (int i = 0; i < 500; ++i) {
        Sim::Device device;
        device.uid = 90000 + i;
        device.userId = userId;
        device.imei = QStringLiteral("8647310%1").arg(90000 + i, 8, 10, QLatin1Char('0'));
        device.name = QStringLiteral("Bench %1").arg(i);
        device.online = true;
        data.devices.append(device);
        items.append({device.uid, device.name, device.imei});
    }
    if (!console.signIn()) {
        state.SkipWithError("no sign-in");
        return;
    }
    console.navigator->reset(QStringLiteral("/devicelist"));
    auto *page = qobject_cast<DeviceListPage *>(console.navigator->currentPage());
    QTest::qWaitFor([page] { return page->listModel()->devices().size() > 0; }, 5000);
    BatchRun::gapMs = int(state.range(0));

    double longest = 0, p99 = 0, perDevice = 0, idleLongest = 0;
    for (auto _ : state) {
        BatchPanel panel(page);
        panel.show();
        auto *run = new BatchRun(
            items,
            [](const BatchRun::Item &item, QObject *receiver, Done<> done) {
                DeviceCalls::sendDeviceCmd(item.key, QStringLiteral("RESET"), receiver, std::move(done));
            },
            page);
        panel.follow(run, QStringLiteral("Restart"));
        QList<double> gaps;
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            gaps.append(sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
        });
        // The same ticker with nothing running first: what this machine's timers give on their own.
        sinceTick.start();
        ticker.start();
        QTest::qWait(1000);
        std::sort(gaps.begin(), gaps.end());
        idleLongest = gaps.isEmpty() ? 0 : gaps.last();
        gaps.clear();
        QElapsedTimer whole;
        whole.start();
        run->start();
        QTest::qWaitFor([run] { return !run->isRunning(); }, 120000);
        ticker.stop();
        perDevice = whole.nsecsElapsed() / 1e6 / items.size();
        if (run->count(BatchRun::Outcome::Done) != items.size())
            state.SkipWithError("not every command was taken");
        std::sort(gaps.begin(), gaps.end());
        longest = gaps.isEmpty() ? 0 : gaps.last();
        p99 = gaps.isEmpty() ? 0 : gaps.at(qsizetype(gaps.size() * 0.99));
        delete run;
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["p99_stall_ms"] = p99;
    state.counters["ms_per_device"] = perDevice;
    state.counters["idle_longest_ms"] = idleLongest;
}
// With the console's own gap between commands, and with none (the service's speed alone).
BENCHMARK(restart500WithTheListShown)->Arg(50)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
