/*
 * Simulates vehicles driving closed loops and serves where they are, as track texts and as rough
 * cell positions. A position is computed from the uid and the second asked for, so a live track
 * and a day's track agree wherever they overlap. makeRoute() lays out the loop, metresAt() finds
 * the place on it and latLngOf() turns that into degrees. getRealLocation and getTracker hand out
 * links, which come back through the "/gps/" handler to serveGpsText(). Cell lookups are answered
 * directly and also depend on a count of lookups per device.
 */
#include "simhttp.h"
#include "simjson.h"
#include "simmethods.h"
#include "simserver.h"

#include <QHash>
#include <QPointF>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <numbers>

// Where devices are: each drives a loop along the street grid of one of two cities, so its live
// position, its day's track and its cell position all follow the server's clock.
namespace Sim {

namespace {

struct City
{
    double lat;
    double lng;
    double gridBearing; // degrees the street grid is turned from north
    double blockMetres;
    QStringList places; // cell areas, as the service names them
};

const City &shenzhen()
{
    static const City city{
        22.5405,
        113.9345,
        8.0,
        160.0,
        {QStringLiteral("广东省深圳市南山区科技园"), QStringLiteral("广东省深圳市南山区蛇口"),
         QStringLiteral("广东省深圳市福田区华强北"), QStringLiteral("广东省深圳市南山区后海")}};
    return city;
}

const City &hamburg()
{
    static const City city{53.5511,
                           9.9937,
                           28.0,
                           120.0,
                           {QStringLiteral("Hamburg-Altstadt"), QStringLiteral("Hamburg-St. Pauli"),
                            QStringLiteral("Hamburg-HafenCity"), QStringLiteral("Hamburg-Neustadt")}};
    return city;
}

// The partner's devices and the even uids are in Shenzhen, the rest in Hamburg.
const City &cityOf(int uid)
{
    return uid >= 30000 || uid % 2 == 0 ? shenzhen() : hamburg();
}

// A patrol loop in metres east and north of the city centre: a walk along the streets and the
// same way back, so that it closes.
struct Route
{
    QList<QPointF> points;
    // As long as points, starting at 0 and never decreasing, which the binary search in metresAt()
    // relies on; the last entry is the length of the whole loop.
    QList<double> distances; // from the start to each point
    double speed = 0;        // metres per second while moving
};

// The seed comes from the uid alone and each draw feeds the next, so a device keeps its route
// after a restart. Adding or removing a draw changes all that follow.
Route makeRoute(int uid)
{
    const City &city = cityOf(uid);
    quint64 seed = mix(uid, 17);
    const auto next = [&seed](int range) {
        seed = mix(seed, 1);
        return int(seed % quint64(range));
    };
    QPoint block(next(17) - 8, next(17) - 8);
    const QPoint steps[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    int heading = next(4);
    QList<QPoint> walk{block};
    for (int segment = 0; segment < 24; ++segment) {
        // Three draws in ten turn left, three turn right and four go straight on. From north (1),
        // a left turn gives west (2) and a right turn east (0); adding 3 modulo 4 is one step
        // back.
        const int turn = next(10);
        if (turn < 3)
            heading = (heading + 1) % 4;
        else if (turn < 6)
            heading = (heading + 3) % 4;
        block += steps[heading] * (1 + next(4));
        walk.append(block);
    }
    // Starts at the last but one point so that the turning point is not doubled: 25 points out and
    // 24 back make 49, ending where the walk began.
    for (qsizetype i = walk.size() - 2; i >= 0; --i)
        walk.append(walk.at(i));

    Route route;
    route.speed = 6.0 + next(8);
    double distance = 0;
    for (const QPoint &b : walk) {
        const QPointF metres(b.x() * city.blockMetres, b.y() * city.blockMetres);
        if (!route.points.isEmpty()) {
            const QPointF d = metres - route.points.last();
            distance += std::hypot(d.x(), d.y());
        }
        route.points.append(metres);
        route.distances.append(distance);
    }
    return route;
}

// A route is made on first use and kept. The reference may go stale once another uid is inserted,
// because QHash can move its values, so use it before asking for a different device.
const Route &routeOf(int uid)
{
    static QHash<int, Route> routes;
    auto it = routes.find(uid);
    if (it == routes.end())
        it = routes.insert(uid, makeRoute(uid));
    return *it;
}

// Vehicles stand still for the last quarter of every hour.
constexpr qint64 movingPerHour = 2700;

bool isMoving(qint64 time)
{
    return time % 3600 < movingPerHour;
}

QPointF metresAt(int uid, qint64 time)
{
    const Route &route = routeOf(uid);
    // Counts seconds spent driving, not seconds passed. At 10200 s (2 h 50 min) that is 2 * 2700 +
    // min(3000, 2700) = 8100, and it is still 8100 when the third hour ends, so the vehicle waits
    // and then drives on without a jump.
    const double moving = double(time / 3600 * movingPerHour + std::min<qint64>(time % 3600, movingPerHour));
    const double length = route.distances.last();
    const double along = std::fmod(moving * route.speed, length);
    const auto upper = std::upper_bound(route.distances.cbegin(), route.distances.cend(), along);
    // i is the end of the stretch holding that place; the clamp keeps both i - 1 and i inside the
    // list.
    const qsizetype i = std::clamp<qsizetype>(upper - route.distances.cbegin(), 1, route.points.size() - 1);
    const double span = route.distances.at(i) - route.distances.at(i - 1);
    const double f = span > 0 ? (along - route.distances.at(i - 1)) / span : 0;
    return route.points.at(i - 1) + (route.points.at(i) - route.points.at(i - 1)) * f;
}

// Turns the grid clockwise by its bearing, then scales metres to degrees. With a bearing of 8
// degrees, 100 m up the grid become about 14 m east and 99 m north.
QPair<double, double> latLngOf(int uid, const QPointF &metres)
{
    const City &city = cityOf(uid);
    const double turn = city.gridBearing * std::numbers::pi / 180.0;
    const double east = metres.x() * std::cos(turn) + metres.y() * std::sin(turn);
    const double north = -metres.x() * std::sin(turn) + metres.y() * std::cos(turn);
    const double lat = city.lat + north / 111320.0;
    const double lng = city.lng + east / (111320.0 * std::cos(city.lat * std::numbers::pi / 180.0));
    return {lat, lng};
}

// One fix every 2 to 10 seconds, the same times whoever asks.
QList<qint64> fixTimes(int uid, qint64 from, qint64 to)
{
    QList<qint64> times;
    if (to < from)
        return times;
    // Each hour begins afresh at its own offset of 0 to 4 seconds, so the chain of times does not
    // depend on where the window starts. A window from 10:59 to 11:01 walks hours 10 and 11 from
    // their beginnings and keeps what falls inside.
    for (qint64 hour = from / 3600; hour <= to / 3600; ++hour) {
        for (qint64 t = hour * 3600 + qint64(mix(uid, hour) % 5); t < (hour + 1) * 3600;
             t += 2 + qint64(mix(uid, t) % 9)) {
            if (t >= from && t <= to)
                times.append(t);
        }
    }
    return times;
}

// A receiver that lost its fix now and then writes a line the console must skip.
QString gpsLine(int uid, qint64 time)
{
    // Two of the 1000 values give a line without a position. The roll depends on uid and time, so
    // the same lines are bad each time they are read.
    const quint64 roll = mix(uid * 31 + 7, time) % 1000;
    if (roll == 0)
        return QString::number(time) + QStringLiteral(":NOFIX");
    if (roll == 1)
        return QStringLiteral("$GPRMC,,V,,,,,,,,,,N");
    QPointF metres = metresAt(uid, time);
    // A few metres of receiver noise.
    metres += QPointF(double(mix(uid, time * 2) % 50) / 10.0 - 2.5,
                      double(mix(uid, time * 2 + 1) % 50) / 10.0 - 2.5);
    const auto [lat, lng] = latLngOf(uid, metres);
    const int kmh = isMoving(time) ? int(routeOf(uid).speed * 3.6) : 0;
    return QStringLiteral("%1:LAT=%2,LNG=%3,SPD=%4,SAT=%5")
        .arg(time)
        .arg(lat, 0, 'f', 6)
        .arg(lng, 0, 'f', 6)
        .arg(kmh)
        .arg(6 + mix(uid, time) % 7);
}

// Offline devices stopped reporting at the start of the hour three hours ago.
qint64 lastReport(const Device &device, const QDateTime &now)
{
    const qint64 seconds = now.toSecsSinceEpoch();
    // Integer division cuts to the full hour: asked at 14:25, an offline device last reported at
    // 11:00.
    return device.online ? seconds : (seconds - 3 * 3600) / 3600 * 3600;
}

QByteArray gpsText(const Device &device, qint64 from, qint64 to)
{
    // Without a GPS service the device reports nothing.
    if (!device.gpsExpiredTime)
        return {};
    // A device has no track from before it was registered. If this puts the start after the end,
    // fixTimes() returns nothing and the text is empty.
    if (device.regTime)
        from = std::max(from, device.regTime->toSecsSinceEpoch());
    QStringList lines;
    for (qint64 t : fixTimes(device.uid, from, to))
        lines.append(gpsLine(device.uid, t));
    return lines.join(QStringLiteral("\r\n")).toUtf8();
}

std::optional<int> intParam(const Call &call, const char *key)
{
    bool ok = false;
    const int value = call.params.value(QString::fromLatin1(key)).trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// A bad uid, an unknown device and one of another account all come back as nullptr, so callers
// give the same answer for each.
Device *ownDevice(Call &call, const char *key)
{
    const std::optional<int> uid = intParam(call, key);
    Device *device = uid ? call.server.data().device(*uid) : nullptr;
    return device && device->userId == call.account->userId ? device : nullptr;
}

// How one lookup answers: the position, two fields only, or empty while not ready.
enum class CellAnswer
{
    Position,
    Short,
    NotReady
};

// asked counts the current lookup too. The two fixed uids are tested first because both leave
// remainder 3 and would otherwise never get a position. Remainder 1 gets an empty answer on
// lookups 1 and 2 and a position from the third on; even uids are ready at once.
CellAnswer cellAnswer(int uid, int asked)
{
    if (uid == 20043 || uid == 20011)
        return CellAnswer::Short;
    switch (uid % 4) {
    case 1:
        return asked > 2 ? CellAnswer::Position : CellAnswer::NotReady;
    case 3:
        return CellAnswer::NotReady;
    default:
        return CellAnswer::Position;
    }
}

QString cellText(const Device &device, const QDateTime &now)
{
    const auto [lat, lng] = latLngOf(device.uid, metresAt(device.uid, lastReport(device, now)));
    // Cells are a few hundred metres apart; the answer names the cell's area.
    const double cellLat = std::round(lat / 0.004) * 0.004;
    // Both values snap to the nearest multiple of 0.004 degrees: 22.5405 is 5635.125 steps,
    // rounded to 5635, which gives 22.540.
    const double cellLng = std::round(lng / 0.004) * 0.004;
    const QStringList &places = cityOf(device.uid).places;
    const QString place = places.at(qsizetype(mix(device.uid, quint64(cellLat * 1000)) % places.size()));
    return QStringLiteral("%1|%2|%3|%4").arg(cellLat, 0, 'f', 6).arg(cellLng, 0, 'f', 6).arg(place).arg(460);
}

// Lookups asked per device since its group was last asked for.
struct LocationState : QObject
{
    using QObject::QObject;
    QHash<int, int> asked;
};

void serveGpsText(Server &server, const Request &request, Exchange exchange)
{
    static const QRegularExpression path(
        QStringLiteral("\\A/gps/(\\d+)/(live|\\d{4}-\\d{2}-\\d{2})\\.txt\\z"));
    const QRegularExpressionMatch match = path.match(request.path);
    Device *device = match.hasMatch() ? server.data().device(match.captured(1).toInt()) : nullptr;
    if (!device) {
        exchange.reply(404, "not found", "text/plain");
        return;
    }
    const qint64 last = lastReport(*device, server.now());
    QByteArray text;
    if (match.captured(2) == u"live") {
        text = gpsText(*device, last - 600, last);
    } else {
        const QDate day = QDate::fromString(match.captured(2), QStringLiteral("yyyy-MM-dd"));
        const qint64 start = QDateTime(day, QTime(0, 0), QTimeZone(8 * 3600)).toSecsSinceEpoch();
        // A text such as 30 February fits the pattern but is no date and gives an empty answer.
        // The end is the day's last second or the last report, whichever is earlier, so no fix
        // lies in the future.
        text = day.isValid() ? gpsText(*device, start, std::min(start + 86399, last)) : QByteArray();
    }
    // The console reads only the last line: a range for the end saves sending the day.
    exchange.replyRange(rangeAsked(request), text, "text/plain; charset=utf-8");
}

} // namespace

void addLocationMethods(Server &server)
{
    // The server is the parent and deletes the state, so the pointer captured by the two cell
    // methods lasts as long as the server does.
    auto *state = new LocationState(&server);

    server.addMethod(QStringLiteral("getGroupCellLocation"), [state](Call &call) {
        const std::optional<int> gid = intParam(call, "gid");
        Group *group = gid ? call.server.data().group(*gid) : nullptr;
        if (!group || group->userId != call.account->userId)
            return answer(1, QStringLiteral("Group not found"));
        Json data = Json::array();
        for (const Member &member : group->members) {
            const Device *device = call.server.data().device(member.uid);
            if (!device)
                continue;
            // Listing the group starts the count again, so a device that became ready on its third
            // lookup answers empty twice more.
            state->asked.remove(device->uid);
            data.push_back({{"uid", device->uid},
                            {"name", device->name.toStdString()},
                            {"online", device->online ? 1 : 0}});
        }
        Json reply = ok();
        reply["data"] = data;
        return reply;
    });

    server.addMethod(QStringLiteral("getDeviceLatLng"), [state](Call &call) {
        const std::optional<int> uid = intParam(call, "uid");
        const Device *device = uid ? call.server.data().device(*uid) : nullptr;
        if (!device)
            return answer(1, QStringLiteral("Device not found"));
        const int asked = ++state->asked[device->uid];
        QString text;
        switch (cellAnswer(device->uid, asked)) {
        case CellAnswer::Position:
            text = cellText(*device, call.server.now());
            break;
        case CellAnswer::Short:
            text = cellText(*device, call.server.now()).section(u'|', 0, 1);
            break;
        case CellAnswer::NotReady:
            break;
        }
        // Not ready is still a success: ret is 0 and data is an empty string.
        Json reply = ok();
        reply["data"] = text.toStdString();
        return reply;
    });

    server.addMethod(QStringLiteral("getRealLocation"), [](Call &call) {
        const Device *device = ownDevice(call, "tuid");
        if (!device)
            return answer(1, QStringLiteral("Device not found"));
        Json reply = ok();
        reply["url2"] =
            (call.server.origin() + QStringLiteral("/gps/%1/live.txt").arg(device->uid)).toStdString();
        return reply;
    });

    server.addMethod(QStringLiteral("getTracker"), [](Call &call) {
        const Device *device = ownDevice(call, "tuid");
        if (!device)
            return answer(1, QStringLiteral("Device not found"));
        const QString date = call.params.value(QStringLiteral("date"));
        // A date that cannot be read is refused here, before a link is made from it.
        if (!QDate::fromString(date, QStringLiteral("yyyy-MM-dd")).isValid())
            return answer(2, QStringLiteral("Invalid date"));
        Json reply = ok();
        reply["url2"] = (call.server.origin() + QStringLiteral("/gps/%1/%2.txt").arg(device->uid).arg(date))
                            .toStdString();
        return reply;
    });

    server.addPathHandler(QStringLiteral("/gps/"), [&server](const Request &request, Exchange exchange) {
        serveGpsText(server, request, exchange);
    });
}

} // namespace Sim
