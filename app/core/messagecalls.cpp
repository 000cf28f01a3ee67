#include "messagecalls.h"

#include "conv.h"

namespace {

namespace Methods {
using ServiceCall::Form;
constexpr ServiceCall::Method sendText{"sendText", Form::PostJsonText};
constexpr ServiceCall::Method getMsgHistory{"getMsgHistory", Form::Get};
constexpr ServiceCall::Method getMsgHistoryDetail{"getMsgHistoryDetail", Form::Get};
} // namespace Methods

Json idList(const QList<qint64> &ids)
{
    Json list = Json::array();
    for (qint64 id : ids)
        list.push_back(id);
    return list;
}

} // namespace

namespace MessageCalls {

QList<ServiceCall::Method> methods()
{
    return {Methods::sendText, Methods::getMsgHistory, Methods::getMsgHistoryDetail};
}

void sendText(const QString &tmsg, const QString &starttime, const QString &timelength,
              const QList<qint64> &uids, const QList<qint64> &gids, QObject *receiver, Done<SentText> done)
{
    ServiceCall::send(Methods::sendText,
                      {{QStringLiteral("tmsg"), tmsg},
                       {QStringLiteral("starttime"), starttime},
                       {QStringLiteral("timelength"), timelength}},
                      Json{{"uids", idList(uids)}, {"gids", idList(gids)}}, receiver,
                      ServiceCall::deliver(std::move(done), [](const Envelope &rsp) {
                          bool ok = false;
                          const qint64 id = rsp.contains("msgid") ? Conv::intVal(rsp["msgid"], &ok) : 0;
                          return std::optional<SentText>(
                              SentText{ok && id > 0 ? std::optional<qint64>(id) : std::nullopt});
                      }));
}

void getMsgHistory(qint64 pageIdx, QObject *receiver, Done<MessagePage> done)
{
    ServiceCall::send(
        Methods::getMsgHistory, {{QStringLiteral("pageIdx"), pageIdx}}, receiver,
        ServiceCall::deliver(std::move(done), [](const Envelope &rsp) -> std::optional<MessagePage> {
            std::optional<QList<MSG_HISTORY>> entries = readOptionalRecords<MSG_HISTORY>(rsp.resultList());
            if (!entries)
                return std::nullopt;
            return MessagePage{std::move(*entries), Conv::intVal(rsp["page"]), Conv::intVal(rsp["pageIdx"])};
        }));
}

void getMsgHistoryDetail(qint64 msgid, QObject *receiver, Done<QList<MSG_HISTORY_DETAIL>> done)
{
    ServiceCall::send(Methods::getMsgHistoryDetail, {{QStringLiteral("msgid"), msgid}}, receiver,
                      ServiceCall::deliver(std::move(done), [](const Envelope &rsp) {
                          return readOptionalRecords<MSG_HISTORY_DETAIL>(rsp.resultList());
                      }));
}

void findNewest(const QString &tmsg, QObject *receiver, std::function<void(std::optional<MSG_HISTORY>)> done)
{
    getMsgHistory(0, receiver, [tmsg, done = std::move(done)](const Answer<MessagePage> &rsp) {
        if (rsp.value) {
            for (const MSG_HISTORY &entry : rsp.value->entries) {
                if (entry.msg == tmsg)
                    return done(entry);
            }
        }
        done(std::nullopt);
    });
}

} // namespace MessageCalls
