#include "devicecalls.h"

#include "conv.h"

namespace {

namespace Methods {
using ServiceCall::Form;
constexpr ServiceCall::Method getUserDeviceList{"getUserDeviceList", Form::PostJsonText};
constexpr ServiceCall::Method setBroadcastPrivil{"setBroadcastPrivil", Form::Get};
constexpr ServiceCall::Method addDevice{"addDevice", Form::PostIntegerList};
constexpr ServiceCall::Method getDevice{"getDevice", Form::Get};
constexpr ServiceCall::Method modifyDeviceName{"modifyDeviceName", Form::Get};
constexpr ServiceCall::Method sendDeviceCmd{"sendDeviceCmd", Form::Get};
constexpr ServiceCall::Method delDevice{"delDevice", Form::Get};
constexpr ServiceCall::Method getDevGroupList{"getDevGroupList", Form::Get};
constexpr ServiceCall::Method updateDevGroup{"updateDevGroup", Form::Get};
} // namespace Methods

} // namespace

namespace DeviceCalls {

QList<ServiceCall::Method> methods()
{
    return {Methods::getUserDeviceList, Methods::setBroadcastPrivil, Methods::addDevice,
            Methods::getDevice,         Methods::modifyDeviceName,   Methods::sendDeviceCmd,
            Methods::delDevice,         Methods::getDevGroupList,    Methods::updateDevGroup};
}

void getUserDeviceList(qint64 pageIdx, const QList<qint64> &leaveOut, QObject *receiver,
                       Done<DevicePage> done)
{
    // The list goes as JSON text, which the service reads by its content type; the integer list
    // form is that of adding a device.
    Json uids = Json::array();
    for (qint64 uid : leaveOut)
        uids.push_back(uid);
    ServiceCall::send(
        Methods::getUserDeviceList, {{QStringLiteral("pageIdx"), pageIdx}},
        QString::fromStdString(uids.dump()), receiver,
        ServiceCall::deliver(std::move(done), [](const Envelope &rsp) -> std::optional<DevicePage> {
            std::optional<QList<POC_DEVICE>> devices = readOptionalRecords<POC_DEVICE>(rsp.resultList());
            if (!devices)
                return std::nullopt;
            return DevicePage{std::move(*devices), Conv::intVal(rsp["page"]), Conv::intVal(rsp["pageIdx"])};
        }));
}

void setBroadcastPrivil(qint64 uid, qint64 on, QObject *receiver, Done<> done)
{
    ServiceCall::send(Methods::setBroadcastPrivil,
                      {{QStringLiteral("uid"), uid}, {QStringLiteral("switch"), on}}, receiver,
                      ServiceCall::deliver(std::move(done)));
}

void addDevice(const QString &imei, const QList<qint64> &gids, QObject *receiver, Done<> done)
{
    ServiceCall::send(Methods::addDevice, {{QStringLiteral("imei"), imei}}, gids, receiver,
                      [done = std::move(done)](const Envelope &rsp) {
                          Manager &manager = Manager::instance();
                          if (rsp.isSuccess() && rsp.contains("owner_dealer_id") &&
                              manager.ownerDealerId == 0)
                              manager.ownerDealerId = Conv::intVal(rsp["owner_dealer_id"]);
                          done(ServiceCall::answerOf(rsp));
                      });
}

void getDevice(const QString &iccid, QObject *receiver, Done<POC_DEVICE> done)
{
    ServiceCall::send(Methods::getDevice, {{QStringLiteral("iccid"), iccid}}, receiver,
                      ServiceCall::deliver(std::move(done), [](const Envelope &rsp) {
                          const Json &object = rsp["device"];
                          return object.is_object() ? POC_DEVICE::fromJson(object) : std::nullopt;
                      }));
}

void modifyDeviceName(qint64 uid, const QString &name, QObject *receiver, Done<> done)
{
    ServiceCall::send(Methods::modifyDeviceName,
                      {{QStringLiteral("id"), uid}, {QStringLiteral("name"), name}}, receiver,
                      ServiceCall::deliver(std::move(done)));
}

void sendDeviceCmd(qint64 uid, const QString &cmd, QObject *receiver, Done<> done)
{
    ServiceCall::send(Methods::sendDeviceCmd, {{QStringLiteral("uid"), uid}, {QStringLiteral("cmd"), cmd}},
                      receiver, ServiceCall::deliver(std::move(done)));
}

void delDevice(qint64 uid, QObject *receiver, Done<> done)
{
    ServiceCall::send(Methods::delDevice, {{QStringLiteral("uid"), uid}}, receiver,
                      ServiceCall::deliver(std::move(done)));
}

void getDevGroupList(qint64 uid, QObject *receiver, Done<DeviceGroups> done)
{
    ServiceCall::send(
        Methods::getDevGroupList, {{QStringLiteral("uid"), uid}}, receiver,
        ServiceCall::deliver(std::move(done), [](const Envelope &rsp) -> std::optional<DeviceGroups> {
            std::optional<QList<GROUP>> all = readRecords<GROUP>(rsp["all"]);
            std::optional<QList<GROUP>> in = readRecords<GROUP>(rsp["in"]);
            if (!all || !in)
                return std::nullopt;
            return DeviceGroups{std::move(*all), std::move(*in)};
        }));
}

void updateDevGroup(qint64 uid, const QList<qint64> &join, const QList<qint64> &leave, QObject *receiver,
                    Done<> done)
{
    ServiceCall::send(Methods::updateDevGroup,
                      {{QStringLiteral("uid"), uid},
                       {QStringLiteral("addGids"), Conv::joined(join, u',')},
                       {QStringLiteral("delGids"), Conv::joined(leave, u',')}},
                      receiver, ServiceCall::deliver(std::move(done)));
}

} // namespace DeviceCalls
