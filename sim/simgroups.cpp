/*
 * Manages groups of devices: creating, renaming and deleting them, changing their members and
 * permissions, and sharing them by invitation code. The owner reaches a group through ownGroup;
 * another account gets in through admittedGroup, with a live code and the matching group id. A
 * code is made by genGroupInvitationCode, looked up by verifyGroupiCode for the group's id and
 * name, and then sent as the token to list the members or add devices. Groups, codes and devices
 * sit in the server's shared data and refer to each other by id, so deleting a group has to remove
 * its codes too.
 */
#include "simmethods.h"
#include "simserver.h"

#include <QRandomGenerator>

namespace Sim {

namespace {

constexpr int maxGroupNameLength = 24;
// The refusal text in addGroup spells out this limit and has to change with it.
constexpr int maxGroupsPerRequest = 16;
constexpr int codeLength = 12;
constexpr qint64 codeLifetimeSeconds = 10 * 60;

// Bits of a member's privil value; setMemberPrivilInGroup ties each to a paid period of the
// device.
constexpr int gpsBit = 0x20;
constexpr int recordBit = 0x80;

// Gives nothing for a missing key, for text that is not a number and for a value beyond int.
std::optional<int> intParam(const Call &call, const char *key)
{
    bool ok = false;
    const int value = call.params.value(QString::fromLatin1(key)).trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Another account's group answers as an unknown one, so group ids cannot be probed.
Group *ownGroup(Call &call, const char *key = "gid")
{
    const std::optional<int> id = intParam(call, key);
    Group *group = id ? call.server.data().group(*id) : nullptr;
    return group && group->userId == call.account->userId ? group : nullptr;
}

Json groupNotFound()
{
    return answer(1, QStringLiteral("Group not found"));
}

// One answer for all the reasons a token can fail, so the caller does not learn which it was.
Json invalidCode()
{
    return answer(-2, QStringLiteral("The invitation code is invalid or has expired"));
}

bool isLive(const InvitationCode &code, const QDateTime &now)
{
    // The moment of expiry itself still counts as live.
    return now <= code.expires;
}

// The group a live code of `gid` admits; null for an unknown, expired or foreign code.
Group *admittedGroup(Call &call)
{
    const std::optional<int> gid = intParam(call, "gid");
    const InvitationCode *code =
        call.server.data().code(call.params.value(QStringLiteral("token")).trimmed());
    // A code opens just the group it was made for: one for group 5 sent with gid 9 is refused even
    // though both may exist.
    if (!gid || !code || code->gid != *gid || !isLive(*code, call.server.now()))
        return nullptr;
    return call.server.data().group(*gid);
}

// The pointer leads into the group's member list, so it may be used only until that list is
// changed.
Member *member(Group &group, int uid)
{
    auto it = std::find_if(group.members.begin(), group.members.end(),
                           [uid](const Member &m) { return m.uid == uid; });
    return it == group.members.end() ? nullptr : &*it;
}

// "5;9" -> {5, 9}; nothing when the list is empty or an id is not a number.
std::optional<QList<int>> uidList(const QString &text)
{
    QList<int> uids;
    for (const QString &part : text.split(u';', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int uid = part.trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
        uids.append(uid);
    }
    // Text such as ";" has no parts left and is refused like an empty one, so callers have at
    // least one uid to work on.
    return uids.isEmpty() ? std::nullopt : std::optional(uids);
}

// The limit applies to the trimmed name, so spaces around it do not count.
std::optional<QString> groupName(const Call &call)
{
    const QString name = call.params.value(QStringLiteral("name")).trimmed();
    if (name.isEmpty() || name.size() > maxGroupNameLength)
        return std::nullopt;
    return name;
}

// Joins the devices to the group unless they are members already; every one must be the account's.
Json addOwnDevices(Call &call, Group &group, const QList<int> &uids)
{
    // Serves the owner's request and the one made with a code. The group may therefore be another
    // account's, while the devices are checked against the caller.
    Data &data = call.server.data();
    // All uids are checked before the first is added, so "5;9" with 9 unknown leaves the group
    // unchanged.
    for (int uid : uids) {
        const Device *device = data.device(uid);
        if (!device || device->userId != call.account->userId)
            return answer(3, QStringLiteral("Device not found"));
    }
    for (int uid : uids) {
        // Existing members keep their permissions, new ones start at 0, and a uid given twice is
        // added once.
        if (!member(group, uid))
            group.members.append({uid, 0});
    }
    return ok(QStringLiteral("Group members updated"));
}

// A period runs through its last day in China time; a device without one never had the service.
bool periodRunning(const std::optional<QDateTime> &end, const QDateTime &now)
{
    // Only the days are compared. An end at 17:00 UTC on 30 June is 01:00 on 1 July in China, so
    // the service runs until that 1 July is over.
    return end && toChinaTime(*end).date() >= chinaToday(now);
}

Json getUserGroupList(Call &call)
{
    QList<Group *> groups = call.server.data().groupsOf(call.account->userId);
    // Gives the list a fixed order by id. Just the pointers are sorted; the stored groups stay
    // where they are.
    std::sort(groups.begin(), groups.end(), [](const Group *a, const Group *b) { return a->id < b->id; });
    Json result = Json::array();
    for (const Group *group : std::as_const(groups))
        result.push_back(groupJson(*group));
    Json reply = ok();
    reply["result"] = std::move(result);
    return reply;
}

// With a token another account's group is visible for as long as the code lives.
Json getPocDeviceListInGroup(Call &call)
{
    Group *group = nullptr;
    // The mere presence of a token decides, even an empty one: a failed token does not fall back
    // to the caller's own groups.
    if (call.params.contains(QStringLiteral("token"))) {
        group = admittedGroup(call);
        if (!group)
            return invalidCode();
    } else {
        group = ownGroup(call);
        if (!group)
            return groupNotFound();
    }
    Json result = Json::array();
    for (const Member &m : std::as_const(group->members)) {
        // A member whose uid no longer leads to a device is left out of the list.
        if (const Device *device = call.server.data().device(m.uid))
            result.push_back(deviceJson(*device, m.privil));
    }
    Json reply = ok();
    reply["result"] = std::move(result);
    return reply;
}

Json setMemberPrivilInGroup(Call &call)
{
    Group *group = ownGroup(call);
    if (!group)
        return groupNotFound();
    const std::optional<int> uid = intParam(call, "uid");
    Member *m = uid ? member(*group, *uid) : nullptr;
    // Null also when the uid was missing or is not in the group, so the one test below covers
    // every case and m is valid after it.
    const Device *device = m ? call.server.data().device(m->uid) : nullptr;
    if (!device)
        return answer(2, QStringLiteral("Device is not a member of this group"));
    const std::optional<int> privil = intParam(call, "privil");
    if (!privil || *privil < 0)
        return answer(4, QStringLiteral("Invalid permission value"));

    // Holds the bits that differ, whether being set or cleared. Going from 0x20 to 0xA0 gives
    // 0x80, so the recording period is checked and the GPS one is not; a bit that stays as it was
    // needs no running period.
    const int changed = m->privil ^ *privil;
    const QDateTime now = call.server.now();
    if ((changed & gpsBit) && !periodRunning(device->gpsExpiredTime, now))
        return answer(3, QStringLiteral("GPS service is not enabled or has expired"));
    if ((changed & recordBit) && !periodRunning(device->recExpiredTime, now))
        return answer(3, QStringLiteral("Recording service is not enabled or has expired"));
    // The whole value is replaced, after both checks, so a refused change saves none of its bits.
    m->privil = *privil;
    return ok(QStringLiteral("Permissions saved"));
}

// Adds only the account's own devices; removes any member, a sharing account's devices included.
Json modifyGroupMember(Call &call)
{
    Group *group = ownGroup(call);
    if (!group)
        return groupNotFound();
    const std::optional<QList<int>> uids = uidList(call.params.value(QStringLiteral("ids")));
    const QString type = call.params.value(QStringLiteral("type"));
    if (!uids || (type != u"add" && type != u"del"))
        return answer(2, QStringLiteral("Invalid device list or operation"));
    if (type == u"add")
        return addOwnDevices(call, *group, *uids);
    // Uids that are not members are ignored and the answer is the same.
    group->members.removeIf([&](const Member &m) { return uids->contains(m.uid); });
    return ok(QStringLiteral("Group members updated"));
}

Json modifyGroupName(Call &call)
{
    // The group's id comes as "id" here instead of the usual "gid".
    Group *group = ownGroup(call, "id");
    if (!group)
        return groupNotFound();
    const std::optional<QString> name = groupName(call);
    if (!name)
        return answer(2, QStringLiteral("Group name is missing or too long"));
    group->title = *name;
    return ok(QStringLiteral("Group name changed"));
}

Json delGroup(Call &call)
{
    const Group *group = ownGroup(call);
    if (!group)
        return groupNotFound();
    // Copied because the group pointer must not be read after the removal.
    const int gid = group->id;
    Data &data = call.server.data();
    data.groups.removeIf([gid](const Group &g) { return g.id == gid; });
    // Otherwise codes would remain that name a group which is gone.
    data.codes.removeIf([gid](const InvitationCode &c) { return c.gid == gid; });
    return ok(QStringLiteral("Group dismissed"));
}

// Sharing members belong to other accounts, whose devices this account may not ring.
Json remind(Call &call)
{
    const Group *group = ownGroup(call);
    if (!group)
        return groupNotFound();
    // Members whose device is unknown are not counted either. No data changes; the count serves
    // the answer.
    const auto own = std::count_if(group->members.cbegin(), group->members.cend(), [&](const Member &m) {
        const Device *device = call.server.data().device(m.uid);
        return device && device->userId == call.account->userId;
    });
    return ok(own == 1 ? QStringLiteral("Reminder sent to 1 device")
                       : QStringLiteral("Reminder sent to %1 devices").arg(own));
}

// One group takes the name as it is; a series numbers it from 1.
Json addGroup(Call &call)
{
    const std::optional<QString> name = groupName(call);
    if (!name)
        return answer(2, QStringLiteral("Group name is missing or too long"));
    const std::optional<int> count = intParam(call, "count");
    if (!count || *count < 1 || *count > maxGroupsPerRequest)
        return answer(3, QStringLiteral("The number of groups must be from 1 to 16"));
    Data &data = call.server.data();
    for (int i = 1; i <= *count; ++i) {
        Group group;
        group.id = data.nextGroupId();
        group.userId = call.account->userId;
        // "Team" with a count of 3 gives Team1, Team2 and Team3; with a count of 1 it stays
        // "Team".
        group.title = *count == 1 ? *name : *name + QString::number(i);
        data.groups.append(group);
    }
    return ok(*count == 1 ? QStringLiteral("1 group created")
                          : QStringLiteral("%1 groups created").arg(*count));
}

QString randomCode(const Data &data)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString code;
    // Draws again while the code is already in the list. Expired codes stay in that list, so they
    // are avoided too, and a lookup by code finds one entry.
    do {
        code.clear();
        // The array's size includes the closing null character: 37 - 1 = 36, and bounded excludes
        // its limit, so the index runs from 0 to 35.
        for (int i = 0; i < codeLength; ++i)
            code += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet) - 1)]);
    } while (std::any_of(data.codes.cbegin(), data.codes.cend(),
                         [&](const InvitationCode &c) { return c.code == code; }));
    return code;
}

Json genGroupInvitationCode(Call &call)
{
    const Group *group = ownGroup(call);
    if (!group)
        return groupNotFound();
    Data &data = call.server.data();
    // A new code does not end earlier ones; each lives out its own ten minutes.
    const InvitationCode code{randomCode(data), group->id, call.server.now().addSecs(codeLifetimeSeconds)};
    data.codes.append(code);
    Json reply = ok();
    reply["code"] = code.code.toStdString();
    return reply;
}

// Codes are shown in upper case; one typed in lower case is meant the same.
Json verifyGroupiCode(Call &call)
{
    Data &data = call.server.data();
    const InvitationCode *code = data.code(call.params.value(QStringLiteral("code")).trimmed().toUpper());
    const Group *group = code ? data.group(code->gid) : nullptr;
    if (!group)
        return answer(1, QStringLiteral("Invalid invitation code"));
    // Checked after the lookup, so an expired code gets its own answer as long as its group
    // exists.
    if (!isLive(*code, call.server.now()))
        return answer(2, QStringLiteral("The invitation code has expired"));
    // The owner has no need of a code and is turned away here. A successful check joins nothing;
    // it returns what the next request needs.
    if (group->userId == call.account->userId)
        return answer(3, QStringLiteral("This group belongs to your account"));
    Json reply = ok();
    reply["gid"] = group->id;
    reply["name"] = group->title.toStdString();
    return reply;
}

Json modifyGroupMemberWithShare(Call &call)
{
    Group *group = admittedGroup(call);
    if (!group)
        return invalidCode();
    const std::optional<QList<int>> uids = uidList(call.params.value(QStringLiteral("ids")));
    // A code allows adding but not removing, so any type other than "add" is refused.
    if (!uids || call.params.value(QStringLiteral("type")) != u"add")
        return answer(2, QStringLiteral("Invalid device list or operation"));
    return addOwnDevices(call, *group, *uids);
}

} // namespace

// The names given here are the ones clients call, so renaming one changes the interface.
void addGroupMethods(Server &server)
{
    server.addMethod(QStringLiteral("getUserGroupList"), getUserGroupList);
    server.addMethod(QStringLiteral("getPocDeviceListInGroup"), getPocDeviceListInGroup);
    server.addMethod(QStringLiteral("setMemberPrivilInGroup"), setMemberPrivilInGroup);
    server.addMethod(QStringLiteral("modifyGroupMember"), modifyGroupMember);
    server.addMethod(QStringLiteral("modifyGroupName"), modifyGroupName);
    server.addMethod(QStringLiteral("delGroup"), delGroup);
    server.addMethod(QStringLiteral("remind"), remind);
    server.addMethod(QStringLiteral("addGroup"), addGroup);
    server.addMethod(QStringLiteral("genGroupInvitationCode"), genGroupInvitationCode);
    server.addMethod(QStringLiteral("verifyGroupiCode"), verifyGroupiCode);
    server.addMethod(QStringLiteral("modifyGroupMemberWithShare"), modifyGroupMemberWithShare);
}

} // namespace Sim
