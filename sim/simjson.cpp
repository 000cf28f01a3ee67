/*
 * Turns the simulator's records and clock times into the JSON its answers are made of. answer()
 * builds the ret and msg envelope, deviceJson() and groupJson() build entries to put in it, and
 * toBytes() does the encoding. Clock texts and dates go through toChinaTime() first, a fixed eight
 * hours ahead of UTC with no daylight saving, so 20:00 UTC is 04:00 the next day.
 */
#include "simjson.h"

#include <QTimeZone>

namespace Sim {

namespace {

// An unset time leaves its key out rather than sending null.
void putTime(Json &object, const char *key, const std::optional<QDateTime> &time)
{
    if (time)
        object[key] = chinaTimeText(*time).toStdString();
}

} // namespace

QDateTime toChinaTime(const QDateTime &instant)
{
    return instant.toTimeZone(QTimeZone(8 * 3600));
}

QString chinaTimeText(const QDateTime &instant)
{
    return toChinaTime(instant).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDate chinaToday(const QDateTime &now)
{
    return toChinaTime(now).date();
}

// Unsigned arithmetic wraps on overflow, so equal inputs give equal results on every run.
quint64 mix(quint64 a, quint64 b)
{
    quint64 z = a * 0x9E3779B97F4A7C15ULL + b + 0x632BE59BD9B4E5DULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

Json answer(int ret, const QString &msg)
{
    return Json{{"ret", ret}, {"msg", msg.toStdString()}};
}

QByteArray toBytes(const Json &json)
{
    // Text that is not valid UTF-8 comes out with replacement characters; the default handler
    // would throw.
    return QByteArray::fromStdString(json.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Json deviceJson(const Device &device, int privil)
{
    Json object{{"uid", device.uid},
                {"user_id", device.userId},
                {"iccid", device.imei.toStdString()},
                {"name", device.name.toStdString()}};
    if (device.iccid1)
        object["iccid1"] = device.iccid1->toStdString();
    if (device.iccid2)
        object["iccid2"] = device.iccid2->toStdString();
    putTime(object, "reg_time", device.regTime);
    putTime(object, "expired_time", device.expiredTime);
    putTime(object, "gps_expired_time", device.gpsExpiredTime);
    putTime(object, "rec_expired_time", device.recExpiredTime);
    object["func_broadcast"] = device.funcBroadcast;
    object["privil"] = privil;
    object["disabled"] = device.disabled;
    object["online"] = device.online ? 1 : 0;
    return object;
}

Json groupJson(const Group &group)
{
    return Json{{"id", group.id}, {"title", group.title.toStdString()}, {"user_id", group.userId}};
}

} // namespace Sim
