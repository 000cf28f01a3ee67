#pragma once

#include "msgrecords.h"
#include "servicecall.h"

// Task messages: sending them and their delivery.
namespace MessageCalls {

// What a successful send tells of the new message: its id when the answer names one.
struct SentText
{
    std::optional<qint64> msgid;
};

// starttime: seconds since 1970, "" for now; timelength: minutes, sent as typed.
void sendText(const QString &tmsg, const QString &starttime, const QString &timelength,
              const QList<qint64> &uids, const QList<qint64> &gids, QObject *receiver, Done<SentText> done);

// One page of the account's task messages, newest first.
struct MessagePage
{
    QList<MSG_HISTORY> entries; // an absent list reads as empty
    qint64 page = 0;            // how many pages there are
    qint64 pageIdx = 0;         // which one this is
};

void getMsgHistory(qint64 pageIdx, QObject *receiver, Done<MessagePage> done);
// One entry per target device; an absent list reads as empty.
void getMsgHistoryDetail(qint64 msgid, QObject *receiver, Done<QList<MSG_HISTORY_DETAIL>> done);

// The newest message of the history's first page with exactly this text: how a message sent a
// moment ago is found when the send answer did not name it. Nothing when none matches.
void findNewest(const QString &tmsg, QObject *receiver, std::function<void(std::optional<MSG_HISTORY>)> done);

QList<ServiceCall::Method> methods();

} // namespace MessageCalls
