#include "locationcalls.h"

#include "gps.h"

#include <QStringList>

namespace {

namespace Methods {
using ServiceCall::Form;
constexpr ServiceCall::Method getGroupCellLocation{"getGroupCellLocation", Form::Get};
constexpr ServiceCall::Method getDeviceLatLng{"getDeviceLatLng", Form::Get};
constexpr ServiceCall::Method getRealLocation{"getRealLocation", Form::Get};
constexpr ServiceCall::Method getTracker{"getTracker", Form::Get};
} // namespace Methods

std::optional<QString> url2(const Envelope &rsp)
{
    return JsonReader(rsp.json()).text("url2");
}

LocationCalls::CellPosition cellPosition(const Envelope &rsp)
{
    using State = LocationCalls::CellPosition::State;
    LocationCalls::CellPosition position;
    const Json &data = rsp["data"];
    const QString text = data.is_string() ? QString::fromStdString(data.get<std::string>()) : QString();
    if (text.isEmpty())
        return position;
    const QStringList fields = text.split(u'|');
    const std::optional<double> lat =
        fields.size() >= 3 ? Common::readDecimal(QStringView(fields.at(0)).trimmed()) : std::nullopt;
    const std::optional<double> lng =
        fields.size() >= 3 ? Common::readDecimal(QStringView(fields.at(1)).trimmed()) : std::nullopt;
    if (!lat || !lng) {
        position.state = State::Unreadable;
        return position;
    }
    position.state = State::Located;
    position.lat = *lat;
    position.lng = *lng;
    position.place = fields.at(2);
    return position;
}

} // namespace

CellLocation CellLocation::fromJson(const Json &object)
{
    JsonReader reader(object);
    CellLocation entry;
    entry.uid = reader.intVal("uid");
    entry.name = reader.text("name");
    const Json &online = object.is_object() && object.contains("online") ? object["online"] : Json();
    entry.online = online.is_number() && online.get<double>() == 1;
    return entry;
}

namespace LocationCalls {

QList<ServiceCall::Method> methods()
{
    return {Methods::getGroupCellLocation, Methods::getDeviceLatLng, Methods::getRealLocation,
            Methods::getTracker};
}

void getGroupCellLocation(qint64 gid, QObject *receiver, Done<QList<CellLocation>> done)
{
    ServiceCall::send(Methods::getGroupCellLocation, {{QStringLiteral("gid"), gid}}, receiver,
                      ServiceCall::deliver(std::move(done), [](const Envelope &rsp) {
                          QList<CellLocation> entries;
                          if (rsp["data"].is_array()) {
                              for (const Json &object : rsp["data"])
                                  entries.append(CellLocation::fromJson(object));
                          }
                          return std::optional<QList<CellLocation>>(std::move(entries));
                      }));
}

void getDeviceLatLng(qint64 uid, QObject *receiver, Done<CellPosition> done)
{
    ServiceCall::send(Methods::getDeviceLatLng, {{QStringLiteral("uid"), uid}}, receiver,
                      ServiceCall::deliver(std::move(done), [](const Envelope &rsp) {
                          return std::optional(cellPosition(rsp));
                      }));
}

void getRealLocation(qint64 tuid, QObject *receiver, Done<QString> done)
{
    ServiceCall::send(Methods::getRealLocation, {{QStringLiteral("tuid"), tuid}}, receiver,
                      ServiceCall::deliver(std::move(done), url2));
}

void getTracker(qint64 tuid, const QString &date, QObject *receiver, Done<QString> done)
{
    ServiceCall::send(Methods::getTracker, {{QStringLiteral("tuid"), tuid}, {QStringLiteral("date"), date}},
                      receiver, ServiceCall::deliver(std::move(done), url2));
}

} // namespace LocationCalls
