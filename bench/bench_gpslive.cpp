/*
 * Compares the traffic of two ways to learn the last fix of 50 devices: downloading each whole
 * live text, or asking through GpsText::fetchLastFix. A simulated server holds one text per
 * device, and the addresses point at a relay in front of it that counts what passes. Each pass
 * starts all requests together and runs an event loop until the last one has answered; the byte
 * count is then divided by passes and devices.
 */
#include "gps.h"
#include "manager.h"
#include "simserver.h"

#include <QEventLoop>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <benchmark/benchmark.h>

#include <cmath>

// What one refresh of the GPS location page moves for 50 devices late in the day: the whole live
// text of each (as the page once fetched it) against the end of it, counted on the wire.
namespace {

constexpr int devices = 50;
// 16:00 with a fix every 2 s since midnight.
constexpr int linesAt1600 = 16 * 3600 / 2;
constexpr qint64 dayStart = 1754150400;

// A line takes 54 bytes with its line break, so the 56 reserved for each avoid regrowth; 28,800
// lines make about 1.56 MB. The break goes before each line but the first, so the text ends right
// after its last fix.
QByteArray liveText(int device)
{
    QByteArray text;
    text.reserve(linesAt1600 * 56);
    for (int i = 0; i < linesAt1600; ++i) {
        const double lat = 22.54 + 0.01 * std::sin((i + device * 97) / 900.0);
        // The device number shifts the track, so the texts differ: device 1 starts at 113.93 +
        // 0.00002 * 131 = 113.93262.
        const double lng = 113.93 + 0.00002 * ((i + device * 131) % 3000);
        if (i > 0)
            text += "\r\n";
        text += QByteArray::number(dayStart + 2 * i) + ":LAT=" + QByteArray::number(lat, 'f', 6) +
                ",LNG=" + QByteArray::number(lng, 'f', 6) + ",SPD=36,SAT=9";
    }
    return text;
}

// Passes connections through to the service and counts every byte, both ways, headers included.
class CountingRelay : public QTcpServer
{
public:
    explicit CountingRelay(quint16 target) : m_target(target)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = nextPendingConnection())
                relay(client);
        });
        // Port 0 lets the system pick a free port, which serverPort() tells afterwards.
        listen(QHostAddress::LocalHost, 0);
    }

    qint64 bytes = 0;

private:
    void relay(QTcpSocket *client)
    {
        // As a child of the client socket, the upstream one is deleted along with it.
        auto *upstream = new QTcpSocket(client);
        const auto pipe = [this](QTcpSocket *from, QTcpSocket *to) {
            connect(from, &QTcpSocket::readyRead, to, [this, from, to] {
                const QByteArray chunk = from->readAll();
                // Each direction is counted once, where it is read.
                bytes += chunk.size();
                to->write(chunk);
            });
        };
        pipe(client, upstream);
        pipe(upstream, client);
        // disconnectFromHost still sends what is waiting to be written, so the end of a reply is
        // not cut off when the service closes first.
        connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        upstream->connectToHost(QHostAddress::LocalHost, m_target);
    }

    quint16 m_target;
};

// Arg 0: the whole text per device; 1: the end of it, as the page asks now.
void liveRefresh50Devices(benchmark::State &state)
{
    const bool tail = state.range(0) == 1;
    Sim::Server server;
    server.listen();
    Manager::API_BASE = server.origin() + QStringLiteral("/api/mini");
    CountingRelay relay(server.port());
    QStringList urls;
    qint64 textBytes = 0;
    for (int d = 0; d < devices; ++d) {
        const QString path = QStringLiteral("/gps/%1/live.txt").arg(20001 + d);
        const QByteArray text = liveText(d);
        textBytes += text.size();
        server.setFault(path, {.body = text});
        urls.append(QStringLiteral("http://127.0.0.1:%1%2").arg(relay.serverPort()).arg(path));
    }
    int fixes = 0;
    // Only traffic from the timed passes is to count.
    relay.bytes = 0;
    for (auto _ : state) {
        QObject receiver;
        QEventLoop loop;
        int left = devices;
        const auto one = [&](bool fixed) {
            fixes += fixed ? 1 : 0;
            // A reply without a fix counts down as well, or the loop would not end. The replies
            // have to arrive from within exec, since a quit before it has no effect.
            if (--left == 0)
                loop.quit();
        };
        for (const QString &url : std::as_const(urls)) {
            if (tail)
                GpsText::fetchLastFix(url, &receiver,
                                      [&](const std::optional<GpsFix> &fix) { one(fix.has_value()); });
            else
                Manager::getBytesFromURL(url, &receiver, [&](const QByteArray &text) {
                    one(GpsText::lastFix(QByteArrayView(text)).has_value());
                });
        }
        loop.exec();
    }
    const double refreshes = double(state.iterations());
    state.counters["text_kB_per_device"] = double(textBytes) / devices / 1000;
    state.counters["kB_per_refresh"] = double(relay.bytes) / refreshes / 1000;
    state.counters["kB_per_device"] = double(relay.bytes) / refreshes / devices / 1000;
    // 50 means that each device yielded a fix; less shows that the byte counts come from
    // incomplete passes.
    state.counters["fixes_per_refresh"] = fixes / refreshes;
}
BENCHMARK(liveRefresh50Devices)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("tail")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace
