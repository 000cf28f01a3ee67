#include "recording.h"
#include "simrecording.h"
#include "wavexport.h"

#include <QBuffer>

#include <benchmark/benchmark.h>

namespace {

constexpr qsizetype hourBlocks = 18000;

// An hour of talk: a day of the local service (real speech, encoded AMR-NB) over and over.
const Recording &hourOfSpeech()
{
    static const Recording hour = [] {
        Sim::Server server;
        server.listen();
        const Recording day = Recording::read(fetchSimRecording(server));
        Recording made;
        while (made.blockCount() < hourBlocks && day.blockCount() > 0) {
            const qsizetype take = qMin(day.blockCount(), hourBlocks - made.blockCount());
            made.amr += day.amr.mid(Recording::amrMagic.size(), take * Recording::audioBytes);
            made.blocks += day.blocks.mid(0, take);
        }
        return made;
    }();
    return hour;
}

// The hour to a WAV file in memory; the argument is the number of decoders (0: one per processor).
void hourToWav(benchmark::State &state)
{
    const Recording &hour = hourOfSpeech();
    if (hour.blockCount() != hourBlocks) {
        state.SkipWithError("the local service served no recording");
        return;
    }
    WavExport::Options options;
    options.threads = int(state.range(0));
    QByteArray wav;
    wav.reserve(WavExport::fileBytes(hourBlocks));
    for (auto _ : state) {
        wav.resize(0);
        QBuffer out(&wav);
        out.open(QIODevice::WriteOnly);
        const WavExport::Result result = WavExport::write(hour, 0, hour.blockCount(), out, options);
        if (result.outcome != WavExport::Result::written)
            state.SkipWithError(qPrintable(result.error));
        benchmark::DoNotOptimize(wav.data());
    }
    state.counters["blocks"] = double(hourBlocks);
    state.counters["wavMB"] = double(wav.size()) / 1e6;
}
BENCHMARK(hourToWav)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
