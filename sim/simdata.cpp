#include "simdata.h"
#include "simjson.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace Sim {

namespace {

template <typename T, typename Pred> T *findIn(QList<T> &list, Pred pred)
{
    auto it = std::find_if(list.begin(), list.end(), pred);
    return it == list.end() ? nullptr : &*it;
}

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

QString queryValue(const Request &request, const QString &key)
{
    for (const auto &[name, value] : request.query) {
        if (name == key)
            return value;
    }
    return {};
}

bool isMd5Hex(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-fA-F]{32}$"));
    return pattern.match(text).hasMatch();
}

Data parseSeed(const QByteArray &json, const QDateTime &now)
{
    const Json seed = Json::parse(json.toStdString());
    const QDate today = chinaToday(now);
    const QTimeZone china(8 * 3600);

    // A period runs through the whole of its last day.
    auto dayOffset = [&](const Json &object, const char *key, QTime time) -> std::optional<QDateTime> {
        if (!object.contains(key))
            return std::nullopt;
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
    }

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
