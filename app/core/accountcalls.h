#pragma once

#include "servicecall.h"

// The signed-in account's methods of the service.
namespace AccountCalls {

struct StateInfo
{
    qint64 dcount = 0; // devices
    qint64 gcount = 0; // groups
    qint64 online = 0; // devices online
};

void getStateInfo(QObject *receiver, Done<StateInfo> done);
void modifyAccountName(const QString &name, QObject *receiver, Done<> done);
// The passwords go out as their MD5 digests, never in clear.
void modifySelfPwd(const QString &oldPassword, const QString &newPassword, QObject *receiver, Done<> done);

// The account addresses of the service at origin; they need no sign-in.
// The password goes out as its MD5 digest; the answer is in Chinese for the country "CN".
void regUser(const QString &origin, const QString &email, const QString &password, const QString &country,
             int timezone, const QString &name, QObject *receiver, Done<> done);
// finger: the MD5 digest of the client fingerprint.
void resetPwdViaEmail(const QString &origin, const QString &acctname, const QString &finger,
                      QObject *receiver, Done<> done);

QList<ServiceCall::Method> methods();

} // namespace AccountCalls
