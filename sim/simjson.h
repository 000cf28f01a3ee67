#pragma once

#include "simdata.h"

#include <nlohmann/json.hpp>

namespace Sim {

using Json = nlohmann::ordered_json;

// The service keeps its times as China Standard Time wall clock.
QDateTime toChinaTime(const QDateTime &instant);
QString chinaTimeText(const QDateTime &instant);
QDate chinaToday(const QDateTime &now);

// A stable hash of two numbers: the demo's varied but repeatable choices.
quint64 mix(quint64 a, quint64 b);

Json answer(int ret, const QString &msg);
inline Json ok(const QString &msg = QStringLiteral("ok"))
{
    return answer(0, msg);
}

// Compact UTF-8, as the service writes its answers.
QByteArray toBytes(const Json &json);

// privil is the device's bits in the group it is listed for; 0 outside a group.
Json deviceJson(const Device &device, int privil = 0);
Json groupJson(const Group &group);

} // namespace Sim
