/*
 * Keeps the simulated service's accounts, devices, groups, messages and stock in plain lists,
 * searched linearly. parseSeed fills them from a JSON seed, turning day and minute offsets into
 * times relative to the given moment, so demo data stays current. Devices, groups and messages
 * point to their owner by user id, not by nesting. Lookups return pointers into the lists, so
 * adding or removing entries can leave an earlier pointer dangling.
 */
#include "simdata.h"
#include "simjson.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace Sim {

namespace {

// Returns the first match, or nullptr when there is none. The pointer addresses the list's own
// element, so writing through it changes the stored record.
template <typename T, typename Pred> T *findIn(QList<T> &list, Pred pred)
{
    auto it = std::find_if(list.begin(), list.end(), pred);
    return it == list.end() ? nullptr : &*it;
}

// A missing key reads as empty text, while a value of another type makes the JSON library throw.
QString text(const Json &object, const char *key)
{
    return QString::fromStdString(object.value(key, std::string()));
}

std::optional<QString> optionalText(const Json &object, const char *key)
{
    if (!object.contains(key))
        return std::nullopt;
    return text(object, key);
}

} // namespace

// Without a usable flap cycle the stored flag decides; otherwise only the clock does. With
// flapEvery 60, flapOff 10 and uid 1, second 23 gives (23 + 97) % 60 = 0, so the device is offline
// for ten seconds and then online for fifty.
bool Device::onlineAt(const QDateTime &now) const
{
    if (flapEvery <= 0 || flapOff <= 0)
        return online;
    // Each device drops out at its own moment of the cycle; a clock before 1970 counts up too.
    const qint64 phase = ((now.toSecsSinceEpoch() + qint64(uid) * 97) % flapEvery + flapEvery) % flapEvery;
    return phase >= flapOff;
}

void Data::settle(const QDateTime &now)
{
    if (!flapping)
        return;
    // Overwriting the flag is harmless: onlineAt ignores it for a flapping device and returns it
    // unchanged for the others.
    for (Device &device : devices)
        device.online = device.onlineAt(now);
}

Account *Data::account(int userId)
{
    return findIn(accounts, [&](const Account &a) { return a.userId == userId; });
}

Account *Data::accountByEmail(const QString &email)
{
    return findIn(accounts,
                  [&](const Account &a) { return a.email.compare(email, Qt::CaseInsensitive) == 0; });
}

Device *Data::device(int uid)
{
    return findIn(devices, [&](const Device &d) { return d.uid == uid; });
}

Group *Data::group(int id)
{
    return findIn(groups, [&](const Group &g) { return g.id == id; });
}

QList<Device *> Data::devicesOf(int userId)
{
    QList<Device *> result;
    for (Device &d : devices) {
        if (d.userId == userId)
            result.append(&d);
    }
    return result;
}

QList<Group *> Data::groupsOf(int userId)
{
    QList<Group *> result;
    for (Group &g : groups) {
        if (g.userId == userId)
            result.append(&g);
    }
    return result;
}

InvitationCode *Data::code(const QString &code)
{
    return findIn(codes, [&](const InvitationCode &c) { return c.code == code; });
}

// One above the highest uid in use, so 1 for an empty list. Gaps are not filled, but the top
// number is given out again once its device is gone.
int Data::nextDeviceUid() const
{
    int top = 0;
    for (const Device &d : devices)
        top = std::max(top, d.uid);
    return top + 1;
}

int Data::nextGroupId() const
{
    int top = 0;
    for (const Group &g : groups)
        top = std::max(top, g.id);
    return top + 1;
}

TaskMessage *Data::message(int id)
{
    return findIn(messages, [&](const TaskMessage &m) { return m.id == id; });
}

int Data::nextMessageId() const
{
    int top = 0;
    for (const TaskMessage &m : messages)
        top = std::max(top, m.id);
    return top + 1;
}

// Resolves uids and group ids to devices, each listed once in the order first met: device 5 named
// directly and again through a group is one target. In either list -1 stands for all of the user's
// devices or groups. Unknown uids, and directly named ones of another user, are skipped silently.
QList<const Device *> Data::messageTargets(int userId, const QList<int> &uids, const QList<int> &gids)
{
    QList<const Device *> targets;
    const auto add = [&](const Device *device) {
        if (device && !targets.contains(device))
            targets.append(device);
    };
    for (int uid : uids) {
        if (uid == -1) {
            for (const Device *device : devicesOf(userId))
                add(device);
        } else if (const Device *device = this->device(uid); device && device->userId == userId) {
            add(device);
        }
    }
    for (int gid : gids) {
        for (const Group *group : groupsOf(userId)) {
            if (gid != -1 && group->id != gid)
                continue;
            // A member whose uid matches no device yields nullptr, which add drops.
            for (const Member &member : group->members)
                add(device(member.uid));
        }
    }
    return targets;
}

// Gives the message one delivery per target, due at its start, with both optional fields still
// empty. The start must therefore be set before the call. The target pointers are read only during
// the call.
void Data::addMessage(TaskMessage message, const QList<const Device *> &targets)
{
    for (const Device *device : targets)
        message.deliveries.append({device->uid, device->name, std::nullopt, std::nullopt, message.start});
    messages.append(std::move(message));
}

// The first of repeated names wins, and a missing name gives the same empty text as an empty
// value.
QString queryValue(const Request &request, const QString &key)
{
    for (const auto &[name, value] : request.query) {
        if (name == key)
            return value;
    }
    return {};
}

// The header is looked up in lower case, and a range on any verb but GET counts as not asked.
QString rangeAsked(const Request &request)
{
    return request.verb == u"GET" ? request.headers.value(QStringLiteral("range")) : QString();
}

bool isMd5Hex(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-fA-F]{32}$"));
    return pattern.match(text).hasMatch();
}

// Fields read with at() are required and throw when absent, as does text that is not JSON; those
// read with value() fall back to a default. Within an account, devices and groups are stored
// before messages, because messageTargets looks them up in the data built so far.
Data parseSeed(const QByteArray &json, const QDateTime &now)
{
    const Json seed = Json::parse(json.toStdString());
    const QDate today = chinaToday(now);
    const QTimeZone china(8 * 3600);

    // A period runs through the whole of its last day.
    auto dayOffset = [&](const Json &object, const char *key, QTime time) -> std::optional<QDateTime> {
        if (!object.contains(key))
            return std::nullopt;
        // The offset counts days from today: 0 with 23:59:59 ends tonight, -1 ended last night,
        // both on a clock fixed at UTC+8.
        return QDateTime(today.addDays(object.at(key).get<int>()), time, china);
    };

    Data data;
    for (const Json &a : seed.at("accounts")) {
        Account account;
        account.userId = a.at("user_id").get<int>();
        account.ownerDealerId = a.value("owner_dealer_id", 0);
        account.email = text(a, "email");
        account.pwdMd5 = text(a, "pwd_md5");
        account.name = text(a, "name");
        account.lang = text(a, "lang");
        account.isToC = a.value("isToC", 1);
        account.desc = text(a, "desc");
        account.country = text(a, "country");
        account.timezone = a.value("timezone", 8);
        account.phone = text(a, "phone");
        data.accounts.append(account);

        for (const Json &d : a.value("devices", Json::array())) {
            Device device;
            device.uid = d.at("uid").get<int>();
            device.userId = account.userId;
            device.imei = text(d, "imei");
            device.name = text(d, "name");
            device.iccid1 = optionalText(d, "iccid1");
            device.iccid2 = optionalText(d, "iccid2");
            // Spread registration times over the working day so lists do not look generated.
            device.regTime = dayOffset(d, "reg", QTime(8, 0).addSecs((device.uid * 1337) % 36000));
            device.expiredTime = dayOffset(d, "expires", QTime(23, 59, 59));
            device.gpsExpiredTime = dayOffset(d, "gpsExpires", QTime(23, 59, 59));
            device.recExpiredTime = dayOffset(d, "recExpires", QTime(23, 59, 59));
            device.funcBroadcast = d.value("broadcast", 0);
            device.disabled = d.value("disabled", 0);
            device.online = d.value("online", 0) != 0;
            if (const auto flap = d.find("flap"); flap != d.end() && flap->is_object()) {
                device.flapEvery = flap->value("every", 0);
                device.flapOff = flap->value("off", 0);
            }
            data.devices.append(device);
        }

        for (const Json &g : a.value("groups", Json::array())) {
            Group group;
            group.id = g.at("id").get<int>();
            group.userId = account.userId;
            group.title = text(g, "title");
            for (const Json &m : g.value("members", Json::array()))
                group.members.append({m.at("uid").get<int>(), m.value("privil", 0)});
            data.groups.append(group);
        }

        // Minutes from now; their deliveries happen as the clock reaches them.
        for (const Json &m : a.value("messages", Json::array())) {
            TaskMessage message;
            message.id = m.at("id").get<int>();
            message.userId = account.userId;
            message.text = text(m, "text");
            // With now at 12:00, created -30, delay 10 and period 60 give created 11:30, start
            // 11:40 and end 12:40. The delay counts from creation and the period from the start.
            message.created = now.addSecs(m.at("created").get<qint64>() * 60);
            message.start = message.created.addSecs(m.value("delay", 0) * 60);
            message.end = message.start.addSecs(m.at("period").get<qint64>() * 60);
            const auto ids = [&m](const char *key) {
                // The vector needs a name because both iterators below must come from the same
                // object.
                const std::vector<int> list = m.value(key, std::vector<int>());
                return QList<int>(list.begin(), list.end());
            };
            const QList<int> uids = ids("uids");
            const QList<int> gids = ids("gids");
            data.addMessage(message, data.messageTargets(account.userId, uids, gids));
        }
    }

    // Stock sits at the top level of the seed and belongs to a dealer id rather than to an
    // account; a missing turned_on counts as on.
    for (const Json &s : seed.value("stock", Json::array())) {
        StockDevice device;
        device.imei = text(s, "imei");
        device.name = text(s, "name");
        device.dealerId = s.value("dealer_id", 0);
        device.turnedOn = s.value("turned_on", 1) != 0;
        data.stock.append(device);
    }
    return data;
}

} // namespace Sim
