#pragma once

#include "msgrecords.h"
#include "servicecall.h"

// Task messages: sending them and their delivery.
namespace MessageCalls {

// starttime: seconds since 1970, "" for now; timelength: minutes, sent as typed.
void sendText(const QString &tmsg, const QString &starttime, const QString &timelength,
              const QList<qint64> &uids, const QList<qint64> &gids, QObject *receiver, Done<> done);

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

QList<ServiceCall::Method> methods();

} // namespace MessageCalls
