#include "talks.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace {

// An hour of a busy group's talk: eight members taking turns of 1 to 30 s, a member now and then
// pressing again after a short pause or a long one, the next turn 1 to 60 s after the last.
QList<AMR_BLOCK> busyHour()
{
    constexpr qsizetype blocks = 18000;
    QRandomGenerator random(24);
    QList<AMR_BLOCK> list;
    list.reserve(blocks);
    quint32 time = 1754187302u;
    quint32 speaker = 20001;
    while (list.size() < blocks) {
        if (random.bounded(4) != 0)
            speaker = 20001 + random.bounded(8);
        const int turn = 5 + random.bounded(145);
        for (int k = 0; k < turn && list.size() < blocks; ++k)
            list.append({speaker, time + quint32(k / 5)});
        time += quint32(turn / 5) + 1 + random.bounded(60);
    }
    return list;
}

void groupAnHourIntoTalks(benchmark::State &state)
{
    const QList<AMR_BLOCK> blocks = busyHour();
    qsizetype talks = 0;
    for (auto _ : state) {
        const QList<Talk> grouped = Talks::group(blocks);
        benchmark::DoNotOptimize(grouped.constData());
        talks = grouped.size();
    }
    state.counters["blocks"] = double(blocks.size());
    state.counters["talks"] = double(talks);
}
BENCHMARK(groupAnHourIntoTalks)->Unit(benchmark::kMicrosecond);

// What the playback page does on every position report: the talk of the block heard.
void findTheTalkOfABlock(benchmark::State &state)
{
    const QList<AMR_BLOCK> blocks = busyHour();
    const QList<Talk> talks = Talks::group(blocks);
    qsizetype block = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Talks::indexOfBlock(talks, block));
        block = (block + 7919) % blocks.size();
    }
}
BENCHMARK(findTheTalkOfABlock);

} // namespace
