#pragma once

#include "records.h"
#include "servicecall.h"

// The account's talk groups, their members and invitation codes.
namespace GroupCalls {

void getUserGroupList(QObject *receiver, Done<QList<GROUP>> done);

// The group an invitation code admits to.
struct SharedGroup
{
    qint64 gid = 0;
    QString name;
};

void verifyGroupiCode(const QString &code, QObject *receiver, Done<SharedGroup> done);
// count is sent as given: one group named name, or that many numbered ones.
void addGroup(const QString &name, const QString &count, QObject *receiver, Done<> done);

// The members, an absent list read as empty; Member is POC_DEVICE or SIMPLE_DEVICE. With a token
// the group may be another account's that the invitation code admits to; a code no longer good
// gives "ret" -2.
template <typename Member>
void getPocDeviceListInGroup(qint64 gid, const std::optional<QString> &token, QObject *receiver,
                             Done<QList<Member>> done);

void setMemberPrivilInGroup(qint64 gid, qint64 uid, qint64 privil, QObject *receiver, Done<> done);
// type "add" or "del".
void modifyGroupMember(qint64 gid, const QList<qint64> &uids, const QString &type, QObject *receiver,
                       Done<> done);
void modifyGroupName(qint64 gid, const QString &name, QObject *receiver, Done<> done);
void delGroup(qint64 gid, QObject *receiver, Done<> done);
void remind(qint64 gid, QObject *receiver, Done<> done);
// The new code.
void genGroupInvitationCode(qint64 gid, QObject *receiver, Done<QString> done);
// Adds the account's devices to the group the invitation code admits to.
void modifyGroupMemberWithShare(qint64 gid, const QList<qint64> &uids, const QString &token,
                                QObject *receiver, Done<> done);

QList<ServiceCall::Method> methods();

} // namespace GroupCalls
