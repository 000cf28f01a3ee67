#pragma once

#include "records.h"
#include "servicecall.h"

// The recordings of the account's groups.
namespace RecordingCalls {

// A day's recordings, one per group that talked, and the address that checks their sizes.
struct RecordingDay
{
    QList<REC_ITEM> items; // an absent list reads as empty
    QString chkurl;
};

// date1: yyyy-MM-dd.
void getRecordFileList2(const QString &date1, QObject *receiver, Done<RecordingDay> done);

// Asks the day's size check for the items' sizes. The sizes it gives replace the listed ones,
// each on the first item of its group; items left without a size have no recording to play and
// are dropped. Nothing when the check fails or does not answer a list.
void checkSizes(const QString &chkurl, QList<REC_ITEM> items, QObject *receiver,
                std::function<void(std::optional<QList<REC_ITEM>>)> done);

QList<ServiceCall::Method> methods();

} // namespace RecordingCalls
