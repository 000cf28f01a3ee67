/*
 * Handles the requests on an account's devices: listing them in pages, looking one up, renaming,
 * commanding, deleting and binding a new one. Handlers that take a uid go through ownDevice, which
 * hides devices of other accounts, and each refusal returns a numbered answer before any data is
 * changed. Binding moves a device from the stock to the device list, while deleting removes it
 * from the device list and from the groups. The uid ties a device to its group entries, so both
 * lists have to be kept in step.
 */
#include "simmethods.h"
#include "simserver.h"

#include <QRegularExpression>
#include <QSet>

#include <limits>

namespace Sim {

namespace {

// Large enough that a list page fills the console's window, small enough that the demo account
// spans three pages.
constexpr int devicePageSize = 20;
// Counted in QString units, so a character outside the basic plane takes two of the 32.
constexpr int maxNameLength = 32;

// A missing key reads as an empty string, which toInt refuses just as it refuses text or a number
// too large for int. Callers therefore need one check for all three.
std::optional<int> intParam(const Call &call, const char *key)
{
    bool ok = false;
    const int value = call.params.value(QString::fromLatin1(key)).trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Another account's device answers as an unknown one, so uids of other accounts cannot be probed.
Device *ownDevice(Call &call, std::optional<int> uid)
{
    Device *device = uid ? call.server.data().device(*uid) : nullptr;
    return device && device->userId == call.account->userId ? device : nullptr;
}

Json deviceNotFound()
{
    return answer(1, QStringLiteral("Device not found"));
}

// A POST body holding a JSON array of integers.
std::optional<QList<qint64>> integerArray(const QByteArray &body)
{
    // With exceptions turned off, a body that is empty or malformed parses to a discarded value,
    // which is not an array and so is refused below.
    const Json list = Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (!list.is_array())
        return std::nullopt;
    QList<qint64> values;
    for (const Json &value : list) {
        // One wrong element refuses the whole list: [5, "9"] and [5, 9.0] both give nothing. An
        // empty array is valid and gives an empty list.
        if (!value.is_number_integer())
            return std::nullopt;
        values.append(value.get<qint64>());
    }
    return values;
}

// Letters are accepted as well as digits; the length must be exactly 15.
bool isImei(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Za-z]{15}$"));
    return pattern.match(text).hasMatch();
}

Json getUserDeviceList(Call &call)
{
    const std::optional<int> pageIdx = intParam(call, "pageIdx");
    if (!pageIdx || *pageIdx < 0)
        return answer(2, QStringLiteral("Invalid page index"));
    // The body lists uids the caller already has, such as the members of a group.
    const std::optional<QList<qint64>> excludedList = integerArray(call.body);
    if (!excludedList)
        return answer(3, QStringLiteral("Invalid device id list"));
    // The ids stay 64 bits wide, so one beyond the int range matches no device instead of being
    // cut down to some other uid.
    const QSet<qint64> excluded(excludedList->cbegin(), excludedList->cend());

    QList<Device *> devices = call.server.data().devicesOf(call.account->userId);
    // Excluded devices go before the pages are counted, so the page count and the page borders
    // refer to what is left. A caller must send the same list for each page, or devices shift
    // between pages.
    devices.removeIf([&](const Device *d) { return excluded.contains(d->uid); });
    // Rounds up: 41 devices give (41 + 19) / 20 = 3 pages, and none give 0.
    const int pages = int((devices.size() + devicePageSize - 1) / devicePageSize);

    Json result = Json::array();
    // Widened before the multiplication so that a huge page index does not overflow int. Page 1
    // covers positions 20 to 39; a page past the end gives an empty result, not an error.
    const qsizetype first = qsizetype(*pageIdx) * devicePageSize;
    for (qsizetype i = first; i < devices.size() && i < first + devicePageSize; ++i)
        result.push_back(deviceJson(*devices.at(i)));

    Json reply = ok();
    reply["page"] = pages;
    reply["pageIdx"] = *pageIdx;
    reply["result"] = std::move(result);
    return reply;
}

Json setBroadcastPrivil(Call &call)
{
    Device *device = ownDevice(call, intParam(call, "uid"));
    if (!device)
        return deviceNotFound();
    const std::optional<int> value = intParam(call, "switch");
    if (!value || (*value != 0 && *value != 1))
        return answer(2, QStringLiteral("Invalid switch value"));
    if (device->disabled)
        return answer(3, QStringLiteral("Device is disabled"));
    device->funcBroadcast = *value;
    return ok(QStringLiteral("Broadcast permission saved"));
}

Json getDevice(Call &call)
{
    // The iccid parameter is compared with the imei field, in full and with case.
    const QString imei = call.params.value(QStringLiteral("iccid")).trimmed();
    for (const Device *device : call.server.data().devicesOf(call.account->userId)) {
        // Without the test for an empty parameter, a request lacking it would match a device whose
        // imei is empty.
        if (!imei.isEmpty() && device->imei == imei) {
            Json reply = ok();
            reply["device"] = deviceJson(*device);
            return reply;
        }
    }
    return deviceNotFound();
}

Json modifyDeviceName(Call &call)
{
    // The device's uid arrives as "id" in this request.
    Device *device = ownDevice(call, intParam(call, "id"));
    if (!device)
        return deviceNotFound();
    const QString name = call.params.value(QStringLiteral("name")).trimmed();
    if (name.isEmpty() || name.size() > maxNameLength)
        return answer(2, QStringLiteral("Name is missing or too long"));
    device->name = name;
    return ok(QStringLiteral("Device name changed"));
}

Json sendDeviceCmd(Call &call)
{
    const Device *device = ownDevice(call, intParam(call, "uid"));
    if (!device)
        return deviceNotFound();
    // Neither trimmed nor changed in case, so "reset" is an unknown command.
    const QString cmd = call.params.value(QStringLiteral("cmd"));
    if (cmd != u"RESET" && cmd != u"SHUTDOWN")
        return answer(2, QStringLiteral("Unknown command"));
    // Tested before the online state, so a device that is both disabled and offline answers 3.
    if (device->disabled)
        return answer(3, QStringLiteral("Device is disabled"));
    if (!device->online)
        return answer(4, QStringLiteral("Device is offline, command not delivered"));
    return ok(QStringLiteral("Command %1 sent").arg(cmd));
}

// The device leaves the account and every group it was a member of.
Json delDevice(Call &call)
{
    const Device *device = ownDevice(call, intParam(call, "uid"));
    if (!device)
        return deviceNotFound();
    // Copied out first, because the device pointer must not be read once the list has been
    // altered.
    const int uid = device->uid;
    Data &data = call.server.data();
    data.devices.removeIf([uid](const Device &d) { return d.uid == uid; });
    for (Group &group : data.groups)
        group.members.removeIf([uid](const Member &m) { return m.uid == uid; });
    return ok(QStringLiteral("Device deleted"));
}

// Binds a registered device from the stock to the account. Everything is checked before anything
// changes, so a refused request binds nothing.
Json addDevice(Call &call)
{
    const QString imei = call.params.value(QStringLiteral("imei")).trimmed();
    if (!isImei(imei))
        return answer(2, QStringLiteral("Invalid IMEI"));
    // The server let only the integer list form through.
    const QList<qint64> gids = integerArray(call.body).value_or(QList<qint64>());

    Data &data = call.server.data();
    // Bound and stocked devices are compared without case, so a number typed in lower case still
    // finds its entry.
    const auto sameImei = [&](const QString &other) { return other.compare(imei, Qt::CaseInsensitive) == 0; };
    // Looks at the devices of all accounts, so a device bound elsewhere is refused as well.
    if (std::any_of(data.devices.cbegin(), data.devices.cend(),
                    [&](const Device &d) { return sameImei(d.imei); }))
        return answer(4, QStringLiteral("Device already bound"));
    const auto stocked = std::find_if(data.stock.cbegin(), data.stock.cend(),
                                      [&](const StockDevice &s) { return sameImei(s.imei); });
    if (stocked == data.stock.cend())
        return answer(3, QStringLiteral("Device not registered"));
    if (!stocked->turnedOn)
        return answer(5, QStringLiteral("Device is not turned on"));

    // -1 stands for every group of the account.
    QList<Group *> groups;
    for (qint64 gid : gids) {
        // Replaces whatever was collected so far and ends the loop, so ids after -1 are not looked
        // at: [5, -1, 99] checks 5 and then takes all the account's groups.
        if (gid == -1) {
            groups = data.groupsOf(call.account->userId);
            break;
        }
        // The range is tested before the cast; otherwise 4294967301 would be narrowed to 5 and
        // pick the wrong group.
        Group *group = gid >= 0 && gid <= std::numeric_limits<int>::max() ? data.group(int(gid)) : nullptr;
        if (!group || group->userId != call.account->userId)
            return answer(6, QStringLiteral("Group not found"));
        // A repeated id must not add the device to the group twice.
        if (!groups.contains(group))
            groups.append(group);
    }

    Device device;
    device.uid = data.nextDeviceUid();
    device.userId = call.account->userId;
    // Takes the spelling held in the stock, not the one typed.
    device.imei = stocked->imei;
    device.name = stocked->name;
    device.regTime = call.server.now();
    device.online = true;
    for (Group *group : std::as_const(groups))
        group->members.append({device.uid, 0});
    Account *account = call.account;
    // The first device with a dealer decides the account's dealer; later ones leave it alone.
    if (account->ownerDealerId == 0)
        account->ownerDealerId = stocked->dealerId;
    // Erasing invalidates the iterator, so everything needed from the stock entry has been read by
    // now.
    data.stock.erase(stocked);
    data.devices.append(device);

    Json reply = ok(QStringLiteral("Device added"));
    reply["owner_dealer_id"] = account->ownerDealerId;
    return reply;
}

} // namespace

// The two handlers that read call.body are registered with the kind of body they expect.
void addDeviceMethods(Server &server)
{
    server.addMethod(QStringLiteral("getUserDeviceList"), Body::JsonText, getUserDeviceList);
    server.addMethod(QStringLiteral("setBroadcastPrivil"), setBroadcastPrivil);
    server.addMethod(QStringLiteral("getDevice"), getDevice);
    server.addMethod(QStringLiteral("modifyDeviceName"), modifyDeviceName);
    server.addMethod(QStringLiteral("sendDeviceCmd"), sendDeviceCmd);
    server.addMethod(QStringLiteral("delDevice"), delDevice);
    server.addMethod(QStringLiteral("addDevice"), Body::IntegerList, addDevice);
}

} // namespace Sim
