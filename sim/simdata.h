#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <optional>

namespace Sim {

// Plain records of the service's store. Times are instants; answers write them as China time.

struct Account
{
    int userId = 0;
    int ownerDealerId = 0;
    QString email;
    QString pwdMd5; // lowercase hex, as the console sends it
    QString name;
    QString lang;
    int isToC = 1;
    QString desc;
    QString country;
    int timezone = 8; // whole hours from UTC, as chosen at registration
    QString phone;
};

struct Device
{
    int uid = 0;
    int userId = 0; // owning account
    QString imei;   // "iccid" on the wire
    QString name;
    std::optional<QString> iccid1;
    std::optional<QString> iccid2;
    std::optional<QDateTime> regTime;
    std::optional<QDateTime> expiredTime;
    std::optional<QDateTime> gpsExpiredTime;
    std::optional<QDateTime> recExpiredTime;
    int funcBroadcast = 0;
    int disabled = 0;
    bool online = false;
    // A demo device that drops out for `flapOff` seconds of every `flapEvery` on the service's
    // clock, each at its own moment, while Data::flapping is on.
    int flapEvery = 0;
    int flapOff = 0;

    // Whether a flapping device is online at that time.
    bool onlineAt(const QDateTime &now) const;
};

// A device's place in a talk group; privil bits belong to the membership, not the device.
struct Member
{
    int uid = 0;
    int privil = 0;
};

struct Group
{
    int id = 0;
    int userId = 0; // owning account
    QString title;
    QList<Member> members; // may hold devices of other accounts
};

// A registered device that no account has bound yet; "addDevice" takes it out of the stock.
struct StockDevice
{
    QString imei;
    QString name;
    int dealerId = 0;
    bool turnedOn = true; // a device that never reported in cannot be bound
};

// Lets another account see a group and add its own devices to it until `expires`.
struct InvitationCode
{
    QString code;
    int gid = 0;
    QDateTime expires;
};

// One target device of a task message and how far its delivery got.
struct Delivery
{
    int uid = 0;
    QString deviceName; // as it was when the message went out; kept when the device goes
    std::optional<QDateTime> sent;
    std::optional<QDateTime> confirmed; // may lie ahead of the clock: the device has yet to confirm
    QDateTime nextTry;                  // while nothing was sent; past the end it is given up
};

// A task message: delivered from `start` and resent every 10 minutes until `end`.
struct TaskMessage
{
    int id = 0;
    int userId = 0; // sending account
    QString text;
    QDateTime created;
    QDateTime start;
    QDateTime end;
    QList<Delivery> deliveries; // in target order
};

struct Data
{
    QList<Account> accounts;
    QList<Device> devices;
    QList<Group> groups;
    QList<StockDevice> stock;
    QList<InvitationCode> codes; // expired ones stay, so they can be told from unknown ones
    QHash<QString, int> tokens;  // sign-in token -> userId
    QList<TaskMessage> messages;
    // Off by default, so tests see the seed's online states; kestrel-sim switches it on.
    bool flapping = false;

    // Brings the online state of flapping devices up to the clock.
    void settle(const QDateTime &now);

    Account *account(int userId);
    Account *accountByEmail(const QString &email);
    Device *device(int uid);
    Group *group(int id);
    QList<Device *> devicesOf(int userId);
    QList<Group *> groupsOf(int userId);
    InvitationCode *code(const QString &code);
    int nextDeviceUid() const;
    int nextGroupId() const;
    TaskMessage *message(int id);
    int nextMessageId() const;
    // The devices a message to these uids and groups reaches, each once, in the order named; -1
    // stands for every device, or every group, of the account. Unknown ids reach nobody.
    QList<const Device *> messageTargets(int userId, const QList<int> &uids, const QList<int> &gids);
    // A new message's deliveries, the first try at its start.
    void addMessage(TaskMessage message, const QList<const Device *> &targets);
};

// One received request, as tests inspect it.
struct Request
{
    QString verb;   // "GET", "POST", ...
    QString path;   // URL path, e.g. "/api/mini/api.php"
    QString method; // service method name, account address ("/login.php") or the path itself
    QList<QPair<QString, QString>> query; // decoded, in order
    QMap<QString, QString> headers;       // lower-cased names
    QByteArray body;
};

// The first value the request's query gives for the key; "" when it gives none.
QString queryValue(const Request &request, const QString &key);
// The request's Range header where HTTP lets it count (a GET); "" otherwise.
QString rangeAsked(const Request &request);

// An MD5 digest as hex text, as the console sends passwords and its fingerprint.
bool isMd5Hex(const QString &text);

// Builds the store from seed JSON. Seed dates are day offsets from today in China time, so the
// demo always has devices that expired, expire today and run on, whatever the clock says.
Data parseSeed(const QByteArray &json, const QDateTime &now);

} // namespace Sim
