/*
 * Lets a device look up the groups it is in, and join or leave them. Both handlers first resolve
 * the uid parameter to a device of the calling account and answer 1 when that fails. Membership is
 * kept in the groups' member lists, so a change edits those lists and leaves the device record as
 * it was. The handlers can be called once addDevGroupMethods has registered them.
 */
#include "simmethods.h"
#include "simserver.h"

namespace Sim {

namespace {

std::optional<int> deviceUid(const Call &call)
{
    bool ok = false;
    const int uid = call.params.value(QStringLiteral("uid")).trimmed().toInt(&ok);
    return ok ? std::optional<int>(uid) : std::nullopt;
}

// A missing or unreadable uid, an unknown device and another account's device all give null, so
// the caller cannot tell them apart.
Device *ownDevice(Call &call)
{
    const std::optional<int> uid = deviceUid(call);
    Device *device = uid ? call.server.data().device(*uid) : nullptr;
    return device && device->userId == call.account->userId ? device : nullptr;
}

bool hasMember(const Group &group, int uid)
{
    return std::any_of(group.members.cbegin(), group.members.cend(),
                       [uid](const Member &m) { return m.uid == uid; });
}

// "5,9" -> {5, 9}; "" -> {}; nothing when an id is not a number.
std::optional<QList<int>> idList(const QString &text)
{
    QList<int> ids;
    // Empty parts are dropped, so "5,,9" gives {5, 9}. A blank part still fails: in "5, ,9" the
    // middle one trims to nothing, which is not a number.
    for (const QString &part : text.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int id = part.trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
        ids.append(id);
    }
    return ids;
}

// Every group of the account, and every group the device is in (a shared group of another
// account among them).
Json getDevGroupList(Call &call)
{
    Device *device = ownDevice(call);
    if (!device)
        return answer(1, QStringLiteral("Device not found"));
    Json all = Json::array();
    for (Group *group : call.server.data().groupsOf(call.account->userId))
        all.push_back(groupJson(*group));
    Json in = Json::array();
    for (const Group &group : std::as_const(call.server.data().groups)) {
        if (hasMember(group, device->uid))
            in.push_back(groupJson(group));
    }
    Json reply = ok();
    reply["all"] = all;
    reply["in"] = in;
    return reply;
}

Json updateDevGroup(Call &call)
{
    Device *device = ownDevice(call);
    if (!device)
        return answer(1, QStringLiteral("Device not found"));
    const auto add = idList(call.params.value(QStringLiteral("addGids")));
    const auto del = idList(call.params.value(QStringLiteral("delGids")));
    if (!add || !del)
        return answer(2, QStringLiteral("Invalid group id list"));
    Data &data = call.server.data();
    // A device may join only the account's own groups; it may leave any group it is in.
    for (int id : *add) {
        // This pass only checks. With addGids "5,9" and 9 unknown, the request ends here before
        // group 5 has gained the device.
        const Group *group = data.group(id);
        if (!group || group->userId != call.account->userId)
            return answer(3, QStringLiteral("Group not found"));
    }
    for (int id : *add) {
        Group *group = data.group(id);
        // Keeps one entry per device, also when an id is repeated as in "5,5".
        if (!hasMember(*group, device->uid))
            group->members.append({device->uid, 0});
    }
    // Leaving comes last, so an id in both lists ends with the device out of that group. Unknown
    // ids are skipped.
    for (int id : *del) {
        if (Group *group = data.group(id)) {
            group->members.removeIf([device](const Member &m) { return m.uid == device->uid; });
        }
    }
    return ok(QStringLiteral("Groups updated"));
}

} // namespace

void addDevGroupMethods(Server &server)
{
    server.addMethod(QStringLiteral("getDevGroupList"), getDevGroupList);
    server.addMethod(QStringLiteral("updateDevGroup"), updateDevGroup);
}

} // namespace Sim
