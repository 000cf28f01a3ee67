#include "simmethods.h"
#include "simserver.h"

namespace Sim {

namespace {

constexpr int historyPageSize = 10;
constexpr qint64 retrySeconds = 10 * 60;
constexpr int minMessageLength = 2;
constexpr int maxMessageLength = 100;
constexpr int maxPeriodMinutes = 9999;
// The console offers start times up to 30 days ahead; a day more leaves room for a slow send.
constexpr int maxLeadDays = 31;

std::optional<int> intParam(const Call &call, const char *key)
{
    bool ok = false;
    const int value = call.params.value(QString::fromLatin1(key)).trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Devices take a while to show a message and confirm it; spread so the rows differ.
qint64 confirmDelaySeconds(const TaskMessage &message, int uid)
{
    // One of 20, 40, 60, 80 or 100 seconds: message 7 to uid 20011 gives 20018 % 5 = 3, so 80.
    return 20 + (message.id + uid) % 5 * 20;
}

// Some radios take messages but nobody reads them: devices whose uid ends in 8 never confirm.
bool neverConfirms(int uid)
{
    return uid % 10 == 8;
}

// Brings every delivery up to the clock. A device's online state is the one it has now, so a
// device that is online now takes the earliest try still due, and one offline now misses them all.
void catchUp(Server &server)
{
    const QDateTime now = server.now();
    Data &data = server.data();
    for (TaskMessage &message : data.messages) {
        for (Delivery &delivery : message.deliveries) {
            if (delivery.sent || delivery.nextTry > now || delivery.nextTry > message.end)
                continue;
            const Device *device = data.device(delivery.uid);
            if (device && device->online) {
                delivery.sent = delivery.nextTry;
                if (!neverConfirms(delivery.uid))
                    delivery.confirmed = delivery.nextTry.addSecs(confirmDelaySeconds(message, delivery.uid));
            } else {
                const qint64 missed = delivery.nextTry.secsTo(now) / retrySeconds + 1;
                delivery.nextTry = delivery.nextTry.addSecs(missed * retrySeconds);
            }
        }
    }
}

// A member of the POST body: absent or null is an empty list, anything but integers is refused.
std::optional<QList<int>> idList(const Json &body, const char *key)
{
    const auto it = body.find(key);
    if (it == body.end() || it->is_null())
        return QList<int>();
    if (!it->is_array())
        return std::nullopt;
    QList<int> ids;
    for (const Json &id : *it) {
        if (!id.is_number_integer())
            return std::nullopt;
        ids.append(id.get<int>());
    }
    return ids;
}

// Ids of other accounts answer as unknown ones, as everywhere else.
std::optional<Json> foreignTarget(Call &call, const QList<int> &uids, const QList<int> &gids)
{
    Data &data = call.server.data();
    const int userId = call.account->userId;
    for (int uid : uids) {
        const Device *device = data.device(uid);
        // -1 is let through without a lookup, here and for groups, and goes on to messageTargets()
        // as it is.
        if (uid != -1 && (!device || device->userId != userId))
            return answer(1, QStringLiteral("Device not found"));
    }
    for (int gid : gids) {
        const Group *group = data.group(gid);
        if (gid != -1 && (!group || group->userId != userId))
            return answer(1, QStringLiteral("Group not found"));
    }
    return std::nullopt;
}

// Empty means at once; a time already past starts at once too.
std::optional<QDateTime> startTime(const Call &call, const QDateTime &now)
{
    const QString text = call.params.value(QStringLiteral("starttime")).trimmed();
    if (text.isEmpty())
        return now;
    bool ok = false;
    const qint64 seconds = text.toLongLong(&ok);
    if (!ok || seconds > now.addDays(maxLeadDays).toSecsSinceEpoch())
        return std::nullopt;
    return std::max(now, QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC));
}

Json sendText(Call &call)
{
    Server &server = call.server;
    const QDateTime now = server.now();
    // Length is taken after trimming, so a single letter among blanks is refused.
    const QString text = call.params.value(QStringLiteral("tmsg")).trimmed();
    if (text.size() < minMessageLength || text.size() > maxMessageLength)
        return answer(2, QStringLiteral("The message must be 2 to 100 characters"));
    const std::optional<QDateTime> start = startTime(call, now);
    if (!start)
        return answer(3, QStringLiteral("Invalid start time"));
    const std::optional<int> period = intParam(call, "timelength");
    if (!period || *period < 1 || *period > maxPeriodMinutes)
        return answer(4, QStringLiteral("The period must be 1 to 9999 minutes"));

    // With exceptions off, bad JSON gives a discarded value that is not an object, so an empty or
    // broken body ends in answer 5 like a wrong list. A body of {} passes this step with two empty
    // lists.
    const Json body =
        Json::parse(call.body.constData(), call.body.constData() + call.body.size(), nullptr, false);
    const std::optional<QList<int>> uids = body.is_object() ? idList(body, "uids") : std::nullopt;
    const std::optional<QList<int>> gids = body.is_object() ? idList(body, "gids") : std::nullopt;
    if (!uids || !gids)
        return answer(5, QStringLiteral("Invalid target list"));
    if (std::optional<Json> refusal = foreignTarget(call, *uids, *gids))
        return *refusal;
    Data &data = server.data();
    const QList<const Device *> targets = data.messageTargets(call.account->userId, *uids, *gids);
    if (targets.isEmpty())
        return answer(6, QStringLiteral("No device selected"));

    TaskMessage message;
    message.id = data.nextMessageId();
    message.userId = call.account->userId;
    message.text = text;
    message.created = now;
    message.start = *start;
    message.end = start->addSecs(qint64(*period) * 60);
    data.addMessage(message, targets);
    // Whatever is already due is settled by the devices' online state at sending; a later catch-up
    // would go by their state at that time.
    catchUp(server);

    Json reply = ok(targets.size() == 1 ? QStringLiteral("Message sent to 1 device")
                                        : QStringLiteral("Message sent to %1 devices").arg(targets.size()));
    reply["msgid"] = message.id;
    return reply;
}

Json getMsgHistory(Call &call)
{
    const std::optional<int> pageIdx = intParam(call, "pageIdx");
    if (!pageIdx || *pageIdx < 0)
        return answer(2, QStringLiteral("Invalid page index"));
    QList<const TaskMessage *> messages;
    for (const TaskMessage &message : call.server.data().messages) {
        if (message.userId == call.account->userId)
            messages.append(&message);
    }
    std::sort(messages.begin(), messages.end(), [](const TaskMessage *a, const TaskMessage *b) {
        // Newest first; equal times fall back to the higher id, so the order is the same on each
        // call.
        return a->created != b->created ? a->created > b->created : a->id > b->id;
    });

    Json result = Json::array();
    // Page index 2 starts at entry 20. An index past the end gives an empty result, not an error.
    const qsizetype first = qsizetype(*pageIdx) * historyPageSize;
    for (qsizetype i = first; i < messages.size() && i < first + historyPageSize; ++i) {
        const TaskMessage &m = *messages.at(i);
        result.push_back({{"id", m.id},
                          {"msg", m.text.toStdString()},
                          {"insert_time", chinaTimeText(m.created).toStdString()},
                          {"start_time", m.start.toSecsSinceEpoch()},
                          {"end_time", m.end.toSecsSinceEpoch()}});
    }
    Json reply = ok();
    // Rounds up: 21 messages make 3 pages, 20 make 2 and none makes 0.
    reply["page"] = (messages.size() + historyPageSize - 1) / historyPageSize;
    reply["pageIdx"] = *pageIdx;
    reply["result"] = std::move(result);
    return reply;
}

Json getMsgHistoryDetail(Call &call)
{
    // Must come before the deliveries are read, or tries due since the last catch-up would be
    // missing.
    catchUp(call.server);
    const std::optional<int> id = intParam(call, "msgid");
    Data &data = call.server.data();
    const TaskMessage *message = id ? data.message(*id) : nullptr;
    if (!message || message->userId != call.account->userId)
        return answer(1, QStringLiteral("Message not found"));

    const QDateTime now = call.server.now();
    // A time that is unset or still ahead goes out as 0, so a confirmation 80 seconds after
    // sending shows 0 until then.
    const auto seconds = [&now](const std::optional<QDateTime> &time) {
        return time && *time <= now ? time->toSecsSinceEpoch() : qint64(0);
    };
    Json result = Json::array();
    for (const Delivery &delivery : message->deliveries) {
        const Device *device = data.device(delivery.uid);
        // A device that no longer exists is shown under the name kept with the delivery.
        result.push_back({{"uid", delivery.uid},
                          {"deviceName", (device ? device->name : delivery.deviceName).toStdString()},
                          {"send_time", seconds(delivery.sent)},
                          {"readed_time", seconds(delivery.confirmed)}});
    }
    Json reply = ok();
    reply["result"] = std::move(result);
    return reply;
}

} // namespace

void addMessageMethods(Server &server)
{
    // sendText is the one method here that reads call.body, and it alone is registered with a body
    // kind.
    server.addMethod(QStringLiteral("sendText"), Body::JsonText, sendText);
    server.addMethod(QStringLiteral("getMsgHistory"), getMsgHistory);
    server.addMethod(QStringLiteral("getMsgHistoryDetail"), getMsgHistoryDetail);
}

} // namespace Sim
