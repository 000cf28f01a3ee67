/*
 * Runs one transfer at a time through the Manager's fetch functions and measures how far resident
 * memory rises meanwhile. Each pass arms the local service with a body of the wanted size, resets
 * the kernel's peak mark, notes the current resident size, then blocks in an event loop until the
 * transfer's callback fires. The server object lives in this same process, so what it allocates
 * during a transfer counts too. The readings come from Linux's /proc.
 */
#include "manager.h"
#include "simserver.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

// Peak memory of one transfer whose reply is just over its bound (or at it), from a local service
// that makes the body as it goes out: what a broken or hostile service can cost the console.
namespace {

// Takes the number after the field's name: "VmHWM:   20480 kB" gives 20480. A file that does not
// open or a missing field gives -1.
qint64 statusKiB(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // Read whole because /proc files report a size of 0, so a loop on atEnd() would stop before
    // the first line.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Sets the peak resident size back to the current one.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The benchmark's first argument is cast straight to this, so the order must match the 0, 1 and 2
// in the argument list.
enum class Kind
{
    Reply,
    Text,
    Download
};

void transfer(Kind kind, const QString &url, qint64 expectedSize, const QString &folder)
{
    QObject receiver;
    QEventLoop loop;
    switch (kind) {
    case Kind::Reply:
        Manager::getURL(url, &receiver, [&](const Envelope &) { loop.quit(); });
        break;
    case Kind::Text:
        Manager::getBytesFromURL(url, &receiver, [&](const QByteArray &) { loop.quit(); });
        break;
    case Kind::Download:
        Manager::downloadOctetFromURL(url, folder + QStringLiteral("/rec.krec"), expectedSize, &receiver,
                                      nullptr, [&](bool) { loop.quit(); });
        break;
    }
    // The callbacks ignore what they are given, so any outcome they report ends the wait.
    loop.exec();
}

// Arguments: the kind, the body size over (+1) or at (0) the bound, length announced (1) or not (0).
void peakMemory(benchmark::State &state)
{
    const auto kind = Kind(state.range(0));
    const qint64 bound = kind == Kind::Reply  ? Manager::replyLimit
                         : kind == Kind::Text ? Manager::textLimit
                                              : Manager::recordingMaxBytes;
    const qint64 size = bound + state.range(1);
    Sim::Server server;
    server.listen();
    Manager::API_BASE = server.origin() + QStringLiteral("/api/mini");
    const QString prefix = kind == Kind::Reply  ? QStringLiteral("getStateInfo")
                           : kind == Kind::Text ? QStringLiteral("/gps/")
                                                : QStringLiteral("/recfile/");
    const QString url = kind == Kind::Reply  ? Manager::GET_API_URL(prefix)
                        : kind == Kind::Text ? server.origin() + QStringLiteral("/gps/1/day.txt")
                                             : server.origin() + QStringLiteral("/recfile/501/day.krec");
    QTemporaryDir folder;
    qint64 growth = 0;
    for (auto _ : state) {
        server.setFault(prefix, {.times = 1, .bodyBytes = size, .lengthUnsaid = state.range(2) == 0});
        // Without this, VmHWM could still hold an earlier pass's high and overstate the growth.
        resetPeak();
        const qint64 before = statusKiB("VmRSS");
        transfer(kind, url, 0, folder.path());
        growth = std::max(growth, statusKiB("VmHWM") - before);
    }
    state.counters["bound_MiB"] = double(bound) / (1 << 20);
    state.counters["body_MiB"] = double(size) / (1 << 20);
    state.counters["peak_growth_MiB"] = double(growth) / 1024;
}
BENCHMARK(peakMemory)
    ->ArgNames({"kind", "over", "announced"})
    ->Args({0, 1, 0})
    ->Args({0, 1, 1})
    ->Args({0, 0, 0})
    ->Args({1, 1, 0})
    ->Args({1, 1, 1})
    ->Args({1, 0, 0})
    ->Args({2, 1, 0})
    ->Args({2, 1, 1})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
