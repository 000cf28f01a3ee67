/*
 * Times three pieces of work that need no window: reading a device list reply, building service
 * addresses and converting a recording. Each benchmark prepares its input before its timing loop,
 * so that the preparation is not measured, and reports sizes or amounts as counters beside the
 * time. The two that read data also check the outcome, so that a failed run is not taken for a
 * fast one.
 */
#include "manager.h"
#include "recording.h"
#include "recordingfixture.h"
#include "records.h"
#include "request.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A "getUserDeviceList" reply as the service sends it: numbers partly as texts, four service
// times per device, Latin and Chinese names.
QByteArray deviceListReply(int count)
{
    Json devices = Json::array();
    for (int i = 0; i < count; ++i) {
        // The remainders vary the records yet keep the times valid with two digits: minutes run
        // from 10 to 59, seconds from 10 to 56 and days from 10 to 29. For i = 60 the registration
        // time ends in 09:20:23 and the expiry day is 10.
        devices.push_back({
            {"uid", 100000 + i},
            {"user_id", "1001"},
            {"iccid", "86" + std::to_string(1000000000000LL + i)},
            {"name", i % 2 ? "巡逻车 " + std::to_string(i) : "Unit " + std::to_string(i)},
            {"iccid1", "8986001234567890" + std::to_string(i % 10)},
            {"iccid2", nullptr},
            {"reg_time", "2024-03-07 09:" + std::to_string(10 + i % 50) + ":" + std::to_string(10 + i % 47)},
            {"expired_time", "2026-12-" + std::to_string(10 + i % 20) + " 23:59:59"},
            {"gps_expired_time", "2025-06-30 00:00:00"},
            {"rec_expired_time", ""},
            {"func_broadcast", i % 3 == 0 ? 1 : 0},
            {"privil", "130"},
            {"disabled", 0},
            {"online", i % 4 ? "1" : "0"},
            {"func_poc", 1},
            {"func_gps", 1},
            {"user_account", "demo@kestrel.example"},
        });
    }
    const Json reply = {{"ret", 0}, {"msg", "ok"}, {"page", 0}, {"result", devices}};
    return QByteArray::fromStdString(reply.dump());
}

void parseDeviceListReply(benchmark::State &state)
{
    const QByteArray body = deviceListReply(int(state.range(0)));
    for (auto _ : state) {
        // The text is parsed anew in each pass because the envelope takes the parsed value over;
        // the time covers both the parsing and the filling of the records.
        std::optional<Json> json = Request::parseJson(body);
        const Envelope envelope(std::move(*json));
        auto devices = readRecords<POC_DEVICE>(envelope["result"]);
        benchmark::DoNotOptimize(devices);
        if (!devices || devices->size() != state.range(0))
            state.SkipWithError("reply did not read");
    }
    state.counters["bytes"] = double(body.size());
}
BENCHMARK(parseDeviceListReply)->Arg(1000)->Unit(benchmark::kMillisecond);

void buildServiceAddresses(benchmark::State &state)
{
    Manager::API_BASE = QStringLiteral("https://dispatch.example.com/api/mini");
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) {
            // The name holds Chinese text, spaces and an ampersand, none of which can stand
            // unescaped in a query value. One pass builds 10,000 addresses, so 10 ms reported
            // means 1 µs for each.
            QString url = Manager::GET_API_URL(
                QStringLiteral("modifyDeviceName"),
                {{QStringLiteral("uid"), 100000 + i},
                 {QStringLiteral("name"), QStringLiteral("巡逻车 %1 号 & 东门").arg(i)}});
            benchmark::DoNotOptimize(url);
        }
    }
    state.counters["addresses"] = 10000;
}
BENCHMARK(buildServiceAddresses)->Unit(benchmark::kMillisecond);

// The playback page's conversion of a one-hour recording: the downloaded file read, split into
// blocks, and the AMR file written. "held" is what the page keeps afterwards beyond the file.
void convertOneHourRecording(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString krec = folder.filePath(QStringLiteral("501.krec"));
    const QString amr = folder.filePath(QStringLiteral("501.amr"));
    QFile file(krec);
    // 18,000 blocks for one hour make 5 a second, 0.2 s each. The same number is checked after
    // each conversion.
    if (!file.open(QIODevice::WriteOnly) || file.write(RecordingFile(18000).bytes()) < 0)
        state.SkipWithError("cannot write the recording");
    file.close();
    qsizetype held = 0;
    for (auto _ : state) {
        const std::optional<QByteArray> bytes = RecordingFiles::readPrivate(krec, nullptr);
        // A failed read carries on as empty bytes and is left to the block count check below.
        const Recording recording = Recording::read(bytes.value_or(QByteArray()));
        if (!RecordingFiles::writePrivate(amr, recording.amr, nullptr) || recording.blockCount() != 18000)
            state.SkipWithError("conversion failed");
        // Capacity is counted, not size, since memory reserved beyond the contents is held too.
        held = recording.amr.capacity() + recording.blocks.capacity() * qsizetype(sizeof(AMR_BLOCK));
    }
    state.counters["fileMB"] = double(QFile(krec).size()) / 1e6;
    state.counters["heldMB"] = double(held) / 1e6;
}
BENCHMARK(convertOneHourRecording)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
