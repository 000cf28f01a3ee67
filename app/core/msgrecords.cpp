#include "msgrecords.h"

#include "common.h"

namespace {

// Far beyond the instants getTime can write, so the product below cannot overflow.
constexpr qint64 maxSeconds = 8'640'000'000'000;

// Seconds since 1970 as a local time-stamp text; "" where getTime has none.
QString secondsText(qint64 seconds)
{
    return seconds > maxSeconds || seconds < -maxSeconds ? QString() : Common::getTime(seconds * 1000);
}

// Nothing before the first second counts as a delivery or confirmation.
QString eventText(qint64 seconds)
{
    return seconds < 1 ? QString() : secondsText(seconds);
}

} // namespace

std::optional<MSG_HISTORY> MSG_HISTORY::fromJson(const Json &object, DateCache *dates)
{
    JsonReader r(object, dates);
    MSG_HISTORY h;
    h.id = r.intVal("id");
    h.msg = r.text("msg");
    const QString created = r.text("insert_time");
    const QString local = Common::getLocalTime_From_BeijingDateTime(created);
    h.insert_time = local.isEmpty() ? created : local;
    const qint64 start = r.intVal("start_time");
    const qint64 end = r.intVal("end_time");
    if (!r.ok())
        return std::nullopt;
    h.start_time = secondsText(start);
    h.end_time = secondsText(end);
    h.endSeconds = end;
    qint64 span = 0;
    h.period = qSubOverflow(end, start, &span) ? 0 : span / 60;
    return h;
}

std::optional<MSG_HISTORY_DETAIL> MSG_HISTORY_DETAIL::fromJson(const Json &object, DateCache *dates)
{
    JsonReader r(object, dates);
    MSG_HISTORY_DETAIL d;
    d.uid = r.intVal("uid");
    d.deviceName = r.text("deviceName");
    d.send_time = eventText(r.intVal("send_time"));
    d.readed_time = eventText(r.intVal("readed_time"));
    if (!r.ok())
        return std::nullopt;
    return d;
}

Confirmations Confirmations::of(const QList<MSG_HISTORY_DETAIL> &deliveries)
{
    Confirmations c;
    c.total = int(deliveries.size());
    for (const MSG_HISTORY_DETAIL &delivery : deliveries)
        c.confirmed += delivery.isConfirmed() ? 1 : 0;
    return c;
}
