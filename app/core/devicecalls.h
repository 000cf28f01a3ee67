#pragma once

#include "records.h"
#include "servicecall.h"

// The account's devices and their group memberships.
namespace DeviceCalls {

// One page of the account's devices.
struct DevicePage
{
    QList<POC_DEVICE> devices; // an absent list reads as empty
    qint64 page = 0;           // how many pages there are
    qint64 pageIdx = 0;        // which one this is
};

// The devices whose uid is in leaveOut are not listed.
void getUserDeviceList(qint64 pageIdx, const QList<qint64> &leaveOut, QObject *receiver,
                       Done<DevicePage> done);
void setBroadcastPrivil(qint64 uid, qint64 on, QObject *receiver, Done<> done);
// Binds the device into the groups. Success sets the account's dealer from the answer when it
// had none yet.
void addDevice(const QString &imei, const QList<qint64> &gids, QObject *receiver, Done<> done);
void getDevice(const QString &iccid, QObject *receiver, Done<POC_DEVICE> done);
void modifyDeviceName(qint64 uid, const QString &name, QObject *receiver, Done<> done);
// cmd "RESET" or "SHUTDOWN".
void sendDeviceCmd(qint64 uid, const QString &cmd, QObject *receiver, Done<> done);
void delDevice(qint64 uid, QObject *receiver, Done<> done);

struct DeviceGroups
{
    QList<GROUP> all; // the account's groups
    QList<GROUP> in;  // the groups the device is in, other accounts' shared ones too
};

void getDevGroupList(qint64 uid, QObject *receiver, Done<DeviceGroups> done);
void updateDevGroup(qint64 uid, const QList<qint64> &join, const QList<qint64> &leave, QObject *receiver,
                    Done<> done);

QList<ServiceCall::Method> methods();

} // namespace DeviceCalls
